#include "frame/error_trap.h"

#include "frame/colours.h"
#include "frame/texts.h"
#include "platform/dos/dos_errors.h"

namespace kv {

std::string WaitKey(SharedState& state) {
  for (;;) {
    std::string key = state.keys.ReadKey(kKeyPollMs);
    if (!key.empty()) return key;
  }
}

void RaiseError(SharedState& state, int number) {
  state.errorFlag = true;
  if (number == kErrNotReady) {
    ErrorScreen(state, number, 0);
    return;
  }
  FatalError error(number);
  const HostFailure& failure = state.dos.LastFailure();
  // The last host failure may belong to another call, so its reason and path are taken over only
  // when its status is the number being raised.
  if (failure.status == number) {
    error.reason = failure.reason;
    error.file = failure.hostPath;
  }
  throw error;
}

namespace {

// A number as the error screen prints it: a blank or minus sign, the digits, a blank.
std::string PrintedNumber(long long n) {
  return NumberText(n) + " ";
}

// 71 is left out because ErrorScreen gives it a notice of its own. A number that passes is used by
// BracketText as an index into errorTexts, so the range must stay within that table.
bool IsConventional(int number) {
  return (number >= 1 && number <= 70) || (number >= 72 && number <= 76);
}

// What stands in the brackets of a conventional number: the configured text, else the host's
// reason.
std::string BracketText(const SharedState& state, int number, const std::string& reason) {
  const std::string& text = state.errorTexts[number];
  return text.empty() ? reason : text;
}

}  // namespace

std::string ErrorText(const SharedState& state, const FatalError& error) {
  const int number = error.number;
  if (IsConventional(number)) return BracketText(state, number, error.reason);
  switch (number) {
    case kErrCfgMalformed:
      return std::string(kTextCfgPrefix) + PrintedNumber(error.line) +
             std::string(kTextCfgMalformed);
    case kErrCfgLimit:
      return PrintedNumber(error.line) + std::string(kTextCfgLimit);
    case kErrCfgBadOption:
      return std::string(kTextCfgPrefix) + PrintedNumber(error.line) +
             std::string(kTextCfgBadOption);
    case kErrCfgDuplicate:
      return std::string(kTextCfgDuplicate);
    case kErrCfgMissing:
      return std::string(kTextCfgMissing);
    default:
      // Slot 77 holds the text for numbers without a case of their own; the default branch of
      // ErrorScreen prints the same slot.
      return state.errorTexts[77];
  }
}

void ErrorScreen(SharedState& state, int number, int line, const std::string& reason) {
  TextScreen& screen = state.screen;
  if (IsConventional(number)) {
    screen.ClearAll();
    screen.SetColour(kColourHeading);
    screen.Locate(1, 1);
    screen.PrintLine(kTextErrorTitle);
    screen.SetColour(kColourNormal);
    screen.Locate(2, 1);
    screen.Print(kTextErrorNo);
    screen.Print(PrintedNumber(number));
    screen.Print(kTextOpenBracket);
    screen.Print(BracketText(state, number, reason));
    screen.PrintLine(kTextCloseBracket);
    screen.PrintLine(kTextEmergencyStop);
    return;
  }
  switch (number) {
    case kErrNotReady:
      screen.SetColour(kColourStatus);
      screen.Locate(1, kStatusColumn);
      screen.Print(kTextNotReady);
      WaitKey(state);
      screen.Locate(1, kStatusColumn);
      screen.Print(Blanks(kStatusWidth));
      return;
    case kErrCfgMalformed:
    case kErrCfgLimit:
    case kErrCfgBadOption:
    case kErrCfgDuplicate:
    case kErrCfgMissing:
      screen.Locate(1, 1);
      // These messages need just the number and the line, so a FatalError built without a reason
      // is enough. Unlike the conventional errors, they are printed without clearing the screen.
      screen.PrintLine(ErrorText(state, FatalError(number, line)));
      return;
    default:
      screen.ClearAll();
      screen.SetColour(kColourNormal);
      screen.Locate(1, 1);
      screen.Print(state.errorTexts[77]);
      return;
  }
}

void ErrorTrap(SharedState& state, const FatalError& error) {
  state.errorFlag = true;
  ErrorScreen(state, error.number, error.line, error.reason);
  try {
    WaitKey(state);
  } catch (const QuitRequest&) {
    // A key that leaves the program is a key too.
  }
}

}  // namespace kv
