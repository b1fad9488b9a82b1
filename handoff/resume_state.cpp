/*
 * Carries the drive, directory, list position, file table and jukebox across a hand-off in one
 * text file, and chooses a start directory when that file gives none. ScanEnvironment has to run
 * first, because the file's path is built from the homeDir it sets. ReadResumeHeader then takes
 * the four header lines and leaves the whole text in resumeBytes, with resumeRead set, so that
 * LoadResumedListing can go on from memory instead of reading the file again. A header that cannot
 * be used drops both the text and the file, which makes the later listing a fresh one.
 */
#include "handoff/resume_state.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "catalogue/dir_cache.h"
#include "catalogue/file_services.h"
#include "catalogue/navigation.h"
#include "catalogue/text_file.h"
#include "frame/error_trap.h"
#include "frame/texts.h"
#include "graphics/screen_copy.h"
#include "handoff/jukebox.h"
#include "screen/list_view.h"
#include "screen/status_area.h"

namespace kv {

std::string GetCurrentDir(SharedState& state, int drive) {
  std::string dir;
  // The call counts drives from 1 (1 = A), drive from 0. A failure returns the same empty text as
  // the root does, so callers cannot tell them apart.
  if (state.dos.GetCurrentDirectory(drive + 1, dir) != 0) return {};
  if (!dir.empty()) dir += '\\';
  return dir;
}

int DefaultDrive(SharedState& state) {
  return state.dos.GetDefaultDrive();
}

void ScanEnvironment(SharedState& state) {
  for (const auto& entry : state.dos.EnvironmentStrings()) {
    std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    std::string name = entry.substr(0, equals);
    std::string value = TrimRight(entry.substr(equals + 1, 255));
    if (name == "TMP" || name == "TEMP") {
      state.homeDir = value;
      // A host path (TMP=/tmp in a shell) means the DOS path of that folder.
      std::string dosPath;
      if (!value.empty() && value[0] == '/' && state.dos.DosPathOfHost(value, dosPath))
        state.homeDir = dosPath;
      // A double-byte Shift JIS character can end in the byte of a backslash, so comparing the
      // last byte alone could miss a needed separator.
      if (!EndsWithSjis(state.homeDir, '\\')) state.homeDir += '\\';
    } else if (name == "QRX") {
      state.returnedFromHandOff = true;
      if (value == "2") RestoreGraphicsAfterPlay(state);
      if (value == "3") JukeboxStep(state, JukeboxCaller::kStartUp);
    }
  }
}

namespace {

bool IsDriveRoot(const std::string& text) {
  return text.size() == 3 && text[0] >= 'A' && text[0] <= 'Z' && text[1] == ':' && text[2] == '\\';
}

}  // namespace

namespace {

// Start directory errors: two notices, each waiting for a key.
void StartDirectoryError(SharedState& state) {
  ShowStatus(state, kTextStartDirError);
  WaitKey(state);
  ShowStatus(state, kTextStartFromCurrent);
  WaitKey(state);
  ShowStatus(state, "");
}

void TooDeepNotice(SharedState& state) {
  ShowStatus(state, kTextTooDeep);
  WaitKey(state);
  ShowStatus(state, "");
}

// The default drive's current directory, then the shortcut of option D at a fresh start.
void DefaultStart(SharedState& state) {
  int drive = DefaultDrive(state);
  state.currentDrive = std::string(1, static_cast<char>('A' + drive)) + ":\\";
  state.currentDir = GetCurrentDir(state, drive);
  if (PathComponents(state.currentDir) > kMaxPathDepth) {
    // Deeper than the list can hold: start at the deepest level it can.
    TooDeepNotice(state);
    state.currentDir = JoinPath(state, SplitPath(state, state.currentDir));
  }
  // Digit 1 selects directTable[0]; 0 gives k = -1 and skips the shortcut. Until the search below
  // succeeds, the directory set above stays in force.
  int k = DigitValue(QrxOpt(state, 'D')) - 1;
  if (k >= 0 && !state.directTable[k].path.empty()) {
    std::string root, dir;
    int depth = 0;
    // root[0] is read only after the split has succeeded.
    if (!SplitFullPath(state.directTable[k].path, root, depth, dir) ||
        !DriveReady(state, root[0])) {
      StartDirectoryError(state);
    } else {
      // Cleared first, so that a flag found set afterwards comes from this search. In that case
      // the default directory stays, without the notice.
      state.errorFlag = false;
      int attribute = 0, counter = 0;
      std::string found = FindEntry(state, root + dir + "*.*", attribute, counter);
      if (state.errorFlag) {
        state.errorFlag = false;
      } else if (found.empty()) {
        StartDirectoryError(state);
      } else {
        state.currentDrive = root;
        state.currentDir = dir;
      }
    }
  }
  state.topIndex = 0;
  state.cursorRow = 0;
}

std::string ResumePath(const SharedState& state) {
  return state.homeDir + std::string(kResumeFile);
}

}  // namespace

// With 2 files and 1 jukebox title: four header lines, the count 2, the lines of two entries, the
// count 1, one title. LoadResumedListing reads in this same order, so both must change together.
std::string ResumeFileText(const SharedState& state, int topIndex, int cursorRow) {
  std::string text = state.currentDrive + "\r\n" + state.currentDir + "\r\n" +
                     NumberText(topIndex) + "\r\n" + NumberText(cursorRow) + "\r\n" +
                     NumberText(state.fileCount) + "\r\n";
  for (int k = 0; k < state.fileCount; ++k) text += EntryLines(state.fileTable[k]);
  text += NumberText(state.jukeboxCount) + "\r\n";
  for (int k = 0; k < state.jukeboxCount; ++k) text += state.jukebox[k] + "\r\n";
  return text;
}

bool WriteResumeFile(SharedState& state, int topIndex, int cursorRow) {
  return WriteWholeFile(state, ResumePath(state), ResumeFileText(state, topIndex, cursorRow));
}

void DeleteResumeFile(SharedState& state) {
  if (FileExists(state, state.homeDir, "", kResumeFile)) DeleteFile(state, ResumePath(state));
}

void LoadResumedListing(SharedState& state) {
  if (!FileExists(state, state.homeDir, "", kResumeFile)) {
    LoadListing(state);
    return;
  }
  state.markMode = 0;
  std::string bytes;
  // The start read the file for its header already.
  bool read = state.resumeRead;
  if (read) {
    // A moved-from string has no specified content, hence the clear.
    bytes = std::move(state.resumeBytes);
    state.resumeBytes.clear();
    state.resumeRead = false;
  }
  if (read || ReadWholeFile(state, ResumePath(state), bytes)) {
    LineReader reader(bytes);
    // Skips drive, directory, topIndex and cursorRow, which ReadResumeHeader has dealt with.
    for (int k = 0; k < 4 && !reader.AtEnd(); ++k) reader.ReadLine(state);
    std::vector<FileEntry> entries;
    ReadEntries(state, reader, entries, kMaxFiles);
    // Uses the old fileCount, so it must precede the assignment below: with 3 old files, slots 0
    // to 3 are emptied.
    for (int i = 0; i <= state.fileCount && i < kFileSlots; ++i) state.fileTable[i] = FileEntry{};
    state.fileCount = static_cast<int>(entries.size());
    std::copy(entries.begin(), entries.end(), state.fileTable.begin());
    state.jukeboxCount = ReadCount(state, reader, kMaxJukebox);
    for (int k = 0; k < state.jukeboxCount; ++k) {
      // The count may promise more than the text holds: a count of 5 followed by 3 titles ends
      // with jukeboxCount 3.
      if (reader.AtEnd()) {
        state.jukeboxCount = k;
        break;
      }
      state.jukebox[k] = reader.ReadLine(state);
    }
    for (int k = state.jukeboxCount; k < kJukeboxSlots; ++k)
      state.jukebox[k] = Blanks(kJukeboxShownWidth);
    DeleteFile(state, ResumePath(state));
  }
  BuildView(state);
  // topIndex and cursorRow may come unchecked from the file's header, so they are clamped before
  // the page is drawn from them.
  ClampListPosition(state);
  DrawPage(state, state.topIndex);
  ShowPath(state);
}

void ReadResumeHeader(SharedState& state) {
  RestoreSettings(state);
  if (FileExists(state, state.homeDir, "", kResumeFile)) {
    std::string bytes;
    if (ReadWholeFile(state, ResumePath(state), bytes)) {
      state.resumeBytes = bytes;
      state.resumeRead = true;
      LineReader reader(bytes);
      // A missing line reads as empty or 0. An empty drive fails IsDriveRoot, so a file cut short
      // there leads to DefaultStart. Upper case is needed because that test accepts only A to Z.
      std::string drive = reader.AtEnd() ? "" : TrimBlanks(UpperSjis(reader.ReadLine(state)));
      std::string dir = reader.AtEnd() ? "" : TrimBlanks(reader.ReadLine(state));
      int top = reader.AtEnd() ? 0 : static_cast<int>(reader.ReadNumber(state));
      int row = reader.AtEnd() ? 0 : static_cast<int>(reader.ReadNumber(state));
      if (PathComponents(dir) > kMaxPathDepth) {
        TooDeepNotice(state);
      } else if (IsDriveRoot(drive)) {
        state.currentDrive = drive;
        state.currentDir = dir;
        state.topIndex = top;
        state.cursorRow = row;
        return;
      }
      // The list in it belongs to a directory that cannot be shown: the start directory is
      // listed afresh instead.
      state.resumeRead = false;
      state.resumeBytes.clear();
      DeleteFile(state, ResumePath(state));
    }
  }
  DefaultStart(state);
}

}  // namespace kv
