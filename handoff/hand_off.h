// Ending the selector through CHILD.BAT: the play batch that runs a player and leads back to a new
// start, or the exit batch that clears the variables and deletes itself.
#pragma once

#include <string>
#include <string_view>

#include "frame/shared_state.h"

namespace kv {

enum class HandOffMode { kNormal, kJukebox };

inline constexpr std::string_view kChildBatch = "CHILD.BAT";

// name: a 12-character name field, or empty to quit. With an empty name the exit batch is
// written and the program ends (throws ProgramEnd).
void HandOff(SharedState& state, std::string_view name, std::string_view playerCommand,
             int& playerNo, HandOffMode mode);

// The exit form of CHILD.BAT.
std::string ExitBatch();

}  // namespace kv
