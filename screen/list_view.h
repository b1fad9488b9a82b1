// The screen layout and the list view: the frame with title and function-key bar, the page of 20
// rows, the cursor row, one-row scrolls, the StatusArea with the path, and the ViewTable built
// from the FileTable.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "frame/colours.h"
#include "frame/shared_state.h"
#include "screen/list_window.h"
#include "screen/status_area.h"

namespace kv {

inline constexpr int kNameColumn = 3;
inline constexpr int kTitleColumn = 16;

inline constexpr int kLabelCount = 10;
inline constexpr std::array<std::string_view, kLabelCount> kFunctionLabels = {
    "Logdsk", "Chgdir", "Direct", "Select", " Play ",
    " Mask ", "JukeBx", "Option", " Load ", " Save "};

// Column of function-key label i on row 24.
inline int LabelColumn(int i) {
  return 7 * i + 2;
}

// Where the graphics frame stands, in pixels (x 0..639, y 0..399).
inline constexpr int kFrameLeft = 4;
inline constexpr int kFrameRight = 636;
inline constexpr int kFrameTop = 24;
inline constexpr int kFrameBottom = 393;
inline constexpr int kBarLineY = 360;  // the line above the function-key bar
inline constexpr int kDividerX = 115;  // between the names and the titles
// The lines that the screens over the list draw and erase.
inline constexpr int kDriveColumnX = 41;   // right of the drive letters
inline constexpr int kOptionCodeX = 59;    // right of the option codes
inline constexpr int kMaskColumnX = 227;   // right of the mask's extensions
inline constexpr int kDirectPaneX = 451;   // left edge of the Direct chooser
inline constexpr int kBrowserPaneX = 531;  // left edge of the directory browser
// Between the jukebox's slots and its key help.
inline constexpr int kJukeboxDividerX = 395;

// Shapes of FrameLine.
inline constexpr int kShapeLine = 0;
inline constexpr int kShapeBox = 1;

// The separator on the function-key bar left of label i, 1..10 (the tenth closes the last).
inline int LabelSeparatorX(int i) {
  return 56 * i + 3;
}

// One graphics line or rectangle outline, drawn only when option G is "+".
void FrameLine(SharedState& state, int x1, int y1, int x2, int y2, int colour, int shape);
// A line down the list area at x that stops short of the frame's top edge and the bar line, so
// that erasing it leaves them whole.
void ListAreaLine(SharedState& state, int x, int colour);
// The outline of a pane from x to the right edge of the frame, down to the bar line.
void PaneOutline(SharedState& state, int x);
void DrawFrame(SharedState& state);
// The rules above and below the list (option G "-"), drawn again over what a screen wrote there.
void DrawTextRules(SharedState& state);
void ClearListArea(SharedState& state);
void DrawPage(SharedState& state, int first);
void DrawCursorRow(SharedState& state, int colour);
void StepUp(SharedState& state);
void StepDown(SharedState& state);
void BuildView(SharedState& state);
// Clears every selection mark (slots 0..viewCount) and leaves mark mode.
void ClearMarks(SharedState& state);

// Prints a text at a place in a colour.
void PrintAt(SharedState& state, int row, int column, int colour, std::string_view text);
// Prints label i of the function-key bar in a colour.
void PrintLabel(SharedState& state, int i, int colour);

}  // namespace kv
