// The scrolling window that the lists of the screen share: a page of 20 rows on screen rows
// 3..22 over a longer list, a highlighted cursor row, and the one-row scrolls that keep the
// cursor on the page when it moves past an edge. Each list says how many items it has and how
// one of them is drawn on a row.
#pragma once

#include <functional>

#include "frame/shared_state.h"
#include "platform/machine/text_screen.h"

namespace kv {

inline constexpr int kListTopRow = 3;      // screen row of window row 0
inline constexpr int kListBottomRow = 22;  // screen row of window row 19
inline constexpr int kLastRow = kPageRows - 1;
inline constexpr int kListColumns = 79;  // a list row runs from column 1 to 79

struct ListWindow {
  int topIndex = 0;   // the item on the first row
  int cursorRow = 0;  // the highlighted row, 0..kPageRows - 1
};

struct ListRows {
  int count = 0;  // the cursor moves over items 0..count - 1
  // Draws item `item` on window row `row` (0..19) in a colour; an item past the end is blank.
  std::function<void(int row, int item, int colour)> draw;
  // Rows that end in a line end cannot be drawn on row 22 inside the scroll region without
  // scrolling it, so they scroll by that line end: the last row is drawn again there, and
  // row 22 is left blank for the cursor. Other lists scroll by a bare line end and draw the
  // new last row at once.
  bool scrollsByItsLineEnd = false;
};

inline int CursorItem(const ListWindow& window) {
  return window.topIndex + window.cursorRow;
}

// The 20 rows from the window's top item on.
void DrawWindowPage(const ListWindow& window, const ListRows& rows);
void DrawWindowCursor(const ListWindow& window, const ListRows& rows, int colour);
// Both first draw the cursor row at rest, then move the cursor one item, scrolling the page
// by one row when it would leave it; at the first or the last item they only draw.
void StepWindowUp(TextScreen& screen, ListWindow& window, const ListRows& rows);
void StepWindowDown(TextScreen& screen, ListWindow& window, const ListRows& rows);

}  // namespace kv
