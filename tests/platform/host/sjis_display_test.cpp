#include "platform/host/sjis_display.h"

#include <gtest/gtest.h>

#include "platform/machine/text_screen.h"

#include "tests/support/case_name.h"

namespace kv {
namespace {

struct GlyphCase {
  const char* what;
  std::string bytes;
  std::vector<std::pair<int, std::string>> glyphs;  // cells and UTF-8 of each glyph
};

void PrintTo(const GlyphCase& c, std::ostream* out) {
  *out << c.what;
}

class SjisGlyphTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(SjisGlyphTest, ShowsEachCharacterInItsCells) {
  const auto& c = GetParam();
  auto glyphs = SjisRowGlyphs(c.bytes);
  ASSERT_EQ(glyphs.size(), c.glyphs.size());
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
        GlyphCase{"ASCII and the backslash", "A:\\", {{1, "A"}, {1, ":"}, {1, "\\"}}},
        // The PC-98 rule piece of the frame: two cells of a heavy horizontal line.
        GlyphCase{"the frame rule piece", "\x86\xa3\x86\xa3", {{2, "━━"}, {2, "━━"}}},
        // Kanji and kana take two cells; the trail byte 5Ch of ソ is not a backslash.
        GlyphCase{"kanji and kana", "\x83\x5c\x8a\xbf", {{2, "ソ"}, {2, "漢"}}},
        // Half-width katakana take one cell.
        GlyphCase{"half width katakana", "\xb1\xdd", {{1, "ｱ"}, {1, "ﾝ"}}},
        // A lead byte followed by a byte that cannot be a trail byte, and one at the row's end.
        GlyphCase{"a lead byte without its trail byte",
                  "\x82\x20"
                  "\x82",
                  {{1, "\xEF\xBF\xBD"}, {1, " "}, {1, "\xEF\xBF\xBD"}}},
        // A double-byte code that has no character shows as a two-cell replacement.
        GlyphCase{"a code without a character", "\x85\x40", {{2, "〓"}}},
        // Box pieces of JIS row 8 are narrow on terminals: drawn twice to fill both cells.
        GlyphCase{"a narrow box piece drawn twice", "\x84\x9f", {{2, "──"}}},
        // Bytes that are no character at all.
        GlyphCase{"bytes that are no character",
                  "\x80\xa0\xfd",
                  {{1, "\xEF\xBF\xBD"}, {1, "\xEF\xBF\xBD"}, {1, "\xEF\xBF\xBD"}}}),
    test::NameOfRow());

struct TitleCase {
  const char* what;
  std::string bytes;
  TitleEncoding encoding;
  std::string shown;  // the glyphs' UTF-8, blanks included
};

void PrintTo(const TitleCase& c, std::ostream* out) {
  *out << c.what;
}

class TitleGlyphTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleGlyphTest, ReadsTheTitleAsItsBytesSuggestInExactlyItsCells) {
  const auto& c = GetParam();
  EXPECT_EQ(GuessTitleEncoding(c.bytes), c.encoding);
  std::string shown;
  int column = 0;
  for (const auto& glyph : TitleGlyphs(c.bytes)) {
    EXPECT_EQ(glyph.column, column);
    column += glyph.cells;
    shown += glyph.utf8;
  }
  EXPECT_EQ(column, static_cast<int>(c.bytes.size())) << "the row would shift";
  EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TitleGlyphTest,
    ::testing::Values(
        TitleCase{"ShiftJisKanaAndKanji", "\x83\x73\x83\x41\x83\x6d\x8b\xc8  ",
                  TitleEncoding::kShiftJis, "ピアノ曲  "},
        TitleCase{"ShiftJisKatakanaBeforeLatinLetters", "\xc4\xde\xd7\xba\xde\xdd III",
                  TitleEncoding::kShiftJis, "ﾄﾞﾗｺﾞﾝ III"},
        TitleCase{"ShiftJisKatakanaAfterALatinLetter", "A\x83\x65\x83\x58\x83\x67",
                  TitleEncoding::kShiftJis, "Aテスト"},
        TitleCase{"Pc98RulePiece", "\x86\xa3 ok", TitleEncoding::kShiftJis, "━━ ok"},
        TitleCase{"Pc98CodeWithoutAGlyph", "\x85\x40", TitleEncoding::kShiftJis, "〓"},
        TitleCase{"PlainAscii", "Song 1", TitleEncoding::kShiftJis, "Song 1"},
        TitleCase{"Utf8Japanese", "\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe6\xad\x8c",
                  TitleEncoding::kUtf8, "日本の歌    "},
        TitleCase{"Utf8LatinAccents", "Caf\xc3\xa9 No.2", TitleEncoding::kUtf8, "Café No.2 "},
        TitleCase{"Utf8CutInsideACharacterByTheField", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa",
                  TitleEncoding::kUtf8, "日本    "},
        TitleCase{"Utf8WideCharacterThatDoesNotFitTheLastCell", "abcdefghi\xe6\x97\xa5",
                  TitleEncoding::kUtf8, "abcdefghi日 "},
        TitleCase{"Latin1AccentInsideAWord", "Sp\xe5n 1", TitleEncoding::kWindows1252, "Spån 1"},
        TitleCase{"Latin1CapitalAccentInsideAWord", "M\xdcNCHEN", TitleEncoding::kWindows1252,
                  "MÜNCHEN"},
        TitleCase{"Windows1252Punctuation",
                  "\x93Rain\x94 \x96 \x80"
                  "5",
                  TitleEncoding::kWindows1252, "“Rain” – €5"},
        TitleCase{"MixedGarbage", "\x80\xff\x81z\x7f", TitleEncoding::kWindows1252,
                  "€ÿ\xEF\xBF\xBDz\xEF\xBF\xBD"}),
    test::NameOfRow());

