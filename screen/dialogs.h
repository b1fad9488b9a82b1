// The small dialogs that several commands share: a yes/no question in the StatusArea, a scrolling
// chooser in the list area, and a fixed-width input field edited by overtyping.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/shared_state.h"

namespace kv {

// Chooser answers besides the item number (counted from 1).
inline constexpr int kPickCancelled = 255;  // ESC
inline constexpr int kPickLeft = 253;       // cursor left
inline constexpr int kPickRight = 254;      // cursor right

// True for "Y", "y" and RETURN.
bool AskYesNo(SharedState& state, std::string_view question);

// Up to 20 of the items on rows topRow..topRow+19 with a highlighted row; returns the one-
// character text whose code is the chosen item counted from 1, or 255, 253, 254. selection (the
// first highlighted item, from 0) is read and left as the highlighted row. items holds count
// items followed by empty texts, at least count + 1 and at least 20 entries.
std::string PickFromList(SharedState& state, int topRow, int column, int count, int& selection,
                         const std::vector<std::string>& items);

// Edits a field as wide as text at row, column; RETURN gives the edited text, ESC the text as
// it was passed in.
std::string EditLine(SharedState& state, int row, int column, std::string_view text);

}  // namespace kv
