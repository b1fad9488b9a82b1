// The TAB menu over the ten function-key commands: a pointer on a label of the function-key bar
// (state.menuIndex, kept between uses) that the arrows move. The caller reads the keys, so that
// it can close the menu when the drive goes away, and runs the command chosen.
#pragma once

#include <string>

#include "frame/shared_state.h"

namespace kv {

inline constexpr int kMenuOpen = -1;
inline constexpr int kMenuClosed = -2;

// Shows the pointer on state.menuIndex.
void PointMenu(SharedState& state);
// One key of the menu: RETURN gives the label pointed at (the pointer still shown), ESC and TAB
// put the label at rest and give kMenuClosed, any other key kMenuOpen.
int MenuKey(SharedState& state, const std::string& key);

}  // namespace kv
