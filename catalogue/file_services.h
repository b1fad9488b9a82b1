// The program's wrappers over the DOS services: directory search into the shared SearchArea,
// existence and time-stamp tests, drive identification and readiness, and whole-file reads and
// writes that raise their errors to the trap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "frame/shared_state.h"

namespace kv {

// State files are small; anything larger than this is not one and is refused as out of memory.
inline constexpr std::size_t kMaxTextFileBytes = 16u << 20;

// Find first (counter 0) or find next over every attribute. On success: the found name, the
// attribute byte and counter + 1. On failure: the empty text, attribute and counter 0. A drive
// that is not ready raises error 71 (notice, ErrorFlag) and the step returns the empty text.
std::string FindEntry(SharedState& state, std::string_view spec, int& attribute, int& counter);
// FindEntry for a walk that wants the attribute and size of few of the entries it finds: the
// name only; EntryAttribute then gives the attribute, and SearchAreaSize the size, of the entry
// found last.
std::string FindEntryName(SharedState& state, std::string_view spec, int& counter);
// FindEntryName over the entries of these extensions (of DOS names, without the dot) only;
// position: where the entry found stands among all that the search would find without the choice.
std::string FindEntryName(SharedState& state, std::string_view spec, int& counter,
                          const std::vector<std::string>& extensions, std::size_t& position);
int EntryAttribute(SharedState& state);

// True exactly when searching first + second + name finds an entry named `name`.
bool FileExists(SharedState& state, std::string_view first, std::string_view second,
                std::string_view name);

int DriveUnit(SharedState& state, char letter);
// 2 for sense status 1x, 1 for 6x (not ready), else 0.
int FloppySense(SharedState& state, int unit);
// False only for a floppy unit whose sense says not ready.
bool DriveReady(SharedState& state, char letter);
bool IsFloppyUnit(int unit);

// The last-write date word (which 0) or time word (which 1) of a file; 0 when it is not found
// or for any other `which`.
unsigned FileStamp(SharedState& state, std::string_view file, int which);

// Size (SearchArea bytes 26..29) and attribute of the last successful search step.
uint32_t SearchAreaSize(const SharedState& state);

// Whole-file operations. A failure is raised to the trap; they return false only when the
// trap came back (error 71), the operation then having had no effect.
bool ReadWholeFile(SharedState& state, std::string_view path, std::string& bytes,
                   std::size_t maxBytes = kMaxTextFileBytes);
// The first maxBytes of a file, or all of it when it is shorter; a failure as above.
bool ReadFileStart(SharedState& state, std::string_view path, std::string& bytes,
                   std::size_t maxBytes);
bool WriteWholeFile(SharedState& state, std::string_view path, std::string_view bytes);
bool DeleteFile(SharedState& state, std::string_view path);

}  // namespace kv
