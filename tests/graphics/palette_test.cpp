/*
 * Checks how the palette moves between three places: the resident driver's table in DOS memory,
 * state.palette, and the levels behind the graphics ports. A test sets up the driver's table or a
 * memory image without a driver, runs one of the palette steps or a whole start, and compares the
 * places afterwards. The driver stores green, red, blue, while state.palette and Levels use blue,
 * red, green, so expected values appear in both orders.
 */
#include "graphics/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "frame/error_trap.h"
#include "frame/startup.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::TestMachine;

PaletteLevels Levels(int blue, int red, int green) {
  return PaletteLevels{static_cast<uint8_t>(blue), static_cast<uint8_t>(red),
                       static_cast<uint8_t>(green)};
}

// A failed search is recorded as a test failure but does not stop the caller, which goes on with
// the segment it is given.
uint16_t DriverSegment(DosMemory& memory) {
  DriverSearch search = SearchPaletteDriver(memory);
  EXPECT_EQ(search.result, DriverSearch::Result::kFound);
  return search.segment;
}

// Three bytes per colour, green first: the entry of colour 3 starts 9 bytes into the table.
std::array<uint8_t, 3> DriverColour(DosMemory& memory, int colour) {
  uint16_t segment = DriverSegment(memory);
  std::array<uint8_t, 3> grb{};
  for (int i = 0; i < 3; ++i) grb[i] = memory.Read(segment, kDriverTableOffset + 3 * colour + i);
  return grb;
}

void SetDriverColour(DosMemory& memory, int colour, int green, int red, int blue) {
  uint16_t segment = DriverSegment(memory);
  memory.Write(segment, kDriverTableOffset + 3 * colour, static_cast<uint8_t>(green));
  memory.Write(segment, kDriverTableOffset + 3 * colour + 1, static_cast<uint8_t>(red));
  memory.Write(segment, kDriverTableOffset + 3 * colour + 2, static_cast<uint8_t>(blue));
}

TEST(Palette, AReturnTakesTheDriversColoursHalved) {
  TestMachine m;
  SetDriverColour(m.memory, 3, 30, 20, 10);
  SharedState& state = m.State();
  state.returnedFromHandOff = true;
  ChoosePalette(state);
  // Green 30, red 20 and blue 10 are halved for the ports to 15, 10 and 5, while state.palette
  // keeps the unhalved values.
  EXPECT_EQ(m.graphics.palette().Colour(3), Levels(5, 10, 15));
  EXPECT_EQ(state.palette[3], (std::array<int, 3>{10, 20, 30}));  // blue, red, green as read
  // The driver's power-on table at its own scale gives full levels.
  EXPECT_EQ(m.graphics.palette().Colour(4), Levels(0, 0, 15));
}

TEST(Palette, PAfterADriverReadSetsTheFullLevelsAndKeepsTheRest) {
  TestMachine m;
  SetDriverColour(m.memory, 3, 30, 20, 10);
  SetDriverColour(m.memory, 8, 6, 4, 2);
  SharedState& state = m.State();
  state.returnedFromHandOff = true;
  ChoosePalette(state);
  // Passes through pixel (50, 0), so that the last check can tell a cleared screen from one never
  // drawn on.
  m.graphics.DrawLine(0, 0, 100, 0, 4, 0);
  ResetScreenAndPalette(state);
  // Bits 1, 2 and 4 of a colour number stand for blue, red and green. Colour 3 has the first two,
  // which go to 15; its green keeps the 30 that was read. Colour 8 has none of them and keeps all
  // three values.
  EXPECT_EQ(state.palette[3], (std::array<int, 3>{15, 15, 30}));
  EXPECT_EQ(state.palette[8], (std::array<int, 3>{2, 4, 6}));
  EXPECT_EQ(DriverColour(m.memory, 3), (std::array<uint8_t, 3>{30, 15, 15}));
  // The ports keep four bits of what they are given.
  EXPECT_EQ(m.graphics.palette().Colour(3), Levels(15, 15, 30 & 15));
  EXPECT_EQ(m.graphics.Pixel(0, 50, 0), 0);  // the graphics screen is cleared
}

