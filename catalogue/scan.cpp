#include "catalogue/scan.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/dir_cache.h"
#include "catalogue/file_services.h"
#include "catalogue/sort.h"
#include "catalogue/title_reader.h"
#include "frame/language.h"
#include "frame/texts.h"

namespace kv {

std::string NameField(std::string_view dosName) {
  std::size_t dot = dosName.find('.');
  if (dot != std::string_view::npos && dot >= 1)
    return Fixed(dosName.substr(0, dot), kBaseWidth) + Fixed(dosName.substr(dot, 4), kExtWidth);
  return Fixed(TrimRight(dosName), kBaseWidth) + Blanks(kExtWidth);
}

char CompanionMark(SharedState& state, std::string_view base) {
  char mark = ' ';
  std::string stem = TrimRight(base);
  for (int k = 0; k < state.companionCount; ++k) {
    const auto& row = state.companionTable[k];
    if (FileExists(state, state.currentDrive, state.currentDir, stem + row.extension))
      mark = row.mark;
  }
  return mark;
}

void ReadEntryDetails(SharedState& state, int i) {
  FileEntry& entry = state.fileTable[i];
  std::string_view name = entry.name;
  entry.companion = CompanionMark(state, name.substr(0, kBaseWidth));
  entry.title =
      Fixed(CleanTitle(ReadTitle(state, name.substr(0, kBaseWidth), name.substr(kBaseWidth))),
            kTitleWidth);
}

namespace {

// The extension field of NameField(dosName), without making the name.
struct ExtensionField {
  char bytes[kExtWidth];
  bool operator==(std::string_view listed) const {
    return std::string_view(bytes, kExtWidth) == listed;
  }
};

ExtensionField ExtensionOf(std::string_view dosName) {
  ExtensionField field;
  std::fill(std::begin(field.bytes), std::end(field.bytes), ' ');
  std::size_t dot = dosName.find('.');
  if (dot != std::string_view::npos && dot >= 1) {
    std::string_view extension = dosName.substr(dot, kExtWidth);
    std::copy(extension.begin(), extension.end(), field.bytes);
  }
  return field;
}

// The extensions (of DOS names, without the dot) that can give a field of the tables, so that the
// search passes over the other entries: every found name is still held against the tables.
std::vector<std::string> ListedExtensions(const SharedState& state) {
  std::vector<std::string> extensions;
  auto add = [&](std::string_view field) {
    if (field.size() != kExtWidth) return;
    if (field[0] == '.')
      extensions.push_back(TrimRight(field.substr(1)));
    else if (TrimRight(field).empty())
      extensions.emplace_back();
  };
  for (int n = 0; n < state.execCount; ++n) add(state.execTable[n].extension);
  for (int n = 0; n < state.programCount; ++n) add(state.programTable[n].extension);
  return extensions;
}

// The count of titles read is drawn this often at most, and always at the last title: a draw per
// title costs more than many a title.
constexpr auto kProgressInterval = std::chrono::milliseconds(8);

class TitleCount {
 public:
  explicit TitleCount(Progress& progress) : progress_(progress) {}
  void Show(int n, bool last) {
    auto now = std::chrono::steady_clock::now();
    if (!last && n > 1 && now - drawnAt_ < kProgressInterval) return;
    progress_.Count(n);
    drawnAt_ = now;
  }

 private:
  Progress& progress_;
  std::chrono::steady_clock::time_point drawnAt_;
};

}  // namespace

void ScanDirectory(SharedState& state, std::string_view path, Progress& progress) {
  for (int i = 0; i <= state.fileCount && i < kFileSlots; ++i) state.fileTable[i] = FileEntry{};
  state.fileCount = 0;
  progress.Stage(kTextSearchingFiles);

  std::string spec = std::string(path) + "*.*";
  const std::vector<std::string> extensions = ListedExtensions(state);
  int counter = 0;
  int listed = 0;  // also those beyond the list's capacity, for the notice
  for (;;) {
    // The attribute and size are asked of the entries that a table lists only, and the others
    // are never named, so that the rest of a crowded folder costs no look at each; they still
    // count among the steps of the walk.
    std::size_t position = 0;
    std::string found = FindEntryName(state, spec, counter, extensions, position);
    if (TrimRight(found).empty() || position > static_cast<std::size_t>(kMaxScanSteps)) break;
    const ExtensionField extension = ExtensionOf(found);
    int rows = 0;
    for (int n = 0; n < state.execCount; ++n) rows += extension == state.execTable[n].extension;
    for (int n = 0; n < state.programCount; ++n)
      rows += extension == state.programTable[n].extension;
    if (rows == 0) continue;
    int attribute = EntryAttribute(state);
    if (attribute < 0 || attribute > 0x27 || SearchAreaSize(state) == 0) continue;
    listed += rows;
    if (state.fileCount >= kMaxFiles) continue;
    // Once for each row that lists the extension.
    std::string name = NameField(found);
    for (; rows > 0 && state.fileCount < kMaxFiles; --rows)
      state.fileTable[state.fileCount++].name = name;
  }
  if (listed > state.fileCount)
    state.pendingNotice =
        WithNumbers(kTextFilesShown, std::to_string(state.fileCount), std::to_string(listed));

  if (state.fileCount > 0) {
    SortCatalogue(state, progress);
    if (!FileExists(state, path, "", kDirCacheFile)) {
      progress.Stage(kTextReadingTitles);
      TitleCount count(progress);
      for (int i = 0; i < state.fileCount; ++i) {
        ReadEntryDetails(state, i);
        count.Show(i + 1, i + 1 == state.fileCount);
        if (progress.StopAsked()) {
          count.Show(i + 1, true);
          for (int j = i; j < state.fileCount; ++j) {
            state.fileTable[j].companion = ' ';
            state.fileTable[j].title = Fixed("?", kTitleWidth);
          }
          break;
        }
      }
    }
    if (FileExists(state, path, "", kDirCacheFile)) RefreshDirCache(state, progress);
  }
  progress.Done();
}

}  // namespace kv
