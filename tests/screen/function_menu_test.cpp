/*
 * Drives the function menu and the help screen with scripted keys and checks the state they change
 * and the rows and colours they draw. The menu keeps its pointer in the shared state, so it
 * carries over from one MenuCommand call to the next. Where the script runs out, ScriptEnded
 * leaves the screen as it stood during the wait.
 */
#include "screen/function_menu.h"

#include <gtest/gtest.h>

#include "frame/main_loop.h"
#include "platform/machine/key_codes.h"
#include "screen/help_screen.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::SetExtensions;
using test::TestMachine;

class MenuTest : public ::testing::Test {
 protected:
  SharedState& Start() {
    auto& state = m.State();
    SetExtensions(state, {".MID"});
    state.currentDrive = "A:\\";
    return state;
  }
  int PointedLabel() {
    // The ten labels stand 7 columns apart from column 2 of row 24, so label 5 is looked for at
    // column 37; colour 4 marks the pointed one.
    for (int i = 0; i < 10; ++i)
      if (m.screen.Cell(24, 7 * i + 2).colour == 4) return i;
    return -1;
  }
  TestMachine m;
};

TEST_F(MenuTest, ThePointerWrapsAndSurvivesEsc) {
  auto& state = Start();
  m.keys.Push(kKeyLeft);
  m.keys.Push(kKeyEsc);
  MenuCommand(state);
  EXPECT_EQ(state.menuIndex, 9);
  EXPECT_EQ(PointedLabel(), -1);
  // From 9, the six RIGHTs go round to 0 and on to 5.
  m.keys.Push(kKeyRight);
  m.keys.Push("x");  // other keys leave the pointer
  m.keys.Push(kKeyRight);
  m.keys.Push(kKeyRight);
  m.keys.Push(kKeyRight);
  m.keys.Push(kKeyRight);
  m.keys.Push(kKeyRight);
  m.keys.Push(kKeyTab);
  MenuCommand(state);
  EXPECT_EQ(state.menuIndex, 5);
  EXPECT_THROW(MenuCommand(state), ScriptEnded);
  EXPECT_EQ(PointedLabel(), 5);
}

TEST_F(MenuTest, LoadShowsTheFirstPageWithTheCursorOnTheFirstFile) {
  for (int i = 0; i < 30; ++i) m.WriteFile("A/f" + std::to_string(10 + i) + ".mid", "x");
  auto& state = Start();
  // Starting from values other than 0 shows that loading resets both.
  state.topIndex = 7;
  state.cursorRow = 5;
  state.menuIndex = 8;
  m.keys.Push(kKeyReturn);
  MenuCommand(state);
  EXPECT_EQ(state.viewCount, 30);
  EXPECT_EQ(state.topIndex, 0);
  EXPECT_EQ(state.cursorRow, 0);
  EXPECT_EQ(state.menuIndex, 8);
  // Column 58 is 7 * 8 + 2, so this is label 8, no longer in the pointer's colour.
  EXPECT_EQ(m.screen.Cell(24, 58).colour, 3);
}

TEST_F(MenuTest, ANotReadyFloppyClosesTheMenu) {
  m.MapDrive('B', "floppy", true);
  auto& state = Start();
  state.currentDrive = "B:\\";
  state.menuIndex = 3;
  // On a ready drive x would leave the menu waiting, and the empty script would then throw.
  m.keys.Push("x");
  MenuCommand(state);  // returns although the script had no ESC
  EXPECT_EQ(state.menuIndex, 3);
}

TEST(HelpScreen, ScrollsToTheLastLineAndNoFurther) {
  TestMachine m;
  auto& state = m.State();
  state.currentDrive = "A:\\";
  state.qrxOpt['G' - 'A'] = '-';
  EXPECT_THROW(HelpCommand(state), ScriptEnded);
  // The arrows are double-byte characters of narrow glyphs: each fills its two cells.
  EXPECT_EQ(m.Row(3), "   [↑ ][↓ ]     カーソルを上下に動かす");
  EXPECT_EQ(m.Row(22), "   [K]          そのディレクトリのQRXDIR.DATを消去する");
  for (int i = 0; i < 12; ++i) m.keys.Push(kKeyDown);
  m.keys.Push(kKeyHelp);  // ignored
  EXPECT_THROW(HelpCommand(state), ScriptEnded);
  EXPECT_EQ(m.Row(3), "   [f9]         バッファをディスクから読み直す");
  EXPECT_EQ(m.Row(22), "   [n]          次に一致するファイルへ進む");
  EXPECT_EQ(m.Row(23), "");  // the rule scrolled away
  m.keys.Push(kKeyUp);
  m.keys.Push(kKeyEsc);
  HelpCommand(state);       // a fresh help starts at line 0 again; up there does nothing
  EXPECT_EQ(m.Row(3), "");  // the page of the (empty) list is back
}

}  // namespace
}  // namespace kv
