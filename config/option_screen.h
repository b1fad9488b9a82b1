// The option screen: the player list, then the option list of one player, where SPACE switches
// an option on or off and RETURN edits its value or picks its choice.
#pragma once

#include <string_view>

#include "frame/shared_state.h"

namespace kv {

// Widest string value edited in the StatusArea; the characters beyond stay as they are.
inline constexpr int kMaxEditedValue = 34;

// name: the 12-character name of the file under the cursor (its own command, the F key), or
// the empty text for the options of all files (f8). A blank name (an empty list) does nothing.
void EditOptions(SharedState& state, std::string_view name);

// The choice list of a choice option of a player; sets its chosen code or leaves it.
void ChooseChoice(SharedState& state, int option, int player);

// The F key: the path of the file at the cursor in the StatusArea, then its own options.
void PerFileOptions(SharedState& state);

}  // namespace kv
