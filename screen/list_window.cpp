/*
 * Moves a highlight over a list by redrawing as few rows as it can: a step draws the old cursor
 * row at rest and changes the window, and the caller must then call DrawWindowCursor to highlight
 * the new row.
 */
#include "screen/list_window.h"

#include "frame/colours.h"

namespace kv {

void DrawWindowPage(const ListWindow& window, const ListRows& rows) {
  for (int r = 0; r < kPageRows; ++r) rows.draw(r, window.topIndex + r, kColourNormal);
}

void DrawWindowCursor(const ListWindow& window, const ListRows& rows, int colour) {
  rows.draw(window.cursorRow, CursorItem(window), colour);
}

void StepWindowUp(TextScreen& screen, ListWindow& window, const ListRows& rows) {
  DrawWindowCursor(window, rows, kColourNormal);
  if (window.cursorRow > 0) {
    --window.cursorRow;
    return;
  }
  if (window.topIndex < 1) return;
  --window.topIndex;
  screen.ScrollDown(kListTopRow, kListBottomRow);
  rows.draw(0, window.topIndex, kColourNormal);
}

void StepWindowDown(TextScreen& screen, ListWindow& window, const ListRows& rows) {
  DrawWindowCursor(window, rows, kColourNormal);
  if (CursorItem(window) + 1 >= rows.count) return;
  if (window.cursorRow < kLastRow) {
    ++window.cursorRow;
    return;
  }
  ++window.topIndex;
  screen.SetScrollRegion(kListTopRow, kListBottomRow);
  if (rows.scrollsByItsLineEnd) {
    // With topIndex 0 and cursorRow 19, topIndex has just become 1, so this draws item 1 + 19 - 1
    // = 19 on row 22 again. Its line end scrolls it to row 21, and item 20 appears when the caller
    // draws the cursor.
    rows.draw(kLastRow, window.topIndex + kLastRow - 1, kColourNormal);
  } else {
    screen.SetColour(kColourNormal);
    screen.Locate(kListBottomRow, 1);
    screen.PrintLine("");
  }
  screen.SetScrollRegion(1, kScreenRows);
  if (!rows.scrollsByItsLineEnd) rows.draw(kLastRow, window.topIndex + kLastRow, kColourNormal);
}

}  // namespace kv
