/*
 * Drives the option screens with scripted keys and checks what they leave behind: option states in
 * memory, the arguments built from them, the saved file and the rows drawn. The keys are queued
 * before the screen function is called, because it takes them from that queue while it runs. A
 * script normally ends with Esc; one is left to run dry so that the screen can be inspected while
 * still drawn.
 */
#include "config/option_screen.h"

#include <gtest/gtest.h>

#include "config/configuration.h"
#include "config/player_choice.h"
#include "platform/machine/key_codes.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::TestMachine;

// Player 1 gets three options: T is a switch that starts on, V a string that starts off, and M a
// choice preset to M1 and closed by the lone "=". Extra switches start off and count up from S10,
// so 22 of them end at S31.
std::string Config(int extraSwitches = 0) {
  SampleConfiguration configuration = test::TwoPlayers();
  configuration.exec = {".MID=1"};
  std::vector<std::string>& options = configuration.playerOptions[1];
  options = {"/T     +;Title",
             "+V      \"080\";Volume",
             "=M     +1;Device",
             "M1    ;Internal",
             "M2    ;External",
             "M3    ;Both",
             "="};
  for (int i = 0; i < extraSwitches; ++i)
    options.push_back("/S" + std::to_string(10 + i) + "    ;Switch " + std::to_string(i));
  return configuration.Text();
}

class OptionScreenTest : public ::testing::Test {
 protected:
  SharedState& Start(int extraSwitches = 0) {
    auto& state = m.State();
    ParseConfiguration(state, Config(extraSwitches));
    state.currentDrive = "A:\\";
    state.cursorColour = 14;
    state.viewCount = state.fileCount = 1;
    state.fileTable[0].name = state.viewTable[0].file.name = "SONG    .MID";
    return state;
  }
  void Keys(const std::vector<std::string>& keys) {
    for (const auto& k : keys) m.keys.Push(k);
  }
  TestMachine m;
};

TEST_F(OptionScreenTest, SpaceSwitchesAnOptionAndTheStatesAreSaved) {
  auto& state = Start();
  Keys({kKeyReturn, kKeyDown, kKeySpace, kKeyEsc});  // player 1, option V on
  EditOptions(state, "");
  EXPECT_EQ(OptionArguments(state, 1), "/T /V080 /M1 ");
  ASSERT_TRUE(m.Exists("config/QRX.DEF"));
  // T takes four bytes (on, switch, line end) and V eight (on, string, length 3, "080", line end),
  // which makes 12.
  EXPECT_EQ(m.ReadFile("config/QRX.DEF").substr(0, 12),
            std::string("\x01\x01\r\n\x01\x02\x03", 7) + "080\r\n");
}

TEST_F(OptionScreenTest, TwoSpacesStillWriteTheFile) {
  auto& state = Start();
  // The two presses cancel out, yet the file is expected: a change is noted by the key press, not
  // by comparing states.
  Keys({kKeyReturn, kKeySpace, kKeySpace, kKeyEsc});
  EditOptions(state, "");
  EXPECT_EQ(OptionArguments(state, 1), "/T /M1 ");
  EXPECT_TRUE(m.Exists("config/QRX.DEF"));
}

TEST_F(OptionScreenTest, ReturnOnASwitchOnlyCountsAsAChangeAndEscInThePlayerListNothing) {
  auto& state = Start();
  Keys({kKeyEsc});
  EditOptions(state, "");
  EXPECT_FALSE(m.Exists("config/QRX.DEF"));
  Keys({kKeyReturn, kKeyReturn, kKeyEsc});
  EditOptions(state, "");
  EXPECT_TRUE(m.Exists("config/QRX.DEF"));
  EXPECT_EQ(OptionArguments(state, 1), "/T /M1 ");
}

TEST_F(OptionScreenTest, AChoiceListReachesItsLastChoiceAndNoFurther) {
  auto& state = Start();
  Keys({kKeyReturn, kKeyDown, kKeyDown, kKeyReturn,  // choice option M
        kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyReturn, kKeyEsc});
  EditOptions(state, "");
  EXPECT_EQ(OptionArguments(state, 1), "/T /M3 ");
}

TEST_F(OptionScreenTest, AStringValueIsEditedInItsField) {
  auto& state = Start();
  // The typed digits overwrite from the left, so "080" becomes "120" and keeps its length of 3.
  // The edit leaves V off; Space then turns it on.
  Keys({kKeyReturn, kKeyDown, kKeyReturn, "1", "2", kKeyReturn, kKeySpace, kKeyEsc});
  EditOptions(state, "");
  EXPECT_EQ(state.menus.options[1][1].state, std::string("\x01\x02\x03", 3) + "120");
}

TEST_F(OptionScreenTest, ThePerFileCommandChangesOnlyThatFile) {
  auto& state = Start();
  auto before = state.menus.options[1][0].state;
  Keys({kKeyReturn, kKeySpace, kKeyEsc});  // T off for this file only
  PerFileOptions(state);
  EXPECT_EQ(state.fileTable[0].fileCommand, "playa /M1 ");
  EXPECT_EQ(state.viewTable[0].file.fileCommand, "playa /M1 ");
  EXPECT_EQ(state.menus.options[1][0].state, before);
  EXPECT_EQ(OptionArguments(state, 1), "/T /M1 ");
}

TEST_F(OptionScreenTest, TheFKeyOnAnEmptyListDoesNothing) {
  auto& state = Start();
  state.viewCount = 0;
  state.viewTable[0].file.name = Blanks(12);
  Keys({kKeyReturn});
  PerFileOptions(state);
  EXPECT_EQ(m.keys.pending(), 1u);
}

TEST_F(OptionScreenTest, ALongOptionListScrollsAndStopsAtBothEnds) {
  auto& state = Start(22);  // 3 + 22 options
  ASSERT_EQ(state.menus.optionCount[1], 25);
  std::vector<std::string> keys = {kKeyReturn};
  for (int i = 0; i < 30; ++i) keys.push_back(kKeyDown);
  Keys(keys);
  // Without an Esc the script runs out, and the exception leaves the last drawn screen in place.
  // Rows 3 to 22 show 20 of the 25 options, so the window starts at index 5: S12, after T, V, M,
  // S10 and S11.
  EXPECT_THROW(EditOptions(state, ""), ScriptEnded);
  EXPECT_EQ(m.Row(22).substr(0, 4), " S31");  // the last option on the last row
  EXPECT_EQ(m.Row(3).substr(0, 4), " S12");   // the first shown: option 5
  EXPECT_EQ(m.screen.Cell(22, 2).colour, 14);
  keys = {kKeyReturn};
  // Only 24 steps separate the two ends, so 25 and 30 presses run into both before Space turns T
  // off.
  for (int i = 0; i < 25; ++i) keys.push_back(kKeyDown);
  for (int i = 0; i < 30; ++i) keys.push_back(kKeyUp);
  keys.push_back(kKeySpace);  // on the first option again
  keys.push_back(kKeyEsc);
  Keys(keys);
  EditOptions(state, "");
  EXPECT_EQ(OptionArguments(state, 1), "/M1 ");
}

}  // namespace
}  // namespace kv
