// The QRX.CFG that the Launcher writes into a new configuration directory: Shift JIS text with
// CR LF line ends, commented so that a user can edit it, binding the MIDI types to timidity.
#pragma once

#include <string>

namespace kv {

std::string DefaultConfiguration();

}  // namespace kv
