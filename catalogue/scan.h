// Building the FileTable of one directory: the files whose extension the configuration lists,
// sorted, each with its title and companion mark.
#pragma once

#include <string>
#include <string_view>

#include "frame/progress.h"
#include "frame/shared_state.h"

namespace kv {

inline constexpr int kMaxScanSteps = 1024;

// path: CurrentDrive + CurrentDir, ending in a backslash. ESC (progress.StopAsked) while the
// titles are read leaves the rest without them.
void ScanDirectory(SharedState& state, std::string_view path, Progress& progress);
inline void ScanDirectory(SharedState& state, std::string_view path, Progress&& progress) {
  ScanDirectory(state, path, progress);
}

// The mark of the last CompanionTable row for which base + that row's extension exists in the
// current directory, or a blank. base: the 8-character base-name field.
char CompanionMark(SharedState& state, std::string_view base);

// The 12-character name field of a DOS name: the base before the first dot (when the dot is not
// the first character) in 8 columns, the dot and up to three letters in 4.
std::string NameField(std::string_view dosName);

// Title and companion mark of FileTable entry i, read from the files.
void ReadEntryDetails(SharedState& state, int i);

}  // namespace kv
