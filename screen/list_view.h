// The screen layout and the list view: the frame with title and function-key bar, the page of 20
// rows, the cursor row, one-row scrolls, the StatusArea with the path, and the ViewTable built
// from the FileTable.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "frame/shared_state.h"
#include "screen/list_window.h"

namespace kv {

inline constexpr int kNameColumn = 3;
inline constexpr int kTitleColumn = 16;

inline constexpr std::array<std::string_view, 10> kFunctionLabels = {
    "Logdsk", "Chgdir", "Direct", "Select", " Play ",
    " Mask ", "JukeBx", "Option", " Load ", " Save "};

// Column of function-key label i on row 24.
inline int LabelColumn(int i) {
  return 7 * i + 2;
}

// One graphics line or rectangle outline, drawn only when option G is "+".
void FrameLine(SharedState& state, int x1, int y1, int x2, int y2, int colour, int shape);
void DrawFrame(SharedState& state);
void ClearListArea(SharedState& state);
void DrawPage(SharedState& state, int first);
void DrawCursorRow(SharedState& state, int colour);
void StepUp(SharedState& state);
void StepDown(SharedState& state);
void BuildView(SharedState& state);

// Prints a text at a place in a colour.
void PrintAt(SharedState& state, int row, int column, int colour, std::string_view text);
// Prints label i of the function-key bar in a colour.
void PrintLabel(SharedState& state, int i, int colour);

}  // namespace kv
