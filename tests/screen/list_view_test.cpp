/*
 * Checks how the file list is drawn, scrolled and built. Each test makes its own emulated machine,
 * sets fields of its shared state directly, calls a drawing or building function, and reads back
 * text rows, cell colours or graphics pixels. The drawing tests fill the view table by hand, so
 * they do not depend on BuildView; the BuildView tests start from the file table instead. The
 * stepping cases come from a table that the list window tests use too, which holds both to the
 * same movement.
 */
#include "screen/list_view.h"

#include <gtest/gtest.h>

#include "screen/status_area.h"
#include "tests/support/case_name.h"
#include "tests/support/step_cases.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::SetExtensions;
using test::TestMachine;

// Names are padded to 8 characters before ".MID", giving the 12-character field that the rows
// print: entry 0 is "F0      .MID".
void FillView(SharedState& state, int count) {
  state.viewCount = count;
  for (int i = 0; i < count; ++i) {
    state.viewTable[i].file.name = Fixed("F" + std::to_string(i), 8) + ".MID";
    state.viewTable[i].file.title = Fixed("title " + std::to_string(i), 64);
  }
}

// List row 0 is screen row 3, below the title and the upper rule, so r runs from 0 to 19 and
// screen row 23 is the lower rule.
std::string ListRow(TestMachine& m, int r) {
  return m.Row(r + 3);
}

TEST(DrawFrame, TextRulesWithOptionGMinus) {
  TestMachine m;
  auto& state = m.State();
  state.qrxOpt['G' - 'A'] = '-';
  DrawFrame(state);
  EXPECT_EQ(m.Row(1), "  Kotavine Ver 1.20");
  std::string rule;
  // The rule character takes several bytes in UTF-8, so it is appended as a string 80 times, once
  // per column.
  for (int i = 0; i < 80; ++i) rule += "━";
  EXPECT_EQ(m.Row(2), rule);
  EXPECT_EQ(m.Row(23), rule);
  EXPECT_EQ(m.Row(24),
            " Logdsk Chgdir Direct Select  Play   Mask  JukeBx Option  Load   Save     FILES");
  EXPECT_EQ(m.screen.Cell(24, 2).colour, 3);
  EXPECT_EQ(m.screen.Cell(24, 75).colour, 7);
  // Every pixel row is sampled at each seventh pixel, which is enough to hit a solid horizontal
  // line of the frame.
  for (int y = 0; y < kGraphicsHeight; ++y)
    for (int x = 0; x < kGraphicsWidth; x += 7) ASSERT_EQ(m.graphics.Pixel(0, x, y), 0);
}

TEST(DrawFrame, GraphicsLinesWithOptionGPlusAndNothingOtherwise) {
  TestMachine m;
  auto& state = m.State();
  state.qrxOpt['G' - 'A'] = '+';
  DrawFrame(state);
  EXPECT_EQ(m.Row(2), "");
  EXPECT_EQ(m.graphics.Pixel(0, 4, 100), 4);    // left edge of the rectangle
  EXPECT_EQ(m.graphics.Pixel(0, 115, 200), 4);  // between names and titles
  EXPECT_EQ(m.graphics.Pixel(0, 283, 380), 2);  // drawn again in green
  EXPECT_EQ(m.graphics.Pixel(0, 59, 380), 4);   // first label separator

  // A second machine is needed because the first one's graphics page already holds the lines. '*'
  // is neither '-' nor '+', so neither text rules nor lines may appear.
  TestMachine other;
  auto& plain = other.State();
  plain.qrxOpt['G' - 'A'] = '*';
  DrawFrame(plain);
  EXPECT_EQ(other.Row(2), "");
  EXPECT_EQ(other.graphics.Pixel(0, 4, 100), 0);
}

TEST(DrawPage, ShowsTheCountTheRowsAndThePath) {
  TestMachine m;
  auto& state = m.State();
  state.currentDrive = "A:\\";
  state.currentDir = "MUSIC\\";
  FillView(state, 7);
  state.viewTable[1].file.companion = '+';
  DrawPage(state, 0);
  // Offset 70 is column 71: the count is right-aligned in the four cells before "FILES".
  EXPECT_EQ(m.Row(24).substr(70, 4), "   7");
  EXPECT_EQ(m.screen.Cell(24, 71).colour, 6);
  EXPECT_EQ(ListRow(m, 0), "  F0      .MID title 0");
  EXPECT_EQ(ListRow(m, 1), " +F1      .MID title 1");
  for (int r = 7; r < 20; ++r) EXPECT_EQ(ListRow(m, r), "") << r;
  EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\");

  // In mark mode the column before the name shows the mark instead of the companion sign, so entry
  // 1 loses its '+', and the prompt takes the place of the path.
  state.markMode = 1;
  state.viewTable[0].mark = '*';
  DrawPage(state, 0);
  EXPECT_EQ(ListRow(m, 0), " *F0      .MID title 0");
  EXPECT_EQ(ListRow(m, 1), "  F1      .MID title 1");
  EXPECT_EQ(m.Row(1).substr(44), "ファイルの指定");
}

