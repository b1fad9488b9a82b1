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

// Drive chooser answers besides a drive index.
inline constexpr int kDriveCancelled = -1;
inline constexpr int kDriveAskAgain = -2;

// The drive chooser over the drives counted from A: to the first letter without one.
int ChooseDrive(SharedState& state);
// "Logdsk": the drive chooser, then the directory last shown on the chosen drive.
void ChangeDrive(SharedState& state);
// "Direct": the chooser over the directory shortcuts of the configuration.
void ChooseDirect(SharedState& state);
// The digit keys 1..9: drives A..I.
void JumpToDrive(SharedState& state, int n);
// The backslash and BS keys.
void GoToRoot(SharedState& state);
void GoToParent(SharedState& state);
// A drive root and a directory below it from a full path (X:\DIR\...); false when the path
// has no drive root or is deeper than the list can hold.
bool SplitFullPath(std::string_view path, std::string& root, int& depth, std::string& dir);

}  // namespace kv
