// QRX.DEF: the option states of players 1..9 kept from one run to the next. One line per option
// slot, 51 per player, player 1 first; each line holds the raw state bytes and ends in CR LF.
#pragma once

#include <string>
#include <string_view>

#include "frame/shared_state.h"

namespace kv {

inline constexpr std::string_view kDefaultsFile = "QRX.DEF";
inline constexpr int kSavedPlayers = kPlayerSlots - 1;
inline constexpr int kSavedStateLines = kSavedPlayers * kOptionSlots;  // 459

// The whole file: the states of players 1..9, options 0..50, each followed by CR LF.
std::string EncodeOptionStates(const SharedState& state);

// Replaces every saved state of players 1..9 with the lines of a QRX.DEF. Each state is taken by
// its own kind and length bytes, so that control bytes inside it (a length or group byte of 10
// or 13) do not end its line; a line that fits no state layout is taken up to its line end. Fewer
// than 459 lines raise error 62 and leave the states as they were.
void DecodeOptionStates(SharedState& state, std::string_view bytes);

// Loads QRX.DEF when its time stamp is later than QRX.CFG's, else writes it anew from the states
// the configuration has just set.
void LoadOptionStates(SharedState& state);

// Writes all 459 states to QRX.DEF in the working directory.
void SaveOptionStates(SharedState& state);

}  // namespace kv
