// Failures are numbered errors raised to one trap. Error 71 (a drive not ready) is handled where
// it is raised: its notice is shown and the caller goes on, testing ErrorFlag. Every other number
// unwinds as FatalError to the trap that start-up installs, which shows the error screen and ends
// the program through the exit batch.
#pragma once

#include "frame/shared_state.h"

namespace kv {

struct FatalError {
  int number = 0;
  int line = 0;  // the configuration line for 77..79, else 0
};

// Thrown once the program has ended its work (a batch was written, or the start was refused);
// main returns the status.
struct ProgramEnd {
  int status = 0;
};

// Sets ErrorFlag; for 71 shows the not-ready notice, waits for a key and returns; for every
// other number throws FatalError.
void RaiseError(SharedState& state, int number);

// Draws the error screen of a number (71: the notice in the StatusArea, a key, the StatusArea
// blanked again). It waits for nothing else.
void ErrorScreen(SharedState& state, int number, int line);

// The trap for a FatalError: ErrorFlag, the error screen, a key, then the exit batch. Does not
// return (throws ProgramEnd).
[[noreturn]] void ErrorTrap(SharedState& state, const FatalError& error);

// Repeats ReadKey until a key arrives.
std::string WaitKey(SharedState& state);

}  // namespace kv
