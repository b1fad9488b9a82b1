// Error numbers shared by the platform and the program. The platform reports host failures with
// these numbers; the program raises them to its error trap.
#pragma once

namespace kv {

inline constexpr int kErrIllegalFunction = 5;
inline constexpr int kErrOutOfMemory = 7;
inline constexpr int kErrOutOfStringSpace = 14;
inline constexpr int kErrBadFileNumber = 52;
inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrBadFileMode = 54;
inline constexpr int kErrFileAlreadyOpen = 55;
inline constexpr int kErrDeviceIo = 57;
inline constexpr int kErrDiskFull = 61;
inline constexpr int kErrInputPastEnd = 62;
inline constexpr int kErrBadFileName = 64;
inline constexpr int kErrTooManyFiles = 67;
inline constexpr int kErrDeviceUnavailable = 68;
inline constexpr int kErrPermissionDenied = 70;
inline constexpr int kErrNotReady = 71;
inline constexpr int kErrMediaError = 72;
inline constexpr int kErrPathAccess = 75;
inline constexpr int kErrPathNotFound = 76;
inline constexpr int kErrCfgMalformed = 77;
inline constexpr int kErrCfgLimit = 78;
inline constexpr int kErrCfgBadOption = 79;
inline constexpr int kErrCfgDuplicate = 80;
inline constexpr int kErrCfgMissing = 81;
inline constexpr int kErrExpandedMemory = 255;

// Not an error: a directory search that found nothing (more).
inline constexpr int kDosNoMoreFiles = -18;

}  // namespace kv
