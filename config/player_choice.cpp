#include "config/player_choice.h"

#include <algorithm>

#include "catalogue/file_services.h"
#include "config/configuration.h"
#include "frame/error_trap.h"
#include "frame/texts.h"
#include "handoff/hand_off.h"
#include "platform/key_codes.h"
#include "screen/list_view.h"
#include "screen/status_area.h"

namespace kv {

namespace {

int PlayerNameColumn(int player) {
  return 6 * player + 2;
}

const std::string& CursorName(const SharedState& state) {
  return state.viewTable[state.topIndex + state.cursorRow].file.name;
}

// Cut so that a row never runs into the next one.
std::string PlayerLine(const SharedState& state, int player) {
  return CutSjis(state.players[player].command + " " + OptionArguments(state, player), 78);
}

}  // namespace

std::string OptionArguments(const SharedState& state, int player) {
  std::string arguments;
  if (player < 0 || player >= kPlayerSlots) return arguments;
  const auto& options = state.menus.options[player];
  for (int i = 0; i < state.menus.optionCount[player] && i < kOptionSlots; ++i) {
    const std::string& s = options[i].state;
    if (s.empty() || s[0] != kOptionOn) continue;
    char kind = s.size() > 1 ? s[1] : 0;
    arguments += state.players[player].optionSwitch;
    if (kind != kKindChoice) arguments += TrimRight(options[i].code);
    if (kind != kKindSwitch && s.size() > 3) arguments += TrimBlanks(CutAtTab(s.substr(3)));
    arguments += ' ';
  }
  return arguments;
}

Resolution ResolvePlayer(SharedState& state, std::string_view name, std::string_view command,
                         int player) {
  Resolution r;
  r.command = std::string(command);
  r.player = player;
  r.extension = std::string(name.substr(std::min<std::size_t>(kBaseWidth, name.size())));
  r.base = TrimRight(name.substr(0, kBaseWidth));
  r.file = r.base + r.extension;
  if (!command.empty()) return r;
  auto commandOf = [&](int p) {
    return p >= 1 && p < kPlayerSlots ? state.players[p].command : std::string();
  };
  for (int n = 0; n < state.execCount; ++n) {
    if (state.execTable[n].extension != r.extension) continue;
    r.command = commandOf(state.execTable[n].player);
    r.player = state.execTable[n].player;
    r.kind = "0";
  }
  for (int n = 0; n < state.companionCount; ++n) {
    const auto& row = state.companionTable[n];
    if (!FileExists(state, state.currentDrive, state.currentDir, r.base + row.extension)) continue;
    r.command = commandOf(row.player);
    r.player = row.player;
    r.kind = "0";
  }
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
    r.base.clear();
    r.extension.clear();
    r.advance = state.topIndex + state.cursorRow < state.viewCount - 1;
    break;
  }
  return r;
}

std::optional<std::string> BuildCommandLine(SharedState& state, const Resolution& resolution,
                                            std::string_view fileCommand) {
  std::string line;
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
  PrintAt(state, 3, 2, 7, title);
  for (int p = 1; p <= kMaxPlayers; ++p) PrintAt(state, p + 3, 2, 7, PlayerLine(state, p));
}

void ShowSelectedPlayer(SharedState& state, int s) {
  PrintAt(state, s + 3, 2, state.cursorColour, PlayerLine(state, s));
}

bool MovePlayerCursor(SharedState& state, const std::string& key, int& s) {
  if (key != kKeyUp && key != kKeyDown) return false;
  PrintAt(state, s + 3, 2, 7, PlayerLine(state, s));
  if (key == kKeyUp) {
    s = std::max(1, s - 1);
  } else if (s + 1 <= state.playerCount) {
    ++s;
  }
  return true;
}

void ChooseExtensionPlayers(SharedState& state) {
  FrameLine(state, 115, 25, 115, 359, 0, 0);
  ClearListArea(state);
  PrintAt(state, 3, 2, 7, kTextPlayerSelect);
  auto playerName = [&](int p) {
    return p >= 0 && p < kPlayerSlots ? state.players[p].name : Blanks(kPlayerNameWidth);
  };
  for (int i = 0; i < state.execCount; ++i) {
    PrintAt(state, i + 4, 2, 7, state.execTable[i].extension);
    for (int c = 1; c <= kMaxPlayers; ++c)
      PrintAt(state, i + 4, PlayerNameColumn(c), 7, playerName(c));
    int p = state.execTable[i].player;
    PrintAt(state, i + 4, PlayerNameColumn(p), state.cursorColour, playerName(p));
  }
  int r = 0;
  for (;;) {
    int& player = state.execTable[r].player;
    PrintAt(state, r + 4, 2, state.cursorColour, state.execTable[r].extension);
    PrintAt(state, r + 4, PlayerNameColumn(player), state.cursorColour, playerName(player));
    std::string key = WaitKey(state);
    if (key == kKeyUp) {
      PrintAt(state, r + 4, 2, 7, state.execTable[r].extension);
      r = std::max(0, r - 1);
    } else if (key == kKeyDown) {
      PrintAt(state, r + 4, 2, 7, state.execTable[r].extension);
      if (r + 1 < state.execCount && r < kExecRows - 1) ++r;
    } else if (key == kKeyLeft) {
      PrintAt(state, r + 4, PlayerNameColumn(player), 7, playerName(player));
      player = std::max(1, player - 1);
    } else if (key == kKeyRight) {
      PrintAt(state, r + 4, PlayerNameColumn(player), 7, playerName(player));
      ++player;
      if (player == kPlayerSlots) player = kMaxPlayers;
      if (player == state.playerCount + 1) player = state.playerCount;
    } else if (key == kKeyEsc) {
      FrameLine(state, 115, 25, 115, 359, 4, 0);
      ClearListArea(state);
      DrawPage(state, state.topIndex);
      return;
    }
  }
}

void PlayWithChosenPlayer(SharedState& state) {
  std::string name = CursorName(state);
  std::string_view extension = std::string_view(name).substr(kBaseWidth);
  bool listed = false;
  for (int n = 0; n < state.execCount; ++n) listed |= state.execTable[n].extension == extension;
  if (!listed) return;
  FrameLine(state, 115, 25, 115, 359, 0, 0);
  DrawPlayerList(state, kTextPlayerSelect);
  int s = 1;
  for (;;) {
    ShowSelectedPlayer(state, s);
    std::string key;
    while (key.empty()) {
      key = state.keys.ReadKey(kKeyPollMs);
      if (!DriveReady(state, state.currentDrive[0])) key = kKeyEsc;
    }
    if (MovePlayerCursor(state, key, s)) {
      continue;
    } else if (key == kKeyReturn) {
      int playerNo = s;
      HandOff(state, name, state.players[s].command, playerNo, HandOffMode::kNormal);
    } else if (key == kKeyEsc) {
      FrameLine(state, 115, 25, 115, 359, 4, 0);
      ClearListArea(state);
      DrawPage(state, state.topIndex);
      return;
    }
  }
}

}  // namespace kv
