#include "config/option_screen.h"

#include <algorithm>

#include "config/configuration.h"
#include "config/option_states.h"
#include "config/player_choice.h"
#include "frame/colours.h"
#include "frame/error_trap.h"
#include "frame/texts.h"
#include "platform/machine/key_codes.h"
#include "screen/dialogs.h"
#include "screen/list_view.h"
#include "screen/list_window.h"
#include "screen/status_area.h"

namespace kv {

namespace {

constexpr int kMarkColumn = 11;
constexpr int kLabelColumn = 16;
// The brackets of a value edited in the StatusArea stand in the two columns before it.
constexpr int kFieldLeftColumn = kStatusColumn - 2;
constexpr int kChoiceTextColumn = 9;

// Choice 1 of a group stands on the first list row. Slot 0 holds none, and the rule above the
// list, where it would stand, is left as it is.
constexpr int kFirstChoice = 1;

int ChoiceRow(int choice) {
  return kListTopRow - 1 + choice;
}

void DrawOptionRow(SharedState& state, int row, const PlayerOption& option, int colour) {
  PrintAt(state, row, 1, colour, Blanks(kListColumns));
  PrintAt(state, row, 2, colour, option.code);
  bool on = !option.state.empty() && option.state[0] == kOptionOn;
  PrintAt(state, row, kMarkColumn, colour, on ? kTextOn : kTextOff);
  PrintAt(state, row, kLabelColumn, colour, CutSjis(option.text, kLabelWidth));
}

// The option as it goes on the command line, for the StatusArea.
std::string CommandLineForm(const PlayerOption& option) {
  const std::string& encoded = option.state;
  char kind = encoded.size() > 1 ? encoded[1] : 0;
  std::string text = kind == kKindChoice ? std::string() : TrimRight(option.code);
  if (encoded.size() > 3 && kind != kKindSwitch) text += encoded.substr(3);
  return text;
}

void EditStringValue(SharedState& state, PlayerOption& option) {
  std::string& encoded = option.state;
  if (encoded.size() < 3) return;
  int length = static_cast<unsigned char>(encoded[2]);
  std::string value = Fixed(encoded.substr(3), static_cast<std::size_t>(length));
  // A value wider than the StatusArea is edited in its first columns; the rest stays.
  int shown = std::min(length, kMaxEditedValue);
  ShowStatus(state, "", kColourNormal);
  PrintAt(state, 1, kFieldLeftColumn, kColourNormal, kTextFieldLeft);
  PrintAt(state, 1, kStatusColumn + shown, kColourNormal, kTextFieldRight);
  std::string edited = EditLine(state, 1, kStatusColumn, value.substr(0, shown));
  PrintAt(state, 1, kFieldLeftColumn, kColourNormal, Blanks(kStatusWidth + 2));
  encoded =
      encoded.substr(0, 3) + Fixed(edited, static_cast<std::size_t>(shown)) + value.substr(shown);
}

constexpr int kNoPlayer = 0;

// The player list; the chosen player, or kNoPlayer after ESC.
int ChoosePlayer(SharedState& state) {
  DrawPlayerList(state, kTextOptionChange);
  int player = 1;
  for (;;) {
    ShowSelectedPlayer(state, player);
    std::string key = WaitKey(state);
    if (MovePlayerCursor(state, key, player)) continue;
    if (key == kKeyReturn) {
      ClearListArea(state);
      return player;
    }
    if (key == kKeyEsc) return kNoPlayer;
  }
}

// RETURN on an option: a string value is edited, a choice picked; true when the list has to be
// drawn again.
bool EditValue(SharedState& state, int player, int option) {
  PlayerOption& current = state.menus.options[player][option];
  char kind = current.state.size() > 1 ? current.state[1] : 0;
  if (kind == kKindString) EditStringValue(state, current);
  if (kind != kKindChoice) return false;
  ChooseChoice(state, option, player);
  return true;
}

// The option list of one player until ESC; true when an option was touched.
bool EditPlayerOptions(SharedState& state, int player) {
  auto& options = state.menus.options[player];
  const ListRows rows{
      .count = state.menus.optionCount[player],
      .draw =
          [&](int row, int option, int colour) {
            static const PlayerOption kEmpty;
            DrawOptionRow(state, row + kListTopRow,
                          option < kOptionSlots ? options[option] : kEmpty, colour);
          },
  };
  ListWindow window;
  bool changed = false;
  bool redraw = true;
  for (;;) {
    if (redraw) {
      ShowStatus(state, "", kColourNormal);
      ListAreaLine(state, kOptionCodeX, kLineFrame);
      ListAreaLine(state, kDividerX, kLineFrame);
      window = ListWindow{};
      DrawWindowPage(window, rows);
      redraw = false;
    }
    PlayerOption& current = options[CursorItem(window)];
    DrawWindowCursor(window, rows, state.cursorColour);
    state.screen.SetColour(kColourNormal);
    ShowStatus(state, CutSjis(CommandLineForm(current), kStatusWidth), kColourNormal);
    std::string key = WaitKey(state);
    if (key == kKeyUp) {
      StepWindowUp(state.screen, window, rows);
    } else if (key == kKeyDown) {
      StepWindowDown(state.screen, window, rows);
    } else if (key == kKeySpace) {
      changed = true;
      if (!current.state.empty())
        current.state[0] = current.state[0] == kOptionOn ? kOptionOff : kOptionOn;
    } else if (key == kKeyReturn) {
      changed = true;
      redraw = EditValue(state, player, CursorItem(window));
    } else if (key == kKeyEsc) {
      return changed;
    }
  }
}

// The command of the options just set goes to every entry of that name, in the catalogue and
// in the list, which shows it at once.
void SetFileCommand(SharedState& state, std::string_view name, int player) {
  std::string command = state.players[player].command + " " + OptionArguments(state, player);
  for (int i = 0; i < state.fileCount; ++i)
    if (state.fileTable[i].name == name) state.fileTable[i].fileCommand = command;
  for (int i = 0; i < state.viewCount; ++i)
    if (state.viewTable[i].file.name == name) state.viewTable[i].file.fileCommand = command;
}

}  // namespace

void ChooseChoice(SharedState& state, int option, int player) {
  std::string& encoded = state.menus.options[player][option].state;
  int group = encoded.size() > 2 ? static_cast<unsigned char>(encoded[2]) : 0;
  // A group that never closed, or a state from a damaged QRX.DEF, has no choices to show.
  if (group < 1 || group >= kGroupSlots) return;
  const auto& choices = state.menus.choices[group];
  ListAreaLine(state, kDividerX, kLineErased);
  for (int e = kFirstChoice; e < kChoiceSlots; ++e) {
    PrintAt(state, ChoiceRow(e), 1, kColourNormal, Blanks(kListColumns));
    PrintAt(state, ChoiceRow(e), 2, kColourNormal, choices[e].code);
    PrintAt(state, ChoiceRow(e), kChoiceTextColumn, kColourNormal,
            CutSjis(choices[e].text, kLabelWidth));
  }
  int chosen = kFirstChoice;
  auto printChoice = [&](int colour) {
    PrintAt(state, ChoiceRow(chosen), 2, colour, choices[chosen].code);
    PrintAt(state, ChoiceRow(chosen), kChoiceTextColumn, colour,
            CutSjis(choices[chosen].text, kLabelWidth));
  };
  for (;;) {
    printChoice(state.cursorColour);
    std::string key = WaitKey(state);
    if (key == kKeyUp) {
      printChoice(kColourNormal);
      chosen = std::max(kFirstChoice, chosen - 1);
    } else if (key == kKeyDown) {
      printChoice(kColourNormal);
      if (chosen + 1 < kChoiceSlots && !choices[chosen + 1].text.empty()) ++chosen;
    } else if (key == kKeyReturn) {
      encoded = encoded.substr(0, 3) + Fixed(choices[chosen].code, kCodeWidth);
      break;
    } else if (key == kKeyEsc) {
      break;
    }
  }
  ListAreaLine(state, kDirectPaneX, kLineErased);
  ClearListArea(state);
}

void EditOptions(SharedState& state, std::string_view name) {
  if (name == Blanks(kNameWidth)) return;
  ListAreaLine(state, kDividerX, kLineErased);
  const bool perFile = !name.empty();
  // A file's own options are set on a copy: the options of all files stay as they were.
  OptionMenus saved;
  if (perFile) saved = state.menus;

  const int player = ChoosePlayer(state);
  if (player == kNoPlayer) {
    ListAreaLine(state, kDividerX, kLineFrame);
    ClearListArea(state);
    DrawPage(state, state.topIndex);
    return;
  }
  const bool changed = EditPlayerOptions(state, player);
  if (perFile) {
    SetFileCommand(state, name, player);
    state.menus = saved;
  }
  if (changed) SaveOptionStates(state);
  ClearListArea(state);
  ShowPath(state);
  ListAreaLine(state, kOptionCodeX, kLineErased);
  DrawPage(state, state.topIndex);
}

void PerFileOptions(SharedState& state) {
  const std::string& name = state.viewTable[state.topIndex + state.cursorRow].file.name;
  state.screen.SetColour(kColourNormal);
  state.screen.Locate(1, kStatusColumn);
  state.screen.PrintLine(CutSjis(state.currentDrive + state.currentDir + name, kStatusWidth));
  EditOptions(state, name);
}

}  // namespace kv
