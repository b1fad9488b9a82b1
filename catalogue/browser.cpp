#include "catalogue/browser.h"

#include <algorithm>
#include <vector>

#include "catalogue/dir_cache.h"
#include "catalogue/file_services.h"
#include "catalogue/navigation.h"
#include "catalogue/scan.h"
#include "catalogue/sort.h"
#include "frame/colours.h"
#include "frame/error_trap.h"
#include "frame/texts.h"
#include "platform/machine/key_codes.h"
#include "screen/list_view.h"
#include "screen/list_window.h"
#include "screen/status_area.h"

namespace kv {

namespace {

constexpr int kPaneColumn = 68;
constexpr int kPaneWidth = 12;

bool IsDirectoryAttribute(int a) {
  return (a >= 16 && a <= 23) || (a >= 48 && a <= 55);
}

void BlankPane(SharedState& state) {
  state.screen.SetColour(kColourNormal);
  for (int row = kListTopRow; row <= kListBottomRow; ++row) {
    state.screen.Locate(row, kPaneColumn);
    state.screen.Print(Blanks(kPaneWidth));
  }
}

void PrintSlot(SharedState& state, int row, int slot, int colour) {
  state.screen.SetColour(colour);
  state.screen.Locate(row, kPaneColumn);
  state.screen.Print(slot < kDirListSlots ? state.dirList[slot] : Blanks(kPaneWidth));
}

// One walk through the tree: where it started, where it is, the window over the pane and, once
// it ends, its answer.
struct Walk {
  SharedState& state;
  std::string_view driveRoot;
  std::string& path;
  BrowseMode mode;
  std::string start;
  int depth = 0;
  ListWindow window;
  std::string answer;
};

enum class Step { kStay, kEnter, kEnd };

ListRows PaneRows(SharedState& state) {
  return ListRows{
      .count = state.dirCount,
      .draw = [&state](int row, int slot,
                       int colour) { PrintSlot(state, row + kListTopRow, slot, colour); },
  };
}

void EraseLeftEdge(SharedState& state) {
  ListAreaLine(state, kBrowserPaneX, kLineErased);
}

// Entry into the directory of the path: its subdirectories in the pane, the cursor on the
// action entry. False, with the answer, when the drive cannot be used.
bool OpenDirectory(Walk& walk) {
  SharedState& state = walk.state;
  if (!DriveReady(state, walk.driveRoot[0])) {
    DrawPage(state, state.topIndex);
    walk.answer.clear();
    return false;
  }
  state.errorFlag = false;
  int attribute = 0, counter = 0;
  FindEntry(state, std::string(walk.driveRoot) + walk.path, attribute, counter);
  if (state.errorFlag) {
    state.errorFlag = false;
    DrawPage(state, state.topIndex);
    walk.answer = kBrowseNotReady;
    return false;
  }
  BuildDirList(state, std::string(walk.driveRoot) + walk.path);
  ClearListArea(state);
  state.dirList[0] =
      Fixed(walk.mode == BrowseMode::kSearch ? kTextSearchEntry : kTextExecuteEntry, kNameWidth);
  PaneOutline(state, kBrowserPaneX);
  walk.window = ListWindow{};
  DrawWindowPage(walk.window, PaneRows(state));
  return true;
}

// The highlight, and in the StatusArea the directory that RETURN would open.
void ShowCursorSlot(const Walk& walk) {
  SharedState& state = walk.state;
  const int slot = CursorItem(walk.window);
  DrawWindowCursor(walk.window, PaneRows(state), state.cursorColour);
  bool named = slot >= 2 || (slot == 1 && walk.depth == 0);
  ShowStatus(state,
             CutSjis(std::string(walk.driveRoot) + walk.path +
                         (named ? TrimRight(state.dirList[slot]) : std::string()),
                     kStatusWidth - 1),
             kColourNormal);
}

// The next key, or the empty text once the current drive is no longer ready.
std::string WaitPaneKey(SharedState& state) {
  for (;;) {
    std::string key = state.keys.ReadKey(kKeyPollMs);
    if (!DriveReady(state, state.currentDrive[0])) return {};
    if (!key.empty()) return key;
  }
}

// The arrows move on by themselves while SHIFT is held.
void MoveCursor(Walk& walk, const std::string& key) {
  SharedState& state = walk.state;
  const ListRows rows = PaneRows(state);
  do {
    if (key == kKeyUp) {
      StepWindowUp(state.screen, walk.window, rows);
    } else {
      StepWindowDown(state.screen, walk.window, rows);
    }
    DrawWindowCursor(walk.window, rows, state.cursorColour);
  } while (state.keys.ShiftHeld());
}

// Cursor right, ESC and cursor left leave the path as it was when the walk began.
void Leave(Walk& walk, const std::string& key) {
  SharedState& state = walk.state;
  EraseLeftEdge(state);
  walk.path = walk.start;
  walk.depth = SplitPath(state, walk.path);
  walk.path = JoinPath(state, walk.depth);
  if (key == kKeyRight) {
    walk.answer = kBrowseToDirect;
    return;
  }
  BlankPane(state);
  DrawPage(state, state.topIndex);
  walk.answer = kBrowseCancelled;
}

// RETURN: the action entry ends the walk with the directory shown, a directory is entered.
Step Choose(Walk& walk) {
  SharedState& state = walk.state;
  const int slot = CursorItem(walk.window);
  if (slot == 0) {
    EraseLeftEdge(state);
    BlankPane(state);
    if (!DriveReady(state, walk.driveRoot[0])) {
      DrawPage(state, state.topIndex);
      walk.answer.clear();
      return Step::kEnd;
    }
    walk.path = JoinPath(state, walk.depth);
    walk.answer = walk.path;
    return Step::kEnd;
  }
  if (slot >= state.dirCount) return Step::kStay;
  if (slot == 1 && walk.depth > 0) {
    --walk.depth;
  } else if (walk.depth >= kMaxPathDepth) {
    ShowStatus(state, kTextTooDeep);
    WaitKey(state);
    return Step::kStay;
  } else {
    ++walk.depth;
    state.pathParts[walk.depth] = TrimRight(state.dirList[slot]) + "\\";
  }
  walk.path = JoinPath(state, walk.depth);
  return Step::kEnter;
}

// The keys of one open directory, until the walk enters another or ends.
Step WalkPane(Walk& walk) {
  SharedState& state = walk.state;
  for (;;) {
    ShowCursorSlot(walk);
    std::string key = WaitPaneKey(state);
    if (key.empty()) {
      DrawPage(state, state.topIndex);
      walk.answer = kBrowseNotReady;
      return Step::kEnd;
    }
    if (key == kKeyUp || key == kKeyDown) {
      MoveCursor(walk, key);
    } else if (key == kKeyRight || key == kKeyEsc || key == kKeyLeft) {
      Leave(walk, key);
      return Step::kEnd;
    } else if (key == kKeyReturn) {
      Step step = Choose(walk);
      if (step != Step::kStay) return step;
    }
  }
}

}  // namespace

void BuildDirList(SharedState& state, std::string_view path) {
  if (path.empty() || !DriveReady(state, path[0])) return;
  for (int k = 0; k < state.dirCount && k < kDirListSlots; ++k)
    state.dirList[k] = Blanks(kNameWidth);
  state.dirList[0] = Blanks(kNameWidth);
  state.dirCount = 1;
  ShowStatus(state, kTextSearchingDirs);
  std::string spec = std::string(path) + "*.*";
  int counter = 0;
  for (int step = 0; step < kMaxScanSteps && state.dirCount < kMaxDirList; ++step) {
    int attribute = 0;
    std::string name = FindEntry(state, spec, attribute, counter);
    if (TrimRight(name).empty()) break;
    if (!IsDirectoryAttribute(attribute) || name == ".") continue;
    state.dirList[state.dirCount++] =
        Fixed(name == ".." ? std::string(kTextUpperDirEntry) : name, kNameWidth);
  }
  std::vector<std::string> names(state.dirList.begin() + 1, state.dirList.begin() + state.dirCount);
  SortKeys(names);
  std::copy(names.begin(), names.end(), state.dirList.begin() + 1);
}

std::string BrowseDirectories(SharedState& state, std::string_view driveRoot, std::string& path,
                              BrowseMode mode) {
  Walk walk{state, driveRoot, path, mode, path, SplitPath(state, path), {}, {}};
  // Every directory entered opens anew, until the walk ends.
  while (OpenDirectory(walk) && WalkPane(walk) == Step::kEnter) continue;
  return walk.answer;
}

void ChangeDirectory(SharedState& state) {
  std::string result =
      BrowseDirectories(state, state.currentDrive, state.currentDir, BrowseMode::kSearch);
  if (result == kBrowseToDirect) {
    ChooseDirect(state);
    return;
  }
  if (result == kBrowseCancelled) return;
  state.pathDepth = SplitPath(state, result);
  state.currentDir = JoinPath(state, state.pathDepth);
  LoadListing(state);
}

}  // namespace kv
