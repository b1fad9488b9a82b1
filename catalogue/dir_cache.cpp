/*
 * Keeps a directory's listing as a text file beside the files it describes, and moves it to and
 * from state.fileTable. LoadListing is the way in: it fills the table from the cache or a scan,
 * then BuildView derives the view from the table and DrawPage shows it, in that order. The file is
 * a count line followed by two lines per entry, read in sequence through one LineReader, so the
 * reading and writing functions here must agree line for line.
 */
#include "catalogue/dir_cache.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "catalogue/file_services.h"
#include "catalogue/scan.h"
#include "frame/texts.h"
#include "platform/machine/key_codes.h"
#include "screen/list_view.h"
#include "screen/status_area.h"

namespace kv {

namespace {

std::string CachePath(const SharedState& state) {
  return state.currentDrive + state.currentDir + std::string(kDirCacheFile);
}

}  // namespace

// Returns how many entries were really read, which is less than the count line says when the text
// ends early.
int ReadEntries(SharedState& state, LineReader& reader, std::vector<FileEntry>& entries,
                int limit) {
  int n = ReadCount(state, reader, limit);
  entries.clear();
  for (int k = 0; k < n && !reader.AtEnd(); ++k) entries.push_back(ReadEntryLines(state, reader));
  return static_cast<int>(entries.size());
}

void ClampListPosition(SharedState& state) {
  // topIndex is settled first because the last row depends on it. If a page had 20 rows and the
  // view 25 entries, topIndex could reach 5 and cursorRow 19; an empty view gives 0 for both.
  state.topIndex = std::clamp(state.topIndex, 0, std::max(0, state.viewCount - kPageRows));
  int lastRow = std::max(0, std::min(kPageRows, state.viewCount - state.topIndex) - 1);
  state.cursorRow = std::clamp(state.cursorRow, 0, lastRow);
}

std::string EntryLines(const FileEntry& entry) {
  return std::string(1, entry.companion) + Fixed(entry.name, kNameWidth) + " " + entry.fileCommand +
         "\r\n" + TrimRight(entry.title) + "\r\n";
}

FileEntry ReadEntryLines(SharedState& state, LineReader& reader) {
  FileEntry entry;
  std::string first = reader.ReadLine(state);
  entry.companion = first.empty() ? ' ' : first[0];
  entry.name = Fixed(Mid(first, 2, kNameWidth), kNameWidth);
  // Positions count from 1 and follow EntryLines: companion, name field, one blank, then the
  // command. With a 12-character name field that puts the command at 15.
  entry.fileCommand = Mid(first, 15, kMaxFileCommandBytes);
  entry.title = reader.AtEnd() ? Blanks(kTitleWidth) : Fixed(reader.ReadLine(state), kTitleWidth);
  return entry;
}

int ReadCount(SharedState& state, LineReader& reader, int limit) {
  if (reader.AtEnd()) return 0;
  return static_cast<int>(std::clamp<long>(reader.ReadNumber(state), 0, limit));
}

void ReadDirCache(SharedState& state) {
  std::string bytes;
  // Leaving here, before the table is touched, keeps the old listing when the read fails.
  if (!ReadWholeFile(state, CachePath(state), bytes)) return;
  LineReader reader(bytes);
  std::vector<FileEntry> entries;
  ReadEntries(state, reader, entries, kMaxFiles);
  // The old entries are blanked first, so a shorter cache leaves no remains of them behind the new
  // ones.
  for (int i = 0; i <= state.fileCount && i < kFileSlots; ++i) state.fileTable[i] = FileEntry{};
  state.fileCount = static_cast<int>(entries.size());
  std::copy(entries.begin(), entries.end(), state.fileTable.begin());
}

void WriteDirCache(SharedState& state) {
  std::string text = NumberText(state.fileCount) + "\r\n";
  for (int k = 0; k < state.fileCount; ++k) text += EntryLines(state.fileTable[k]);
  WriteWholeFile(state, CachePath(state), text);
}

void RefreshDirCache(SharedState& state, Progress& progress) {
  progress.Stage(kTextUpdatingBuffer);
  std::string bytes;
  if (!ReadWholeFile(state, CachePath(state), bytes)) return;
  LineReader reader(bytes);
  std::vector<FileEntry> cached;
  ReadEntries(state, reader, cached, kFileSlots);
  // emplace keeps the first of duplicate names. The keys are blank-filled to kNameWidth, so table
  // names match only in that same form.
  std::unordered_map<std::string, std::size_t> firstByName;
  for (std::size_t k = 0; k < cached.size(); ++k) firstByName.emplace(cached[k].name, k);

  bool changed = false;
  for (int j = 0; j < state.fileCount; ++j) {
    FileEntry& entry = state.fileTable[j];
    if (auto found = firstByName.find(entry.name); found != firstByName.end()) {
      const FileEntry& known = cached[found->second];
      entry.companion = known.companion;
      entry.title = known.title;
      entry.fileCommand = known.fileCommand;
    } else {
      ReadEntryDetails(state, j);
      // Set only for a file the cache lacks; a cached name that is no longer in the table does not
      // cause a rewrite by itself.
      changed = true;
    }
    progress.Count(j + 1);
    if (progress.StopAsked()) {
      // After a stop the rows not reached still lack their cached details, and writing the table
      // now would lose them from the file.
      changed = false;
      break;
    }
  }
  if (changed) WriteDirCache(state);
  progress.Done();
}

void DeleteDirCache(SharedState& state) {
  if (FileExists(state, state.currentDrive, state.currentDir, kDirCacheFile))
    DeleteFile(state, CachePath(state));
}

void LoadListing(SharedState& state) {
  // The position is reset before drawing, since the old one belongs to another listing.
  state.markMode = 0;
  state.topIndex = 0;
  state.cursorRow = 0;
  if (QrxOpt(state, 'U') == '-' &&
      FileExists(state, state.currentDrive, state.currentDir, kDirCacheFile)) {
    ReadDirCache(state);
  } else {
    ScanDirectory(state, state.currentDrive + state.currentDir, StatusProgress(state));
  }
  BuildView(state);
  DrawPage(state, state.topIndex);
  ShowPath(state);
}

}  // namespace kv
