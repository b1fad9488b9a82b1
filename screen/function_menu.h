// The TAB menu over the ten function-key commands.
#pragma once

#include "frame/shared_state.h"

namespace kv {

// Points at a label of the function-key bar (state.menuIndex, kept between uses) and runs the
// command under it with RETURN.
void FunctionMenu(SharedState& state);

}  // namespace kv
