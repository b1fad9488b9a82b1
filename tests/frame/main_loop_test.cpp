/*
 * Drives MainLoop with scripted keys and mouse events, then checks the cursor, marks, jukebox,
 * status text and files it leaves. A test fills the list with WithList, pushes its input and calls
 * Run, which expects the loop to end in ScriptEnded once the script is used up; quitting ends in
 * ProgramEnd instead. State and screen outlive a run, so a test can push more keys and go on from
 * where the last run stopped. The selected entry is topIndex + cursorRow, both counted from 0, on
 * a page of 20 rows.
 */
#include "frame/main_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "frame/error_trap.h"
#include "platform/machine/key_codes.h"
#include "screen/list_view.h"
#include "screen/status_area.h"
#include "tests/support/case_name.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::TestMachine;

class MainLoopTest : public ::testing::Test {
 protected:
  // Sets the path, the cursor colour, the count and the names, but leaves topIndex, cursorRow and
  // the marks as they are. A test that needs another starting position sets it after this call.
  SharedState& WithList(int count) {
    auto& state = m.State();
    state.currentDrive = "A:\\";
    state.currentDir = "MUSIC\\";
    state.cursorColour = 14;
    state.viewCount = count;
    // The base name is padded to eight cells before the extension, so entry 5 is "F5", six blanks
    // and ".MID". Expected jukebox paths and list rows contain these blanks.
    for (int i = 0; i < count; ++i)
      state.viewTable[i].file.name = Fixed("F" + std::to_string(i), 8) + ".MID";
    return state;
  }
  // Runs the loop over the scripted keys until they run out.
  void Run(SharedState& state) { EXPECT_THROW(MainLoop(state), ScriptEnded); }
  // GoogleTest builds a new fixture object for each test, so no screen, key or file state passes
  // from one test to the next.
  TestMachine m;
};

// topIndex and cursorRow are the position before the keys, topAfter and rowAfter the position once
// they have run out.
struct RollCase {
  const char* what;
  int viewCount, topIndex, cursorRow;
  std::vector<std::string> keys;
  int topAfter, rowAfter;
};

void PrintTo(const RollCase& c, std::ostream* out) {
  *out << c.what;
}

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second ::testing::Test base.
class RollTest : public MainLoopTest, public ::testing::WithParamInterface<RollCase> {};

// Away from the edge row a roll key moves the cursor ten rows within the page and stops at the
// edge or at the last entry. Once the cursor is on the edge row, the same key scrolls the page by
// ten and leaves the row alone.
TEST_P(RollTest, MovesByTenRowsAndPagesOnlyFromTheEdgeRow) {
  const auto& c = GetParam();
  auto& state = WithList(c.viewCount);
  state.topIndex = c.topIndex;
  state.cursorRow = c.cursorRow;
  for (const auto& k : c.keys) m.keys.Push(k);
  Run(state);
  EXPECT_EQ(state.topIndex, c.topAfter);
  EXPECT_EQ(state.cursorRow, c.rowAfter);
}

// "Up" in the names is ROLL UP, which goes towards the end of the list. The top index stops at
// viewCount - 20: 25 entries give 5, and 100 give 80. From top 15 and row 4, the first ROLL DOWN
// goes to row 0 and the second scrolls to top 5.
INSTANTIATE_TEST_SUITE_P(
    Table, RollTest,
    ::testing::Values(
        RollCase{"an empty list ignores every key",
                 0,
                 0,
                 0,
                 {kKeyUp, kKeyDown, kKeyRollUp, kKeyRollDown},
                 0,
                 0},
        RollCase{"up from the last row stops at the list end", 25, 0, 19, {kKeyRollUp}, 5, 19},
        RollCase{"up from the last row scrolls ten", 100, 0, 19, {kKeyRollUp}, 10, 19},
        RollCase{"up twice scrolls twenty", 100, 0, 19, {kKeyRollUp, kKeyRollUp}, 20, 19},
        RollCase{"up near the end stops at the last page", 100, 70, 19, {kKeyRollUp}, 80, 19},
        RollCase{"up on the last page stays", 100, 70, 19, {kKeyRollUp, kKeyRollUp}, 80, 19},
        RollCase{"up inside the page moves ten rows", 100, 0, 3, {kKeyRollUp}, 0, 13},
        RollCase{"up inside the page stops at the last row", 100, 0, 12, {kKeyRollUp}, 0, 19},
        RollCase{"up in a short list stops at its last item", 7, 0, 2, {kKeyRollUp}, 0, 6},
        RollCase{"down inside the page stops at the top row", 100, 15, 4, {kKeyRollDown}, 15, 0},
        RollCase{
            "down from the top row scrolls ten", 100, 15, 4, {kKeyRollDown, kKeyRollDown}, 5, 0},
        RollCase{"down near the start stops at the first item", 100, 5, 0, {kKeyRollDown}, 0, 0},
        RollCase{"down inside the page moves ten rows", 100, 40, 15, {kKeyRollDown}, 40, 5}),
    test::NameOfRow());

