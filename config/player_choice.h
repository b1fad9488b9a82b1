// Which program plays a file and the command line that runs it: a player's option arguments, the
// resolution by extension, companion file or program template, and the two player dialogs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frame/shared_state.h"

namespace kv {

inline constexpr std::size_t kMaxCommandLine = 128;

struct Resolution {
  std::string command;  // in front of the options and the file name; may be empty
  int player = 0;       // whose options are appended; 0 = none
  std::string kind;     // "0": by ExecTable or companion, "1": a program template, "": given
  std::string base;     // file name parts still to append (emptied by a program template)
  std::string extension;
  std::string file;      // base and extension field of the file played, whatever matched
  bool advance = false;  // a program template asks for the cursor on the next file afterwards
};

// The options of a player as they go on its command line, each followed by a blank.
std::string OptionArguments(const SharedState& state, int player);
// The player lists of the option and play screens: a title on row 3 and players 1..9 on rows
// 4..12, each its command and option arguments. MovePlayerCursor moves the selected player
// for cursor up and down (within 1..playerCount) and says whether the key was one of them;
// ShowSelectedPlayer shows the player's row in the cursor colour.
void DrawPlayerList(SharedState& state, std::string_view title);
bool MovePlayerCursor(SharedState& state, const std::string& key, int& player);
void ShowSelectedPlayer(SharedState& state, int player);

// name: a 12-character name field. A non-empty command (a chosen player) is kept as it is.
Resolution ResolvePlayer(SharedState& state, std::string_view name, std::string_view command,
                         int player);

// The command line for a resolution, with the per-file command of the file played (empty when
// it has none). Too long: the message in the StatusArea, a key, and no line.
std::optional<std::string> BuildCommandLine(SharedState& state, const Resolution& resolution,
                                            std::string_view fileCommand);

// f4 "Select": binds each ExecTable extension to another player for the rest of the run.
void ChooseExtensionPlayers(SharedState& state);
// The list of players for f5 " Play ", when ExecTable lists the extension of the file at the
// cursor (else false, and nothing shown).
bool OpenPlayerChoice(SharedState& state);
// The keys of that list, from `player`: true with the player chosen by RETURN; false after ESC,
// the list closed and the page drawn again.
bool ChoosePlayer(SharedState& state, int& player);

}  // namespace kv
