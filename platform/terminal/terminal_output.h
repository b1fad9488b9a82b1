// The bytes that bring a terminal from what it shows to what it should show, cell by cell: only
// the cells whose glyph or look changed are sent, the cursor takes the shortest way to each (a
// jump, a step forward, or the unchanged cells between written again when that is shorter), and
// no colour is set that is already on. A blank shows only its background, so its foreground
// colour never makes it change. Pure, over the terminal's control strings, so that the bytes can
// be tested without a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_render.h"

namespace kv {

// The terminal's control strings in terminfo's form (parameters as %p1, %p2, ...).
struct TerminalCodes {
  std::string moveTo;      // cup: row, column, both from 0
  std::string forward;     // cuf: n cells to the right; empty when the terminal has none
  std::string forwardOne;  // cuf1: one cell to the right
  // The shorter motions; each may be empty, and then it is not used.
  std::string back;            // cub: n cells to the left
  std::string backOne;         // cub1
  std::string down;            // cud: n rows down
  std::string downOne;         // cud1
  std::string up;              // cuu: n rows up
  std::string upOne;           // cuu1
  std::string reverseIndex;    // ri: one row up (it scrolls only at the top, never asked there)
  std::string carriageReturn;  // cr: to the first column
  std::string column;          // hpa: to a column of the row
  // downOne is a line feed that the terminal driver turns into a return and a line feed.
  bool downReturns = false;
  std::string clearScreen;  // clear: all blank, the cursor at the top left
  std::string clearToEnd;   // el: the rest of the line blank; may be empty
  std::string reset;        // sgr0: plain text in the terminal's own colours
  // sgr0 without the choice of character set it makes too (xterm's "ESC(B"), for the resets
  // after the first: nothing of ours changes the character set. Empty: reset every time.
  std::string shortReset;
  std::string foreground;      // setaf; empty without colours
  std::string background;      // setab
  std::string defaultColours;  // op: both colours back to the terminal's own
  std::string bold;
  std::string reverse;
  // Writing the bottom right cell scrolls the screen (automatic margins without the newline
  // glitch): that cell is left alone.
  bool lastCellScrolls = false;
};

// What one cell shows: a glyph of one or two cells in a style, or the right half of the two-cell
// glyph before it.
struct OutputCell {
  static constexpr std::size_t kRoom = 23;
  std::array<char, kRoom> utf8{};
  uint8_t length = 0;
  uint8_t cells = 1;  // 0: the right half of a two-cell glyph
  // The picture beneath shows: the cell is never written, since a blank would erase it.
  bool image = false;
  CellStyle style;

  static OutputCell Glyph(std::string_view utf8, int cells, const CellStyle& style);
  static OutputCell Blank(const CellStyle& style = {});
  static OutputCell RightHalf();
  static OutputCell Image();
  std::string_view text() const { return {utf8.data(), length}; }
  bool IsBlank() const { return cells == 1 && length == 1 && utf8[0] == ' '; }
  // Whether the two look alike on the screen.
  bool LooksLike(const OutputCell& other) const;
};
using OutputRow = std::array<OutputCell, kScreenColumns>;

class TerminalOutput {
 public:
  explicit TerminalOutput(TerminalCodes codes);

  // Someone else wrote to the terminal: where its cursor stands and which colours are on is not
  // known. The next cell written moves and sets its style from nothing.
  void Forget();
  // Clears the screen: every cell blank in the terminal's own colours.
  void Clear(std::string& out);
  // Brings row (0-based) of the screen to wanted.
  void Row(int row, const OutputRow& wanted, std::string& out);
  // Whether the first cell of row that wanted changes needs no other colours than those on: a
  // row that does is best written first.
  bool ContinuesStyle(int row, const OutputRow& wanted) const;
  // Puts the cursor at row, column (0-based), for something drawn there that is not a cell.
  void MoveTo(int row, int column, std::string& out);
  // The same anywhere on a terminal larger than the screen, for what is drawn there; the
  // cursor's place is not known afterwards.
  void MoveFar(int row, int column, std::string& out);
  // Plain text in the terminal's own colours, as another writer expects to find the terminal.
  void Plain(std::string& out);

  // Whether bringing row to wanted leaves a cell to the picture beneath that shows something
  // else now: the picture's piece must be drawn there again.
  bool Uncovers(int row, const OutputRow& wanted) const;
  // A picture was drawn over the whole row: every cell shows it now.
  void Painted(int row);
  // A picture's edge was drawn over the row's cells: those that do not show the picture are
  // not known any more, and are written again.
  void Overdrawn(int row);

  const OutputCell& Shown(int row, int column) const { return shown_[row][column]; }

 private:
  std::string Format(const std::string& code, int a, int b = 0) const;
  const std::string& Colour(bool foreground, int colour);
  void MoveCursor(int row, int column, std::string& out);
  std::string Steps(const std::string& many, const std::string& one, int n) const;
  std::string AlongRow(int row, int from, int to) const;
  std::string Reset() const;
  void SetStyleFrom(CellStyle& style, bool known, const CellStyle& want, bool blank,
                    std::string& out);
  bool GapAgain(int row, int from, int to, std::size_t limit, std::string& bytes) const;
  bool StyleShows(const CellStyle& style, bool blank) const;
  void SetStyle(const CellStyle& style, bool blank, std::string& out);
  bool Fits(const OutputCell& cell) const;

  TerminalCodes codes_;
  bool splitDefaults_ = false;  // the terminal takes 39 and 49 for each colour on its own
  std::array<OutputRow, kScreenRows> shown_{};
  bool cursorKnown_ = false;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool styleKnown_ = false;
  bool charsetKnown_ = false;  // a whole sgr0 went out since the last other writer
  CellStyle style_;
  std::array<std::string, 256> foregrounds_;  // setaf and setab of the colours asked so far
  std::array<std::string, 256> backgrounds_;
  std::string directColour_;  // a colour beyond 255 (24-bit), made each time
};

}  // namespace kv
