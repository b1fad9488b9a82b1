#include "catalogue/browser.h"

#include <algorithm>
#include <vector>

#include "catalogue/dir_cache.h"
#include "catalogue/file_services.h"
#include "catalogue/navigation.h"
#include "catalogue/scan.h"
#include "catalogue/sort.h"
#include "frame/error_trap.h"
#include "frame/texts.h"
#include "platform/key_codes.h"
#include "screen/list_view.h"

namespace kv {

namespace {

constexpr int kPaneColumn = 68;
constexpr int kPaneWidth = 12;

bool IsDirectoryAttribute(int a) {
  return (a >= 16 && a <= 23) || (a >= 48 && a <= 55);
}

void BlankPane(SharedState& state) {
  state.screen.SetColour(7);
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
  TextScreen& screen = state.screen;
  int depth = SplitPath(state, path);
  const std::string start = path;
  auto restorePath = [&] {
    path = start;
    depth = SplitPath(state, path);
    path = JoinPath(state, depth);
  };
  auto eraseLeftEdge = [&] { FrameLine(state, 531, 25, 531, 359, 0, 0); };

  for (;;) {  // entry into a directory
    if (!DriveReady(state, driveRoot[0])) {
      DrawPage(state, state.topIndex);
      return {};
    }
    state.errorFlag = false;
    int attribute = 0, counter = 0;
    FindEntry(state, std::string(driveRoot) + path, attribute, counter);
    if (state.errorFlag) {
      state.errorFlag = false;
      DrawPage(state, state.topIndex);
      return kBrowseNotReady;
    }
    BuildDirList(state, std::string(driveRoot) + path);
    ClearListArea(state);
    state.dirList[0] =
        Fixed(mode == BrowseMode::kSearch ? kTextSearchEntry : kTextExecuteEntry, kNameWidth);
    FrameLine(state, 531, 24, 636, 360, 4, 1);
    for (int r = 0; r < kPageRows; ++r) PrintSlot(state, r + kListTopRow, r, 7);
    int row = 0, first = 0;
    bool entered = false;
    while (!entered) {
      int slot = first + row;
      PrintSlot(state, row + kListTopRow, slot, state.cursorColour);
      bool named = slot >= 2 || (slot == 1 && depth == 0);
      ShowStatus(state,
                 CutSjis(std::string(driveRoot) + path +
                             (named ? TrimRight(state.dirList[slot]) : std::string()),
                         kStatusWidth - 1),
                 7);
      std::string key;
      while (key.empty()) {
        key = state.keys.ReadKey(kKeyPollMs);
        if (!DriveReady(state, state.currentDrive[0])) {
          DrawPage(state, state.topIndex);
          return kBrowseNotReady;
        }
      }
      if (key == kKeyUp || key == kKeyDown) {
        do {
          PrintSlot(state, row + kListTopRow, first + row, 7);
          if (key == kKeyUp) {
            if (row > 0) {
              --row;
            } else if (first > 0) {
              --first;
              screen.ScrollDown(kListTopRow, kListBottomRow);
              PrintSlot(state, kListTopRow, first, 7);
            }
          } else if (first + row + 1 < state.dirCount) {
            if (row < kPageRows - 1) {
              ++row;
            } else {
              ++first;
              screen.SetScrollRegion(kListTopRow, kListBottomRow);
              screen.Locate(kListBottomRow, 1);
              screen.PrintLine("");
              screen.SetScrollRegion(1, kScreenRows);
              PrintSlot(state, kListBottomRow, first + row, 7);
            }
          }
          PrintSlot(state, row + kListTopRow, first + row, state.cursorColour);
        } while (state.keys.ShiftHeld());
      } else if (key == kKeyRight) {
        eraseLeftEdge();
        restorePath();
        return kBrowseToDirect;
      } else if (key == kKeyEsc || key == kKeyLeft) {
        eraseLeftEdge();
        restorePath();
        BlankPane(state);
        DrawPage(state, state.topIndex);
        return kBrowseCancelled;
      } else if (key == kKeyReturn) {
        if (slot == 0) {
          eraseLeftEdge();
          BlankPane(state);
          if (!DriveReady(state, driveRoot[0])) {
            DrawPage(state, state.topIndex);
            return {};
          }
          path = JoinPath(state, depth);
          return path;
        }
        if (slot >= state.dirCount) continue;
        if (slot == 1 && depth > 0) {
          --depth;
        } else if (depth >= kMaxPathDepth) {
          ShowStatus(state, kTextTooDeep);
          WaitKey(state);
          continue;
        } else {
          ++depth;
          state.pathParts[depth] = TrimRight(state.dirList[slot]) + "\\";
        }
        path = JoinPath(state, depth);
        entered = true;
      }
    }
  }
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
