// QRXDIR.DAT, the listing of a directory with its titles kept in the directory itself, and
// LoadListing, which shows the current directory from the resume file, the cache or a scan.
#pragma once

#include <string>
#include <string_view>

#include "catalogue/text_file.h"
#include "frame/shared_state.h"

namespace kv {

inline constexpr std::string_view kDirCacheFile = "QRXDIR.DAT";
inline constexpr std::string_view kResumeFile = "QRXSAVE.DAT";
// Longest FileCommand kept from a file; longer lines are not ours.
inline constexpr std::size_t kMaxFileCommandBytes = 255;

void LoadListing(SharedState& state);
void ReadDirCache(SharedState& state);
void WriteDirCache(SharedState& state);
void RefreshDirCache(SharedState& state);
// The K key: deletes the current directory's cache when there is one.
void DeleteDirCache(SharedState& state);

// The two lines of an entry in the cache and resume files, each ended by CR LF.
std::string EntryLines(const FileEntry& entry);
// One entry from its two lines; the fields are cut or blank-filled to their widths.
FileEntry ReadEntryLines(SharedState& state, LineReader& reader);
// A count line of a cache or resume file, held within 0..limit.
int ReadCount(SharedState& state, LineReader& reader, int limit);

}  // namespace kv