TEST(TextScreen, TitleCellsAreReadApartFromTheShiftJisAroundThem) {
  GraphicsMemory graphics;
  TextScreen screen(graphics);
  screen.Locate(1, 1);
  screen.Print("\x83\x5c");  // ソ
  screen.SetTitleText(true);
  screen.Print("Sp\xe5n");
  screen.SetTitleText(false);
  screen.Print("\x8a\xbf");  // 漢
  EXPECT_EQ(screen.RowText(1), "ソSpån漢");
  screen.Locate(1, 3);
  screen.Print("Span");  // written over without the mark: Shift JIS again
  EXPECT_FALSE(screen.Cell(1, 3).title);
}

TEST(TextScreen, PrintLineScrollsOnlyAtTheBottomOfTheRegion) {
  GraphicsMemory graphics;
  TextScreen screen(graphics);
  for (int r = 1; r <= 25; ++r) {
    screen.Locate(r, 1);
    screen.Print("row" + std::to_string(r));
  }
  screen.SetScrollRegion(3, 22);
  screen.Locate(22, 1);
  screen.PrintLine("new");
  EXPECT_EQ(screen.RowText(2), "row2");
  EXPECT_EQ(screen.RowText(3), "row4");
  EXPECT_EQ(screen.RowText(21), "new22");  // printed over the old row, then moved up
  EXPECT_EQ(screen.RowText(22), "");
  EXPECT_EQ(screen.RowText(23), "row23");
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
  screen.ScrollDown(3, 22);
  EXPECT_EQ(screen.RowText(2), "row2");
  EXPECT_EQ(screen.RowText(3), "");
  EXPECT_FALSE(screen.Cell(3, 1).shown);
  EXPECT_EQ(screen.RowText(4), "row3");
  EXPECT_EQ(screen.RowText(22), "row21");
  EXPECT_EQ(screen.RowText(23), "row23");
  screen.Locate(3, 1);
  screen.Print("x");
  EXPECT_EQ(screen.RowText(3), "x");
}

// The half that is left of a rule piece shows as one cell of the rule; of any other character,
// as a blank. Either way the row never shifts, and text written there later replaces it.
TEST(TextScreen, WritingOverHalfADoubleByteCharacterLeavesTheOtherHalfAlone) {
  GraphicsMemory graphics;
  TextScreen screen(graphics);
  std::string rule, shown;
  for (int i = 0; i < 40; ++i) rule += "\x86\xa3";
  for (int i = 0; i < 80; ++i) shown += "━";
  screen.Locate(2, 1);
  screen.Print(rule);
  screen.Locate(2, 1);
  screen.Print(std::string(79, ' '));
  EXPECT_EQ(screen.Cell(2, 80).code, ' ');
  EXPECT_EQ(screen.RowText(2), std::string(79, ' ') + "━");
  screen.Locate(23, 1);
  screen.Print(rule);
  screen.Locate(23, 2);
  screen.Print(".MID");  // columns 2..5: the pieces at 1-2 and 5-6 keep one cell each
  EXPECT_EQ(screen.RowText(23), "━.MID" + shown.substr(5 * 3));
  EXPECT_EQ(screen.RowGlyphs(23).size(), 6u + 37u);
  screen.Locate(23, 1);
  screen.Print("x");
  EXPECT_EQ(screen.RowText(23), "x.MID" + shown.substr(5 * 3));
  screen.Locate(3, 1);
  screen.Print("\x8a\xbf\x8e\x9a");  // 漢字
  screen.Locate(3, 2);
  screen.Print("x");
  EXPECT_EQ(screen.RowText(3), " x字");
}

TEST(TextScreen, AFullRowDoesNotAddABlankLine) {
  GraphicsMemory graphics;
  TextScreen screen(graphics);
  screen.Locate(2, 1);
  screen.PrintLine(std::string(80, '-'));
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.column(), 1);
}

}  // namespace
}  // namespace kv
