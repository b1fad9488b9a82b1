// The terminal that our programs start from, outside the selector's screen: whether the
// selector can run in it: a controlling terminal whose type can address the cursor. It is tested
// before anything is drawn, so that a start without one ends with one clear line instead of a
// screen that nobody sees.
#pragma once

#include <string>
#include <string_view>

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

// The controlling terminal opened for writing, for the progress of long work while our output
// is discarded (-1 when there is none); and whether standard error is a terminal.
int OpenTerminalForWriting();
bool ErrorIsTerminal();

// The environment variable with which the selector tells the command interpreter that its
// screen stays while a batch runs, and that progress goes to its status area.
inline constexpr const char* kProgressVariable = "QRX_PROGRESS";
inline constexpr std::string_view kProgressInStatusArea = "status";

}  // namespace kv
