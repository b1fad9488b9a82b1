/*
 * Lays out the main screen and keeps the page of files on it. BuildView filters fileTable into
 * viewTable, and the list rows are drawn from viewTable alone. Paging, cursor and scrolling go
 * through the shared list window: ViewRows tells it how to draw an entry, while topIndex and
 * cursorRow are copied from the state into a ListWindow and, after a step, back again. Neither a
 * step nor DrawPage highlights the cursor row, so DrawCursorRow has to follow them.
 */
#include "screen/list_view.h"

#include <algorithm>
#include <vector>

#include "frame/colours.h"
#include "frame/texts.h"
#include "screen/status_area.h"

namespace kv {

namespace {

constexpr int kFilesColumn = 75;

// The first field shows the selection mark in mark mode and the companion character otherwise, so
// rows already on the screen need drawing again after markMode changes.
char RowMark(const SharedState& state, const ViewEntry& entry) {
  return state.markMode == 1 ? entry.mark : entry.file.companion;
}

// Gives a blank entry for an index outside the table, which lets a page run past its end. Slots
// from viewCount on come out blank too, since BuildView resets every slot before it fills the
// first. The blank is static so that the returned reference stays valid.
const ViewEntry& EntryAt(const SharedState& state, int e) {
  static const ViewEntry kBlank;
  return e >= 0 && e < kFileSlots ? state.viewTable[e] : kBlank;
}

// A title is the file's own bytes; the display is told so, since they need not be Shift JIS.
void PrintTitleLine(TextScreen& screen, std::string_view title) {
  screen.SetTitleText(true);
  screen.PrintLine(title);
  screen.SetTitleText(false);
}

// The three fields of a list row; the line end after the title is the one that scrolls the
// page up when the row is printed at the foot of the scroll region.
void PrintRow(SharedState& state, int row, const ViewEntry& entry) {
  TextScreen& screen = state.screen;
  screen.Locate(row, 2);
  screen.Print(std::string(1, RowMark(state, entry)));
  screen.Locate(row, kNameColumn);
  screen.Print(entry.file.name);
  screen.Locate(row, kTitleColumn);
  PrintTitleLine(screen, entry.file.title);
}

// The callback holds a reference to state, so the result must not outlive it.
ListRows ViewRows(SharedState& state) {
  return ListRows{
      .count = state.viewCount,
      .draw =
          [&state](int row, int item, int colour) {
            state.screen.SetColour(colour);
            PrintRow(state, row + kListTopRow, EntryAt(state, item));
          },
      .scrollsByItsLineEnd = true,
  };
}

ListWindow ViewWindow(const SharedState& state) {
  return ListWindow{state.topIndex, state.cursorRow};
}

void KeepWindow(SharedState& state, const ListWindow& window) {
  state.topIndex = window.topIndex;
  state.cursorRow = window.cursorRow;
}

}  // namespace

void FrameLine(SharedState& state, int x1, int y1, int x2, int y2, int colour, int shape) {
  if (QrxOpt(state, 'G') == '+') state.screen.DrawLine(x1, y1, x2, y2, colour, shape);
}

void ListAreaLine(SharedState& state, int x, int colour) {
  // Runs from y 25 to 359, between the frame's top edge at 24 and the bar line at 360.
  FrameLine(state, x, kFrameTop + 1, x, kBarLineY - 1, colour, kShapeLine);
}

void PaneOutline(SharedState& state, int x) {
  FrameLine(state, x, kFrameTop, kFrameRight, kBarLineY, kLineFrame, kShapeBox);
}

void DrawTextRules(SharedState& state) {
  if (QrxOpt(state, 'G') != '-') return;
  TextScreen& screen = state.screen;
  std::string rule;
  for (int i = 0; i < 40; ++i) rule += kTextRulePiece;
  screen.SetColour(kColourNormal);
  for (int row : {kListTopRow - 1, kListBottomRow + 1}) {  // above and below the list
    screen.Locate(row, 1);
    screen.PrintLine(rule);
  }
}

void DrawFrame(SharedState& state) {
  TextScreen& screen = state.screen;
  screen.SetColour(kColourNormal);
  FrameLine(state, kFrameLeft, kFrameTop, kFrameRight, kFrameBottom, kLineFrame, kShapeBox);
  FrameLine(state, kFrameLeft, kBarLineY, kFrameRight, kBarLineY, kLineFrame, kShapeLine);
  FrameLine(state, kDividerX, kFrameTop, kDividerX, kBarLineY, kLineFrame, kShapeLine);
  for (int i = 1; i <= kLabelCount; ++i) {
    const int x = LabelSeparatorX(i);
    FrameLine(state, x, kBarLineY, x, kFrameBottom - 1, kLineFrame, kShapeLine);
  }
  // The separator between " Play " and " Mask " once more, in green.
  const int middle = LabelSeparatorX(5);
  // Starts one pixel lower than the separators above, at y 361, so that the bar line keeps its own
  // colour at x 283.
  FrameLine(state, middle, kBarLineY + 1, middle, kFrameBottom - 1, kLineAccent, kShapeLine);
  DrawTextRules(state);
  screen.Locate(1, 1);
  screen.PrintLine(kTextTitleLine);
  screen.Locate(kBarRow, kFilesColumn);
  screen.Print(kTextFiles);
  for (int i = 0; i < kLabelCount; ++i) PrintLabel(state, i, kColourLabel);
}

void PrintAt(SharedState& state, int row, int column, int colour, std::string_view text) {
  state.screen.SetColour(colour);
  state.screen.Locate(row, column);
  state.screen.Print(text);
}

void PrintLabel(SharedState& state, int i, int colour) {
  PrintAt(state, kBarRow, LabelColumn(i), colour, kFunctionLabels[i]);
}

void ClearListArea(SharedState& state) {
  TextScreen& screen = state.screen;
  screen.SetColour(kColourBlank);
  for (int row = kListTopRow; row <= kListBottomRow; ++row) {
    screen.Locate(row, 1);
    screen.Print(Blanks(kListColumns));
  }
  // Whatever prints next without setting a colour gets the cursor colour, not the blank one.
  screen.SetColour(state.cursorColour);
}

void DrawPage(SharedState& state, int first) {
  TextScreen& screen = state.screen;
  // PrintCount prints in the current colour, so this has to come first.
  screen.SetColour(kColourStatus);
  PrintCount(state, state.viewCount);
  // The window here is a temporary one: topIndex and cursorRow in the state stay as they are,
  // whatever first is.
  DrawWindowPage(ListWindow{first, 0}, ViewRows(state));
  ShowPath(state);
}

void DrawCursorRow(SharedState& state, int colour) {
  DrawWindowCursor(ViewWindow(state), ViewRows(state), colour);
}

void StepUp(SharedState& state) {
  ListWindow window = ViewWindow(state);
  StepWindowUp(state.screen, window, ViewRows(state));
  KeepWindow(state, window);
}

void StepDown(SharedState& state) {
  ListWindow window = ViewWindow(state);
  StepWindowDown(state.screen, window, ViewRows(state));
  KeepWindow(state, window);
}

void ClearMarks(SharedState& state) {
  state.markCount = 0;
  // The second test ends the loop at the last slot when the view fills the whole table.
  for (int i = 0; i <= state.viewCount && i < kFileSlots; ++i) {
    state.markOrder[i] = -1;
    state.viewTable[i].mark = ' ';
  }
  state.markMode = 0;
}

void BuildView(SharedState& state) {
  for (auto& slot : state.viewTable) slot = ViewEntry{};
  state.viewCount = 0;
  state.markCount = 0;
  // Collects the extensions to show from both tables; column 0 of showFlags belongs to the rows of
  // execTable, column 1 to those of programTable.
  std::vector<std::string> enabled;
  for (int n = 0; n < state.execCount; ++n)
    if (state.showFlags[n][0] == kShown) enabled.push_back(state.execTable[n].extension);
  for (int n = 0; n < state.programCount; ++n)
    if (state.showFlags[n][1] == kShown) enabled.push_back(state.programTable[n].extension);
  // The scan already stores a file once per table row that lists its extension, so each entry
  // is copied once: copying it per matching row again would show such a file four times.
  for (int i = 0; i < state.fileCount && state.viewCount < kMaxFiles; ++i) {
    // The base name is padded to a fixed width, so "TOP     .MID" gives ".MID". The comparison
    // below is exact, case included, and substr would throw on a name shorter than kBaseWidth.
    std::string_view extension = std::string_view(state.fileTable[i].name).substr(kBaseWidth);
    if (std::find(enabled.begin(), enabled.end(), extension) == enabled.end()) continue;
    state.viewTable[state.viewCount++].file = state.fileTable[i];
  }
}

}  // namespace kv
