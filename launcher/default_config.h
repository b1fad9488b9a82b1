// The QRX.CFG that the Launcher writes into a new configuration directory: Shift JIS text with
// CR LF line ends, commented so that a user can edit it, binding the MIDI types to timidity.
#pragma once

#include <string>

namespace kv {

std::string DefaultConfiguration();
// The text that the default configuration gives an error number, that of error 77 for a number
// it has none for: what the launcher says when the user's configuration has no text.
std::string DefaultErrorText(int number);

}  // namespace kv
