// The short help: one line for every key, 20 lines at a time in the list area. The caller reads
// the keys, so that it can close the help when the drive goes away.
#pragma once

#include <string>

#include "frame/shared_state.h"

namespace kv {

// Draws the first page of the help.
void ShowHelp(SharedState& state);
// One key of the help, whose first shown line is firstLine: the arrows scroll it by a line;
// RETURN and ESC draw the list page again and give false.
bool HelpKey(SharedState& state, int& firstLine, const std::string& key);

}  // namespace kv
