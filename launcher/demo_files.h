// Sample songs and pictures with Shift JIS titles in the formats the selector reads, for the demo
// directory, the benchmarks and end-to-end tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// A playable Standard MIDI file whose track name is the title (Shift JIS bytes).
std::string MakeMidiFile(std::string_view title, int notes = 32);
// A sequencer song with the title at offset 32 (RCP and its relatives).
std::string MakeRcpFile(std::string_view title);
// A picture with its comment at offset 8, ended by 1Ah.
std::string MakeMagFile(std::string_view comment);
// A picture with its comment at offset 2 and a machine code after a 04h byte.
std::string MakePiFile(std::string_view comment, std::string_view machine = "PC98");
// A song whose title is the quoted first item of the text at offset 24.
std::string MakeSngFile(std::string_view title);
// A song with 64 title bytes at offset 3.
std::string MakeSeqFile(std::string_view title);

// Writes the demo tree: a music directory "music" with songs in the MIDI types (which the
// default configuration plays with timidity), songs and pictures of the other types, and a
// subdirectory; and a configuration directory "config" with a QRX.CFG that lists every type.
// Returns false with a message.
bool WriteDemoTree(const std::filesystem::path& root, std::string& message);

}  // namespace kv
