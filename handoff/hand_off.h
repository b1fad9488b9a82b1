// Ending the selector through CHILD.BAT: the play batch that runs a player and leads back to a new
// start, or the exit batch that clears the variables and deletes itself.
#pragma once

#include <string>
#include <string_view>

#include "frame/shared_state.h"

namespace kv {

enum class HandOffMode { kNormal, kJukebox };

inline constexpr std::string_view kChildBatch = "CHILD.BAT";
// The batch Launcher, into which the play batch leads back.
inline constexpr std::string_view kLauncherBatch = "QRX.BAT";

// name: a 12-character name field, or empty to quit. With an empty name the exit batch is
// written and the program ends (throws ProgramEnd).
void HandOff(SharedState& state, std::string_view name, std::string_view playerCommand,
             int& playerNo, HandOffMode mode);

// f5 " Play " and SHIFT+RETURN: plays the file at the cursor with a player picked from a list.
void PlayWithChosenPlayer(SharedState& state);

// The exit form of CHILD.BAT.
std::string ExitBatch();
// Writes the exit form over any CHILD.BAT there is.
void WriteExitBatch(SharedState& state);
// The play form of CHILD.BAT: to the file's directory, the command line, back to returnDir
// (the drive's current directory, with its trailing backslash or empty) and the default drive,
// the resume code, and for the batch Launcher the way back into it.
std::string PlayBatch(const SharedState& state, const std::string& commandLine,
                      const std::string& returnDir, int defaultDrive, const std::string& code);

}  // namespace kv
