#include "config/option_screen.h"

#include <algorithm>

#include "config/configuration.h"
#include "config/option_states.h"
#include "config/player_choice.h"
#include "frame/error_trap.h"
#include "frame/texts.h"
#include "platform/key_codes.h"
#include "screen/dialogs.h"
#include "screen/list_view.h"

namespace kv {

namespace {

constexpr int kMarkColumn = 11;
constexpr int kLabelColumn = 16;

void DrawOptionRow(SharedState& state, int row, const PlayerOption& option, int colour) {
  PrintAt(state, row, 1, colour, Blanks(79));
  PrintAt(state, row, 2, colour, option.code);
  bool on = !option.state.empty() && option.state[0] == kOptionOn;
  PrintAt(state, row, kMarkColumn, colour, on ? kTextOn : kTextOff);
  PrintAt(state, row, kLabelColumn, colour, CutSjis(option.text, 64));
}

// The option as it goes on the command line, for the StatusArea.
std::string CommandLineForm(const PlayerOption& option) {
  const std::string& s = option.state;
  char kind = s.size() > 1 ? s[1] : 0;
  std::string text = kind == kKindChoice ? std::string() : TrimRight(option.code);
  if (s.size() > 3 && kind != kKindSwitch) text += s.substr(3);
  return text;
}

void EditStringValue(SharedState& state, PlayerOption& option) {
  std::string& s = option.state;
  if (s.size() < 3) return;
  int length = static_cast<unsigned char>(s[2]);
  std::string value = Fixed(s.substr(3), static_cast<std::size_t>(length));
  // A value wider than the StatusArea is edited in its first columns; the rest stays.
  int shown = std::min(length, kMaxEditedValue);
  ShowStatus(state, "", 7);
  PrintAt(state, 1, 43, 7, kTextFieldLeft);
  PrintAt(state, 1, kStatusColumn + shown, 7, kTextFieldRight);
  std::string edited = EditLine(state, 1, kStatusColumn, value.substr(0, shown));
  PrintAt(state, 1, 43, 7, Blanks(37));
  s = s.substr(0, 3) + Fixed(edited, static_cast<std::size_t>(shown)) + value.substr(shown);
}

void DrawOptionList(SharedState& state, int player, int first) {
  for (int r = 0; r < kPageRows; ++r) {
    int i = first + r;
    static const PlayerOption kEmpty;
    DrawOptionRow(state, r + kListTopRow,
                  i < kOptionSlots ? state.menus.options[player][i] : kEmpty, 7);
  }
}

}  // namespace

void ChooseChoice(SharedState& state, int option, int player) {
  std::string& s = state.menus.options[player][option].state;
  int group = s.size() > 2 ? static_cast<unsigned char>(s[2]) : 0;
  // A group that never closed, or a state from a damaged QRX.DEF, has no choices to show.
  if (group < 1 || group >= kGroupSlots) return;
  const auto& choices = state.menus.choices[group];
  FrameLine(state, 115, 25, 115, 359, 0, 0);
  for (int e = 0; e < kChoiceSlots; ++e) {
    PrintAt(state, e + 2, 1, 7, Blanks(79));
    PrintAt(state, e + 2, 2, 7, choices[e].code);
    PrintAt(state, e + 2, 9, 7, CutSjis(choices[e].text, 64));
  }
  int c = 1;
  auto printChoice = [&](int colour) {
    PrintAt(state, c + 2, 2, colour, choices[c].code);
    PrintAt(state, c + 2, 9, colour, CutSjis(choices[c].text, 64));
  };
  for (;;) {
    printChoice(state.cursorColour);
    std::string key = WaitKey(state);
    if (key == kKeyUp) {
      printChoice(7);
      c = std::max(1, c - 1);
    } else if (key == kKeyDown) {
      printChoice(7);
      if (c + 1 < kChoiceSlots && !choices[c + 1].text.empty()) ++c;
    } else if (key == kKeyReturn) {
      s = s.substr(0, 3) + Fixed(choices[c].code, kCodeWidth);
      break;
    } else if (key == kKeyEsc) {
      break;
    }
  }
  FrameLine(state, 451, 25, 451, 359, 0, 0);
  ClearListArea(state);
}

void EditOptions(SharedState& state, std::string_view name) {
  if (name == Blanks(kNameWidth)) return;
  FrameLine(state, 115, 25, 115, 359, 0, 0);
  const bool perFile = !name.empty();
  OptionMenus saved;
  if (perFile) saved = state.menus;

  DrawPlayerList(state, kTextOptionChange);
  int s = 1;
  for (bool chosen = false; !chosen;) {
    ShowSelectedPlayer(state, s);
    std::string key = WaitKey(state);
    if (MovePlayerCursor(state, key, s)) {
      continue;
    } else if (key == kKeyReturn) {
      ClearListArea(state);
      chosen = true;
    } else if (key == kKeyEsc) {
      FrameLine(state, 115, 25, 115, 359, 4, 0);
      ClearListArea(state);
      DrawPage(state, state.topIndex);
      return;
    }
  }

  auto& options = state.menus.options[s];
  const int count = state.menus.optionCount[s];
  bool changed = false;
  bool redraw = true;
  int r = 0, t = 0;
  for (bool finished = false; !finished;) {
    if (redraw) {
      ShowStatus(state, "", 7);
      FrameLine(state, 59, 25, 59, 359, 4, 0);
      FrameLine(state, 115, 25, 115, 359, 4, 0);
      DrawOptionList(state, s, 0);
      r = t = 0;
      redraw = false;
    }
    PlayerOption& current = options[t + r];
    DrawOptionRow(state, r + kListTopRow, current, state.cursorColour);
    state.screen.SetColour(7);
    ShowStatus(state, CutSjis(CommandLineForm(current), kStatusWidth), 7);
    std::string key = WaitKey(state);
    if (key == kKeyUp) {
      DrawOptionRow(state, r + kListTopRow, current, 7);
      if (--r < 0) {
        r = 0;
        if (t >= 1) {
          --t;
          state.screen.ScrollDown(kListTopRow, kListBottomRow);
          DrawOptionRow(state, kListTopRow, options[t], 7);
        }
      }
    } else if (key == kKeyDown) {
      DrawOptionRow(state, r + kListTopRow, current, 7);
      ++r;
      if (t + r >= count) r = std::max(0, count - 1 - t);
      if (r == kPageRows) {
        r = kPageRows - 1;
        if (t <= count - 21) {
          ++t;
          state.screen.SetScrollRegion(kListTopRow, kListBottomRow);
          state.screen.Locate(kListBottomRow, 1);
          state.screen.PrintLine("");
          state.screen.SetScrollRegion(1, kScreenRows);
          DrawOptionRow(state, kListBottomRow, options[t + kPageRows - 1], 7);
        }
      }
    } else if (key == kKeySpace) {
      changed = true;
      if (!current.state.empty())
        current.state[0] = current.state[0] == kOptionOn ? kOptionOff : kOptionOn;
    } else if (key == kKeyReturn) {
      changed = true;
      char kind = current.state.size() > 1 ? current.state[1] : 0;
      if (kind == kKindString) {
        EditStringValue(state, current);
      } else if (kind == kKindChoice) {
        ChooseChoice(state, t + r, s);
        redraw = true;
      }
    } else if (key == kKeyEsc) {
      finished = true;
    }
  }

  if (perFile) {
    std::string command = state.players[s].command + " " + OptionArguments(state, s);
    for (int i = 0; i < state.fileCount; ++i)
      if (state.fileTable[i].name == name) state.fileTable[i].fileCommand = command;
    // The list shows the same entries; they take the new command at once.
    for (int i = 0; i < state.viewCount; ++i)
      if (state.viewTable[i].file.name == name) state.viewTable[i].file.fileCommand = command;
    state.menus = saved;
  }
  if (changed) SaveOptionStates(state);
  ClearListArea(state);
  ShowPath(state);
  FrameLine(state, 59, 25, 59, 359, 0, 0);
  DrawPage(state, state.topIndex);
}

void PerFileOptions(SharedState& state) {
  const std::string& name = state.viewTable[state.topIndex + state.cursorRow].file.name;
  state.screen.SetColour(7);
  state.screen.Locate(1, kStatusColumn);
  state.screen.PrintLine(CutSjis(state.currentDrive + state.currentDir + name, kStatusWidth));
  EditOptions(state, name);
}

}  // namespace kv
