// What a new start learns of the one before: HomeDir and the resume code from the environment,
// and the drive, directory and list position from the resume file.
#pragma once

#include <string>

#include "frame/shared_state.h"

namespace kv {

// Sets HomeDir (TMP or TEMP, the later entry winning) and ReturnedFromHandOff, and acts on QRX.
void ScanEnvironment(SharedState& state);

// Drive, directory, topIndex and cursorRow from QRXSAVE.DAT, or the start directory.
void ReadResumeHeader(SharedState& state);

// The current directory of a drive (0 = A) with a trailing backslash, empty for the root.
std::string GetCurrentDir(SharedState& state, int drive);
// The DOS default drive, 0 = A.
int DefaultDrive(SharedState& state);

}  // namespace kv
