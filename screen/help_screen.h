// The short help: one line for every key, 20 lines at a time in the list area.
#pragma once

#include "frame/shared_state.h"

namespace kv {

void HelpScreen(SharedState& state);

}  // namespace kv
