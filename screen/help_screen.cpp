#include "screen/help_screen.h"

#include "frame/colours.h"
#include "frame/texts.h"
#include "platform/machine/key_codes.h"
#include "screen/list_view.h"

namespace kv {

void ShowHelp(SharedState& state) {
  TextScreen& screen = state.screen;
  ClearListArea(state);
  screen.SetColour(kColourNormal);
  for (int r = 0; r < kPageRows; ++r) {
    screen.Locate(r + kListTopRow, 2);
    screen.PrintLine(kHelpLines[r]);
  }
}

bool HelpKey(SharedState& state, int& firstLine, const std::string& key) {
  TextScreen& screen = state.screen;
  constexpr int kLastFirstLine = static_cast<int>(kHelpLines.size()) - kPageRows;  // 8
  if (key == kKeyUp && firstLine > 0) {
    --firstLine;
    screen.ScrollDown(kListTopRow, kListBottomRow);
    screen.Locate(kListTopRow, 2);
    screen.PrintLine(kHelpLines[firstLine]);
  } else if (key == kKeyDown && firstLine < kLastFirstLine) {
    // Only the list rows scroll, so that the rule below them stays.
    ++firstLine;
    screen.SetScrollRegion(kListTopRow, kListBottomRow);
    screen.Locate(kListBottomRow, 1);
    screen.PrintLine("");
    // The region is opened again before the text is printed, since inside it the line end on row
    // 22 would scroll the page a second time.
    screen.SetScrollRegion(1, kScreenRows);
    screen.Locate(kListBottomRow, 2);
    screen.PrintLine(kHelpLines[firstLine + kPageRows - 1]);
  } else if (key == kKeyReturn || key == kKeyEsc) {
    DrawPage(state, state.topIndex);
    return false;
  }
  return true;
}

}  // namespace kv
