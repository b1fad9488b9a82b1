// The Launcher with the real selector in a private tmux server: a fresh configuration, the list
// of the start directory, ESC and yes, and the shell comes back with status 0.
#include <gtest/gtest.h>

#include <cctype>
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
  ASSERT_TRUE(tmux.WaitForText("HARU    .MID Spring")) << tmux.Screen();
  EXPECT_TRUE(fs::exists(config / "QRX.CFG"));
  EXPECT_FALSE(fs::is_empty(runtime));  // the machine directory
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForText("(Y/N)")) << tmux.Screen();
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitForText("status=0")) << tmux.Screen();
  EXPECT_FALSE(fs::exists(config / "CHILD.BAT"));
  EXPECT_TRUE(fs::is_empty(runtime));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The default configuration lists every type the selector reads titles from; one without a
// player says so on a clean page and comes back after a key.
TEST(LauncherTmuxTest, ATypeWithoutAPlayerSaysSoAndComesBack) {
  if (!test::TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
  test::TmuxSession tmux;
  const fs::path music = tmux.dir() / "music";
  const fs::path runtime = tmux.dir() / "run";
  fs::create_directories(music);
  fs::create_directories(runtime);
  std::ofstream(music / "yoru.sng", std::ios::binary) << MakeSngFile("Night");
  ASSERT_TRUE(tmux.StartShell(100, 30));
  tmux.Type("cd " + test::TmuxSession::Quoted(music.string()) +
            " && XDG_RUNTIME_DIR=" + test::TmuxSession::Quoted(runtime.string()) + " " +
            test::TmuxSession::Quoted((fs::path(KV_BUILD_DIR) / "qrx").string()) + " --config " +
            test::TmuxSession::Quoted((tmux.dir() / "config").string()) + "; echo status=$?");
  ASSERT_TRUE(tmux.WaitForText("YORU    .SNG Night")) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitForText("Press any key to return to Kotavine.")) << tmux.Screen();
  auto rows = tmux.Rows();
  ASSERT_GE(rows.size(), 3u);
  // Drive A: is the host's root, and every folder of the test has an 8.3 name.
  std::string dosPath = "A:" + (music / "YORU.SNG").string();
  for (auto& c : dosPath) c = c == '/' ? '\\' : static_cast<char>(std::toupper(c));
  EXPECT_EQ(rows[0], "qrx: playing " + dosPath + " with qrx-command");
  EXPECT_EQ(rows[1], "qrx: no player for .SNG files is configured; see QRX.CFG");
  tmux.Keys("x");
  ASSERT_TRUE(tmux.WaitForText("YORU    .SNG Night")) << tmux.Screen();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForText("(Y/N)")) << tmux.Screen();
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitForText("status=0")) << tmux.Screen();
}

}  // namespace
}  // namespace kv
