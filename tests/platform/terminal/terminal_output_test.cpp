#include "platform/terminal/terminal_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

// xterm-256color's strings, as terminfo gives them.
TerminalCodes Xterm() {
  TerminalCodes codes;
  codes.moveTo = "\x1b[%i%p1%d;%p2%dH";
  codes.forward = "\x1b[%p1%dC";
  codes.forwardOne = "\x1b[C";
  codes.clearScreen = "\x1b[H\x1b[2J";
  codes.clearToEnd = "\x1b[K";
  codes.reset = "\x1b(B\x1b[m";
  codes.foreground = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  codes.background = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  codes.defaultColours = "\x1b[39;49m";
  codes.bold = "\x1b[1m";
  codes.reverse = "\x1b[7m";
  return codes;
}

// The same with every motion of its terminfo entry and sgr0 without its character set, as the
// terminal backend fills them; a line feed that the driver leaves alone (ONLCR off).
TerminalCodes XtermMotions() {
  TerminalCodes codes = Xterm();
  codes.back = "\x1b[%p1%dD";
  codes.backOne = "\b";
  codes.down = "\x1b[%p1%dB";
  codes.downOne = "\n";
  codes.up = "\x1b[%p1%dA";
  codes.upOne = "\x1b[A";
  codes.reverseIndex = "\x1bM";
  codes.carriageReturn = "\r";
  codes.column = "\x1b[%i%p1%dG";
  codes.shortReset = "\x1b[m";
  return codes;
}

const CellStyle kPlain{};
const CellStyle kYellow{kTermYellow, kTermDefault, false, false};
const CellStyle kBar{kTermBlack, kTermCyan, false, false};  // a coloured bar
const CellStyle kPicture{196, 21, false, false};            // a picture cell's two colours

struct Piece {
  int column;
  std::string text;  // one glyph per character (ASCII), or one two-cell glyph when wide
  CellStyle style;
  bool wide = false;
};

// A row of blanks in the terminal's colours with the pieces written over it.
OutputRow RowOf(const std::vector<Piece>& pieces) {
  OutputRow row;
  row.fill(OutputCell::Blank());
  for (const auto& piece : pieces) {
    if (piece.wide) {
      row[piece.column] = OutputCell::Glyph(piece.text, 2, piece.style);
      row[piece.column + 1] = OutputCell::RightHalf();
      continue;
    }
    for (std::size_t i = 0; i < piece.text.size(); ++i)
      row[piece.column + i] = OutputCell::Glyph(piece.text.substr(i, 1), 1, piece.style);
  }
  return row;
}

// An output that shows `before` on row 4 of a cleared screen, the cursor known at its end.
struct Shown {
  explicit Shown(const OutputRow& before, TerminalCodes codes = Xterm())
      : output(std::move(codes)) {
    std::string ignored;
    output.Clear(ignored);
    output.Row(4, before, ignored);
  }
  std::string Then(const OutputRow& after) {
    std::string bytes;
    output.Row(4, after, bytes);
    return bytes;
  }
  TerminalOutput output;
};

TEST(TerminalOutputTest, SendsOnlyWhatChangedAndTakesTheShortestWayThere) {
  struct Case {
    const char* what;
    OutputRow before, after;
    std::string bytes;
  };
  const OutputRow words = RowOf({{2, "AB CD EF", kPlain}});
  const std::vector<Case> cases{
      {"nothing changed", words, words, ""},
      {"one word changed its colour", words,
       RowOf({{2, "AB ", kPlain}, {5, "CD", kYellow}, {7, " EF", kPlain}}), "\x1b[5;6H\x1b[33mCD"},
      {"the blanks between changed words are written again, shorter than a step", words,
       RowOf({{2, "AB CD EF", kYellow}}), "\x1b[5;3H\x1b[33mAB CD EF"},
      {"a blank that changes only its unseen foreground is not sent", words,
       RowOf({{2, "AB", kPlain}, {4, " ", kYellow}, {5, "CD EF", kPlain}}), ""},
      {"text in another colour between the changes is stepped over",
       RowOf({{2, "AB", kPlain}, {4, "x", kYellow}, {5, "CD", kPlain}}),
       RowOf({{2, "AB", kBar}, {4, "x", kYellow}, {5, "CD", kBar}}),
       "\x1b[5;3H\x1b[30m\x1b[46mAB\x1b[CCD"},
      {"picture cells between the changes are stepped over, however many",
       RowOf({{2, "AB", kPlain}, {4, "....", kPicture}, {8, "CD", kPlain}}),
       RowOf({{2, "AB", kYellow}, {4, "....", kPicture}, {8, "CD", kYellow}}),
       "\x1b[5;3H\x1b[33mAB\x1b[4CCD"},
      {"a row that got shorter ends in one erase", RowOf({{2, "ABCDEFGHIJ", kPlain}}),
       RowOf({{2, "AB", kPlain}}), "\x1b[5;5H\x1b[K"},
      {"a few blanks at the end are cheaper than the erase", RowOf({{2, "ABC", kPlain}}),
       RowOf({{2, "AB", kPlain}}), "\x1b[5;5H "},
      {"a coloured bar's blanks are written, not erased", RowOf({{2, "AB", kPlain}}),
       RowOf({{2, "AB  ", kBar}}), "\x1b[5;3H\x1b[30m\x1b[46mAB  "},
  };
  for (const auto& c : cases) {
    Shown shown(c.before);
    EXPECT_EQ(shown.Then(c.after), c.bytes) << c.what;
  }
}

