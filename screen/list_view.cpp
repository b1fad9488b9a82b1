#include "screen/list_view.h"

#include <algorithm>
#include <vector>

#include "frame/texts.h"

namespace kv {

namespace {

char RowMark(const SharedState& state, const ViewEntry& entry) {
  return state.markMode == 1 ? entry.mark : entry.file.companion;
}

const ViewEntry& EntryAt(const SharedState& state, int e) {
  static const ViewEntry kBlank;
  return e >= 0 && e < kFileSlots ? state.viewTable[e] : kBlank;
}

// A title is the file's own bytes; the display is told so, since they need not be Shift JIS.
void PrintTitle(TextScreen& screen, std::string_view title, bool lineEnd) {
  screen.SetTitleText(true);
  lineEnd ? screen.PrintLine(title) : screen.Print(title);
  screen.SetTitleText(false);
}

// The three fields of a list row, each printed with a line end as the cursor and scroll
// operations print them.
void PrintRowLines(SharedState& state, int row, const ViewEntry& entry) {
  TextScreen& screen = state.screen;
  screen.Locate(row, 2);
  screen.PrintLine(std::string(1, RowMark(state, entry)));
  screen.Locate(row, kNameColumn);
  screen.PrintLine(entry.file.name);
  screen.Locate(row, kTitleColumn);
  PrintTitle(screen, entry.file.title, true);
}

}  // namespace

void FrameLine(SharedState& state, int x1, int y1, int x2, int y2, int colour, int shape) {
  if (QrxOpt(state, 'G') == '+') state.screen.DrawLine(x1, y1, x2, y2, colour, shape);
}

void DrawFrame(SharedState& state) {
  TextScreen& screen = state.screen;
  screen.SetColour(7);
  FrameLine(state, 4, 24, 636, 393, 4, 1);
  FrameLine(state, 4, 360, 636, 360, 4, 0);
  FrameLine(state, 115, 24, 115, 360, 4, 0);
  for (int i = 1; i <= 10; ++i) FrameLine(state, 56 * i + 3, 360, 56 * i + 3, 392, 4, 0);
  FrameLine(state, 283, 361, 283, 392, 2, 0);
  if (QrxOpt(state, 'G') == '-') {
    std::string rule;
    for (int i = 0; i < 40; ++i) rule += kTextRulePiece;
    for (int row : {2, 23}) {
      screen.Locate(row, 1);
      screen.PrintLine(rule);
    }
  }
  screen.Locate(1, 1);
  screen.PrintLine(kTextTitleLine);
  screen.Locate(kBarRow, 75);
  screen.Print(kTextFiles);
  for (int i = 0; i < 10; ++i) PrintLabel(state, i, 3);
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
  screen.SetColour(0);
  for (int row = kListTopRow; row <= kListBottomRow; ++row) {
    screen.Locate(row, 1);
    screen.Print(Blanks(79));
  }
  screen.SetColour(state.cursorColour);
}

void ShowStatus(SharedState& state, std::string_view text, int colour) {
  TextScreen& screen = state.screen;
  screen.SetColour(colour);
  screen.Locate(1, kStatusColumn);
  screen.Print(Blanks(kStatusWidth));
  screen.Locate(1, kStatusColumn);
  screen.Print(text);
}

void ShowPath(SharedState& state) {
  TextScreen& screen = state.screen;
  screen.SetColour(7);
  screen.Locate(1, kStatusColumn);
  screen.Print(Blanks(kStatusWidth));
  screen.Locate(1, kStatusColumn);
  if (state.markMode == 1) {
    screen.SetColour(6);
    screen.PrintLine(kTextMarkModeNotice);
  } else {
    screen.Print(CutSjis(state.currentDrive + state.currentDir, kStatusWidth - 1));
  }
}

std::string CountField(int n) {
  return PadLeft(NumberText(n), 4);
}

void DrawPage(SharedState& state, int first) {
  TextScreen& screen = state.screen;
  screen.SetColour(6);
  screen.Locate(kBarRow, kCountColumn);
  screen.Print(CountField(state.viewCount));
  screen.SetColour(7);
  for (int r = 0; r < kPageRows; ++r) {
    const ViewEntry& entry = EntryAt(state, first + r);
    screen.Locate(r + kListTopRow, 2);
    screen.Print(std::string(1, RowMark(state, entry)));
    screen.Locate(r + kListTopRow, kNameColumn);
    screen.Print(entry.file.name);
    screen.Locate(r + kListTopRow, kTitleColumn);
    PrintTitle(screen, entry.file.title, false);
  }
  ShowPath(state);
}

void DrawCursorRow(SharedState& state, int colour) {
  state.screen.SetColour(colour);
  PrintRowLines(state, state.cursorRow + kListTopRow,
                EntryAt(state, state.topIndex + state.cursorRow));
}

void StepUp(SharedState& state) {
  DrawCursorRow(state, 7);
  if (state.cursorRow > 0) {
    --state.cursorRow;
    return;
  }
  if (state.topIndex >= 1) {
    --state.topIndex;
    state.screen.ScrollDown(kListTopRow, kListBottomRow);
    state.screen.SetColour(7);
    PrintRowLines(state, kListTopRow, EntryAt(state, state.topIndex));
  }
}

void StepDown(SharedState& state) {
  DrawCursorRow(state, 7);
  ++state.cursorRow;
  if (state.cursorRow >= state.viewCount) state.cursorRow = std::max(0, state.viewCount - 1);
  if (state.cursorRow == kPageRows) {
    state.cursorRow = kPageRows - 1;
    if (state.viewCount - 21 >= state.topIndex) {
      ++state.topIndex;
      TextScreen& screen = state.screen;
      const ViewEntry& entry = EntryAt(state, state.topIndex + 18);
      screen.SetScrollRegion(kListTopRow, kListBottomRow);
      screen.Locate(kListBottomRow, 2);
      screen.Print(std::string(1, RowMark(state, entry)));
      screen.Locate(kListBottomRow, kNameColumn);
      screen.Print(entry.file.name);
      screen.Locate(kListBottomRow, kTitleColumn);
      PrintTitle(screen, entry.file.title, true);
      screen.SetScrollRegion(1, kScreenRows);
    }
  }
}

void BuildView(SharedState& state) {
  for (auto& slot : state.viewTable) slot = ViewEntry{};
  state.viewCount = 0;
  state.markCount = 0;
  std::vector<std::string> enabled;
  for (int n = 0; n < state.execCount; ++n)
    if (state.showFlags[n][0] == kShown) enabled.push_back(state.execTable[n].extension);
  for (int n = 0; n < state.programCount; ++n)
    if (state.showFlags[n][1] == kShown) enabled.push_back(state.programTable[n].extension);
  // The scan already stores a file once per table row that lists its extension, so each entry
  // is copied once: copying it per matching row again would show such a file four times.
  for (int i = 0; i < state.fileCount && state.viewCount < kMaxFiles; ++i) {
    std::string_view extension = std::string_view(state.fileTable[i].name).substr(kBaseWidth);
    if (std::find(enabled.begin(), enabled.end(), extension) == enabled.end()) continue;
    state.viewTable[state.viewCount++].file = state.fileTable[i];
  }
}

}  // namespace kv
