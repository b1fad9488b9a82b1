// The folders the benchmarks list: songs and pictures with Shift JIS and ASCII titles as a
// collection holds them (four in five Standard MIDI files, the rest RCP, SNG, SEQ, MAG and PI
// in turn), every ninth under a long host name that gets a ~N alias, a .LYR companion beside
// every tenth and a .PCM beside every 25th, and a few entries that the scan passes over; the
// configuration that lists them.
#pragma once

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/minimal_loop.h"
#include "launcher/demo_files.h"

namespace kvbench {

namespace fs = std::filesystem;

// Six players' worth of formats, and two companion types whose files sit beside some songs.
inline std::string BenchConfiguration() {
  kv::SampleConfiguration configuration;
  configuration.comment.clear();
  configuration.exec = {".MID=1", ".RCP=1", ".SNG=1", ".SEQ=1", ".MAG=2", ".PI =2"};
  configuration.companions = {".LYR=1 +", ".PCM=1 *"};
  configuration.qrxOpt = {"C6", "S1", "G-"};
  return configuration.Text();
}

// Shift JIS words for the titles, so that they are as long and as mixed as real ones.
inline constexpr std::string_view kTitleWords[] = {
    "\x8f\x74\x82\xcc\x8a\x43",                  // 春の海
    "\x82\xb3\x82\xad\x82\xe7",                  // さくら
    "\x95\x78\x8e\x6d\x8e\x52",                  // 富士山
    "\x96\xe9\x82\xcc\x89\xcc",                  // 夜の歌
    "\x8d\xd5\x82\xe8\x83\x5c\x83\x93\x83\x4f",  // 祭りソング
    "Overture",
    "Nocturne",
    "Rondo",
    "Etude",
    "Ballad",
    "Waltz",
};

// Long host names that have no 8.3 form and get ~N aliases.
inline constexpr std::string_view kLongStems[] = {"Evening melody", "Winter song",
                                                  "Theme from the hill", "Old picture of the bay"};

struct Format {
  std::string_view extension;  // host spelling
  std::string (*make)(std::string_view title);
};

inline std::string MidiWithTitle(std::string_view title) {
  return kv::MakeMidiFile(title);
}
inline std::string PiWithComment(std::string_view comment) {
  return kv::MakePiFile(comment);
}

inline constexpr Format kMidi{"mid", MidiWithTitle};
inline constexpr Format kOtherFormats[] = {
    {"rcp", kv::MakeRcpFile}, {"sng", kv::MakeSngFile}, {"seq", kv::MakeSeqFile},
    {"mag", kv::MakeMagFile}, {"pi", PiWithComment},
};

// Eight of every ten files MIDI, the other two the other formats in turn.
inline const Format& FormatOf(int i) {
  if (i % 10 < 8) return kMidi;
  return kOtherFormats[(i / 10 * 2 + i % 10 - 8) % std::size(kOtherFormats)];
}

inline std::string TitleFor(int i, std::mt19937& random) {
  std::string title;
  int words = 1 + static_cast<int>(random() % 5);
  for (int w = 0; w < words; ++w) {
    if (!title.empty()) title += ' ';
    title += kTitleWords[random() % std::size(kTitleWords)];
  }
  title += " No." + std::to_string(i + 1);
  return title.substr(0, 60);
}

inline void WriteHostFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

struct SongFolder {
  fs::path hostDir;
  std::string dosDir;                   // "S500\"
  std::vector<std::string> listedHost;  // host paths of the listed files
};

// A folder of `count` listed files; with totalEntries, filled up to that many entries with files
// that no table lists (the scans and pictures of other programs that a collection gathers),
// named so that they come after the songs in the order the folder is searched.
inline SongFolder MakeSongFolder(const fs::path& drive, const std::string& name, int count,
                                 int totalEntries = 0) {
  SongFolder folder{drive / name, name + "\\", {}};
  fs::path dir = drive / name;
  fs::create_directories(dir / "more");
  std::mt19937 random(static_cast<unsigned>(count));
  for (int i = 0; i < count; ++i) {
    const Format& format = FormatOf(i);
    std::string base;
    bool longName = i % 9 == 4;
    if (longName) {
      base = std::string(kLongStems[i % std::size(kLongStems)]) + " " + std::to_string(i);
    } else {
      char stem[16];
      std::snprintf(stem, sizeof stem, i % 2 ? "song%04d" : "TUNE%04d", i);
      base = stem;
    }
    fs::path file = dir / (base + "." + std::string(format.extension));
    WriteHostFile(file, format.make(TitleFor(i, random)));
    folder.listedHost.push_back(file.string());
    if (!longName && i % 10 == 0) WriteHostFile(dir / (base + ".lyr"), "lyrics\r\n");
    if (!longName && i % 25 == 0) WriteHostFile(dir / (base + ".pcm"), std::string(512, '\x80'));
  }
  WriteHostFile(dir / "readme.txt", "not listed\r\n");
  WriteHostFile(dir / "notes.doc", std::string(400, 'n'));
  WriteHostFile(dir / "empty.mid", "");
  int entries = static_cast<int>(std::distance(fs::directory_iterator(dir), {}));
  for (int i = 0; entries < totalEntries; ++i, ++entries) {
    char other[32];
    std::snprintf(other, sizeof other, "zz-scan-%05d.jpg", i);
    WriteHostFile(dir / other, std::string(64, 'j'));
  }
  return folder;
}

}  // namespace kvbench