TEST_F(MainLoopTest, ShiftKeepsTheCursorRunningUntilItIsReleased) {
  auto& state = WithList(50);
  m.keys.Push(kKeyDown, 30);  // SHIFT held for 30 polls after the first step
  Run(state);
  // The key itself makes one step and the 30 polls one more each: 1 + 30 = 31.
  EXPECT_EQ(state.topIndex + state.cursorRow, 31);
  m.keys.Push(kKeyUp, 100);  // held past the top of the list
  Run(state);
  EXPECT_EQ(state.topIndex + state.cursorRow, 0);
}

TEST_F(MainLoopTest, MarkOrderSurvivesAnUnmarkAndGoesToTheJukebox) {
  auto& state = WithList(10);
  state.cursorRow = 3;
  m.keys.Push(kKeySpace);                           // marks 3, cursor to 4
  m.keys.Push(kKeyDown);                            // 5
  m.keys.Push(kKeySpace);                           // marks 5, cursor 6
  m.keys.Push(kKeyDown);                            // 7
  m.keys.Push(kKeySpace);                           // marks 7, cursor 8
  for (int i = 0; i < 5; ++i) m.keys.Push(kKeyUp);  // back to 3
  m.keys.Push(kKeySpace);                           // unmarks 3
  m.keys.Push("J");
  m.keys.Push("Y");
  Run(state);
  // Taking back the first mark must close the gap in the order, so entries 5 and 7 become jukebox
  // items 0 and 1.
  ASSERT_EQ(state.jukeboxCount, 2);
  EXPECT_EQ(state.jukebox[0], "A:\\MUSIC\\F5      .MID");
  EXPECT_EQ(state.jukebox[1], "A:\\MUSIC\\F7      .MID");
  EXPECT_EQ(state.markCount, 0);
  EXPECT_EQ(state.markMode, 0);
  // Index 10 lies one past the last entry, so a mark left just behind the list would show as well.
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(state.viewTable[i].mark, ' ');
  EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\");
}

TEST_F(MainLoopTest, HomeMarksAllAndThenClearsAllInMarkMode) {
  auto& state = WithList(5);
  m.keys.Push(kKeyHomeClr);
  Run(state);
  EXPECT_EQ(state.markCount, 5);
  EXPECT_EQ(state.markMode, 1);
  // The list begins on screen row 3, and the mark stands in the second column, before the name.
  EXPECT_EQ(m.Row(3).substr(0, 2), " *");
  EXPECT_EQ(m.Row(1).substr(44), "ファイルの指定");
}

// The second HOME/CLR takes the marks away but not the mode, so markMode cannot be derived from
// markCount.
TEST_F(MainLoopTest, HomeTwiceLeavesNoMarkButMarkMode) {
  auto& state = WithList(5);
  m.keys.Push(kKeyHomeClr);
  m.keys.Push(kKeyHomeClr);
  Run(state);
  EXPECT_EQ(state.markCount, 0);
  EXPECT_EQ(state.markMode, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(state.viewTable[i].mark, ' ');
}

TEST_F(MainLoopTest, EscLeavesMarkModeAndAskedNoItKeepsRunning) {
  auto& state = WithList(5);
  m.keys.Push(kKeySpace);
  // In mark mode Esc drops the marks without asking. The later Esc, pressed outside that mode,
  // brings up the question that "n" answers.
  m.keys.Push(kKeyEsc);
  Run(state);
  EXPECT_EQ(state.markMode, 0);
  EXPECT_EQ(state.markCount, 0);
  m.keys.Push(kKeyEsc);
  m.keys.Push("n");
  Run(state);
  EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\");
}

TEST_F(MainLoopTest, AFullJukeboxTakesNoMoreButTheMarksAreCleared) {
  auto& state = WithList(5);
  // With the count already at 20 none of the five marks is taken, yet marks and mark mode end just
  // as after a successful transfer.
  state.jukeboxCount = 20;
  m.keys.Push(kKeyHomeClr);
  m.keys.Push("j");
  m.keys.Push(kKeyReturn);
  Run(state);
  EXPECT_EQ(state.jukeboxCount, 20);
  EXPECT_EQ(state.markCount, 0);
  EXPECT_EQ(state.markMode, 0);
}

TEST_F(MainLoopTest, AnEmptyListIgnoresSpaceReturnAndJ) {
  auto& state = WithList(0);
  m.keys.Push(kKeySpace);
  m.keys.Push("J");
  m.keys.Push(kKeyReturn);
  Run(state);
  EXPECT_EQ(state.markCount, 0);
  EXPECT_EQ(state.markMode, 0);
  EXPECT_EQ(state.jukeboxCount, 0);
  // A blank row 1 shows that no key brought up a question or a path.
  EXPECT_EQ(m.Row(1), "");
}

TEST_F(MainLoopTest, EscAndYesQuitThroughTheExitBatch) {
  auto& state = WithList(3);
  m.keys.Push(kKeyEsc);
  m.keys.Push("y");
  EXPECT_THROW(MainLoop(state), ProgramEnd);
  // The batch deletes itself in its last line, which has no line end after it.
  EXPECT_EQ(m.ReadFile("config/CHILD.BAT"), "SET QBGRPNEC=\r\nSET QRX=\r\nCLS\r\nDEL CHILD.BAT");
}

TEST_F(MainLoopTest, TheVerticalBarRunsTheCommandInterpreterAndDrawsTheListAgain) {
  auto& state = WithList(2);
  RecordingRunner runner;
  // The state holds a plain pointer, so runner has to live until Run is over.
  state.platform.runner = &runner;
  setenv("COMSPEC", "/opt/kv/qrx-command", 1);
  m.keys.Push("|");
  Run(state);
  // The environment belongs to the whole process, so COMSPEC would otherwise reach later tests.
  unsetenv("COMSPEC");
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0], std::vector<std::string>{"/opt/kv/qrx-command"});
  EXPECT_EQ(m.Row(3).substr(0, 14), "  F0      .MID");
  EXPECT_EQ(m.Row(1).substr(0, 19), "  Kotavine Ver 1.20");
}

