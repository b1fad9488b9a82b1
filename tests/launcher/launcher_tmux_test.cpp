// The Launcher with the real selector in a private tmux server: a fresh configuration, the list
// of the start directory, ESC and yes, and the shell comes back with status 0; the shell behind
// the vertical bar, and the screen that comes back after it.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "launcher/demo_files.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

class LauncherTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(qrx_));
    fs::create_directories(music_);
    fs::create_directories(runtime_);
  }

  void Song(const std::string& name, const std::string& title) {
    std::ofstream(music_ / name, std::ios::binary) << MakeMidiFile(title);
  }

  // qrx in the music folder with a configuration of its own making; `variables` go in front.
  void Start(const std::string& variables = "") {
    ASSERT_TRUE(tmux_.StartShell(100, 30));
    tmux_.Type("cd " + TmuxSession::Quoted(music_.string()) + " && " + variables +
               " XDG_RUNTIME_DIR=" + TmuxSession::Quoted(runtime_.string()) + " " +
               TmuxSession::Quoted(qrx_.string()) + " --config " +
               TmuxSession::Quoted(config_.string()) + "; echo status=$?");
  }

  // The list of the music folder; the default configuration draws the frame as text rules.
  std::string Listed(const std::string& list, int count) {
    return TmuxSession::SelectorScreen(TmuxSession::ShownPath(music_), list, count);
  }

  TmuxSession tmux_;
  const fs::path qrx_ = fs::path(KV_BUILD_DIR) / "qrx";
  const fs::path music_ = tmux_.dir() / "music";
  const fs::path config_ = tmux_.dir() / "config";
  const fs::path runtime_ = tmux_.dir() / "run";
};

TEST_F(LauncherTmuxTest, TheRealSelectorQuitsThroughTheExitBatch) {
  Song("haru.mid", "Spring");
  Start();
  const std::string list = "  HARU    .MID Spring";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  EXPECT_TRUE(fs::exists(config_ / "QRX.CFG"));
  EXPECT_FALSE(fs::is_empty(runtime_));  // the machine directory
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", list, 1)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
  EXPECT_FALSE(fs::exists(config_ / "CHILD.BAT"));
  EXPECT_TRUE(fs::is_empty(runtime_));
}

// The vertical bar hands the terminal to the user's shell in its normal modes. A Ctrl+C typed
// there reaches every program of the terminal's process group, the selector among them, which
// stays: its screen comes back whole when the shell has ended, and it takes keys again.
TEST_F(LauncherTmuxTest, TheShellOfTheVerticalBarGetsTheTerminalAndGivesItBack) {
  Song("haru.mid", "Spring");
  Song("yoru.mid", "Night");
  // Without job control, so that the Ctrl+C goes to the whole process group.
  const fs::path shell = tmux_.dir() / "shell";
  std::ofstream(shell) << "#!/bin/sh\necho shell here\nread line\necho \"got $line\"\nsleep 30\n";
  fs::permissions(shell, fs::perms::owner_all);
  Start("SHELL=" + TmuxSession::Quoted(shell.string()));
  const std::string list = "  HARU    .MID Spring\n  YORU    .MID Night";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 2)));
  tmux_.Keys("Down '|'");
  ASSERT_TRUE(tmux_.WaitForText("shell here")) << tmux_.Screen();
  tmux_.Keys("hello Enter");  // echoed and read as a line: the terminal is in its normal modes
  ASSERT_TRUE(tmux_.WaitForText("got hello")) << tmux_.Screen();
  tmux_.Keys("C-c");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 2)));
  tmux_.Keys("Space");  // the cursor is still on the second file
  ASSERT_TRUE(
      tmux_.ExpectRows(1, TmuxSession::SelectorScreen(
                              "ファイルの指定", "  HARU    .MID Spring\n *YORU    .MID Night", 2)));
  tmux_.Keys("Escape Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", list, 2)));
  tmux_.Keys("y");
  // The script that started qrx had the Ctrl+C too and says nothing more; the launcher ends as
  // after any quit, removing its machine.
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return fs::is_empty(runtime_); })) << tmux_.Screen();
}

// A tap of Shift+Down moves one row, as a plain Down does; shifted keys that keep coming (a
// held key's repeat) move one row each.
TEST_F(LauncherTmuxTest, ATapOfShiftDownMovesOneRow) {
  std::string list, marked;
  for (int i = 0; i < 30; ++i) {
    std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    Song("s" + n + ".mid", "Song " + n);
    if (i >= 20) continue;
    std::string row = "S" + n + "     .MID Song " + n;
    list += (i ? "\n  " : "  ") + row;
    marked += std::string(i ? "\n " : " ") + (i == 1 || i == 5 ? "*" : " ") + row;
  }
  Start();
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 30)));
  // Each Space comes after a pause, so that a run that went on by itself would show.
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
  tmux_.Keys("S-Down");
  pause();
  tmux_.Keys("Space");  // marks the entry under the cursor and steps on
  tmux_.Keys("S-Down S-Down S-Down");
  pause();
  tmux_.Keys("Space");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("ファイルの指定", marked, 30)));
  tmux_.Keys("Escape Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", list, 30)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
}

// The default configuration lists every type the selector reads titles from; one without a
// player says so on a clean page that names the file, and the list comes back after a key.
TEST_F(LauncherTmuxTest, ATypeWithoutAPlayerSaysSoAndComesBack) {
  std::ofstream(music_ / "yoru.sng", std::ios::binary) << MakeSngFile("Night");
  Start();
  const std::string list = "  YORU    .SNG Night";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  tmux_.Keys("Enter");
  // Drive A: is the host's root, and every folder of the test has an 8.3 name.
  std::string dosPath = "A:" + (music_ / "YORU.SNG").string();
  for (auto& c : dosPath) c = c == '/' ? '\\' : static_cast<char>(std::toupper(c));
  ASSERT_TRUE(tmux_.ExpectRows(1, "qrx: playing " + dosPath +
                                      " with qrx-command\n"
                                      "qrx: no player for .SNG files is configured; see QRX.CFG\n"
                                      "Press any key to return to Kotavine."));
  tmux_.Keys("x");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", list, 1)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
}

}  // namespace
}  // namespace kv
