/*
 * Writes the message cells of row 1 and the count field, and tracks in noticeShown whether a
 * command's notice stands there: ShowPendingNotice sets it, ShowPath clears it, and a plain
 * ShowStatus leaves it alone.
 */
#include "screen/status_area.h"

#include "frame/colours.h"
#include "frame/texts.h"
#include "platform/machine/key_codes.h"

namespace kv {

void ShowStatus(SharedState& state, std::string_view text, int colour) {
  TextScreen& screen = state.screen;
  screen.SetColour(colour);
  screen.Locate(1, kStatusColumn);
  // Without the blanks the tail of a longer earlier text would remain; printing them moves the
  // print position, hence the second Locate.
  screen.Print(Blanks(kStatusWidth));
  screen.Locate(1, kStatusColumn);
  screen.Print(text);
}

void ShowPendingNotice(SharedState& state) {
  if (state.pendingNotice.empty()) return;
  ShowStatus(state, state.pendingNotice);
  // Cleared only after the call, because ShowStatus is given a view of this very string.
  state.pendingNotice.clear();
  state.noticeShown = true;
}

void ShowPath(SharedState& state) {
  TextScreen& screen = state.screen;
  state.noticeShown = false;
  screen.SetColour(kColourNormal);
  screen.Locate(1, kStatusColumn);
  screen.Print(Blanks(kStatusWidth));
  screen.Locate(1, kStatusColumn);
  if (state.markMode == 1) {
    screen.SetColour(kColourStatus);
    screen.PrintLine(kTextMarkModeNotice);
  } else {
    screen.Print(CutSjis(state.currentDrive + state.currentDir, kStatusWidth - 1));
  }
}

std::string CountField(int n) {
  return PadLeft(NumberText(n), 4);
}

bool StatusProgress::StopAsked() {
  return state_.keys.ReadKey() == kKeyEsc;
}

void PrintCount(SharedState& state, int n) {
  state.screen.Locate(kBarRow, kCountColumn);
  state.screen.Print(CountField(n));
}

}  // namespace kv