TEST_F(MainLoopTest, KDeletesTheCacheOfTheDirectory) {
  auto& state = WithList(1);
  m.WriteFile("A/MUSIC/QRXDIR.DAT", " 0\r\n");
  m.keys.Push("k");
  Run(state);
  EXPECT_FALSE(m.Exists("A/MUSIC/QRXDIR.DAT"));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Mouse events travel as key strings, so clicks and keys share one script and keep their order.
std::string Click(int row, int column) {
  return MouseKey(MouseAction::kClick, row, column);
}

TEST_F(MainLoopTest, QAsksTheQuitQuestionEvenWithMarks) {
  auto& state = WithList(3);
  m.keys.Push(kKeySpace);
  // Unlike Esc, which would leave mark mode here, q goes straight to the question.
  m.keys.Push("q");
  m.keys.Push("n");  // no: the marks stay
  Run(state);
  EXPECT_EQ(state.markCount, 1);
  EXPECT_EQ(m.Row(1).substr(44), "ファイルの指定");
  m.keys.Push("q");
  m.keys.Push("y");
  EXPECT_THROW(MainLoop(state), ProgramEnd);
  EXPECT_EQ(m.ReadFile("config/CHILD.BAT"), "SET QBGRPNEC=\r\nSET QRX=\r\nCLS\r\nDEL CHILD.BAT");
}

TEST_F(MainLoopTest, SlashFindsAsItIsTypedAndNGoesRoundToTheNextMatch) {
  auto& state = WithList(30);
  // The two titles differ in case and lie on either side of the cursor at 8, so the test covers
  // both case folding and the search order.
  state.viewTable[5].file.title = Fixed("Blue Moon", kTitleWidth);
  state.viewTable[25].file.title = Fixed("blue sky", kTitleWidth);
  state.topIndex = 0;
  state.cursorRow = 8;
  m.keys.Push("/");
  m.keys.PushText("BLUE");
  EXPECT_THROW(MainLoop(state), ScriptEnded);       // still in the search line
  EXPECT_EQ(state.topIndex + state.cursorRow, 25);  // at or after the cursor first
  EXPECT_EQ(m.Row(1).substr(44), "検索:BLUE");
  // The new search starts on 25, which matches and is kept; n then passes the end of the list and
  // comes to 5.
  m.keys.Push("/");
  m.keys.PushText("blue");
  m.keys.Push(kKeyReturn);
  m.keys.Push("n");  // goes round past the end
  Run(state);
  EXPECT_EQ(state.topIndex + state.cursorRow, 5);
  EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\");
  m.keys.Push("n");
  Run(state);
  EXPECT_EQ(state.topIndex + state.cursorRow, 25);
}

TEST_F(MainLoopTest, EscLeavesTheSearchWhereItBeganAndNoMatchSaysSo) {
  auto& state = WithList(30);
  state.viewTable[25].file.title = Fixed("needle", kTitleWidth);
  state.cursorRow = 2;
  m.keys.Push("/");
  m.keys.PushText("need");
  // Typing "need" has already led the search to entry 25, so Esc must restore both the top index
  // and the row.
  m.keys.Push(kKeyEsc);
  Run(state);
  EXPECT_EQ(state.topIndex, 0);
  EXPECT_EQ(state.cursorRow, 2);
  m.keys.Push("/");
  m.keys.PushText("zzz");
  m.keys.Push(kKeyReturn);
  Run(state);
  EXPECT_EQ(state.cursorRow, 2);  // nothing found: the cursor stays
  // The failed word is still remembered, so n searches for it again and puts the notice in the
  // status area.
  m.keys.Push("n");
  Run(state);
  EXPECT_EQ(m.Row(1).substr(44), "見つかりません");
  m.keys.Push(kKeyDown);  // the next key brings the path back
  Run(state);
  EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\");
}

TEST_F(MainLoopTest, AClickMovesTheCursorAndTheWheelMovesThreeRows) {
  auto& state = WithList(40);
  m.keys.Push(Click(kListTopRow + 6, 20));
  Run(state);
  EXPECT_EQ(state.cursorRow, 6);
  m.keys.Push(Click(kListTopRow + 6, 80));  // beside the list
  m.keys.Push(Click(1, 50));                // the StatusArea
  // The two clicks before this have no effect, so the wheel counts from row 6: 6 + 3 = 9.
  m.keys.Push(MouseKey(MouseAction::kWheelDown, 10, 10));
  Run(state);
  EXPECT_EQ(state.cursorRow, 9);
  // Four turns ask for 12 rows from position 9, so the cursor must stop at 0.
  m.keys.Push(MouseKey(MouseAction::kWheelUp, 10, 10));
  m.keys.Push(MouseKey(MouseAction::kWheelUp, 10, 10));
  m.keys.Push(MouseKey(MouseAction::kWheelUp, 10, 10));
  m.keys.Push(MouseKey(MouseAction::kWheelUp, 10, 10));
  Run(state);
  EXPECT_EQ(state.topIndex + state.cursorRow, 0);
  // Below the last entry there is nothing to move to.
  auto& shortList = WithList(3);
  // shortList is the same state with its count cut to 3. The cursor is still at 0 from the wheel,
  // and row 10 of the list holds no entry.
  m.keys.Push(Click(kListTopRow + 10, 5));
  Run(shortList);
  EXPECT_EQ(shortList.cursorRow, 0);
}

TEST_F(MainLoopTest, AClickOnTheCursorRowPlaysAsReturnDoes) {
  TestMachine byKey;
  // Gives the batch that playing wrote, or "still running" if the keys ran out first. Both
  // machines get the same list and cursor, so the results differ only if the two inputs act
  // differently.
  auto playOutcome = [](TestMachine& machine, const std::string& key) {
    auto& state = machine.State();
    state.currentDrive = "A:\\";
    state.viewCount = 2;
    for (int i = 0; i < 2; ++i)
      state.viewTable[i].file.name = Fixed("F" + std::to_string(i), 8) + ".MID";
    state.cursorRow = 1;
    machine.keys.Push(key);
    try {
      MainLoop(state);
    } catch (const ProgramEnd&) {
    } catch (const ScriptEnded&) {
      return std::string("still running");
    }
    return machine.ReadFile("config/CHILD.BAT");
  };
  const std::string played = playOutcome(byKey, kKeyReturn);
  // Without this check, two inputs that both did nothing would compare equal and pass.
  EXPECT_NE(played, "still running");
  EXPECT_EQ(playOutcome(m, Click(kListTopRow + 1, 40)), played);
}

TEST_F(MainLoopTest, AClickOnABarLabelRunsItsCommandAndNoneReachesAQuestion) {
  auto& state = WithList(3);
  // The cache is written into this directory, so it must exist before the label is clicked.
  m.MakeDir("A/MUSIC");
  // The label of f10 (Save) writes the cache; the gap before it does nothing.
  m.keys.Push(Click(kBarRow, LabelColumn(9) - 1));
  Run(state);
  EXPECT_FALSE(m.Exists("A/MUSIC/QRXDIR.DAT"));
  m.keys.Push("q");
  m.keys.Push(Click(kListTopRow + 2, 5));  // dropped: the question waits on
  m.keys.Push("n");
  Run(state);
  // Had the click reached the list, during the question or after it, the cursor would be on row 2.
  EXPECT_EQ(state.cursorRow, 0);
  EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\");
  // LabelColumn counts labels from 0, so 9 is f10, and two columns further is still inside the
  // label.
  m.keys.Push(Click(kBarRow, LabelColumn(9) + 2));
  Run(state);
  EXPECT_TRUE(m.Exists("A/MUSIC/QRXDIR.DAT"));
}

}  // namespace
}  // namespace kv
