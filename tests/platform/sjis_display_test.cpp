#include "platform/sjis_display.h"

#include <gtest/gtest.h>

#include "platform/text_screen.h"

namespace kv {
namespace {

struct GlyphCase {
  std::string bytes;
  std::vector<std::pair<int, std::string>> glyphs;  // cells and UTF-8 of each glyph
};

class SjisGlyphTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(SjisGlyphTest, ShowsEachCharacterInItsCells) {
  const auto& c = GetParam();
  auto glyphs = SjisRowGlyphs(c.bytes);
  // Has to stop the test on a mismatch, because the loop uses the same index for both lists.
  ASSERT_EQ(glyphs.size(), c.glyphs.size());
  // The expected column is the sum of the cells before the glyph: after one two-cell glyph at 0
  // the next must start at 2.
  int column = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_EQ(glyphs[i].column, column) << i;
    EXPECT_EQ(glyphs[i].cells, c.glyphs[i].first) << i;
    EXPECT_EQ(glyphs[i].utf8, c.glyphs[i].second) << i;
    column += glyphs[i].cells;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SjisGlyphTest,
    ::testing::Values(
        // ASCII; 5Ch is the path separator the user expects.
        GlyphCase{"A:\\", {{1, "A"}, {1, ":"}, {1, "\\"}}},
        // The PC-98 rule piece of the frame: two cells of a heavy horizontal line.
        GlyphCase{"\x86\xa3\x86\xa3", {{2, "━━"}, {2, "━━"}}},
        // Kanji and kana take two cells; the trail byte 5Ch of ソ is not a backslash.
        GlyphCase{"\x83\x5c\x8a\xbf", {{2, "ソ"}, {2, "漢"}}},
        // Half-width katakana take one cell.
        GlyphCase{"\xb1\xdd", {{1, "ｱ"}, {1, "ﾝ"}}},
        // A lead byte followed by a byte that cannot be a trail byte, and one at the row's end.
        GlyphCase{"\x82\x20"
                  "\x82",
                  {{1, "\xEF\xBF\xBD"}, {1, " "}, {1, "\xEF\xBF\xBD"}}},
        // A double-byte code that has no character shows as a two-cell replacement.
        GlyphCase{"\x85\x40", {{2, "〓"}}},
        // Box pieces of JIS row 8 are narrow on terminals: drawn twice to fill both cells.
        GlyphCase{"\x84\x9f", {{2, "──"}}},
        // Bytes that are no character at all.
        GlyphCase{"\x80\xa0\xfd",
                  {{1, "\xEF\xBF\xBD"}, {1, "\xEF\xBF\xBD"}, {1, "\xEF\xBF\xBD"}}}));

TEST(TextScreen, PrintLineScrollsOnlyAtTheBottomOfTheRegion) {
  GraphicsMemory graphics;
  TextScreen screen(graphics);
  // Every row carries its own number, so the checks can tell where a row went and which one was
  // lost.
  for (int r = 1; r <= 25; ++r) {
    screen.Locate(r, 1);
    screen.Print("row" + std::to_string(r));
  }
  screen.SetScrollRegion(3, 22);
  screen.Locate(22, 1);
  // The cursor stands on the last row of the region, so rows 4 to 22 move up by one, the old row 3
  // is lost and row 22 becomes empty. Rows 2 and 23 lie outside and stay.
  screen.PrintLine("new");
  EXPECT_EQ(screen.RowText(2), "row2");
  EXPECT_EQ(screen.RowText(3), "row4");
  EXPECT_EQ(screen.RowText(21), "new22");  // printed over the old row, then moved up
  EXPECT_EQ(screen.RowText(22), "");
  EXPECT_EQ(screen.RowText(23), "row23");
  // With the whole screen as the region, row 22 is no longer its bottom, so the same call only
  // moves the cursor down.
  screen.SetScrollRegion(1, 25);
  screen.Locate(22, 1);
  screen.PrintLine("");
  EXPECT_EQ(screen.row(), 23);
  EXPECT_EQ(screen.RowText(1), "row1");
}

TEST(TextScreen, ScrollDownHidesTheTopRowUntilItIsWritten) {
  GraphicsMemory graphics;
  TextScreen screen(graphics);
  for (int r = 1; r <= 25; ++r) {
    screen.Locate(r, 1);
    screen.Print("row" + std::to_string(r));
  }
  // Rows 3 to 21 move down by one and the old row 22 drops out, while rows 2 and 23 are outside
  // the range.
  screen.ScrollDown(3, 22);
  EXPECT_EQ(screen.RowText(2), "row2");
  EXPECT_EQ(screen.RowText(3), "");
  // RowText is empty for a row of blanks as well, so the flag is what proves that the cell is
  // hidden.
  EXPECT_FALSE(screen.Cell(3, 1).shown);
  EXPECT_EQ(screen.RowText(4), "row3");
  EXPECT_EQ(screen.RowText(22), "row21");
  EXPECT_EQ(screen.RowText(23), "row23");
  screen.Locate(3, 1);
  screen.Print("x");
  EXPECT_EQ(screen.RowText(3), "x");
}

TEST(TextScreen, WritingOverHalfADoubleByteCharacterBlanksTheOtherHalf) {
  GraphicsMemory graphics;
  TextScreen screen(graphics);
  std::string rule;
  // 40 pieces of two cells fill columns 1 to 80.
  for (int i = 0; i < 40; ++i) rule += "\x86\xa3";
  screen.Locate(2, 1);
  screen.Print(rule);
  screen.Locate(2, 1);
  // The 79 blanks end on the left half of the last piece, at column 79. Nothing is printed at
  // column 80, so the screen itself has to blank the orphaned right half.
  screen.Print(std::string(79, ' '));
  EXPECT_EQ(screen.Cell(2, 80).code, ' ');
  EXPECT_EQ(screen.RowText(2), "");
  screen.Locate(3, 1);
  screen.Print("\x8a\xbf\x8e\x9a");  // 漢字
  // Column 2 is the right half of 漢, so its left half at column 1 must turn blank, while 字 in
  // columns 3 and 4 stays whole.
  screen.Locate(3, 2);
  screen.Print("x");
  EXPECT_EQ(screen.RowText(3), " x字");
}

TEST(TextScreen, AFullRowDoesNotAddABlankLine) {
  GraphicsMemory graphics;
  TextScreen screen(graphics);
  screen.Locate(2, 1);
  // The 80 characters fill the row exactly. If the full row and the line end each moved the cursor
  // down, it would stand on row 4.
  screen.PrintLine(std::string(80, '-'));
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.column(), 1);
}

}  // namespace
}  // namespace kv
