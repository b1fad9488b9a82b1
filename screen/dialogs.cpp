#include "screen/dialogs.h"

#include <algorithm>

#include "frame/error_trap.h"
#include "platform/key_codes.h"
#include "screen/colours.h"
#include "screen/list_view.h"
#include "screen/list_window.h"
#include "screen/status_area.h"

namespace kv {

bool AskYesNo(SharedState& state, std::string_view question) {
  ShowStatus(state, "", kColourStatus);
  state.screen.Locate(1, kStatusColumn);
  state.screen.PrintLine(question);
  std::string key = WaitKey(state);
  return key == "Y" || key == "y" || key == kKeyReturn;
}

std::string PickFromList(SharedState& state, int topRow, int column, int count, int& selection,
                         const std::vector<std::string>& items) {
  TextScreen& screen = state.screen;
  auto item = [&](int i) -> const std::string& {
    static const std::string kEmpty;
    return i >= 0 && i < static_cast<int>(items.size()) ? items[i] : kEmpty;
  };
  ListRows rows{
      .count = count,
      .draw =
          [&](int row, int i, int colour) {
            screen.SetColour(colour);
            screen.Locate(topRow + row, column);
            screen.PrintLine(item(i));
          },
      .scrollsByItsLineEnd = true,
  };
  ClearListArea(state);
  ListWindow window;
  if (selection > kLastRow) {
    window.topIndex = selection - kLastRow;
    selection = kLastRow;
  }
  window.cursorRow = std::max(0, selection);
  DrawWindowPage(window, rows);
  for (;;) {
    DrawWindowCursor(window, rows, state.cursorColour);
    selection = window.cursorRow;  // the caller learns the highlighted row however this ends
    std::string key = WaitKey(state);
    if (key == kKeyUp) {
      StepWindowUp(screen, window, rows);
    } else if (key == kKeyDown) {
      // The cursor stops before an empty item, also one within count.
      const int next = CursorItem(window) + 1;
      rows.count = item(next).empty() ? next : count;
      StepWindowDown(screen, window, rows);
    } else if (key == kKeyReturn) {
      ClearListArea(state);
      return std::string(1, static_cast<char>(CursorItem(window) + 1));
    } else if (key == kKeyEsc) {
      ClearListArea(state);
      return std::string(1, static_cast<char>(kPickCancelled));
    } else if (key == kKeyLeft) {
      return std::string(1, static_cast<char>(kPickLeft));
    } else if (key == kKeyRight) {
      return std::string(1, static_cast<char>(kPickRight));
    }
  }
}

std::string EditLine(SharedState& state, int row, int column, std::string_view text) {
  TextScreen& screen = state.screen;
  const int length = static_cast<int>(text.size());
  if (length == 0) return std::string(text);
  std::string cells(text);  // one byte a cell
  int pos = 1;
  for (;;) {
    screen.SetColour(kColourNormal);
    for (int k = 1; k <= length; ++k) {
      screen.Locate(row, column + k - 1);
      screen.PrintLine(cells.substr(k - 1, 1));
    }
    screen.SetColour(kColourEditCursor);
    screen.Locate(row, column + pos - 1);
    screen.PrintLine(cells.substr(pos - 1, 1));
    std::string key = WaitKey(state);
    auto first = static_cast<unsigned char>(key[0]);
    if (key == kKeyLeft) {
      pos = std::max(1, pos - 1);
    } else if (key == kKeyRight) {
      pos = std::min(length, pos + 1);
    } else if (key.size() == 1 && first >= 32 && first <= 223) {
      cells[pos - 1] = key[0];
      pos = std::min(length, pos + 1);
    } else if (key.size() == 2 && first != 0 && pos < length) {
      // A double-byte character from an input method fills two cells, so the field keeps its
      // width; it is refused in the last cell, where only half of it would fit.
      cells[pos - 1] = key[0];
      cells[pos] = key[1];
      pos = std::min(length, pos + 2);
    } else if (key == kKeyBs) {
      if (pos >= 2) {
        cells.erase(static_cast<std::size_t>(pos - 2), 1);
        cells.push_back(' ');
        --pos;
      }
    } else if (key == kKeyIns) {
      if (pos <= length - 1 && cells[length - 1] == ' ') {
        cells.pop_back();
        cells.insert(cells.begin() + (pos - 1), ' ');
      }
    } else if (key == kKeyDel) {
      cells.erase(static_cast<std::size_t>(pos - 1), 1);
      cells.push_back(' ');
    } else if (key == kKeyReturn) {
      screen.SetColour(kColourNormal);
      return cells;
    } else if (key == kKeyEsc) {
      screen.SetColour(kColourNormal);
      return std::string(text);
    }
  }
}

}  // namespace kv
