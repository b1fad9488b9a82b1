// Titles stored inside music and picture files: the song title of a sequencer song or of
// Standard MIDI data, the comment of a picture. Each format keeps its text at a fixed offset or
// behind a short forward scan; nothing else of the format is understood. Titles are Shift JIS
// bytes and are never decoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "frame/shared_state.h"

namespace kv {

// No rule looks further into a file than this (the worst case is the meta-event scan: 199 steps
// of three bytes, then a text of 255 bytes).
inline constexpr std::size_t kTitleReadBytes = 852;
// Smaller files are too short to hold any of the formats and get the empty title unopened.
inline constexpr std::size_t kMinTitleFileBytes = 250;

// Every byte below 32 made a blank; the length stays.
std::string CleanTitle(std::string_view text);

// The title that the rule of a 4-character extension field (".PI " keeps its blank) takes from
// the first bytes of a file; the empty text for an extension without a rule. Reads nothing
// beyond `bytes`, which may be shorter than a rule wants. The result may be longer than the
// title field; the caller cuts it.
std::string TitleFromBytes(std::string_view extension, std::string_view bytes);

// The title of the file base + extension (8- and 4-character fields, blanks not part of the
// name) in state.currentDrive + state.currentDir. Empty for a file under kMinTitleFileBytes, and
// for one that cannot be found or read: the entry stays listed, so no error is raised.
std::string ReadTitle(SharedState& state, std::string_view base, std::string_view extension);

}  // namespace kv
