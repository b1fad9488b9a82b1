#include "screen/function_menu.h"

#include "catalogue/file_services.h"
#include "catalogue/scan.h"
#include "frame/main_loop.h"
#include "platform/machine/key_codes.h"
#include "screen/colours.h"
#include "screen/list_view.h"

namespace kv {

namespace {

constexpr int kLoadIndex = 8;

// " Load " from the menu puts its label back at rest before the scan, as the bar shows no
// pointer while the directory is read.
void LoadFromMenu(SharedState& state) {
  ClearListArea(state);
  PrintLabel(state, kLoadIndex, kColourLabel);
  state.topIndex = 0;
  state.cursorRow = 0;
  ScanDirectory(state, state.currentDrive + state.currentDir);
  BuildView(state);
  DrawPage(state, 0);
}

}  // namespace

void FunctionMenu(SharedState& state) {
  for (;;) {
    PrintLabel(state, state.menuIndex, kColourActive);
    std::string key;
    while (key.empty()) {
      key = state.keys.ReadKey(kKeyPollMs);
      if (!DriveReady(state, state.currentDrive[0])) key = kKeyEsc;
    }
    if (key == kKeyLeft || key == kKeyRight) {
      PrintLabel(state, state.menuIndex, kColourLabel);
      state.menuIndex = (state.menuIndex + (key == kKeyLeft ? kLabelCount - 1 : 1)) % kLabelCount;
    } else if (key == kKeyReturn) {
      if (state.menuIndex == kLoadIndex) {
        LoadFromMenu(state);
      } else {
        FunctionCommand(state.menuIndex)(state);
      }
      PrintLabel(state, state.menuIndex, kColourLabel);
      return;
    } else if (key == kKeyEsc || key == kKeyTab) {
      PrintLabel(state, state.menuIndex, kColourLabel);
      return;
    }
  }
}

}  // namespace kv
