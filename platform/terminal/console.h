// The terminal that our programs start from, outside the selector's screen: whether the
// selector can run in it: a controlling terminal whose type can address the cursor. It is tested
// before anything is drawn, so that a start without one ends with one clear line instead of a
// screen that nobody sees.
#pragma once

#include <string>

namespace kv {

// The selector's exit status when it cannot run for want of a terminal; the launcher ends with
// it too, without a message of its own, since the selector has said why.
inline constexpr int kStatusNoTerminal = 2;

// Empty when the terminal is usable; else why not, for "qrx needs a terminal: ...".
std::string TerminalProblem();

// Puts the terminal's screen back as a program that could not clean up (it was killed, it
// failed) may have left it: the keyboard protocol's flags and focus reports off, the keypad in
// its normal mode, the cursor shown, plain colours, out of the program's (alternate) screen.
// The line settings are the business of whoever saved them (TerminalModes).
void RestoreTerminalScreen();

}  // namespace kv
