/*
 * Lets the user walk a two-column table of extensions and switch their show flags. The flags live
 * in state.showFlags and are changed at once by SPACE; the item array is a local copy for drawing
 * and for deciding where the cursor may go. Leaving rebuilds the view from the flags if one was
 * switched and returns to the top of the list.
 */
#include "catalogue/mask.h"

#include <array>
#include <string>

#include "frame/colours.h"
#include "frame/error_trap.h"
#include "frame/texts.h"
#include "platform/machine/key_codes.h"
#include "screen/list_view.h"

namespace kv {

namespace {

struct MaskItem {
  std::string extension;  // empty beyond the table's length
  std::string mark;
};

// The columns are 14 apart: extensions start at 2 and 16, their marks at 10 and 24.
int ItemColumn(int j) {
  return 14 * j + 2;
}
int MarkColumn(int j) {
  return 14 * j + 10;
}

// The ExecTable's extensions in the first column, the ProgramTable's in the second.
using MaskItems = std::array<std::array<MaskItem, 2>, kShowFlagRows>;

std::string MarkOf(const SharedState& state, int row, int column) {
  return std::string(state.showFlags[row][column] == kShown ? kTextOn : kTextOff);
}

MaskItems ReadMaskItems(const SharedState& state) {
  // Rows past either table's count keep an empty extension, which EditMask uses as the limit for
  // cursor moves.
  MaskItems items;
  for (int r = 0; r < state.execCount; ++r)
    items[r][0] = {state.execTable[r].extension, MarkOf(state, r, 0)};
  for (int r = 0; r < state.programCount; ++r)
    items[r][1] = {state.programTable[r].extension, MarkOf(state, r, 1)};
  return items;
}

void DrawMaskItems(SharedState& state, const MaskItems& items) {
  state.screen.SetColour(kColourNormal);
  for (int r = 0; r < kShowFlagRows; ++r) {
    for (int j = 0; j < 2; ++j) {
      // Entries that do not begin with a dot are left out of the drawing, though they stay in the
      // array.
      if (items[r][j].extension.empty() || items[r][j].extension[0] != '.') continue;
      state.screen.Locate(r + kListTopRow, ItemColumn(j));
      state.screen.Print(items[r][j].extension + Blanks(4) + items[r][j].mark);
    }
  }
}

}  // namespace

void EditMask(SharedState& state) {
  TextScreen& screen = state.screen;
  ListAreaLine(state, kMaskColumnX, kLineFrame);
  ClearListArea(state);
  MaskItems items = ReadMaskItems(state);
  DrawMaskItems(state, items);

  int row = 0, column = 0;
  bool edited = false;
  // Paints whatever row and column name at that moment, so a key handler calls it in the normal
  // colour before moving them.
  auto reprint = [&](int colour) {
    screen.SetColour(colour);
    screen.Locate(row + kListTopRow, ItemColumn(column));
    screen.Print(items[row][column].extension);
  };
  for (;;) {
    reprint(state.cursorColour);
    screen.SetColour(kColourNormal);
    screen.Locate(row + kListTopRow, MarkColumn(column));
    screen.Print(items[row][column].mark);
    std::string key = WaitKey(state);
    if (key == kKeyUp) {
      reprint(kColourNormal);
      row = std::max(0, row - 1);
    } else if (key == kKeyDown) {
      reprint(kColourNormal);
      // The bound is tested first because it guards the look at row + 1.
      if (row < kShowFlagRows - 1 && !items[row + 1][column].extension.empty()) ++row;
    } else if (key == kKeyLeft) {
      reprint(kColourNormal);
      // A sideways move keeps the row and needs an item there: with 3 entries in the first column
      // and 5 in the second, row 4 cannot go left.
      if (!items[row][0].extension.empty()) column = 0;
    } else if (key == kKeyRight) {
      reprint(kColourNormal);
      if (!items[row][1].extension.empty()) column = 1;
    } else if (key == kKeySpace) {
      edited = true;
      // The reference writes through to the shared flag, so ESC leaves the editor without undoing
      // anything.
      int& flag = state.showFlags[row][column];
      flag = flag == kShown ? kHidden : kShown;
      items[row][column].mark = MarkOf(state, row, column);
    } else if (key == kKeyEsc) {
      // The rebuilt view may be shorter than before, so the position goes back to 0 before the
      // page is drawn.
      if (edited) BuildView(state);
      ListAreaLine(state, kMaskColumnX, kLineErased);
      ClearListArea(state);
      state.topIndex = 0;
      state.cursorRow = 0;
      DrawPage(state, 0);
      return;
    }
  }
}

}  // namespace kv
