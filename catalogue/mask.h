// The mask editor: every configured extension with a shown or hidden mark, switched with SPACE.
#pragma once

#include "frame/shared_state.h"

namespace kv {

void EditMask(SharedState& state);

}  // namespace kv
