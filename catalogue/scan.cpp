#include "catalogue/scan.h"

#include "catalogue/dir_cache.h"
#include "catalogue/file_services.h"
#include "catalogue/sort.h"
#include "catalogue/title_reader.h"
#include "frame/texts.h"
#include "platform/key_codes.h"
#include "screen/status_area.h"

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

void ShowProgress(SharedState& state, int n) {
  PrintCount(state, n);
}

}  // namespace

void ScanDirectory(SharedState& state, std::string_view path) {
  for (int i = 0; i <= state.fileCount && i < kFileSlots; ++i) state.fileTable[i] = FileEntry{};
  state.fileCount = 0;
  ShowStatus(state, kTextSearchingFiles);

  std::string spec = std::string(path) + "*.*";
  int counter = 0;
  for (int step = 0; step < kMaxScanSteps; ++step) {
    int attribute = 0;
    std::string found = FindEntry(state, spec, attribute, counter);
    if (TrimRight(found).empty()) break;
    std::string name = NameField(found);
    std::string_view extension = std::string_view(name).substr(kBaseWidth);
    if (attribute < 0 || attribute > 0x27 || SearchAreaSize(state) == 0) continue;
    auto store = [&](std::string_view listed) {
      if (extension == listed && state.fileCount < kMaxFiles)
        state.fileTable[state.fileCount++].name = name;
    };
    for (int n = 0; n < state.execCount; ++n) store(state.execTable[n].extension);
    for (int n = 0; n < state.programCount; ++n) store(state.programTable[n].extension);
    if (state.fileCount >= kMaxFiles) break;
  }

  if (state.fileCount > 0) {
    SortCatalogue(state);
    if (!FileExists(state, path, "", kDirCacheFile)) {
      ShowStatus(state, kTextReadingTitles);
      for (int i = 0; i < state.fileCount; ++i) {
        ReadEntryDetails(state, i);
        ShowProgress(state, i + 1);
        if (state.keys.ReadKey() == kKeyEsc) {
          for (int j = i; j < state.fileCount; ++j) {
            state.fileTable[j].companion = ' ';
            state.fileTable[j].title = Fixed("?", kTitleWidth);
          }
          break;
        }
      }
    }
    if (FileExists(state, path, "", kDirCacheFile)) RefreshDirCache(state);
  }
  ShowPath(state);
}

}  // namespace kv