TEST(Palette, AFirstStartWithOptionBSetsTheDefaultPaletteAndGivesItToTheDriver) {
  TestMachine m;
  SetDriverColour(m.memory, 5, 1, 2, 3);
  SharedState& state = m.State();
  state.qrxOpt['B' - 'A'] = '+';
  state.screen.Locate(5, 5);
  state.screen.Print("old text");
  ChoosePalette(state);
  EXPECT_EQ(m.Row(5), "");
  for (int c = 0; c < 16; ++c)
    EXPECT_EQ(m.graphics.palette().Colour(c),
              Levels((c & 1) ? 15 : 0, (c & 2) ? 15 : 0, (c & 4) ? 15 : 0))
        << c;
  // Colour 5 is 1 + 4, blue and green, so the table's order gives 15, 0, 15 in place of the 1, 2,
  // 3 put there above.
  EXPECT_EQ(DriverColour(m.memory, 5), (std::array<uint8_t, 3>{15, 0, 15}));
}

TEST(Palette, WithoutADriverOnlyTheDefaultPaletteReachesThePorts) {
  TestMachine m;
  m.UseDosMemory(DosMemory(DosMemoryImage(false)));
  EXPECT_EQ(SearchPaletteDriver(m.memory).result, DriverSearch::Result::kNone);
  SharedState& state = m.State();
  state.qrxOpt['B' - 'A'] = '+';
  // Gives colour 2 a red level of 3, which is neither 0 nor the default 15, so a stray write by
  // the calls below would show.
  m.graphics.WritePort(kPortPaletteSelect, 2);
  m.graphics.WritePort(kPortPaletteRed, 3);
  EXPECT_EQ(FindPaletteDriver(state), -1);
  EXPECT_FALSE(ReadDriverPalette(state));
  EXPECT_FALSE(WriteDriverPalette(state));
  RestoreDriverPalette(state);
  EXPECT_EQ(m.graphics.palette().Colour(2), Levels(0, 3, 0));  // untouched
  EXPECT_EQ(state.palette[2], (std::array<int, 3>{0, 0, 0}));
  ChoosePalette(state);
  EXPECT_EQ(m.graphics.palette().Colour(2), Levels(0, 15, 0));
}

TEST(Palette, ABrokenChainEndsTheProgramWithItsMessage) {
  TestMachine m;
  std::string image = DosMemoryImage(false);
  // DOS marks a block with 'M', or with 'Z' if it is the last; 'Q' is neither, so the walk cannot
  // go on.
  WriteMemoryBlock(image, 0x0200, 'Q', 0x0201, 0x00FF);  // the second block
  m.UseDosMemory(DosMemory(image));
  EXPECT_EQ(SearchPaletteDriver(m.memory).result, DriverSearch::Result::kBrokenChain);
  SharedState& state = m.State();
  state.screen.Locate(3, 1);
  try {
    ReadDriverPalette(state);
    FAIL() << "the program went on";
  } catch (const ProgramEnd& end) {
    EXPECT_NE(end.status, 0);
  }
  EXPECT_EQ(m.Row(3), "ＭＣＢのリンクが破壊されています。");
  EXPECT_FALSE(m.Exists("config/CHILD.BAT"));

  // A chain whose sizes lead beyond the last segment is broken too, and the walk ends.
  image = DosMemoryImage(false);
  // The next block would be at 0x0200 + 0xFFF0 + 1 = 0x101F1. Cut to 16 bits that is 0x01F1,
  // behind this block, and a walk that wrapped could go round without end.
  WriteMemoryBlock(image, 0x0200, 'M', 0x0201, 0xFFF0);
  m.UseDosMemory(DosMemory(image));
  EXPECT_EQ(SearchPaletteDriver(m.memory).result, DriverSearch::Result::kBrokenChain);
}

TEST(Palette, TheStartUpTakesTheDriversPaletteBeforeTheFrameIsDrawn) {
  TestMachine m;
  m.WriteFile("config/QRX.CFG",
              "*PLAYER\r\n1:PLAY =true\t-\r\n*PLAYER_END\r\n*EXEC\r\n.MID=1\r\n*EXEC_END\r\n"
              "*QRXOPT\r\nG+\r\n*QRXOPT_END\r\n");
  SetDriverColour(m.memory, 4, 10, 0, 0);
  EXPECT_THROW(RunSelector(m.FullPlatform(), "/PKV98 /C"), ScriptEnded);
  // The driver's green of 10 is halved to 5; the default palette would have given 15.
  EXPECT_EQ(m.graphics.palette().Colour(4), Levels(0, 0, 5));
  EXPECT_EQ(m.graphics.Pixel(0, 4, 24), 4);  // the frame, in colour 4
}

}  // namespace
}  // namespace kv