TEST(TerminalOutputTest, SetsEachColourOnceAndOnlyWhatDiffers) {
  Shown shown(RowOf({}));
  // Foreground only, then background only, then back to the terminal's own colours: the codes
  // for one colour each (39, 49) where the terminal takes them, both at once where both go.
  EXPECT_EQ(shown.Then(RowOf({{0, "ab", kYellow},
                              {2, "cd", {kTermYellow, 21, false, false}},
                              {4, "ef", {kTermDefault, 21, false, false}},
                              {6, "gh", kPlain}})),
            "\x1b[5;1H\x1b[33mab\x1b[48;5;21mcd\x1b[39mef\x1b[49mgh");
  EXPECT_EQ(shown.Then(RowOf({{0, "ab", kPicture}, {2, "cd", kPlain}})),
            "\x1b[5;1H\x1b[38;5;196m\x1b[48;5;21mab\x1b[39;49mcd\x1b[K");
}

// A direct colour goes out as 38;2 / 48;2 whatever setaf says (a "-direct" entry's setaf would
// send a value below 8 as an ANSI colour), black included; a palette number goes through setaf.
TEST(TerminalOutputTest, SendsDirectColoursInTheirOwnForm) {
  TerminalCodes direct = Xterm();
  direct.foreground =
      "\x1b[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m";
  for (const TerminalCodes& codes : {Xterm(), direct}) {
    Shown shown(RowOf({}), codes);
    EXPECT_EQ(shown.Then(RowOf({{0, "ab", {DirectColour(0, 0, 5), DirectColour(0, 0, 0)}},
                                {2, "c", {kTermRed, DirectColour(255, 128, 1)}}})),
              "\x1b[5;1H\x1b[38;2;0;0;5m\x1b[48;2;0;0;0mab\x1b[31m\x1b[48;2;255;128;1mc");
  }
}

TEST(TerminalOutputTest, TwoCellGlyphsTakeTheirCellsAndBreakCleanly) {
  const std::string kana = "\xe3\x81\x82";  // あ
  Shown shown(RowOf({{2, kana, kPlain, true}, {4, kana, kPlain, true}}));
  // After a two-cell glyph the cursor is two cells on: the next one needs no move.
  EXPECT_EQ(shown.Then(RowOf({{2, kana, kYellow, true}, {4, kana, kYellow, true}})),
            "\x1b[5;3H\x1b[33m" + kana + kana);
  // Two narrow glyphs where one two-cell glyph stood: both written.
  EXPECT_EQ(shown.Then(RowOf({{2, "ab", kYellow}, {4, kana, kYellow, true}})), "\x1b[5;3Hab");
  // Between the cursor and a change, an unchanged two-cell glyph is written again when that is
  // shorter than the step over it.
  EXPECT_EQ(shown.Then(RowOf({{2, "ab", kYellow}, {4, kana, kYellow, true}, {6, "c", kYellow}})),
            kana + "c");
}

TEST(TerminalOutputTest, AfterAnotherWriterItMovesAndSetsColoursFromNothing) {
  Shown shown(RowOf({{2, "AB", kYellow}}));
  shown.output.Forget();
  EXPECT_EQ(shown.Then(RowOf({{2, "AB", kYellow}, {5, "C", kYellow}})),
            "\x1b[5;6H\x1b(B\x1b[m\x1b[33mC");
  // Plain text for the next writer; nothing to do when it is plain already.
  std::string bytes;
  shown.output.Plain(bytes);
  EXPECT_EQ(bytes, "\x1b(B\x1b[m");
  bytes.clear();
  shown.output.Plain(bytes);
  EXPECT_EQ(bytes, "");
}

