// qrx on a pseudo-terminal of the test's own, where the test sees what the terminal sees: which
// process group has it, and whether a key typed now would be a signal. qrx is stopped right in
// the moment between two programs of a jukebox chain, so that the Ctrl+C typed there lands
// there for sure: it must wait as a key for the next start of the selector, which asks whether
// to stop the chain, and the session goes on to its normal end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "launcher/demo_files.h"
#include "platform/host/pseudo_terminal.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Clock = PseudoTerminal::Clock;

constexpr int kSongs = 8;
constexpr std::string_view kDown = "\x1b[B";
constexpr std::string_view kF7 = "\x1b[18~";
constexpr std::string_view kEsc = "\x1b";
// What the selector asks when a Ctrl+C came during a chain, as the terminal shows it.
constexpr std::string_view kStopQuestion = "演奏を停止しますか";
constexpr std::string_view kQuitQuestion = "終了します";

class LauncherCtrlCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(qrx_));
    std::random_device random;
    do {
      root_ = fs::temp_directory_path() / ("kotavine-ctrl-c-" + std::to_string(random()));
    } while (!fs::create_directory(root_));
    for (const char* dir : {"music", "config", "run", "home"}) fs::create_directory(root_ / dir);
    for (int i = 1; i <= kSongs; ++i)
      std::ofstream(root_ / "music" / ("s" + std::to_string(i) + ".mid"), std::ios::binary)
          << MakeMidiFile("Song " + std::to_string(i));
    // A player that notes each play and ends at once, never reading the terminal.
    player_ = root_ / "player";
    std::ofstream(player_) << "#!/bin/sh\necho played >> \"$0.log\"\n";
    fs::permissions(player_, fs::perms::owner_all);
    SampleConfiguration configuration;
    configuration.comment.clear();
    configuration.players = {"1:PLAY =" + player_.string() + "\t-"};
    configuration.exec = {".MID=1"};
    configuration.qrxOpt = {"S1", "G-"};
    std::ofstream(root_ / "config" / "QRX.CFG", std::ios::binary) << configuration.Text();
  }
  void TearDown() override {
    terminal_.Stop();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  int Plays() {
    std::ifstream in(player_.string() + ".log");
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }

  // Reads until the terminal has shown the text since the last look.
  bool WaitFor(std::string_view text) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if (terminal_.output().find(text, seen_) != std::string::npos) {
        seen_ = terminal_.output().size();
        return true;
      }
      terminal_.ReadUntilQuiet(20, 200);
    }
    return false;
  }

  // Types a key once the program has drawn what the last one made.
  void Key(std::string_view key) {
    terminal_.Send(key);
    terminal_.ReadUntilQuiet(50, 2000);
  }

  bool Start() {
    ProgramCall call;
    call.path = qrx_.string();
    call.arguments = {"qrx", "--config", (root_ / "config").string()};
    call.environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                        "HOME=" + (root_ / "home").string(),
                        "XDG_RUNTIME_DIR=" + (root_ / "run").string()};
    call.workingDir = (root_ / "music").string();
    std::string message;
    if (!terminal_.Start(call, 30, 100, message)) {
      ADD_FAILURE() << message;
      return false;
    }
    return WaitFor("Song 1");
  }

  const fs::path qrx_ = fs::path(KV_BUILD_DIR) / "qrx";
  fs::path root_, player_;
  PseudoTerminal terminal_;
  std::size_t seen_ = 0;
};

TEST_F(LauncherCtrlCTest, ACtrlCBetweenTwoProgramsOfAChainAsksToStopAndNoSessionIsLost) {
  ASSERT_TRUE(Start());
  for (int i = 0; i < kSongs; ++i) {
    Key("j");
    Key("y");
    Key(kDown);
  }
  Key(kF7);
  terminal_.Send("p");

  // Every time qrx itself has the terminal after a play, it is stopped there and a Ctrl+C is
  // typed; it asks to stop, and N goes on with the chain.
  int asked = 0;
  int looked = 0;  // plays after which the moment was looked for
  int lastPlays = 0;
  auto lastChange = Clock::now();
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline && looked < kSongs) {
    terminal_.ReadAvailable();
    ASSERT_FALSE(terminal_.ended()) << "the session ended: " << terminal_.output();
    const int plays = Plays();
    if (plays != lastPlays) {
      lastPlays = plays;
      lastChange = Clock::now();
    }
    // The last play is long over: the chain has ended.
    if (plays == kSongs && Clock::now() - lastChange > std::chrono::seconds(2)) break;
    if (plays <= looked || !terminal_.ProgramHasForeground()) continue;
    ASSERT_TRUE(terminal_.Freeze());
    const bool between = terminal_.ProgramHasForeground();
    if (between) {
      EXPECT_FALSE(terminal_.KeysAreSignals()) << "after play " << plays;
      terminal_.Send("\x03");
    }
    terminal_.Thaw();
    looked = plays;
    if (!between) continue;
    ASSERT_TRUE(WaitFor(kStopQuestion))
        << "after play " << plays << ": " << terminal_.output().substr(seen_);
    ++asked;
    terminal_.Send("n");
  }
  EXPECT_GT(asked, 0) << "the moment between two programs was never met in " << Plays()
                      << " plays: "
                      << terminal_.output().substr(terminal_.output().size() > 3000
                                                       ? terminal_.output().size() - 3000
                                                       : 0);
  ASSERT_TRUE(WaitFor("Song 1"));
  terminal_.ReadUntilQuiet(200, 5000);
  Key(kEsc);
  ASSERT_TRUE(WaitFor(kQuitQuestion));
  terminal_.Send("y");
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (!terminal_.ended() && Clock::now() < end) terminal_.ReadUntilQuiet(50, 500);
  ASSERT_TRUE(terminal_.ended()) << terminal_.output().substr(seen_);
  ProgramOutcome outcome = terminal_.Stop();
  EXPECT_EQ(outcome.how, ProgramOutcome::How::kExited);
  EXPECT_EQ(outcome.code, 0);
}

}  // namespace
}  // namespace kv
