#include "screen/dialogs.h"

#include <algorithm>

#include "frame/colours.h"
#include "frame/error_trap.h"
#include "platform/machine/key_codes.h"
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

namespace {

// The field of EditLine: one byte a cell, a double-byte character in two neighbouring cells that
// are shown, moved, taken and made room for as one.
class EditField {
 public:
  explicit EditField(std::string_view text) : cells_(text) {}

  int length() const { return static_cast<int>(cells_.size()); }
  const std::string& text() const { return cells_; }
  // Cells of the character that starts at cell pos (1-based): 2 for a double-byte character.
  int Width(int pos) const {
    return IsLead(pos) && pos < length() && IsSjisTrail(Byte(pos + 1)) ? 2 : 1;
  }
  // The first cell of the character that covers cell pos.
  int Start(int pos) const {
    int start = 1;
    for (int k = 1; k <= pos; k += Width(k)) start = k;
    return start;
  }
  std::string Character(int pos) const {
    return cells_.substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(Width(pos)));
  }

  // Overtypes the character at pos with one of `bytes` cells; false when it does not fit. A
  // double-byte character that is half overwritten loses its other half too.
  bool Put(int pos, std::string_view bytes) {
    int width = static_cast<int>(bytes.size());
    if (pos + width - 1 > length()) return false;
    int end = pos + width - 1;
    int last = Start(end);
    if (last + Width(last) - 1 > end) cells_[static_cast<std::size_t>(end)] = ' ';
    cells_.replace(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(width), bytes);
    return true;
  }
  // Takes the character at pos, the cells after it moving left and blanks filling the end.
  void Take(int pos) {
    int width = Width(pos);
    cells_.erase(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(width));
    cells_.append(static_cast<std::size_t>(width), ' ');
  }
  // Makes room for one cell at pos when the last cell is a blank.
  void Open(int pos) {
    if (pos > length() - 1 || cells_.back() != ' ') return;
    cells_.pop_back();
    cells_.insert(cells_.begin() + (pos - 1), ' ');
  }

 private:
  unsigned char Byte(int pos) const { return static_cast<unsigned char>(cells_[pos - 1]); }
  bool IsLead(int pos) const { return IsSjisLead(Byte(pos)); }

  std::string cells_;
};

}  // namespace

std::string EditLine(SharedState& state, int row, int column, std::string_view text) {
  TextScreen& screen = state.screen;
  if (text.empty()) return std::string(text);
  EditField field(text);
  const int length = field.length();
  int pos = 1;
  for (;;) {
    screen.SetColour(kColourNormal);
    for (int k = 1; k <= length; k += field.Width(k)) {
      screen.Locate(row, column + k - 1);
      screen.PrintLine(field.Character(k));
    }
    screen.SetColour(kColourEditCursor);
    screen.Locate(row, column + pos - 1);
    screen.PrintLine(field.Character(pos));
    std::string key = WaitKey(state);
    auto first = static_cast<unsigned char>(key[0]);
    if (key == kKeyLeft) {
      if (pos > 1) pos = field.Start(pos - 1);
    } else if (key == kKeyRight) {
      if (pos + field.Width(pos) <= length) pos += field.Width(pos);
    } else if (key.size() == 1 && first >= 32 && first <= 223) {
      field.Put(pos, key);
      pos = std::min(length, pos + 1);
    } else if (key.size() == 2 && first != 0 && IsSjisLead(first)) {
      // A double-byte character from an input method fills two cells; in the last cell, where
      // only half of it would fit, it is refused.
      if (field.Put(pos, key) && pos + 2 <= length) pos += 2;
    } else if (key == kKeyBs) {
      if (pos >= 2) {
        pos = field.Start(pos - 1);
        field.Take(pos);
      }
    } else if (key == kKeyIns) {
      field.Open(pos);
    } else if (key == kKeyDel) {
      field.Take(pos);
    } else if (key == kKeyReturn) {
      screen.SetColour(kColourNormal);
      return field.text();
    } else if (key == kKeyEsc) {
      screen.SetColour(kColourNormal);
      return std::string(text);
    }
  }
}

}  // namespace kv
