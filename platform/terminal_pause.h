// Programs that the selector runs while it stays (the command interpreter, interactively or with
// a batch) share its terminal: while one runs, the terminal is back in its normal modes, and the
// selector's screen is drawn again at the next key poll afterwards. Both calls do nothing when
// no terminal has started (tests, a refused start).
#pragma once

namespace kv {

// Also keeps the selector alive when the user stops the child with Ctrl+C or Ctrl+\, which the
// terminal sends to the whole process group; the child itself gets the usual signals.
void PauseTerminal();
void ResumeTerminal();

// Pauses the terminal for its lifetime.
struct TerminalPause {
  TerminalPause() { PauseTerminal(); }
  ~TerminalPause() { ResumeTerminal(); }
  TerminalPause(const TerminalPause&) = delete;
  TerminalPause& operator=(const TerminalPause&) = delete;
};

}  // namespace kv
