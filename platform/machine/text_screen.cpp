/*
 * Keeps a grid of character cells with a cursor counted from 1, while the arrays count from 0.
 * Print puts bytes into cells and moves on through NewLine, which scrolls the region when the
 * cursor stands on its bottom row. Changes to the text pass through Changed, which stamps the rows
 * concerned with a new generation. RowGlyphs turns the cells of a row into displayable glyphs, and
 * RowText is built on it.
 */
#include "platform/machine/text_screen.h"

#include <algorithm>

#include "platform/host/sjis_bytes.h"
#include "platform/host/sjis_display.h"

namespace kv {

void TextScreen::Locate(int row, int column) {
  row_ = std::clamp(row, 1, kScreenRows);
  column_ = std::clamp(column, 1, kScreenColumns);
  pendingWrap_ = false;
}

namespace {

// For each cell of a row: true where it holds the first byte of a double-byte character that the
// next cell completes.
std::array<bool, kScreenColumns> LeadCells(const std::array<TextCell, kScreenColumns>& row) {
  std::array<bool, kScreenColumns> lead{};
  for (int c = 0; c + 1 < kScreenColumns; ++c) {
    if (IsSjisLead(row[c].code) && IsSjisTrail(row[c + 1].code)) {
      lead[c] = true;
      // Skips the second byte, since its value may itself lie in the range of first bytes and
      // would otherwise be taken for the start of another character.
      ++c;
    }
  }
  return lead;
}

}  // namespace

void TextScreen::Changed(int firstRow, int lastRow) {
  ++generation_;
  for (int r = firstRow; r <= lastRow; ++r) rowGenerations_[r - 1] = generation_;
}

void TextScreen::Print(std::string_view text) {
  // Text written over one half of a double-byte character leaves the other half on its own: the
  // display shows what can be shown of that half (a piece of a rule stays a piece of the rule).
  const int first = column_ - 1;
  // Both positions count from 0: three bytes at column 5 cover 4 to 6.
  const int last = first + static_cast<int>(text.size()) - 1;
  if (!text.empty() && !pendingWrap_ && last < kScreenColumns) {
    auto& row = cells_[row_ - 1];
    auto lead = LeadCells(row);
    auto leaveHalf = [&row](int kept, int leadCell) {
      // Both old bytes are needed here, so this has to run before the loop below overwrites one of
      // them.
      row[kept].halfOf = static_cast<uint16_t>(row[leadCell].code << 8 | row[leadCell + 1].code);
      row[kept].code = ' ';
    };
    if (first > 0 && lead[first - 1]) leaveHalf(first - 1, first - 1);
    if (lead[last] && last + 1 < kScreenColumns) leaveHalf(last + 1, last);
  }
  for (char c : text) {
    // Filling the last column only notes the wrap; the line is broken when another byte follows,
    // so text that exactly fills the bottom row does not scroll it.
    if (pendingWrap_) {
      // The row being left is stamped now, as the call at the end stamps only the row where the
      // text stops.
      Changed(row_, row_);
      NewLine();
      pendingWrap_ = false;
    }
    cells_[row_ - 1][column_ - 1] = TextCell{static_cast<uint8_t>(c), colour_, true, title_};
    if (column_ == kScreenColumns) {
      pendingWrap_ = true;
    } else {
      ++column_;
    }
  }
  Changed(row_, row_);
}

void TextScreen::PrintLine(std::string_view text) {
  Print(text);
  // Drops a noted wrap, so a line that fills the row moves down once; the flag left set would
  // break the next line again.
  pendingWrap_ = false;
  NewLine();
}

void TextScreen::NewLine() {
  column_ = 1;
  // Below the region the cursor moves down as far as the last screen row and then stays there
  // without scrolling.
  if (row_ == scrollBottom_) {
    ScrollRegionUp();
  } else if (row_ < kScreenRows) {
    ++row_;
  }
}

void TextScreen::ScrollRegionUp() {
  for (int r = scrollTop_; r < scrollBottom_; ++r) cells_[r - 1] = cells_[r];
  cells_[scrollBottom_ - 1].fill(TextCell{' ', colour_, true});
  Changed(scrollTop_, scrollBottom_);
}

void TextScreen::SetScrollRegion(int top, int bottom) {
  top = std::clamp(top, 1, kScreenRows);
  // Clamped against the corrected top, so a bottom above the top gives a region of one row.
  bottom = std::clamp(bottom, top, kScreenRows);
  scrollTop_ = top;
  scrollBottom_ = bottom;
}

void TextScreen::ClearText() {
  for (auto& row : cells_) row.fill(TextCell{});
  row_ = 1;
  column_ = 1;
  pendingWrap_ = false;
  Changed(1, kScreenRows);
}

void TextScreen::ClearAll() {
  ClearText();
  graphics_.Clear();
}

void TextScreen::DrawLine(int x1, int y1, int x2, int y2, int colour, int shape) {
  graphics_.DrawLine(x1, y1, x2, y2, colour, shape);
  ++generation_;  // the graphics count their own change; the text is as it was
}

void TextScreen::ScrollDown(int top, int bottom) {
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, top, kScreenRows);
  // Runs from the bottom up, so each row is copied before it is overwritten.
  for (int r = bottom; r > top; --r) cells_[r - 1] = cells_[r - 2];
  // The top row keeps its bytes but is hidden: RowGlyphs shows blanks there while RowBytes still
  // returns the codes.
  for (auto& cell : cells_[top - 1]) cell.shown = false;
  Changed(top, bottom);
}

std::string TextScreen::RowBytes(int row) const {
  std::string out;
  for (const auto& cell : cells_[row - 1]) out.push_back(static_cast<char>(cell.code));
  return out;
}

std::vector<Glyph> TextScreen::RowGlyphs(int row) const {
  const auto& cells = cells_[row - 1];
  std::vector<Glyph> glyphs;
  for (int first = 0; first < kScreenColumns;) {
    int end = first;
    std::string bytes;
    // Gathers a run of cells with the same title flag, as title bytes and ordinary bytes are
    // decoded by different functions.
    while (end < kScreenColumns && cells[end].title == cells[first].title) {
      bytes.push_back(cells[end].shown ? static_cast<char>(cells[end].code) : ' ');
      ++end;
    }
    for (auto& glyph : cells[first].title ? TitleGlyphs(bytes) : SjisRowGlyphs(bytes)) {
      // The decoder counts columns from the start of the run; this makes them columns of the row.
      glyph.column += first;
      const TextCell& cell = cells[glyph.column];
      if (cell.halfOf != 0 && cell.shown && glyph.cells == 1) glyph.utf8 = HalfGlyph(cell.halfOf);
      glyphs.push_back(std::move(glyph));
    }
    first = end;
  }
  return glyphs;
}

std::string TextScreen::RowText(int row) const {
  std::string text;
  for (const auto& glyph : RowGlyphs(row)) text += glyph.utf8;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace kv
