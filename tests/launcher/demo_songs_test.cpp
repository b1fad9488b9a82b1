// The demo's songs play: every file of the demo that the default configuration gives to
// timidity renders to a wave file with sound in it, as the user hears it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/title_reader.h"
#include "config/configuration.h"
#include "frame/text_util.h"
#include "launcher/default_config.h"
#include "launcher/demo_files.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The small instrument set the tests render with.
constexpr const char* kTimidityConfig = "/etc/timidity/timgm6mb.cfg";

uint32_t Le(const std::string& bytes, std::size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

struct Wave {
  bool valid = false;
  double seconds = 0;
  bool sound = false;  // some sample is not zero
};

// A RIFF wave file of 16-bit samples: its length and whether it holds anything but silence.
Wave ReadWave(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Wave wave;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return wave;
  uint32_t byteRate = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::size_t size = Le(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
      if (Le(bytes, body + 14, 2) != 16) return wave;
      byteRate = Le(bytes, body + 8, 4);
    } else if (id == "data" && byteRate > 0) {
      const std::size_t end = std::min(bytes.size(), body + size);
      wave.valid = true;
      wave.seconds = static_cast<double>(end - body) / byteRate;
      for (std::size_t i = body; i + 1 < end && !wave.sound; i += 2)
        wave.sound = Le(bytes, i, 2) != 0;
      return wave;
    }
    at = body + size + (size & 1);
  }
  return wave;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The demo has one configuration, the default one that qrx writes on first use: kotavine-demo
// writes none, and its help and tools/demo start qrx alike.
TEST(DemoSongsTest, TheDemoPlaysWithTheDefaultConfiguration) {
  test::TestMachine machine;
  std::string message;
  ASSERT_TRUE(WriteDemoTree(machine.Host("demo"), message)) << message;
  EXPECT_FALSE(fs::exists(machine.Host("demo/config")));
  const fs::path help = machine.Host("help.txt");
  const std::string demo = (fs::path(KV_BUILD_DIR) / "kotavine-demo").string();
  ASSERT_EQ(std::system(("'" + demo + "' --help > '" + help.string() + "'").c_str()), 0);
  EXPECT_NE(ReadText(help).find("'qrx --config DIRECTORY/config DIRECTORY/music'"),
            std::string::npos)
      << ReadText(help);
  EXPECT_NE(ReadText(fs::path(KV_SOURCE_DIR) / "tools/demo")
                .find("qrx\" --config \"$demo/config\" \"$demo/music\""),
            std::string::npos);
}

// Each layout keeps its title where the selector reads it, the rest of the field blank.
TEST(DemoSongsTest, TheSequencerLayoutsCarryTheirTitles) {
  const std::string title = "\x95\x78\x8e\x6d\x8e\x52";  // 富士山
  for (auto [extension, layout] :
       {std::pair{".RCP", RcpLayout::kRcp}, {".R36", RcpLayout::kR36}, {".G36", RcpLayout::kG36}}) {
    SCOPED_TRACE(extension);
    const std::string bytes = MakeRcpFile(title, layout);
    EXPECT_EQ(TrimRight(TitleFromBytes(extension, bytes)), title);
    EXPECT_EQ(bytes.substr(0, 4), layout == RcpLayout::kG36 ? "COME" : "RCM-");
  }
}

// The selector reads no title from a file shorter than a title needs: every demo file of a type
// with a title is long enough, and its title is there.
TEST(DemoSongsTest, EveryDemoFileOfATitledTypeShowsItsTitle) {
  test::TestMachine machine;
  std::string message;
  ASSERT_TRUE(WriteDemoTree(machine.Host("demo"), message)) << message;
  for (const auto& entry : fs::recursive_directory_iterator(machine.Host("demo/music"))) {
    if (!entry.is_regular_file()) continue;
    std::string extension = entry.path().extension().string();
    for (auto& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    extension.resize(4, ' ');
    if (extension == ".TXT") continue;  // the one file of no listed type
    const std::string bytes = ReadText(entry.path());
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_GE(bytes.size(), kMinTitleFileBytes);
    EXPECT_FALSE(TrimRight(TitleFromBytes(extension, bytes)).empty());
  }
}

TEST(DemoSongsTest, EveryDemoSongForTimidityRendersWithSound) {
  if (std::system("command -v timidity >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "timidity is not installed";
  if (!fs::exists(kTimidityConfig))
    GTEST_SKIP() << kTimidityConfig << " is missing (Debian's timgm6mb-soundfont)";

  test::TestMachine machine;
  SharedState& state = machine.State();
  ParseConfiguration(state, DefaultConfiguration());
  auto playedByTimidity = [&](const fs::path& file) {
    std::string extension = file.extension().string();
    for (auto& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    extension.resize(4, ' ');
    for (int n = 0; n < state.execCount; ++n)
      if (state.execTable[n].extension == extension)
        return state.players[state.execTable[n].player].command == "timidity";
    return false;
  };

  const fs::path root = machine.Host("demo");
  std::string message;
  ASSERT_TRUE(WriteDemoTree(root, message)) << message;
  std::vector<fs::path> songs;
  for (const auto& entry : fs::recursive_directory_iterator(root / "music"))
    if (entry.is_regular_file() && playedByTimidity(entry.path())) songs.push_back(entry.path());
  // The Standard MIDI files, the karaoke one, and one song of each sequencer layout.
  for (const char* type : {".mid", ".std", ".mff", ".kar", ".rcp", ".r36", ".g36"}) {
    EXPECT_TRUE(std::any_of(songs.begin(), songs.end(),
                            [&](const fs::path& song) { return song.extension() == type; }))
        << "no demo song of the type " << type;
  }

  // All at once: timidity takes a second over each, whatever its length.
  std::string command;
  for (std::size_t i = 0; i < songs.size(); ++i) {
    command += "timidity -c " + std::string(kTimidityConfig) + " -Ow -o '" +
               machine.Host("out" + std::to_string(i) + ".wav").string() + "' '" +
               songs[i].string() + "' >/dev/null 2>&1 &\n";
  }
  ASSERT_EQ(std::system((command + "wait\n").c_str()), 0);
  for (std::size_t i = 0; i < songs.size(); ++i) {
    SCOPED_TRACE(songs[i].filename().string());
    const Wave wave = ReadWave(machine.Host("out" + std::to_string(i) + ".wav"));
    EXPECT_TRUE(wave.valid);
    EXPECT_GT(wave.seconds, 1.0);
    EXPECT_TRUE(wave.sound);
  }
}

}  // namespace
}  // namespace kv
