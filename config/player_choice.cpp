#include "config/player_choice.h"

#include <algorithm>

#include "catalogue/file_services.h"
#include "config/configuration.h"
#include "frame/colours.h"
#include "frame/error_trap.h"
#include "frame/texts.h"
#include "platform/machine/key_codes.h"
#include "screen/list_view.h"
#include "screen/status_area.h"

namespace kv {

namespace {

// Six columns per player, to the right of the extension at column 2: player 1 starts at 8, player
// 9 at 56.
int PlayerNameColumn(int player) {
  return 6 * player + 2;
}

const std::string& CursorName(const SharedState& state) {
  return state.viewTable[state.topIndex + state.cursorRow].file.name;
}

// The rows of the extensions, under the title line.
int ExtensionRow(int i) {
  return kListTopRow + 1 + i;
}

// Cut so that a row never runs into the next one.
std::string PlayerLine(const SharedState& state, int player) {
  return CutSjis(state.players[player].command + " " + OptionArguments(state, player),
                 kListColumns - 1);
}

}  // namespace

// A state is read by position: byte 0 the on flag, byte 1 the kind, byte 2 passed over here, the
// text from byte 3 up to a tab. A player outside the table gives an empty string.
std::string OptionArguments(const SharedState& state, int player) {
  std::string arguments;
  if (player < 0 || player >= kPlayerSlots) return arguments;
  const auto& options = state.menus.options[player];
  for (int i = 0; i < state.menus.optionCount[player] && i < kOptionSlots; ++i) {
    const std::string& encoded = options[i].state;
    if (encoded.empty() || encoded[0] != kOptionOn) continue;
    char kind = encoded.size() > 1 ? encoded[1] : 0;
    arguments += state.players[player].optionSwitch;
    // A choice leaves out its code and a switch leaves out its text; a kind that is neither gets
    // both. With the switch "/", the code "V" and the text "80", such an option adds "/V80 ".
    if (kind != kKindChoice) arguments += TrimRight(options[i].code);
    if (kind != kKindSwitch && encoded.size() > 3)
      arguments += TrimBlanks(CutAtTab(encoded.substr(3)));
    arguments += ' ';
  }
  return arguments;
}

Resolution ResolvePlayer(SharedState& state, std::string_view name, std::string_view command,
                         int player) {
  Resolution r;
  r.command = std::string(command);
  r.player = player;
  // The min keeps substr from throwing on a name shorter than kBaseWidth; the extension is then
  // empty.
  r.extension = std::string(name.substr(std::min<std::size_t>(kBaseWidth, name.size())));
  r.base = TrimRight(name.substr(0, kBaseWidth));
  r.file = r.base + r.extension;
  // A given command skips the tables, so kind stays empty and the caller's player supplies the
  // options.
  if (!command.empty()) return r;
  auto commandOf = [&](int p) {
    return p >= 1 && p < kPlayerSlots ? state.players[p].command : std::string();
  };
  // There is no break here: when several rows share the extension, the last one wins.
  for (int n = 0; n < state.execCount; ++n) {
    if (state.execTable[n].extension != r.extension) continue;
    r.command = commandOf(state.execTable[n].player);
    r.player = state.execTable[n].player;
    r.kind = "0";
  }
  // Runs after execTable and overwrites its result, so an existing companion file beats the
  // extension.
  for (int n = 0; n < state.companionCount; ++n) {
    const auto& row = state.companionTable[n];
    if (!FileExists(state, state.currentDrive, state.currentDir, r.base + row.extension)) continue;
    r.command = commandOf(row.player);
    r.player = row.player;
    r.kind = "0";
  }
  // Program templates override both tables, and here the first match ends the search. The template
  // "VIEW % /X" and the file "A.TXT" give "VIEW A.TXT /X"; a second "%" would stay as it is.
  for (int n = 0; n < state.programCount; ++n) {
    if (state.programTable[n].extension != r.extension) continue;
    const std::string& text = state.programTable[n].commandTemplate;
    std::size_t percent = text.find('%');
    // A template without "%" gets the file name after one blank.
    r.command = percent == std::string::npos
                    ? text + " " + r.file
                    : text.substr(0, percent) + r.file + text.substr(percent + 1);
    r.kind = "1";
    r.player = 0;
    // The name is already in the command. Emptying both parts keeps BuildCommandLine from
    // appending it again, while file still holds it for a per-file command.
    r.base.clear();
    r.extension.clear();
    // False on the last entry, which has no next file: with 20 entries, position 19 fails 19 < 19.
    r.advance = state.topIndex + state.cursorRow < state.viewCount - 1;
    break;
  }
  return r;
}

std::optional<std::string> BuildCommandLine(SharedState& state, const Resolution& resolution,
                                            std::string_view fileCommand) {
  std::string line;
  // No blank is added between fileCommand and the file name, so the command has to bring its own
  // separator.
  if (!fileCommand.empty()) {
    // The per-file command comes first, and it names the file even where a program template
    // matched.
    line = std::string(fileCommand) + resolution.file;
  } else {
    line = resolution.command + " " + OptionArguments(state, resolution.player) + resolution.base +
           resolution.extension;
  }
  if (line.size() <= kMaxCommandLine) return line;
  ShowStatus(state, kTextTooLong, state.screen.colour());
  WaitKey(state);
  ShowPath(state);
  return std::nullopt;
}

void DrawPlayerList(SharedState& state, std::string_view title) {
  ClearListArea(state);
  PrintAt(state, kListTopRow, 2, kColourNormal, title);
  for (int p = 1; p <= kMaxPlayers; ++p)
    PrintAt(state, kListTopRow + p, 2, kColourNormal, PlayerLine(state, p));
}

void ShowSelectedPlayer(SharedState& state, int player) {
  PrintAt(state, kListTopRow + player, 2, state.cursorColour, PlayerLine(state, player));
}

// The old row returns to the normal colour before player changes; the caller must then run
// ShowSelectedPlayer to colour the new one. At either end the number stays, but the result is
// still true because the key was handled.
bool MovePlayerCursor(SharedState& state, const std::string& key, int& player) {
  if (key != kKeyUp && key != kKeyDown) return false;
  PrintAt(state, kListTopRow + player, 2, kColourNormal, PlayerLine(state, player));
  if (key == kKeyUp) {
    player = std::max(1, player - 1);
  } else if (player + 1 <= state.playerCount) {
    ++player;
  }
  return true;
}

void ChooseExtensionPlayers(SharedState& state) {
  ListAreaLine(state, kDividerX, kLineErased);
  ClearListArea(state);
  PrintAt(state, kListTopRow, 2, kColourNormal, kTextPlayerSelect);
  auto playerName = [&](int p) {
    return p >= 0 && p < kPlayerSlots ? state.players[p].name : Blanks(kPlayerNameWidth);
  };
  for (int i = 0; i < state.execCount; ++i) {
    PrintAt(state, ExtensionRow(i), 2, kColourNormal, state.execTable[i].extension);
    for (int c = 1; c <= kMaxPlayers; ++c)
      PrintAt(state, ExtensionRow(i), PlayerNameColumn(c), kColourNormal, playerName(c));
    int p = state.execTable[i].player;
    PrintAt(state, ExtensionRow(i), PlayerNameColumn(p), state.cursorColour, playerName(p));
  }
  int row = 0;
  for (;;) {
    int& player = state.execTable[row].player;
    PrintAt(state, ExtensionRow(row), 2, state.cursorColour, state.execTable[row].extension);
    PrintAt(state, ExtensionRow(row), PlayerNameColumn(player), state.cursorColour,
            playerName(player));
    std::string key = WaitKey(state);
    if (key == kKeyUp) {
      PrintAt(state, ExtensionRow(row), 2, kColourNormal, state.execTable[row].extension);
      row = std::max(0, row - 1);
    } else if (key == kKeyDown) {
      PrintAt(state, ExtensionRow(row), 2, kColourNormal, state.execTable[row].extension);
      if (row + 1 < state.execCount && row < kExecRows - 1) ++row;
    } else if (key == kKeyLeft) {
      PrintAt(state, ExtensionRow(row), PlayerNameColumn(player), kColourNormal,
              playerName(player));
      player = std::max(1, player - 1);
    } else if (key == kKeyRight) {
      PrintAt(state, ExtensionRow(row), PlayerNameColumn(player), kColourNormal,
              playerName(player));
      ++player;
      if (player == kPlayerSlots) player = kMaxPlayers;
      if (player == state.playerCount + 1) player = state.playerCount;
    } else if (key == kKeyEsc) {
      ListAreaLine(state, kDividerX, kLineFrame);
      // A twentieth extension stands on the rule below the list.
      DrawTextRules(state);
      ClearListArea(state);
      DrawPage(state, state.topIndex);
      return;
    }
  }
}

bool OpenPlayerChoice(SharedState& state) {
  std::string_view extension = std::string_view(CursorName(state)).substr(kBaseWidth);
  bool listed = false;
  for (int n = 0; n < state.execCount; ++n) listed |= state.execTable[n].extension == extension;
  if (!listed) return false;
  ListAreaLine(state, kDividerX, kLineErased);
  DrawPlayerList(state, kTextPlayerSelect);
  return true;
}

bool ChoosePlayer(SharedState& state, int& player) {
  for (;;) {
    ShowSelectedPlayer(state, player);
    std::string key;
    while (key.empty()) {
      key = state.keys.ReadKey(kKeyPollMs);
      if (!DriveReady(state, state.currentDrive[0])) key = kKeyEsc;
    }
    if (MovePlayerCursor(state, key, player)) {
      continue;
    } else if (key == kKeyReturn) {
      return true;
    } else if (key == kKeyEsc) {
      ListAreaLine(state, kDividerX, kLineFrame);
      ClearListArea(state);
      DrawPage(state, state.topIndex);
      return false;
    }
  }
}

}  // namespace kv
