// What a new start learns of the one before: HomeDir and the resume code from the environment,
// and from the resume file QRXSAVE.DAT in HomeDir, which this alone reads and writes, the drive,
// directory, list position, FileTable and jukebox that the hand-off saved.
#pragma once

#include <string>
#include <string_view>

#include "frame/shared_state.h"

namespace kv {

// Sets HomeDir (TMP or TEMP, the later entry winning) and ReturnedFromHandOff, and acts on QRX.
void ScanEnvironment(SharedState& state);

inline constexpr std::string_view kResumeFile = "QRXSAVE.DAT";

// Drive, directory, topIndex and cursorRow from QRXSAVE.DAT, or the start directory.
void ReadResumeHeader(SharedState& state);
// The listing of QRXSAVE.DAT with its jukebox, the file then deleted; without the file,
// LoadListing.
void LoadResumedListing(SharedState& state);

// QRXSAVE.DAT: drive, directory, list position, the FileTable and the jukebox.
std::string ResumeFileText(const SharedState& state, int topIndex, int cursorRow);
// Writes it into HomeDir; false when the trap came back (error 71).
bool WriteResumeFile(SharedState& state, int topIndex, int cursorRow);
// Deletes it when it is there.
void DeleteResumeFile(SharedState& state);

// The current directory of a drive (0 = A) with a trailing backslash, empty for the root.
std::string GetCurrentDir(SharedState& state, int drive);
// The DOS default drive, 0 = A.
int DefaultDrive(SharedState& state);

}  // namespace kv
