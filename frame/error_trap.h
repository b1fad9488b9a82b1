// Failures are numbered errors raised to one trap. Error 71 (a drive not ready) is handled where
// it is raised: its notice is shown and the caller goes on, testing ErrorFlag. Every other number
// unwinds as FatalError to the trap that start-up installs, which shows the error screen and ends
// the program through the exit batch.
#pragma once

#include <string>

#include "frame/shared_state.h"

namespace kv {

struct FatalError {
  explicit FatalError(int n = 0, int l = 0, std::string why = {}, std::string path = {})
      : number(n), line(l), reason(std::move(why)), file(std::move(path)) {}
  int number = 0;
  int line = 0;  // the configuration line for 77..79, else 0
  // From the host, when it failed: its own words for it (ASCII) and the file concerned.
  std::string reason;
  std::string file;
};

// The exit status of the selector after its error screen (the exit batch written or not), so
// that the Launcher knows it failed.
inline constexpr int kStatusFatalError = 3;

// Thrown once the program has ended its work (a batch was written, or the start was refused);
// main returns the status.
struct ProgramEnd {
  int status = 0;
};

// Sets ErrorFlag; for 71 shows the not-ready notice, waits for a key and returns; for every
// other number throws FatalError, with the host's reason when the last DOS call failed so.
void RaiseError(SharedState& state, int number);

// Draws the error screen of a number (71: the notice in the StatusArea, a key, the StatusArea
// blanked again). It waits for nothing else. reason: the host's words for a host failure, shown
// in the brackets when the configuration gives the number no text.
void ErrorScreen(SharedState& state, int number, int line, const std::string& reason = "");

// The text (Shift JIS) that the error screen gives an error: what stands in its brackets, or its
// message line.
std::string ErrorText(const SharedState& state, const FatalError& error);

// The trap for a FatalError: ErrorFlag, the error screen and a key. Start-up then writes the
// exit batch and ends the program with kStatusFatalError.
void ErrorTrap(SharedState& state, const FatalError& error);

// Repeats ReadKey until a key arrives.
std::string WaitKey(SharedState& state);

}  // namespace kv
