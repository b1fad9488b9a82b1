// Where the list is: the current drive and directory, their split form, and the moves between
// drives and directories.
#pragma once

#include <string>
#include <string_view>

#include "frame/shared_state.h"

namespace kv {

// Stores the components of path (each with its backslash) in PathParts 1..n and returns n; text
// after the last backslash is dropped. A backslash that is the second byte of a double-byte
// character does not separate. At most kMaxPathDepth components are kept.
int SplitPath(SharedState& state, std::string_view path);
// PathParts 0..n joined: the directory of depth n.
std::string JoinPath(const SharedState& state, int n);
// Number of components of a directory text, however many there are.
int PathComponents(std::string_view path);

}  // namespace kv