TEST(DrawPage, AnEmptyListShowsZeroAndBlankRows) {
  TestMachine m;
  auto& state = m.State();
  DrawPage(state, 0);
  EXPECT_EQ(m.Row(24).substr(70, 4), "   0");
  for (int r = 0; r < 20; ++r) EXPECT_EQ(ListRow(m, r), "");
}

TEST(ShowPath, CutsALongPathTo34Bytes) {
  TestMachine m;
  auto& state = m.State();
  state.currentDrive = "A:\\";
  state.currentDir = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\";
  ShowPath(state);
  // The drive gives 3 bytes and three folders 9 each, 30 in all, so only "ABCD" of the fourth
  // folder fits in 34.
  EXPECT_EQ(m.Row(1).substr(44), "A:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCD");
}

using test::StepCase;

class StepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTest, MovesTheCursorAndScrollsAtTheEdges) {
  TestMachine m;
  auto& state = m.State();
  const auto& c = GetParam();
  FillView(state, c.count);
  state.topIndex = c.topIndex;
  state.cursorRow = c.cursorRow;
  // The step starts from a drawn page: whatever it does not redraw itself must already be on the
  // screen for the row check below.
  DrawPage(state, state.topIndex);
  if (c.down) {
    StepDown(state);
  } else {
    StepUp(state);
  }
  EXPECT_EQ(state.topIndex, c.topAfter);
  EXPECT_EQ(state.cursorRow, c.rowAfter);
  DrawCursorRow(state, 7);
  // Whatever scrolled, the page shows the entries from topIndex on.
  for (int r = 0; r < 20; ++r) {
    // With 25 entries and topIndex 5, row 19 shows entry 24, the last. Only as many characters as
    // the expected text has are compared, which leaves out the padding and the title.
    int e = state.topIndex + r;
    std::string expected = e < c.count ? "  F" + std::to_string(e) : "";
    EXPECT_EQ(ListRow(m, r).substr(0, expected.size()), expected) << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StepTest, ::testing::ValuesIn(test::StepCases()),
                         test::NameOfRow());

// No page is drawn first, so the call itself must colour the row. Cursor row 2 is screen row 5;
// column 3 begins the name and column 16 the title, while the row above keeps colour 7.
TEST(DrawCursorRow, HighlightsInTheCursorColour) {
  TestMachine m;
  auto& state = m.State();
  FillView(state, 3);
  state.cursorRow = 2;
  DrawCursorRow(state, 14);
  EXPECT_EQ(m.screen.Cell(5, 3).colour, 14);
  EXPECT_EQ(m.screen.Cell(5, 16).colour, 14);
  EXPECT_EQ(m.screen.Cell(4, 3).colour, 7);
}

TEST(BuildView, KeepsTheShownExtensionsInCatalogueOrderAndClearsMarks) {
  TestMachine m;
  auto& state = m.State();
  SetExtensions(state, {".MID", ".RCP"}, {".DOC"});
  for (const char* name : {"A       .MID", "B       .RCP", "C       .DOC", "D       .MID"})
    state.fileTable[state.fileCount++].name = name;
  // The command belongs to the fourth catalogue entry, which becomes the third view entry once
  // .RCP is hidden; finding it there shows that the whole entry moves, not just its name.
  state.fileTable[3].fileCommand = "PLAY /X ";
  state.viewTable[0].mark = '*';
  state.markCount = 1;
  // The first index is the table row and the second the table: 0 for the ExecTable, 1 for the
  // ProgramTable. The .DOC row has its own flag at [0][1] and stays shown.
  state.showFlags[1][0] = kHidden;  // .RCP
  BuildView(state);
  ASSERT_EQ(state.viewCount, 3);
  EXPECT_EQ(state.viewTable[0].file.name, "A       .MID");
  EXPECT_EQ(state.viewTable[1].file.name, "C       .DOC");
  EXPECT_EQ(state.viewTable[2].file.fileCommand, "PLAY /X ");
  EXPECT_EQ(state.viewTable[0].mark, ' ');
  EXPECT_EQ(state.viewTable[3].file.name, Blanks(12));
  EXPECT_EQ(state.markCount, 0);
}

// The scan lists a file once per table row that names its extension; the view shows exactly
// those entries, so an extension in both tables gives two adjacent rows, not four.
TEST(BuildView, ShowsAFileListedByTwoTablesTwice) {
  TestMachine m;
  auto& state = m.State();
  SetExtensions(state, {".MID"}, {".MID"});
  for (const char* name : {"A       .MID", "A       .MID", "B       .MID", "B       .MID"})
    state.fileTable[state.fileCount++].name = name;
  BuildView(state);
  ASSERT_EQ(state.viewCount, 4);
  EXPECT_EQ(state.viewTable[1].file.name, "A       .MID");
  EXPECT_EQ(state.viewTable[2].file.name, "B       .MID");

  state.showFlags[0][0] = kHidden;  // the ExecTable row: the ProgramTable row still lists them
  BuildView(state);
  // One shown row for the extension is enough to keep both entries of a file in the view.
  EXPECT_EQ(state.viewCount, 4);
}

}  // namespace
}  // namespace kv
