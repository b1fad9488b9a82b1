// The jukebox: a play queue of up to 20 files from any directories, its own screen (f7), the ten
// numbered slot files that keep a queue, and the chain of plays that runs it, one start of the
// selector per entry, carried from start to start by QRXJUKE.BOX in HomeDir.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "frame/shared_state.h"

namespace kv {

inline constexpr std::string_view kRunningJukeboxFile = "QRXJUKE.BOX";
inline constexpr int kJukeboxSlotFiles = 10;
// Longest entry the J key can store: a drive root, a directory as deep as the path table holds
// (8.3 names and their backslashes) and a name field.
inline constexpr std::size_t kMaxJukeboxEntryBytes = 3 + kMaxPathDepth * 13 + kNameWidth;
inline constexpr int kNoPosition = -1;

// The slot files' names, '#' standing for the digit.
inline constexpr std::string_view kJukeboxSlotPattern = "QRXJUKE#.BOX";
// The name of slot file `digit`, a name of the current directory.
std::string JukeboxSlotFile(int digit);

// True for an entry as the J key stores it: a drive root, DOS names each followed by a backslash
// (no deeper than the path table), and the 12-character name field of a DOS name.
bool IsJukeboxEntry(std::string_view entry);

// A jukebox file as read: the entries that IsJukeboxEntry accepts, at most 20, and for
// QRXJUKE.BOX the one to play next, counted among the entries kept (count when the chain is
// over), or kNoPosition when the file holds no usable position.
struct JukeboxFile {
  std::array<std::string, kMaxJukebox> entries;
  int count = 0;
  int position = kNoPosition;
};

// A slot file (withPosition false: a count line, then the entries) or QRXJUKE.BOX (a count, the
// position, then the entries). Lines are taken whole; whatever the file holds, nothing is read
// beyond the 20 entries of the table.
JukeboxFile ReadJukeboxFile(SharedState& state, std::string_view bytes, bool withPosition);
// The text of such a file; position kNoPosition writes a slot file.
std::string JukeboxFileText(std::span<const std::string> entries, int position);

// DEL: the entry of a slot onto the JukeboxStack, the later entries moved up. False when there
// is none there or the stack is full.
bool PushJukeboxEntry(SharedState& state, int slot);
// INS: the entry last taken put back at a slot (at the end when the slot lies beyond it), the
// entries from there moved down. False when the stack is empty or the queue full.
bool PopJukeboxEntry(SharedState& state, int slot);

// f7 "JukeBx".
void JukeboxScreen(SharedState& state);

enum class JukeboxCaller { kPlayKey, kStartUp };

// Plays the next entry of QRXJUKE.BOX (which ends the program) or ends the chain: when CTRL is
// held and the question is answered Y (N and ESC go on), when the position is past the last
// entry, or when no entry left can be played. An entry whose file is gone or whose drive is not
// ready is named on a line until a key, and passed over, as is one whose command line is
// refused. Called from the play key, it then shows the list saved by that key.
void JukeboxStep(SharedState& state, JukeboxCaller caller);

}  // namespace kv
