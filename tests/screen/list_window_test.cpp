/*
 * Exercises the window that moves a top index and a cursor row over rows drawn by a callback. Rows
 * supplies that callback in two forms, one printing with a line end and one without, and the tests
 * run both. The table-driven test checks single steps against the cases shared with the list view,
 * and the last test walks two windows side by side and compares their whole screens cell by cell.
 */
#include "screen/list_window.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"
#include "tests/support/step_cases.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::TestMachine;

// A list of "itemN" texts at column 5, drawn as the lists whose rows end in a line end or as
// the ones that print without.
ListRows Rows(TextScreen& screen, int count, bool lineEnd) {
  // The callback holds the screen by reference, so the screen must outlive the returned rows.
  return ListRows{
      .count = count,
      .draw =
          [&screen, count, lineEnd](int row, int item, int colour) {
            // An item past the end prints eight blanks, which wipes what the row held before.
            // Texts are padded to the same eight cells, so an item number may have at most four
            // digits.
            std::string text = item < count ? "item" + std::to_string(item) : "";
            screen.SetColour(colour);
            screen.Locate(row + kListTopRow, 5);
            if (lineEnd) {
              screen.PrintLine(text + std::string(8 - text.size(), ' '));
            } else {
              screen.Print(text + std::string(8 - text.size(), ' '));
            }
          },
      .scrollsByItsLineEnd = lineEnd,
  };
}

using test::StepCase;

class StepWindowTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepWindowTest, MovesOrScrollsAndShowsTheItemsFromTheTop) {
  const StepCase& c = GetParam();
  for (bool lineEnd : {true, false}) {
    TestMachine m;
    ListRows rows = Rows(m.screen, c.count, lineEnd);
    ListWindow window{c.topIndex, c.cursorRow};
    DrawWindowPage(window, rows);
    if (c.down) {
      StepWindowDown(m.screen, window, rows);
    } else {
      StepWindowUp(m.screen, window, rows);
    }
    EXPECT_EQ(window.topIndex, c.topAfter) << lineEnd;
    EXPECT_EQ(window.cursorRow, c.rowAfter) << lineEnd;
    DrawWindowCursor(window, rows, 14);
    for (int r = 0; r < kPageRows; ++r) {
      int item = window.topIndex + r;
      // The four leading blanks are columns 1 to 4, since the items start at column 5.
      std::string expected = item < c.count ? "    item" + std::to_string(item) : "";
      EXPECT_EQ(m.Row(r + kListTopRow), expected) << "row " << r << (lineEnd ? " line end" : "");
    }
    // This holds for the empty list too: its cursor row prints blanks, but in the cursor's colour.
    EXPECT_EQ(m.screen.Cell(window.cursorRow + kListTopRow, 5).colour, 14);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StepWindowTest, ::testing::ValuesIn(test::StepCases()),
                         test::NameOfRow());

// Both ways of scrolling leave the same cells: the lists differ in how they print, not in what
// the user sees.
TEST(StepWindow, BothScrollsLeaveTheSameCells) {
  TestMachine withLineEnd, without;
  ListWindow first{0, 0}, second{0, 0};
  ListRows firstRows = Rows(withLineEnd.screen, 45, true);
  ListRows secondRows = Rows(without.screen, 45, false);
  DrawWindowPage(first, firstRows);
  DrawWindowPage(second, secondRows);
  // Of the 35 steps down, 19 move the cursor to the last row and 16 scroll, ending on item 35 with
  // top index 16. The 25 steps up move it back to row 0 in 19 and scroll 6 times, to top index 10.
  // Both directions thus cover moving and scrolling.
  for (int step = 0; step < 60; ++step) {
    bool down = step < 35;
    if (down) {
      StepWindowDown(withLineEnd.screen, first, firstRows);
      StepWindowDown(without.screen, second, secondRows);
    } else {
      StepWindowUp(withLineEnd.screen, first, firstRows);
      StepWindowUp(without.screen, second, secondRows);
    }
    DrawWindowCursor(first, firstRows, 14);
    DrawWindowCursor(second, secondRows, 14);
    ASSERT_EQ(first.topIndex, second.topIndex);
    // The whole screen is compared, not just the list rows, so a scroll that disturbs the lines
    // around the list is caught as well.
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const TextCell& a = withLineEnd.screen.Cell(row, column);
        const TextCell& b = without.screen.Cell(row, column);
        ASSERT_TRUE(a.code == b.code && a.colour == b.colour && a.shown == b.shown)
            << "step " << step << " row " << row << " column " << column;
      }
    }
  }
}

}  // namespace
}  // namespace kv
