// The PC-98 text screen as the program sees it: 25 rows of 80 cells, each a character byte (Shift
// JIS, a double-byte character filling two cells) with a colour number and a shown/hidden
// attribute, an output position, a colour and a scroll region. A display backend shows the cells;
// tests read them directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "platform/host/sjis_display.h"
#include "platform/machine/graphics_memory.h"

namespace kv {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

struct TextCell {
  uint8_t code = ' ';
  uint8_t colour = 7;  // 0..7, 8..15 reverse video
  bool shown = true;   // false: the hidden attribute, nothing shows in the cell
  bool title = false;  // text from a file, whose encoding the display guesses
  // The double-byte character of which this cell shows the half that text written over the
  // other half left (code is then a blank); 0 for a whole cell.
  uint16_t halfOf = 0;
};

class TextScreen {
 public:
  explicit TextScreen(GraphicsMemory& graphics) : graphics_(graphics) {}

  void SetColour(int n) { colour_ = static_cast<uint8_t>(n & 15); }
  // While on, printed cells are marked as a title (TextCell::title).
  void SetTitleText(bool on) { title_ = on; }
  int colour() const { return colour_; }
  // 1-based row and column.
  void Locate(int row, int column);
  int row() const { return row_; }
  int column() const { return column_; }
  void Print(std::string_view text);
  // Print, then column 1 of the next row; on the last row of the scroll region the region
  // scrolls up one row and its last row becomes blank.
  void PrintLine(std::string_view text);
  void SetScrollRegion(int top, int bottom);
  void ClearText();
  void ClearAll();
  void DrawLine(int x1, int y1, int x2, int y2, int colour, int shape);
  // Rows top..bottom-1 move down one row, characters and attributes alike; row top is left
  // with every attribute hidden.
  void ScrollDown(int top, int bottom);

  const TextCell& Cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  // The bytes of a row, 80 of them.
  std::string RowBytes(int row) const;
  // The glyphs of a row as a display shows them, hidden cells as blanks: Shift JIS, and each run
  // of title cells read as its bytes suggest (platform/host/sjis_display.h).
  std::vector<Glyph> RowGlyphs(int row) const;
  // A row as UTF-8 for tests and logs, hidden cells as blanks, trailing blanks removed.
  std::string RowText(int row) const;
  GraphicsMemory& graphics() { return graphics_; }
  const GraphicsMemory& graphics() const { return graphics_; }

  // Counts every change, so that a display knows when to draw again; a row's generation is the
  // count at its last change, so that a display draws again only the rows that changed.
  unsigned long generation() const { return generation_; }
  unsigned long rowGeneration(int row) const { return rowGenerations_[row - 1]; }

 private:
  void NewLine();
  void ScrollRegionUp();
  void Changed(int firstRow, int lastRow);

  GraphicsMemory& graphics_;
  std::array<std::array<TextCell, kScreenColumns>, kScreenRows> cells_{};
  int row_ = 1;
  int column_ = 1;
  bool pendingWrap_ = false;  // the last column was written; the next character goes to a new row
  uint8_t colour_ = 7;
  bool title_ = false;
  int scrollTop_ = 1;
  int scrollBottom_ = kScreenRows;
  unsigned long generation_ = 0;
  std::array<unsigned long, kScreenRows> rowGenerations_{};
};

}  // namespace kv
