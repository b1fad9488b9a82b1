/*
 * Changes the current drive and directory and reloads the list. The place is held in currentDrive,
 * currentDir and the pair pathParts and pathDepth, which must agree whenever LoadListing runs.
 * Drive changes first store the directory in savedDirs, so that coming back to a drive resumes
 * there. A target on another drive is tested for readiness and searched once before the state is
 * altered, so a failed choice leaves the current place as it was.
 */
#include "catalogue/navigation.h"

#include <algorithm>
#include <vector>

#include "catalogue/dir_cache.h"
#include "catalogue/file_services.h"
#include "frame/colours.h"
#include "frame/error_trap.h"
#include "frame/texts.h"
#include "platform/dos/dos_errors.h"
#include "screen/dialogs.h"
#include "screen/list_view.h"
#include "screen/status_area.h"

namespace kv {

// Counts backslashes, so "WORK\TEXT\" gives 2. FindSjis is used because the second byte of a Shift
// JIS character can have the same code as a backslash.
int PathComponents(std::string_view path) {
  int n = 0;
  for (std::size_t pos = FindSjis(path, '\\'); pos != std::string_view::npos;
       pos = FindSjis(path, '\\', pos + 1))
    ++n;
  return n;
}

int SplitPath(SharedState& state, std::string_view path) {
  int n = 0;
  std::size_t start = 0;
  for (std::size_t pos = FindSjis(path, '\\'); pos != std::string_view::npos && n < kMaxPathDepth;
       pos = FindSjis(path, '\\', pos + 1)) {
    // Parts go in from slot 1 with their backslash: "WORK\TEXT\" gives "WORK\" and "TEXT\". Text
    // after the last backslash is dropped, as are parts beyond kMaxPathDepth.
    state.pathParts[++n] = std::string(path.substr(start, pos + 1 - start));
    start = pos + 1;
  }
  // The slots left over are cleared so that nothing of a longer earlier path remains; slot 0 stays
  // empty, which lets JoinPath start from it.
  for (int k = n + 1; k < kPathSlots; ++k) state.pathParts[k].clear();
  state.pathParts[0].clear();
  return n;
}

std::string JoinPath(const SharedState& state, int n) {
  std::string path;
  // n = 0 gives the empty text, the form currentDir has at the root.
  for (int k = 0; k <= n && k < kPathSlots; ++k) path += state.pathParts[k];
  return path;
}

namespace {

std::string DriveRoot(int index) {
  return std::string(1, static_cast<char>('A' + index)) + ":\\";
}

int DriveIndex(const SharedState& state) {
  return state.currentDrive[0] - 'A';
}

// One search on a drive just chosen: false when it raised the not-ready error.
bool ProbeSucceeds(SharedState& state, std::string_view spec, std::string* found = nullptr) {
  // FindEntry reports a drive that is not ready through errorFlag, so an old value must go first.
  // The flag is lowered again afterwards, since the caller learns the outcome from the result.
  // Finding nothing still counts as success.
  state.errorFlag = false;
  int attribute = 0, counter = 0;
  std::string name = FindEntry(state, spec, attribute, counter);
  if (found) *found = name;
  if (state.errorFlag) {
    state.errorFlag = false;
    return false;
  }
  return true;
}

// A removable drive without its disk says so, as any drive that is not ready does: the notice
// until a key.
bool ReadyOrSaid(SharedState& state, char letter) {
  if (DriveReady(state, letter)) return true;
  RaiseError(state, kErrNotReady);
  state.errorFlag = false;
  return false;
}

void SaveCurrentDir(SharedState& state) {
  int index = DriveIndex(state);
  if (index >= 0 && index < kDriveLetters) state.savedDirs[index] = state.currentDir;
}

void BlankChooserColumns(SharedState& state) {
  state.screen.SetColour(kColourNormal);
  for (int row = kListTopRow; row <= kListBottomRow; ++row) {
    state.screen.Locate(row, 3);
    state.screen.Print("  ");
  }
}

void MoveTo(SharedState& state, int driveIndex, const std::string& dir) {
  state.currentDrive = DriveRoot(driveIndex);
  // The directory is split and joined again so that currentDir holds exactly the parts counted in
  // pathDepth, even if dir was too deep or had a tail.
  state.pathDepth = SplitPath(state, dir);
  state.currentDir = JoinPath(state, state.pathDepth);
  LoadListing(state);
}

}  // namespace

bool SplitFullPath(std::string_view path, std::string& root, int& depth, std::string& dir) {
  root = std::string(path.substr(0, 3));
  // The length is tested first, which makes the three character tests valid for a short path. The
  // drive letter must be a capital.
  if (root.size() != 3 || root[0] < 'A' || root[0] > 'Z' || root[1] != ':' || root[2] != '\\')
    return false;
  std::string_view rest = path.substr(3);
  depth = PathComponents(rest);
  // A path that is too deep is refused rather than cut. root and depth are already written by
  // then, so the results count only when true is returned.
  if (depth > kMaxPathDepth) return false;
  // What follows the last backslash is dropped, as SplitPath drops it.
  std::size_t end = 0;
  for (std::size_t pos = FindSjis(rest, '\\'); pos != std::string_view::npos;
       pos = FindSjis(rest, '\\', pos + 1))
    end = pos + 1;
  // For "A:\WORK\X" the rest is "WORK\X", end is 5 and dir becomes "WORK\"; without a backslash
  // dir is empty, meaning the root.
  dir = std::string(rest.substr(0, end));
  return true;
}

int ChooseDrive(SharedState& state) {
  // Counting stops at the first letter without a unit, so the list runs from A with no gaps.
  int count = 0;
  while (count < kDriveLetters && DriveUnit(state, static_cast<char>('A' + count)) != 0) ++count;
  std::vector<std::string> items;
  for (int i = 0; i < count; ++i) items.push_back(DriveRoot(i).substr(0, 2));
  // Blank items fill the list to a page, with at least one after the last drive.
  items.resize(std::max(count + 1, kPageRows));
  for (;;) {
    ClearListArea(state);
    FrameLine(state, kDriveColumnX, kFrameTop, kDriveColumnX, kBarLineY, kLineFrame, kShapeLine);
    int selection = std::clamp(DriveIndex(state), 0, std::max(0, count - 1));
    std::string answer = PickFromList(state, kListTopRow, 3, count, selection, items);
    int code = static_cast<unsigned char>(answer[0]);
    // Cursor left has no meaning in this pane, so the list is drawn afresh and asked again.
    if (code == kPickLeft) continue;
    if (code == kPickCancelled || code == kPickRight) {
      BlankChooserColumns(state);
      ListAreaLine(state, kDriveColumnX, kLineErased);
      DrawPage(state, state.topIndex);
      return kDriveCancelled;
    }
    // Picks count from 1: code 3 is drive C, returned as index 2.
    char letter = static_cast<char>('A' + code - 1);
    // The pane is left standing here, as ChangeDrive calls again at once and the list area is
    // redrawn from the start.
    if (!ReadyOrSaid(state, letter)) return kDriveAskAgain;
    if (!ProbeSucceeds(state, std::string(1, letter) + ":\\*.*")) return kDriveAskAgain;
    ListAreaLine(state, kDriveColumnX, kLineErased);
    BlankChooserColumns(state);
    return code - 1;
  }
}

void ChangeDrive(SharedState& state) {
  // Saved before the choice, so picking the current drive again reloads the same directory.
  SaveCurrentDir(state);
  int drive = kDriveAskAgain;
  while (drive == kDriveAskAgain) drive = ChooseDrive(state);
  // Cancelling gives a value that fails this test, and the state keeps its place.
  if (drive >= 0) MoveTo(state, drive, state.savedDirs[drive]);
}

void ChooseDirect(SharedState& state) {
  std::vector<std::string> labels;
  for (int k = 0; k < kPageRows; ++k) labels.push_back(state.directTable[k].label);
  labels.resize(kPageRows + 1);
  int code = kPickRight;
  int selection = 0;
  // Cursor right opens the pane anew; any other answer ends the loop.
  while (code == kPickRight) {
    PaneOutline(state, kDirectPaneX);
    ShowPath(state);
    selection = 0;
    code = static_cast<unsigned char>(
        PickFromList(state, kListTopRow, 59, kPageRows, selection, labels)[0]);
  }
  ListAreaLine(state, kDirectPaneX, kLineErased);
  if (code == kPickCancelled || code == kPickLeft) {
    DrawPage(state, state.topIndex);
    return;
  }
  const std::string& path = state.directTable[code - 1].path;
  if (path.empty()) {
    DrawPage(state, state.topIndex);
    return;
  }
  std::string root, dir;
  int depth = 0;
  // The order matters: root[0] may be used only once SplitFullPath has accepted the path.
  bool usable = SplitFullPath(path, root, depth, dir) && DriveReady(state, root[0]);
  if (usable) {
    std::string found;
    // A probe that fails has already shown its notice, so this way out adds no message. A search
    // that works but finds nothing goes on to the error text below.
    if (!ProbeSucceeds(state, root + dir + "*.*", &found)) {
      DrawPage(state, state.topIndex);
      return;
    }
    usable = !found.empty();
  }
  if (!usable) {
    ShowStatus(state, kTextDirectError);
    WaitKey(state);
    ShowStatus(state, "");
    DrawPage(state, state.topIndex);
    return;
  }
  state.pathDepth = SplitPath(state, dir);
  state.currentDrive = root;
  state.currentDir = dir;
  state.topIndex = 0;
  state.cursorRow = 0;
  LoadListing(state);
}

void JumpToDrive(SharedState& state, int n) {
  SaveCurrentDir(state);
  char letter = static_cast<char>('A' + n);
  // Readiness is asked before the search, so a floppy drive without its disk is reported without
  // trying to read it.
  if (!ReadyOrSaid(state, letter) || !ProbeSucceeds(state, std::string(1, letter) + ":\\*.*")) {
    DrawPage(state, state.topIndex);
    return;
  }
  MoveTo(state, n, state.savedDirs[n]);
}

void GoToRoot(SharedState& state) {
  if (state.pathDepth == 0) return;
  state.currentDir.clear();
  state.pathDepth = 0;
  state.topIndex = 0;
  state.cursorRow = 0;
  LoadListing(state);
}

void GoToParent(SharedState& state) {
  if (state.pathDepth == 0) return;
  state.pathDepth = state.pathDepth - 1;
  // Joining one part fewer yields the parent: "WORK\TEXT\" at depth 2 becomes "WORK\" at depth 1.
  // Splitting the result again clears the slot of the part that was left.
  state.currentDir = JoinPath(state, state.pathDepth);
  state.pathDepth = SplitPath(state, state.currentDir);
  state.topIndex = 0;
  state.cursorRow = 0;
  LoadListing(state);
}

}  // namespace kv