TEST(TerminalOutputTest, WithoutColoursUsesReverseAndBold) {
  TerminalCodes codes = Xterm();
  codes.foreground.clear();
  codes.background.clear();
  codes.defaultColours.clear();
  const CellStyle reverse{kTermDefault, kTermDefault, true, false};
  const CellStyle bold{kTermDefault, kTermDefault, false, true};
  Shown shown(RowOf({}), codes);
  // A reverse blank is a bar and shows; leaving reverse or bold takes the reset.
  EXPECT_EQ(shown.Then(RowOf({{0, "a ", reverse}, {2, "b", bold}, {3, "c", kPlain}})),
            "\x1b[5;1H\x1b[7ma \x1b(B\x1b[m\x1b[1mb\x1b(B\x1b[mc");
}

TEST(TerminalOutputTest, TellsWhichRowGoesOnInTheColoursThatAreOn) {
  TerminalOutput output(Xterm());
  std::string bytes;
  output.Clear(bytes);
  output.Row(3, RowOf({{2, "AB", kYellow}}), bytes);
  // The bar moves from row 3 to row 4: row 4 goes on in yellow, row 3 needs another colour.
  EXPECT_TRUE(output.ContinuesStyle(4, RowOf({{2, "CD", kYellow}})));
  EXPECT_FALSE(output.ContinuesStyle(3, RowOf({{2, "AB", kPlain}})));
  EXPECT_FALSE(output.ContinuesStyle(3, RowOf({{2, "AB", kYellow}})));  // nothing to write
}

TEST(TerminalOutputTest, LeavesTheLastCellAloneWhereWritingItScrolls) {
  TerminalCodes codes = Xterm();
  codes.lastCellScrolls = true;
  TerminalOutput output(codes);
  std::string bytes;
  output.Clear(bytes);
  bytes.clear();
  OutputRow last = RowOf({{78, "ab", kYellow}});
  output.Row(kScreenRows - 1, last, bytes);
  EXPECT_EQ(bytes, "\x1b[25;79H\x1b[33ma");
}

// Each case: row 4 shows "ABCD" from column 2 (the cursor after it, at column 6), then the rows
// of `after` are written in turn.
TEST(TerminalOutputTest, TakesTheCheapestMotionTheTerminalOffers) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, OutputRow>> after;
    std::string bytes;
    bool downReturns = false;
  };
  const OutputRow abcd = RowOf({{2, "ABCD", kPlain}});
  const std::vector<Case> cases{
      {"the row below at the same column: a line feed", {{5, RowOf({{6, "x", kPlain}})}}, "\nx"},
      {"the row below, further left: a line feed, a return, the blanks before written again",
       {{5, RowOf({{2, "x", kPlain}})}},
       "\n\r  x"},
      {"where the driver makes a line feed a return too, it alone starts the row below",
       {{5, RowOf({{0, "x", kPlain}})}},
       "\nx",
       true},
      {"the row above, at its start: a reverse index and a return",
       {{3, RowOf({{0, "x", kPlain}})}},
       "\x1bM\rx"},
      {"a few cells back on the same row: backspaces",
       {{4, RowOf({{2, "AbCD", kPlain}})}},
       "\b\b\bb"},
      {"far back on the same row: the column's own code",
       {{4, RowOf({{2, "ABCD", kPlain}, {10, "z", kPlain}})},
        {4, RowOf({{2, "ABCD", kPlain}, {7, "y", kPlain}, {10, "z", kPlain}})}},
       "\x1b[4Cz\x1b[8Gy"},
      {"rows away: the absolute move is shorter",
       {{20, RowOf({{40, "x", kPlain}})}},
       "\x1b[21;41Hx"},
  };
  for (const auto& c : cases) {
    TerminalCodes codes = XtermMotions();
    codes.downReturns = c.downReturns;
    Shown shown(abcd, codes);
    std::string bytes;
    for (const auto& [row, wanted] : c.after) shown.output.Row(row, wanted, bytes);
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
}

TEST(TerminalOutputTest, TurnsColoursOffWithTheShortestReset) {
  Shown shown(RowOf({{2, "AB", kYellow}}), XtermMotions());
  // The yellow off: ESC[m, shorter than ESC[39m; a colour and a background left on are set
  // again after it only where that is shorter than turning each off.
  EXPECT_EQ(shown.Then(RowOf({{2, "AB", kPlain}})), "\b\b\x1b[mAB");
  EXPECT_EQ(shown.Then(RowOf({{2, "A", {kTermYellow, 21, false, false}},
                              {3, "B", {kTermDefault, 21, false, false}}})),
            "\b\b\x1b[33m\x1b[48;5;21mA\x1b[39mB");
  // After another writer the character set is not known: the whole sgr0.
  shown.output.Forget();
  EXPECT_EQ(shown.Then(RowOf({{2, "AB", kPlain}})), "\x1b[5;3H\x1b(B\x1b[mAB");
}

}  // namespace
}  // namespace kv
