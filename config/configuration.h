// QRX.CFG: the players, the extensions bound to them, their option menus, the directory
// shortcuts, the program options and the error texts, read once at start-up.
#pragma once

#include <string>
#include <string_view>

#include "frame/shared_state.h"

namespace kv {

inline constexpr std::string_view kConfigFile = "QRX.CFG";

// Bytes of an encoded option state: on/off, kind, then the string's length and value or the
// choice's group and its 6-character code.
inline constexpr char kOptionOn = 1;
inline constexpr char kOptionOff = 2;
inline constexpr char kKindSwitch = 1;
inline constexpr char kKindString = 2;
inline constexpr char kKindChoice = 3;

// Reads QRX.CFG from the working directory, fills the configuration tables, sets cursorColour
// and loads or rewrites QRX.DEF. Every fault is thrown as FatalError (77, 78, 79, 81 with the
// line; 62 and 5 from the string and file layer).
void ReadConfiguration(SharedState& state);

// The tables from the bytes of a configuration file, as ReadConfiguration fills them, without
// touching QRX.DEF.
void ParseConfiguration(SharedState& state, std::string_view bytes);

// Every configuration table back to its empty state: no players, rows, options, program
// options or error texts. ParseConfiguration starts from it, so nothing of an earlier reading
// stays.
void ClearConfiguration(SharedState& state);

// The text before its first TAB.
std::string CutAtTab(std::string_view text);

}  // namespace kv
