// Playing files for real: qrx in a private tmux server runs the player that QRX.CFG names, in the
// file's directory, and the selector comes back on the same row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/scan.h"
#include "launcher/demo_files.h"
#include "platform/dos_names.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class PlayTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
    qrx_ = fs::path(KV_BUILD_DIR) / "qrx";
    ASSERT_TRUE(fs::exists(qrx_));
    music_ = tmux_.dir() / "music";
    config_ = tmux_.dir() / "config";
    fs::create_directories(music_);
    fs::create_directories(config_);
    fs::create_directories(tmux_.dir() / "run");
  }

  void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // QRX.CFG with player 1 for the MIDI types.
  void Configure(const std::string& playerCommand) {
    SampleConfiguration configuration;
    configuration.comment.clear();
    configuration.players = {"1:PLAY =" + playerCommand + "\t-"};
    configuration.exec = {".MID=1"};
    configuration.qrxOpt = {"S1", "G-"};
    Write(config_ / "QRX.CFG", configuration.Text());
  }

  // The selector's screen while it lists the music folder.
  std::string Listed(const std::string& list, int count) {
    return TmuxSession::SelectorScreen(TmuxSession::ShownPath(music_), list, count);
  }

  void Start() {
    ASSERT_TRUE(tmux_.StartShell(100, 30));
    tmux_.Type("cd " + TmuxSession::Quoted(music_.string()) +
               " && XDG_RUNTIME_DIR=" + TmuxSession::Quoted((tmux_.dir() / "run").string()) + " " +
               TmuxSession::Quoted(qrx_.string()) + " --config " +
               TmuxSession::Quoted(config_.string()) + "; echo status=$?");
  }

  void Quit(const std::string& list, int count) {
    tmux_.Keys("Escape");
    ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", list, count)));
    tmux_.Keys("y");
    ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
  }

  TmuxSession tmux_;
  fs::path qrx_, music_, config_;
};

// Records its working directory and its arguments, one a line.
const char* kRecorder =
    "#!/bin/sh\n{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> \"$0.log\"\n";

TEST_F(PlayTmuxTest, ReturnRunsThePlayerInTheFilesDirectoryAndComesBackOnTheSameRow) {
  const fs::path recorder = tmux_.dir() / "recorder";
  Write(recorder, kRecorder);
  fs::permissions(recorder, fs::perms::owner_all);
  Configure(recorder.string() + " -v");
  for (const char* name : {"a.mid", "b.mid", "c.mid", "d.mid"})
    Write(music_ / name, MakeMidiFile(name));
  Start();
  const std::string list = R"(
  A       .MID a.mid
  B       .MID b.mid
  C       .MID c.mid
  D       .MID d.mid)";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 4)));
  tmux_.Keys("Down Down Enter");
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return fs::exists(recorder.string() + ".log"); }))
      << tmux_.Screen();
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 4)));
  EXPECT_EQ(Lines(recorder.string() + ".log"),
            (std::vector<std::string>{fs::canonical(music_).string(), "-v",
                                      fs::canonical(music_ / "c.mid").string()}));
  // The cursor is where it was: SPACE marks the third file.
  tmux_.Keys("Space");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("ファイルの指定", R"(
  A       .MID a.mid
  B       .MID b.mid
 *C       .MID c.mid
  D       .MID d.mid)",
                                                              4)));
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 4)));
  Quit(list, 4);
}

TEST_F(PlayTmuxTest, AFileNamedWithShellMetacharactersIsPlayedAsAFile) {
  const fs::path recorder = tmux_.dir() / "recorder";
  Write(recorder, kRecorder);
  fs::permissions(recorder, fs::perms::owner_all);
  Configure(recorder.string());
  const std::string hostile = "-x;y $(touch PWNED) `touch TICK` |z\".mid";
  Write(music_ / hostile, MakeMidiFile("Hostile"));
  Start();
  const std::string list = "  " + NameField(AssignDosNames({hostile})[0]) + " Hostile";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  tmux_.Keys("Enter");
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return fs::exists(recorder.string() + ".log"); }))
      << tmux_.Screen();
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  auto lines = Lines(recorder.string() + ".log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], fs::canonical(music_ / hostile).string());
  EXPECT_FALSE(fs::exists(music_ / "PWNED"));
  EXPECT_FALSE(fs::exists(music_ / "TICK"));
  EXPECT_FALSE(fs::exists(config_ / "PWNED"));
  Quit(list, 1);
}

TEST_F(PlayTmuxTest, TimidityRendersTheSongToAWaveFile) {
  if (std::system("command -v timidity >/dev/null 2>&1") != 0) GTEST_SKIP() << "no timidity";
  // The small instrument set that the test set-up installs; Debian's timidity is configured
  // for a larger one, which a test machine need not have.
  const char* small = "/etc/timidity/timgm6mb.cfg";
  Configure(fs::exists(small) ? "timidity -c " + std::string(small) + " -Ow -o OUT.WAV"
                              : "timidity -Ow -o OUT.WAV");
  Write(music_ / "song.mid", MakeMidiFile("Scale"));
  Start();
  const std::string list = "  SONG    .MID Scale";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  tmux_.Keys("Enter");
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return fs::exists(music_ / "OUT.WAV"); }, 60))
      << tmux_.Screen();
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1), 60));
  std::ifstream wave(music_ / "OUT.WAV", std::ios::binary);
  std::string header(12, '\0');
  wave.read(header.data(), 12);
  EXPECT_EQ(header.substr(0, 4), "RIFF");
  EXPECT_EQ(header.substr(8, 4), "WAVE");
  EXPECT_GT(fs::file_size(music_ / "OUT.WAV"), 100000u);
  Quit(list, 1);
}

}  // namespace
}  // namespace kv
