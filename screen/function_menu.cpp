/*
 * MenuKey puts the old label at rest and moves menuIndex, and the new label is highlighted only by
 * the next PointMenu.
 */
#include "screen/function_menu.h"

#include "frame/colours.h"
#include "platform/machine/key_codes.h"
#include "screen/list_view.h"

namespace kv {

void PointMenu(SharedState& state) {
  PrintLabel(state, state.menuIndex, kColourActive);
}

int MenuKey(SharedState& state, const std::string& key) {
  if (key == kKeyLeft || key == kKeyRight) {
    PrintLabel(state, state.menuIndex, kColourLabel);
    // Wraps at both ends: left from 0 gives (0 + 9) % 10 = 9, right from 9 gives 0.
    state.menuIndex = (state.menuIndex + (key == kKeyLeft ? kLabelCount - 1 : 1)) % kLabelCount;
    return kMenuOpen;
  }
  if (key == kKeyReturn) return state.menuIndex;
  if (key == kKeyEsc || key == kKeyTab) {
    PrintLabel(state, state.menuIndex, kColourLabel);
    return kMenuClosed;
  }
  return kMenuOpen;
}

}  // namespace kv
