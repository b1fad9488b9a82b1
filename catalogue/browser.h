// The directory browser: a pane at the right edge in which the user walks the directory tree of
// one drive and picks a directory.
#pragma once

#include <string>
#include <string_view>

#include "frame/shared_state.h"

namespace kv {

// Answers of the browser besides a directory.
inline const std::string kBrowseCancelled(1, '\x01');  // ESC or cursor left
inline const std::string kBrowseToDirect(1, '\x02');   // cursor right
inline const std::string kBrowseNotReady(1, '\x03');

enum class BrowseMode { kSearch = 1, kExecute = 2 };

// DirList slots 1.. with the subdirectories of path, sorted; " <UpperDir>" for "..".
void BuildDirList(SharedState& state, std::string_view path);

// path: a directory in the form of CurrentDir, read and written. Returns the chosen directory,
// one of the answers above, or the empty text when the drive was not usable.
std::string BrowseDirectories(SharedState& state, std::string_view driveRoot, std::string& path,
                              BrowseMode mode);

// "Chgdir": the browser from the current directory, with a switch to the Direct chooser.
void ChangeDirectory(SharedState& state);

}  // namespace kv
