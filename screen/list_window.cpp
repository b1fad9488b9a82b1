#include "screen/list_window.h"

namespace kv {

namespace {

constexpr int kRestColour = 7;

}  // namespace

void DrawWindowPage(const ListWindow& window, const ListRows& rows) {
  for (int r = 0; r < kPageRows; ++r) rows.draw(r, window.topIndex + r, kRestColour);
}

void DrawWindowCursor(const ListWindow& window, const ListRows& rows, int colour) {
  rows.draw(window.cursorRow, CursorItem(window), colour);
}

void StepWindowUp(TextScreen& screen, ListWindow& window, const ListRows& rows) {
  DrawWindowCursor(window, rows, kRestColour);
  if (window.cursorRow > 0) {
    --window.cursorRow;
    return;
  }
  if (window.topIndex < 1) return;
  --window.topIndex;
  screen.ScrollDown(kListTopRow, kListBottomRow);
  rows.draw(0, window.topIndex, kRestColour);
}

void StepWindowDown(TextScreen& screen, ListWindow& window, const ListRows& rows) {
  DrawWindowCursor(window, rows, kRestColour);
  if (CursorItem(window) + 1 >= rows.count) return;
  if (window.cursorRow < kPageRows - 1) {
    ++window.cursorRow;
    return;
  }
  ++window.topIndex;
  const int lastRow = kPageRows - 1;
  screen.SetScrollRegion(kListTopRow, kListBottomRow);
  if (rows.scrollsByItsLineEnd) {
    rows.draw(lastRow, window.topIndex + lastRow - 1, kRestColour);
  } else {
    screen.SetColour(kRestColour);
    screen.Locate(kListBottomRow, 1);
    screen.PrintLine("");
  }
  screen.SetScrollRegion(1, kScreenRows);
  if (!rows.scrollsByItsLineEnd) rows.draw(lastRow, window.topIndex + lastRow, kRestColour);
}

}  // namespace kv
