// qrx, the Launcher: prepares the configuration directory and a private emulated machine, starts
// the selector, runs the CHILD.BAT it leaves with the command interpreter in this process (so
// that SET reaches the next start), starts it again after a play batch and stops after the exit
// batch. With --bat the shipped QRX.BAT runs the same loop as a batch chain.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/emulated_machine.h"

namespace kv {

inline constexpr std::string_view kLauncherVersion = "qrx (Kotavine) 1.20";
inline constexpr std::string_view kSelectorProgram = "qrx-select";
inline constexpr std::string_view kCommandProgram = "qrx-command";

struct DriveOption {
  char letter = 'A';
  std::string path;
  bool removable = false;
};

struct LaunchOptions {
  std::string configDir;  // empty: from the environment
  std::vector<DriveOption> drives;
  bool batchForm = false;
  std::string directory;   // empty: the working directory
  MachineOptions machine;  // expanded memory and the palette driver of the emulated machine
  std::string language;    // "ja" or "en"; empty: from the locale
  bool mouse = true;
};

enum class LaunchRequest { kRun, kHelp, kVersion, kBadArguments };

// The command line after the program name. kBadArguments comes with a message.
LaunchRequest ParseLauncherArguments(const std::vector<std::string>& arguments,
                                     LaunchOptions& options, std::string& message);
std::string LauncherUsage();

// What the launcher takes from the process that runs it.
struct LauncherContext {
  std::string programDir;  // the folder of qrx-select and qrx-command
  std::vector<std::string> environment;
  std::string workingDir;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  bool interactive = false;  // a key can be waited for
  // The terminal's modes are ours to hold between programs and put back (qrx itself, not a
  // test that runs the launcher inside its own process).
  bool ownsTerminal = false;
};

// The configuration directory: --config, $QRX_CONFIG, $XDG_CONFIG_HOME/qrx, ~/.config/qrx, made
// absolute against the working directory. Empty with a message when none can be named.
std::string ConfigurationDirectory(const LaunchOptions& options, const LauncherContext& context,
                                   std::string& message);
// Creates the directory (mode 0700) and a default QRX.CFG when they are missing; an existing
// QRX.CFG is never touched. The same for QRX.BAT when withBatch.
bool PrepareConfiguration(const std::string& configDir, bool withBatch, std::string& message);
// The text of QRX.BAT: start the selector for the batch Launcher, then run what it left.
std::string LauncherBatch();

// Runs the launcher to its end: 0 after the exit batch, 1 when the selector failed or left no
// batch, 2 for bad values. A signal that ends us is left pending (PendingEndSignal) once the
// machine directory is gone, for the caller to end by.
int RunLauncher(const LaunchOptions& options, const LauncherContext& context);

}  // namespace kv
