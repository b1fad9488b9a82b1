#include "handoff/file_operation.h"

#include <string>
#include <vector>

#include "catalogue/browser.h"
#include "catalogue/file_services.h"
#include "catalogue/navigation.h"
#include "catalogue/scan.h"
#include "frame/colours.h"
#include "frame/error_trap.h"
#include "frame/texts.h"
#include "handoff/hand_off.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_services.h"
#include "screen/dialogs.h"
#include "screen/list_view.h"

namespace kv {

namespace {

// A move of every listed file: a COPY and a DEL line each.
constexpr int kCommandLines = 2 * kMaxFiles;
constexpr int kTypedColumn = kStatusColumn + 1;
constexpr int kTypedPadding = 30;  // blanks after the drive root: a field of 33 characters

constexpr std::string_view kLineEnd = "\r\n";

bool Filled(const ViewEntry& entry) {
  return entry.file.name != Blanks(kNameWidth);
}

std::string BaseOf(const ViewEntry& entry) {
  return TrimRight(std::string_view(entry.file.name).substr(0, kBaseWidth));
}

std::string_view ExtensionOf(const ViewEntry& entry) {
  return std::string_view(entry.file.name).substr(kBaseWidth, kExtWidth);
}

// The selected entries in ViewTable order.
std::vector<int> SelectedEntries(const SharedState& state) {
  std::vector<int> selected;
  for (int i = 0; i < state.viewCount; ++i)
    if (state.viewTable[i].mark == '*') selected.push_back(i);
  return selected;
}

// Left edges of the Direct box and of the browser pane, which the paths below leave behind.
void EraseDirectEdge(SharedState& state) {
  ListAreaLine(state, kDirectPaneX, kLineErased);
}
void EraseBrowserEdge(SharedState& state) {
  ListAreaLine(state, kBrowserPaneX, kLineErased);
}

struct Destination {
  std::string path;
  std::string_view message;  // why it cannot be used, or empty
  bool unchanged = false;    // the typed text was left as it was: the operation is cancelled
};

// A typed destination that a batch line can carry and the interpreter finds: a drive root and at
// most as many DOS names below it as the browser walks, without blanks or redirections.
std::string_view TypedPathFault(std::string_view path) {
  if (path.size() < 3 || path[0] < 'A' || path[0] > 'Z' || path[1] != ':' || path[2] != '\\')
    return kTextOperationFailed;
  std::string_view rest = path.substr(3);
  if (EndsWithSjis(rest, '\\')) rest.remove_suffix(1);
  if (rest.empty()) return {};
  int depth = 0;
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = FindSjis(rest, '\\', start);
    if (end == std::string_view::npos) end = rest.size();
    if (!IsValidDosName(rest.substr(start, end - start))) return kTextOperationFailed;
    if (++depth > kMaxPathDepth) return kTextTooDeep;
    start = end + 1;
  }
  return {};
}

std::string EnvironmentValue(const SharedState& state, std::string_view name) {
  const std::string prefix = std::string(name) + "=";
  for (const auto& entry : state.dos.EnvironmentStrings())
    if (entry.rfind(prefix, 0) == 0) return entry.substr(prefix.size());
  return {};
}

// A typed host path (/srv/music/dst, ~/music/dst) stands for the DOS path of that folder on the
// drive that maps it.
Destination HostDestination(SharedState& state, std::string typed) {
  std::string host = HostNameForDosName(typed);
  if (host == "~" || host.rfind("~/", 0) == 0) {
    const std::string home = EnvironmentValue(state, "HOME");
    if (home.empty()) return {{}, kTextNotOnDrive};
    host = home + host.substr(1);
  }
  std::string dosPath;
  if (host[0] != '/' || !state.dos.DosPathOfHost(host, dosPath)) return {{}, kTextNotOnDrive};
  if (!EndsWithSjis(dosPath, '\\')) dosPath += '\\';
  return {dosPath, TypedPathFault(dosPath)};
}

Destination TypedDestination(SharedState& state, const std::string& driveRoot) {
  ShowStatus(state, "?", kColourNormal);
  const std::string field = driveRoot + Blanks(kTypedPadding);
  std::string typed = EditLine(state, 1, kTypedColumn, field);
  if (typed == field) return {{}, {}, true};
  std::string text = TrimRight(typed);
  text.erase(0, text.find_first_not_of(' '));
  if (!text.empty() && (text[0] == '/' || text[0] == '~')) return HostDestination(state, text);
  Destination destination{UpperSjis(text), {}};
  destination.message = TypedPathFault(destination.path);
  return destination;
}

// The drive chooser and the browser, or a typed path when the user leaves them.
Destination ChooseDestination(SharedState& state) {
  ShowStatus(state, kTextChooseDestination, state.screen.colour());
  std::string driveRoot = Blanks(3);
  int drive = kDriveAskAgain;
  while (drive == kDriveAskAgain) drive = ChooseDrive(state);
  if (drive >= 0) {
    driveRoot = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    // The browser starts where the last destination on this drive was and remembers the new one.
    std::string answer =
        BrowseDirectories(state, driveRoot, state.savedDirs[drive], BrowseMode::kExecute);
    if (answer == kBrowseNotReady) return {{}, kTextDriveNotReady};
    if (answer != kBrowseCancelled && answer != kBrowseToDirect) return {driveRoot + answer, {}};
  }
  return TypedDestination(state, driveRoot);
}

// True when the path names an existing folder (a drive root always does).
bool IsFolder(SharedState& state, std::string path) {
  if (EndsWithSjis(path, '\\')) path.pop_back();
  if (path.size() <= 2) return true;
  int attribute = 0, counter = 0;
  return !FindEntry(state, path, attribute, counter).empty() && (attribute & kAttrDirectory);
}

// The same directory first; then both drives must be there, and the destination must be a
// folder: a copy "into" a file would replace it, and a move then delete the source.
std::string_view DestinationFault(SharedState& state, const std::string& source,
                                  const std::string& path) {
  // The typed form without the final backslash is the same text too.
  if (path == source || path + "\\" == source) return kTextSameDirectory;
  if (!DriveReady(state, source[0]) || DriveUnit(state, path[0]) == 0 ||
      !DriveReady(state, path[0]))
    return kTextDriveNotReady;
  if (!IsFolder(state, path)) return kTextNoFolder;
  return {};
}

// The files that the copy lines of these entries would copy onto another file of the same host
// name in the destination folder.
int FilesToReplace(SharedState& state, const std::string& source, const std::vector<int>& entries,
                   const std::string& destination) {
  int count = 0;
  for (int e : entries) {
    std::vector<std::string> names;
    int attribute = 0, counter = 0;
    const std::string spec = source + BaseOf(state.viewTable[e]) + ".*";
    for (std::string name = FindEntry(state, spec, attribute, counter); !name.empty();
         name = FindEntry(state, spec, attribute, counter))
      if (!(attribute & kAttrDirectory)) names.push_back(name);
    for (const auto& name : names) {
      CopyPlan plan;
      if (state.dos.PlanCopy(source + name, destination, true, plan) == 0 && plan.targetExists &&
          !plan.sameFile)
        ++count;
    }
  }
  return count;
}

// Yes only for Y or y.
bool ConfirmReplace(SharedState& state, int count) {
  ShowStatus(state, std::to_string(count) + std::string(kTextReplaceQuestion), kColourStatus);
  const std::string key = WaitKey(state);
  ShowPath(state);
  return key == "Y" || key == "y";
}

void RefuseDestination(SharedState& state, std::string_view message) {
  ShowStatus(state, message, kColourStatus);
  WaitKey(state);
  ShowStatus(state, "", kColourNormal);
  state.markMode = 0;
  EraseBrowserEdge(state);
  DrawPage(state, state.topIndex);
}

// "B:" would mean drive B's current directory: a drive root keeps its backslash.
std::string BatchDestination(std::string path) {
  if (path.size() > 3 && EndsWithSjis(path, '\\')) path.pop_back();
  return path;
}

std::string CopyLine(const std::string& source, const ViewEntry& entry,
                     const std::string& destination, bool atCursor) {
  return "COPY " + source + BaseOf(entry) + ".*" + " " + destination +
         (atCursor ? " >NUL" : ">NUL");
}

std::string DeleteLine(SharedState& state, const ViewEntry& entry) {
  // Another song of the same base name keeps the companions: only the file itself goes.
  bool sibling =
      HasSiblingFile(state, state.currentDrive, state.currentDir,
                     std::string_view(entry.file.name).substr(0, kBaseWidth), ExtensionOf(entry));
  return "DEL " + state.currentDrive + state.currentDir + BaseOf(entry) +
         (sibling ? std::string(ExtensionOf(entry)) : std::string(".*")) + ">NUL";
}

// Yes only for Y or y; a source drive that goes not ready meanwhile answers no.
bool ConfirmDelete(SharedState& state) {
  ShowStatus(state, kTextDeleteQuestion, kColourStatus);
  for (;;) {
    std::string key = state.keys.ReadKey(kKeyPollMs);
    if (!DriveReady(state, state.currentDrive[0])) return false;
    if (!key.empty()) return key == "Y" || key == "y";
  }
}

std::string CommandInterpreter(const SharedState& state) {
  for (const auto& entry : state.dos.EnvironmentStrings())
    if (entry.rfind("COMSPEC=", 0) == 0) return entry.substr(8);
  return {};
}

// Writes CHILD.BAT and has the command interpreter run it; true when every command succeeded.
// The interpreter prints nothing on our screen, so the selector says itself when one failed.
bool RunBatch(SharedState& state, const std::vector<std::string>& lines) {
  std::string text = "@ECHO OFF";
  text += kLineEnd;
  for (const auto& line : lines) text += line + std::string(kLineEnd);
  if (!WriteWholeFile(state, kChildBatch, text)) return false;
  std::string comspec = CommandInterpreter(state);
  int status = -1;
  std::string message;
  bool ran =
      state.platform.runner && !comspec.empty() &&
      state.platform.runner->RunSilently({comspec, std::string(kChildBatch)}, status, message);
  // The folders changed behind our back.
  state.dos.ForgetListings();
  // Left on disk it would be taken for the answer of a selector that crashed later, and run
  // again by the Launcher.
  if (FileExists(state, "", "", kChildBatch)) DeleteFile(state, kChildBatch);
  return ran && status == 0;
}

// The destination chosen and checked, the user asked about files it would replace, and the copy
// lines added; false when the operation ends there.
bool AddCopyLines(SharedState& state, const std::string& source, const std::vector<int>& entries,
                  bool atCursor, std::vector<std::string>& lines) {
  Destination destination = ChooseDestination(state);
  if (destination.unchanged) {
    EraseDirectEdge(state);
    DrawPage(state, state.topIndex);
    return false;
  }
  if (destination.message.empty())
    destination.message = DestinationFault(state, source, destination.path);
  if (!destination.message.empty()) {
    RefuseDestination(state, destination.message);
    return false;
  }
  const std::string target = BatchDestination(destination.path);
  const int replaced = FilesToReplace(state, source, entries, target);
  if (replaced > 0 && !ConfirmReplace(state, replaced)) {
    // Nothing copied, nothing deleted; the marks stay, as when the destination is left alone.
    EraseBrowserEdge(state);
    EraseDirectEdge(state);
    DrawPage(state, state.topIndex);
    return false;
  }
  for (int e : entries) lines.push_back(CopyLine(source, state.viewTable[e], target, atCursor));
  return true;
}

}  // namespace

