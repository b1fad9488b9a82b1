// The program's way to the PC-98 I/O ports of the graphics screen: page ports A4h and A6h and
// the palette ports A8h, AAh, ACh, AEh.
#pragma once

#include "frame/shared_state.h"

namespace kv {

inline void OutPort(SharedState& state, int port, int value) {
  state.platform.graphics->WritePort(port, value & 0xFF);
}

}  // namespace kv
