#include "frame/error_trap.h"

#include "frame/texts.h"
#include "handoff/hand_off.h"
#include "platform/dos_errors.h"
#include "screen/colours.h"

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
  throw FatalError{number, 0};
}

namespace {

// A number as the error screen prints it: a blank or minus sign, the digits, a blank.
std::string PrintedNumber(long long n) {
  return NumberText(n) + " ";
}

}  // namespace

void ErrorScreen(SharedState& state, int number, int line) {
  TextScreen& screen = state.screen;
  if ((number >= 1 && number <= 70) || (number >= 72 && number <= 76)) {
    screen.ClearAll();
    screen.SetColour(kColourHeading);
    screen.Locate(1, 1);
    screen.PrintLine(kTextErrorTitle);
    screen.SetColour(kColourNormal);
    screen.Locate(2, 1);
    screen.Print(kTextErrorNo);
    screen.Print(PrintedNumber(number));
    screen.Print(kTextOpenBracket);
    screen.Print(state.errorTexts[number]);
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
      screen.Locate(1, 1);
      screen.PrintLine(std::string(kTextCfgPrefix) + PrintedNumber(line) +
                       std::string(kTextCfgMalformed));
      return;
    case kErrCfgLimit:
      screen.Locate(1, 1);
      screen.PrintLine(PrintedNumber(line) + std::string(kTextCfgLimit));
      return;
    case kErrCfgBadOption:
      screen.Locate(1, 1);
      screen.PrintLine(std::string(kTextCfgPrefix) + PrintedNumber(line) +
                       std::string(kTextCfgBadOption));
      return;
    case kErrCfgDuplicate:
      screen.Locate(1, 1);
      screen.PrintLine(kTextCfgDuplicate);
      return;
    case kErrCfgMissing:
      screen.Locate(1, 1);
      screen.PrintLine(kTextCfgMissing);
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
  ErrorScreen(state, error.number, error.line);
  WaitKey(state);
  int playerNo = 0;
  HandOff(state, "", "", playerNo, HandOffMode::kNormal);
  throw ProgramEnd{0};  // HandOff ends the program itself; this keeps the promise of the type
}

}  // namespace kv