bool HasSiblingFile(SharedState& state, std::string_view root, std::string_view directory,
                    std::string_view base, std::string_view extension) {
  const std::string stem = TrimRight(base);
  auto exists = [&](std::string_view ext) {
    return FileExists(state, root, directory, stem + TrimRight(ext));
  };
  if (!exists(extension)) return false;
  for (int n = 0; n < state.execCount; ++n) {
    const std::string& other = state.execTable[n].extension;
    if (other != extension && exists(other)) return true;
  }
  for (int n = 0; n < state.programCount; ++n) {
    const std::string& other = state.programTable[n].extension;
    if (other != extension && exists(other)) return true;
  }
  return false;
}

void FileOperation(SharedState& state, FileOpMode mode) {
  const std::vector<int> selected = SelectedEntries(state);
  const int cursor = state.topIndex + state.cursorRow;
  if (selected.empty() && !Filled(state.viewTable[cursor])) return;
  const std::string source = state.currentDrive + state.currentDir;
  const std::vector<int> entries = selected.empty() ? std::vector<int>{cursor} : selected;
  std::vector<std::string> lines;
  lines.reserve(kCommandLines);

  if (mode != FileOpMode::kDelete && !AddCopyLines(state, source, entries, selected.empty(), lines))
    return;

  if (mode != FileOpMode::kCopy) {
    if (ConfirmDelete(state)) {
      for (int e : entries) lines.push_back(DeleteLine(state, state.viewTable[e]));
    } else if (mode == FileOpMode::kDelete) {
      EraseDirectEdge(state);
      DrawPage(state, state.topIndex);
      return;
    }
    ShowPath(state);
  }

  ClearMarks(state);
  if (!RunBatch(state, lines)) {
    ShowStatus(state, kTextOperationFailed, kColourStatus);
    // Keys typed while the batch ran must not answer a message that was not there yet.
    state.keys.ResetKeyboard();
    WaitKey(state);
  }

  if (mode == FileOpMode::kCopy) {
    EraseDirectEdge(state);
    DrawPage(state, state.topIndex);
    return;
  }
  ClearListArea(state);
  state.topIndex = 0;
  state.cursorRow = 0;
  ScanDirectory(state, source, StatusProgress(state));
  BuildView(state);
  DrawPage(state, 0);
}

}  // namespace kv
