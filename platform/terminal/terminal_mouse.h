// The mouse as xterm reports it: clicks and the wheel in the SGR form (ESC [ < b ; x ; y M), and
// in the older X10 form (ESC [ M and three bytes) from terminals without it. Pure functions, so
// that the decoding can be tested without a terminal.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Set (to anything but empty) in the selector's environment by `qrx --no-mouse`.
inline constexpr std::string_view kNoMouseVariable = "QRX_NO_MOUSE";

// Button presses reported in the SGR form, and what turns them off again.
inline constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
inline constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";

// The key of an SGR report, from the parameters after "<" and the final byte ('M' a press, 'm' a
// release): a click of the first button or a wheel step as MouseKey (platform/machine/key_codes.h);
// empty for what the program does not use (other buttons, releases, drags) or a broken report.
std::string SgrMouseKey(std::string_view params, char final);

// The same for the three bytes of an X10 report (each the value plus 32).
std::string X10MouseKey(unsigned char button, unsigned char column, unsigned char row);

}  // namespace kv
