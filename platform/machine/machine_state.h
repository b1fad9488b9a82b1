// The drive table of the emulated machine, each drive's current directory, the default drive and
// the Ctrl+C record of the last play: the file MACHINE of the machine directory, which every
// program of ours reads and updates.
//
// The file is text, one record a line; every field that holds a host path or a directory is
// written with the bytes that could end or split it (control bytes, blanks, "%", DEL) as "%XX",
// so that any path comes back byte for byte. A path with a NUL byte cannot name a host file and
// is refused.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr int kDriveLetters = 26;
inline constexpr std::string_view kMachineFile = "MACHINE";

struct DriveMapping {
  std::string hostRoot;  // absolute host folder
  bool removable = false;
  bool operator==(const DriveMapping&) const = default;
};

struct MachineState {
  std::array<std::optional<DriveMapping>, kDriveLetters> drives;
  // Directory below the root of each drive, components separated by backslashes, no leading or
  // trailing backslash (MUSIC\RCP), empty for the root.
  std::array<std::string, kDriveLetters> currentDirs;
  int defaultDrive = 0;    // 0 = A
  bool ctrlBreak = false;  // a Ctrl+C was typed while a player ran
  // The absolute host folder of the configuration files (IsConfigurationFile) that names without
  // a drive find, shared by every session of the user; empty: they are in the working directory
  // like any other such name.
  std::string configDir;
  bool operator==(const MachineState&) const = default;
};

// The text of the file, and back; false with a message for a state that cannot be written (a
// NUL byte, a drive folder that is not absolute) or a text that is not one we wrote.
bool MachineStateText(const MachineState& state, std::string& text, std::string& message);
bool ParseMachineState(std::string_view text, MachineState& state, std::string& message);

// A field of the machine's text files as they are written: every byte that could end or split it
// as %XX. UnescapeField gives it back; false for a text that EscapeField did not write (or that
// holds a NUL). SplitFields: the fields of a line, at single blanks.
std::string EscapeField(std::string_view field);
bool UnescapeField(std::string_view field, std::string& out);
std::vector<std::string_view> SplitFields(std::string_view line);

// Reads and writes the file in a machine directory; false with a message on failure. Writing
// replaces the file atomically.
bool LoadMachineState(const std::string& machineDir, MachineState& state, std::string& message);
bool SaveMachineState(const std::string& machineDir, const MachineState& state,
                      std::string& message);

}  // namespace kv
