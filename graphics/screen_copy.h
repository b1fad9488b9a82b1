// What outlives the selector's absence during a hand-off besides its files, kept in named
// expanded-memory handles: the graphics planes (options E and V) and the settings record of the
// shown extensions and the players per extension (option E). The same copy, from one page into
// the other, puts graphics page 1 onto page 0 at start-up (options E and O).
#pragma once

#include <string_view>

#include "frame/shared_state.h"
#include "graphics/ems_access.h"

namespace kv {

inline constexpr std::string_view kSettingsHandle = "QRX";
inline constexpr std::string_view kGraphicsHandle1 = "QRXVRAM1";
inline constexpr std::string_view kGraphicsHandle2 = "QRXVRAM2";

// The planes of the page the CPU reaches into two new handles (6 and 2 pages); nothing without
// a usable manager or with fewer than 8 free pages. The handles stay after the program ends.
void SaveGraphics(SharedState& state, std::string_view name1, std::string_view name2);
// The planes back from the handles of these names, which are released; a name not found is
// skipped.
void RestoreGraphics(SharedState& state, std::string_view name1, std::string_view name2);
// The settings record into a new handle "QRX", with option E, a usable manager and a free page.
// For a viewer run on a trip: a copy of the graphics screen put aside under these names takes
// what the screen shows now, so that the start after the trip brings back the viewer's picture
// instead of the screen before it. Nothing happens without such a copy.
void ReplaceGraphicsCopy(EmsMachine machine, std::string_view name1, std::string_view name2);
void SaveSettings(SharedState& state);
// The settings record back from "QRX", which is released, under the same conditions.
void RestoreSettings(SharedState& state);
// The settings record read as RestoreSettings reads it, the handle kept: the plays of a running
// jukebox use the players chosen before it started, and its last start still finds the record.
void PeekSettings(SharedState& state);

// A start with QRX=2: the graphics copy back, when option E is on and there is one.
void RestoreGraphicsAfterPlay(SharedState& state);
// Options E and O: graphics page 1 copied onto page 0, no handle left behind.
void CopyGraphicsPage(SharedState& state);
// The quit path: the settings record released, with option E and a usable manager.
void ReleaseSettings(SharedState& state);

}  // namespace kv
