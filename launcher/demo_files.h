// Sample songs and pictures with Shift JIS titles in the formats the selector reads, for the demo
// directory, the benchmarks and end-to-end tests.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/rcp_encoder.h"
#include "viewer/picture.h"

namespace kv {

// A playable Standard MIDI file whose track name is the title (Shift JIS bytes).
std::string MakeMidiFile(std::string_view title, int notes = 32);
// A sequencer song with the title at offset 32, in the layout of .RCP, .R36 or .G36: a short
// melody that a player renders with sound.
std::string MakeRcpFile(std::string_view title);
std::string MakeRcpFile(std::string_view title, RcpLayout layout);
// A MAG picture with its comment at offset 8, ended by 1Ah: a small sample picture unless one is
// given. At least 300 bytes, so that the selector reads its comment.
std::string MakeMagFile(std::string_view comment);
std::string MakeMagFile(std::string_view comment, const Picture& picture);
// A PI picture with its comment at offset 2 and the saver's model (the machine code) after the
// 04h or 08h of its planes; a small sample picture unless one is given; at least 300 bytes.
std::string MakePiFile(std::string_view comment, std::string_view machine = "PC98");
std::string MakePiFile(std::string_view comment, std::string_view machine, const Picture& picture);

// The demo's pictures, drawn here: a moonlit night with Mount Fuji in 16 colours and a sunset
// over the sea in 256, both 640 x 400; the sample is 48 x 24 in 16 colours.
Picture DrawMoonlitNight();
Picture DrawSunset();
Picture DrawSample();
// The part of a picture from (x, y), width x height, placed at (x, y).
Picture CutOut(const Picture& picture, int x, int y, int width, int height);
// A song whose title is the quoted first item of the text at offset 24.
std::string MakeSngFile(std::string_view title);
// A song with 64 title bytes at offset 3.
std::string MakeSeqFile(std::string_view title);

// A QRX.CFG by its sections, each the list of its lines, for tests and benchmarks (the demo
// uses the default configuration that qrx writes). Text() writes it as the selector reads it:
// CR LF line ends, the sections in this order, each closed by its end line, and empty ones left
// out.
struct SampleConfiguration {
  std::string comment = "Kotavine demo configuration";  // a first line "; comment"
  std::vector<std::string> players = {"1:MIDI =timidity\t-", "2:VIEW =display\t-"};
  std::vector<std::string> exec = {".MID=1", ".STD=1", ".MFF=1", ".RCP=1",
                                   ".SNG=1", ".SEQ=1", ".MAG=2", ".PI =2"};
  std::vector<std::string> companions;  // SPEXEC
  std::vector<std::string> programs;    // PROGRAM
  std::vector<std::string> direct;
  std::vector<std::string> qrxOpt = {"C6", "R+", "S1", "G-"};
  std::map<int, std::vector<std::string>> playerOptions;  // OPTIONn, by player n

  std::string Text() const;
};

// Writes the demo tree: a music directory "music" with songs in the types that the default
// configuration plays with timidity (Standard MIDI files, karaoke ones among them, and the
// sequencer songs RCP, R36 and G36), songs of two types without a player, pictures in MAG and
// PI, and a subdirectory. No configuration: qrx writes its default one on first use. Returns
// false with a message.
bool WriteDemoTree(const std::filesystem::path& root, std::string& message);

}  // namespace kv
