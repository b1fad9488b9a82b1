#include "screen/help_screen.h"

#include "catalogue/file_services.h"
#include "frame/texts.h"
#include "platform/machine/key_codes.h"
#include "screen/colours.h"
#include "screen/list_view.h"

namespace kv {

void HelpScreen(SharedState& state) {
  TextScreen& screen = state.screen;
  constexpr int kLastFirstLine = static_cast<int>(kHelpLines.size()) - kPageRows;  // 8
  ClearListArea(state);
  screen.SetColour(kColourNormal);
  for (int r = 0; r < kPageRows; ++r) {
    screen.Locate(r + kListTopRow, 2);
    screen.PrintLine(kHelpLines[r]);
  }
  int firstLine = 0;
  for (;;) {
    std::string key;
    while (key.empty()) {
      key = state.keys.ReadKey(kKeyPollMs);
      if (!DriveReady(state, state.currentDrive[0])) key = kKeyEsc;
    }
    if (key == kKeyUp && firstLine > 0) {
      --firstLine;
      screen.ScrollDown(kListTopRow, kListBottomRow);
      screen.Locate(kListTopRow, 2);
      screen.PrintLine(kHelpLines[firstLine]);
    } else if (key == kKeyDown && firstLine < kLastFirstLine) {
      ++firstLine;
      screen.SetScrollRegion(kListTopRow, kListBottomRow + 1);
      screen.Locate(kListBottomRow + 1, 2);
      screen.PrintLine(kHelpLines[firstLine + kPageRows - 1]);
      screen.SetScrollRegion(1, kScreenRows);
    } else if (key == kKeyReturn || key == kKeyEsc) {
      DrawPage(state, state.topIndex);
      return;
    }
  }
}

}  // namespace kv
