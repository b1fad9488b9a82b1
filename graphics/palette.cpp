/*
 * Moves the 16 colours between three places: state.palette, the palette ports and the table in a
 * resident driver's memory. The driver is searched for afresh before each transfer by
 * FindPaletteDriver, so no segment is kept between calls, and a missing driver merely skips the
 * transfer. ChoosePalette decides at start-up which side supplies the colours. Palette rows run
 * blue, red, green but the driver's table green, red, blue, so copies go by component and not as a
 * block.
 */
#include "graphics/palette.h"

#include "frame/error_trap.h"
#include "frame/texts.h"
#include "graphics/io_ports.h"
#include "platform/machine/palette_ports.h"
#include "screen/list_view.h"

namespace kv {
namespace {

constexpr uint32_t kLastSegment = 0xFFFF;

uint16_t WordAt(DosMemory& memory, uint32_t segment, uint32_t offset) {
  return static_cast<uint16_t>(memory.Read(segment, offset) |
                               (memory.Read(segment, offset + 1) << 8));
}

bool HasSignature(DosMemory& memory, uint32_t segment) {
  for (std::size_t i = 0; i < kPaletteDriverSignature.size(); ++i)
    if (memory.Read(segment, i) != static_cast<uint8_t>(kPaletteDriverSignature[i])) return false;
  return true;
}

}  // namespace

DriverSearch SearchPaletteDriver(DosMemory& memory) {
  uint16_t es = 0, bx = 0;
  memory.ListOfLists(es, bx);
  // DOS keeps the segment of the first memory control block in the word just before its list of
  // lists, hence bx - 2.
  uint32_t block = WordAt(memory, es, static_cast<uint16_t>(bx - 2));
  for (;;) {
    // A control block holds its type at 0 ('M' for more to follow, 'Z' for the last), the owner's
    // segment at 1 and the size in paragraphs at 3.
    uint8_t type = memory.Read(block, 0);
    uint16_t owner = WordAt(memory, block, 1);
    uint16_t size = WordAt(memory, block, 3);
    // Tested before the type, so that a driver owning the last block is found too.
    if (HasSignature(memory, owner)) return {DriverSearch::Result::kFound, owner};
    if (type == 'Z') return {DriverSearch::Result::kNone, 0};
    if (type != 'M') return {DriverSearch::Result::kBrokenChain, 0};
    // The size leaves out the control block's own paragraph: a block at 1000h of size 20h is
    // followed by one at 1021h. The 32-bit sum cannot wrap back to a low segment.
    block += size + 1u;
    // No block starts beyond the last segment: a chain that leads there is broken too, and so
    // the walk always ends.
    if (block > kLastSegment) return {DriverSearch::Result::kBrokenChain, 0};
  }
}

void ReadDriverTable(DosMemory& memory, uint16_t segment, uint8_t (&table)[kDriverTableBytes]) {
  for (int i = 0; i < kDriverTableBytes; ++i)
    table[i] = memory.Read(segment, kDriverTableOffset + i);
}

void WriteDriverTable(DosMemory& memory, uint16_t segment,
                      const uint8_t (&table)[kDriverTableBytes]) {
  for (int i = 0; i < kDriverTableBytes; ++i)
    memory.Write(segment, kDriverTableOffset + i, table[i]);
}

void SetPaletteEntry(SharedState& state, int colour, int blue, int red, int green) {
  // The select port comes first, because the three level ports act on the colour last selected.
  OutPort(state, kPortPaletteSelect, colour);
  OutPort(state, kPortPaletteBlue, blue);
  OutPort(state, kPortPaletteRed, red);
  OutPort(state, kPortPaletteGreen, green);
}

// A long holds every 16-bit segment and still leaves -1 free for "no driver".
long FindPaletteDriver(SharedState& state) {
  if (state.platform.memory == nullptr) return -1;
  DriverSearch search = SearchPaletteDriver(*state.platform.memory);
  switch (search.result) {
    case DriverSearch::Result::kFound:
      return search.segment;
    case DriverSearch::Result::kNone:
      return -1;
    case DriverSearch::Result::kBrokenChain:
      break;
  }
  state.screen.PrintLine(kTextMcbBroken);
  throw ProgramEnd{1};
}

bool ReadDriverPalette(SharedState& state) {
  long segment = FindPaletteDriver(state);
  if (segment < 0) return false;
  uint8_t table[kDriverTableBytes];
  ReadDriverTable(*state.platform.memory, static_cast<uint16_t>(segment), table);
  for (int c = 0; c < kPaletteColours; ++c) {
    // Colour 5, for example, takes bytes 15, 16 and 17 as green, red and blue.
    state.palette[c][kGreen] = table[3 * c];
    state.palette[c][kRed] = table[3 * c + 1];
    state.palette[c][kBlue] = table[3 * c + 2];
  }
  return true;
}

bool WriteDriverPalette(SharedState& state) {
  long segment = FindPaletteDriver(state);
  if (segment < 0) return false;
  uint8_t table[kDriverTableBytes];
  for (int c = 0; c < kPaletteColours; ++c) {
    table[3 * c] = static_cast<uint8_t>(state.palette[c][kGreen] & 0xFF);
    table[3 * c + 1] = static_cast<uint8_t>(state.palette[c][kRed] & 0xFF);
    table[3 * c + 2] = static_cast<uint8_t>(state.palette[c][kBlue] & 0xFF);
  }
  WriteDriverTable(*state.platform.memory, static_cast<uint16_t>(segment), table);
  return true;
}

void DefaultPalette(SharedState& state) {
  for (int c = 0; c < kPaletteColours; ++c) {
    // Colour 5 is 101 in binary and gets full blue and green. Bit 3 is not looked at, so colour 13
    // gets the same two.
    if (c & 1) state.palette[c][kBlue] = kMaxLevel;
    if (c & 2) state.palette[c][kRed] = kMaxLevel;
    if (c & 4) state.palette[c][kGreen] = kMaxLevel;
  }
  for (int c = 0; c < kPaletteColours; ++c)
    SetPaletteEntry(state, c, state.palette[c][kBlue], state.palette[c][kRed],
                    state.palette[c][kGreen]);
}

void RestoreDriverPalette(SharedState& state) {
  if (!ReadDriverPalette(state)) return;
  // Only the ports get the halved levels, rounded down (9 goes out as 4); state.palette keeps the
  // driver's full values, so a later write to the driver does not darken them.
  for (int c = 0; c < kPaletteColours; ++c)
    SetPaletteEntry(state, c, state.palette[c][kBlue] / 2, state.palette[c][kRed] / 2,
                    state.palette[c][kGreen] / 2);
}

void ChoosePalette(SharedState& state) {
  // After a hand-off the driver's palette is taken even with option B, so the colours it holds are
  // not overwritten by the defaults.
  if (QrxOpt(state, 'B') == '+' && !state.returnedFromHandOff) {
    state.screen.ClearText();
    DefaultPalette(state);
    WriteDriverPalette(state);
  } else {
    RestoreDriverPalette(state);
  }
}

void ResetScreenAndPalette(SharedState& state) {
  state.screen.ClearAll();
  // Must precede WriteDriverPalette, which copies whatever state.palette holds. A broken chain met
  // there ends the program before the frame is drawn.
  DefaultPalette(state);
  WriteDriverPalette(state);
  DrawFrame(state);
}

}  // namespace kv
