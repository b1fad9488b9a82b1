/*
 * Emulates a text screen with a cursor, a scroll region and a graphics layer beneath. Print puts
 * bytes into cells at the cursor, and NewLine either moves down or scrolls the region. Positions
 * are 1-based, while the cell array is indexed from 0. Changes to the cells or the graphics raise
 * generation_; moving the cursor alone does not.
 */
#include "platform/text_screen.h"

#include <algorithm>

#include "platform/sjis_display.h"

namespace kv {

void TextScreen::Locate(int row, int column) {
  row_ = std::clamp(row, 1, kScreenRows);
  column_ = std::clamp(column, 1, kScreenColumns);
  pendingWrap_ = false;
}

void TextScreen::Print(std::string_view text) {
  for (char c : text) {
    // The wrap waits for the next byte, so filling the last column of the bottom row does not
    // scroll by itself.
    if (pendingWrap_) {
      NewLine();
      pendingWrap_ = false;
    }
    cells_[row_ - 1][column_ - 1] = TextCell{static_cast<uint8_t>(c), colour_, true};
    if (column_ == kScreenColumns) {
      pendingWrap_ = true;
    } else {
      ++column_;
    }
  }
  ++generation_;
}

void TextScreen::PrintLine(std::string_view text) {
  Print(text);
  // Dropping the pending wrap makes a text that just fills the row advance one line, not two.
  pendingWrap_ = false;
  NewLine();
}

void TextScreen::NewLine() {
  column_ = 1;
  if (row_ == scrollBottom_) {
    ScrollRegionUp();
  } else if (row_ < kScreenRows) {
    ++row_;
  }
}

void TextScreen::ScrollRegionUp() {
  // Row r (1-based) takes row r + 1, which is index r; going downwards reads each row before it is
  // overwritten.
  for (int r = scrollTop_; r < scrollBottom_; ++r) cells_[r - 1] = cells_[r];
  cells_[scrollBottom_ - 1].fill(TextCell{' ', colour_, true});
  ++generation_;
}

void TextScreen::SetScrollRegion(int top, int bottom) {
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, top, kScreenRows);
  scrollTop_ = top;
  scrollBottom_ = bottom;
}

void TextScreen::ClearText() {
  for (auto& row : cells_) row.fill(TextCell{});
  row_ = 1;
  column_ = 1;
  pendingWrap_ = false;
  ++generation_;
}

void TextScreen::ClearAll() {
  ClearText();
  graphics_.Clear();
}

void TextScreen::DrawLine(int x1, int y1, int x2, int y2, int colour, int shape) {
  graphics_.DrawLine(x1, y1, x2, y2, colour, shape);
  ++generation_;
}

void TextScreen::ScrollDown(int top, int bottom) {
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, top, kScreenRows);
  for (int r = bottom; r > top; --r) cells_[r - 1] = cells_[r - 2];
  // Hides the top row but keeps its codes: RowBytes still returns them, RowText shows blanks.
  for (auto& cell : cells_[top - 1]) cell.shown = false;
  ++generation_;
}

std::string TextScreen::RowBytes(int row) const {
  std::string out;
  for (const auto& cell : cells_[row - 1]) out.push_back(static_cast<char>(cell.code));
  return out;
}

std::string TextScreen::RowText(int row) const {
  std::string bytes;
  for (const auto& cell : cells_[row - 1])
    bytes.push_back(cell.shown ? static_cast<char>(cell.code) : ' ');
  std::string text;
  for (const auto& glyph : SjisRowGlyphs(bytes)) text += glyph.utf8;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace kv
