// The Launcher with the real selector in a private tmux server: a fresh configuration, the list
// of the start directory, ESC and yes, and the shell comes back with status 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/demo_files.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST(LauncherTmuxTest, TheRealSelectorQuitsThroughTheExitBatch) {
  if (!test::TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
  const fs::path qrx = fs::path(KV_BUILD_DIR) / "qrx";
  ASSERT_TRUE(fs::exists(qrx));
  test::TmuxSession tmux;
  const fs::path music = tmux.dir() / "music";
  const fs::path config = tmux.dir() / "config";
  const fs::path runtime = tmux.dir() / "run";
  fs::create_directories(music);
  fs::create_directories(runtime);
  std::ofstream(music / "haru.mid", std::ios::binary) << MakeMidiFile("Spring");
  ASSERT_TRUE(tmux.StartShell(100, 30));
  tmux.Type("cd " + test::TmuxSession::Quoted(music.string()) +
            " && XDG_RUNTIME_DIR=" + test::TmuxSession::Quoted(runtime.string()) + " " +
            test::TmuxSession::Quoted(qrx.string()) + " --config " +
            test::TmuxSession::Quoted(config.string()) + "; echo status=$?");
  // The default configuration draws the frame as text rules.
  const std::string list = "  HARU    .MID Spring";
  ASSERT_TRUE(tmux.ExpectRows(
      1, test::TmuxSession::SelectorScreen(test::TmuxSession::ShownPath(music), list, 1)));
  EXPECT_TRUE(fs::exists(config / "QRX.CFG"));
  EXPECT_FALSE(fs::is_empty(runtime));  // the machine directory
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.ExpectRows(1, test::TmuxSession::SelectorScreen("終了します(Y/N)", list, 1)));
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitForText("status=0")) << tmux.Screen();
  EXPECT_FALSE(fs::exists(config / "CHILD.BAT"));
  EXPECT_TRUE(fs::is_empty(runtime));
}

// The vertical bar hands the terminal to the user's shell in its normal modes. A Ctrl+C typed
// there reaches every program of the terminal's process group, the selector among them, which
// stays: its screen comes back whole when the shell has ended, and it takes keys again.
TEST(LauncherTmuxTest, TheShellOfTheVerticalBarGetsTheTerminalAndGivesItBack) {
  if (!test::TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
  const fs::path qrx = fs::path(KV_BUILD_DIR) / "qrx";
  ASSERT_TRUE(fs::exists(qrx));
  test::TmuxSession tmux;
  const fs::path music = tmux.dir() / "music";
  const fs::path runtime = tmux.dir() / "run";
  const fs::path shell = tmux.dir() / "shell";
  fs::create_directories(music);
  fs::create_directories(runtime);
  std::ofstream(music / "haru.mid", std::ios::binary) << MakeMidiFile("Spring");
  std::ofstream(music / "yoru.mid", std::ios::binary) << MakeMidiFile("Night");
  // Without job control, so that the Ctrl+C goes to the whole process group.
  std::ofstream(shell) << "#!/bin/sh\necho shell here\nread line\necho \"got $line\"\nsleep 30\n";
  fs::permissions(shell, fs::perms::owner_all);
  ASSERT_TRUE(tmux.StartShell(100, 30));
  tmux.Type("cd " + test::TmuxSession::Quoted(music.string()) +
            " && SHELL=" + test::TmuxSession::Quoted(shell.string()) +
            " XDG_RUNTIME_DIR=" + test::TmuxSession::Quoted(runtime.string()) + " " +
            test::TmuxSession::Quoted(qrx.string()) + " --config " +
            test::TmuxSession::Quoted((tmux.dir() / "config").string()) + "; echo status=$?");
  const std::string list = "  HARU    .MID Spring\n  YORU    .MID Night";
  const std::string screen =
      test::TmuxSession::SelectorScreen(test::TmuxSession::ShownPath(music), list, 2);
  ASSERT_TRUE(tmux.ExpectRows(1, screen));
  tmux.Keys("Down '|'");
  ASSERT_TRUE(tmux.WaitForText("shell here")) << tmux.Screen();
  tmux.Keys("hello Enter");  // echoed and read as a line: the terminal is in its normal modes
  ASSERT_TRUE(tmux.WaitForText("got hello")) << tmux.Screen();
  tmux.Keys("C-c");
  ASSERT_TRUE(tmux.ExpectRows(1, screen));
  tmux.Keys("Space");  // the cursor is still on the second file
  ASSERT_TRUE(
      tmux.ExpectRows(1, test::TmuxSession::SelectorScreen(
                             "ファイルの指定", "  HARU    .MID Spring\n *YORU    .MID Night", 2)));
  tmux.Keys("Escape Escape");
  ASSERT_TRUE(tmux.ExpectRows(1, test::TmuxSession::SelectorScreen("終了します(Y/N)", list, 2)));
  tmux.Keys("y");
  // The script that started qrx had the Ctrl+C too and says nothing more; the launcher ends as
  // after any quit, removing its machine.
  ASSERT_TRUE(tmux.WaitFor([&](const auto&) { return fs::is_empty(runtime); })) << tmux.Screen();
}

}  // namespace
}  // namespace kv
