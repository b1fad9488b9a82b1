// Start-up of the selector, from the launcher check to the main loop, and the quit path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/shared_state.h"
#include "platform/machine/selector_end.h"

namespace kv {

// The word that the Launcher and the selector share on the command line ("/P" + marker).
inline constexpr std::string_view kLaunchMarker = "KV98";

// Runs the selector over a platform until it ends; returns the process exit status. end, when
// given, gets the error screen that was shown (its number, text and file).
int RunSelector(Platform platform, std::string_view commandTail, SelectorEnd* end = nullptr);

// Reads the command tail: sets launchKind and returns whether a /P word carries the marker.
bool CheckCommandLine(SharedState& state, std::string_view commandTail);
// The same test without a state: whether the Launcher started the program.
bool CarriesLaunchMarker(std::string_view commandTail);

// True when the environment defines QBGRPNEC (the name, optionally followed by blanks, before
// the equals sign).
bool KeepGraphics(const SharedState& state);

// The files of the configuration directory that are the user's own (QRX.CFG, QRX.DEF, QRX.BAT,
// the jukebox slots), for DosServices::SetConfigurationFiles.
std::vector<std::string> ConfigurationFiles();

// ESC and yes in the main loop: the exit batch, then the end.
[[noreturn]] void Quit(SharedState& state);

}  // namespace kv
