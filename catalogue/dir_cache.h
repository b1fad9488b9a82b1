// QRXDIR.DAT, the listing of a directory with its titles kept in the directory itself, and
// LoadListing, which shows the current directory from the cache or a scan.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/text_file.h"
#include "frame/progress.h"
#include "frame/shared_state.h"

namespace kv {

inline constexpr std::string_view kDirCacheFile = "QRXDIR.DAT";
// Longest FileCommand kept from a file; longer lines are not ours.
inline constexpr std::size_t kMaxFileCommandBytes = 255;

// The current directory from its first entry: from the cache with option U "-", else scanned.
void LoadListing(SharedState& state);
void ReadDirCache(SharedState& state);
void WriteDirCache(SharedState& state);
// The titles of the cache for the files of the table that it lists; the others read from the
// files, and the cache written again when there were any. ESC (progress.StopAsked) stops it,
// the cache then left as it was.
void RefreshDirCache(SharedState& state, Progress& progress);
// The K key: deletes the current directory's cache when there is one.
void DeleteDirCache(SharedState& state);

// The two lines of an entry in the cache and resume files, each ended by CR LF.
std::string EntryLines(const FileEntry& entry);
// One entry from its two lines; the fields are cut or blank-filled to their widths.
FileEntry ReadEntryLines(SharedState& state, LineReader& reader);
// A count line of a cache or resume file, held within 0..limit.
int ReadCount(SharedState& state, LineReader& reader, int limit);
// A count line and at most `limit` entries, fewer when the file ends early: a damaged cache or
// resume file gives what it still holds instead of stopping the program.
int ReadEntries(SharedState& state, LineReader& reader, std::vector<FileEntry>& entries, int limit);
// topIndex and cursorRow held within the view.
void ClampListPosition(SharedState& state);

}  // namespace kv
