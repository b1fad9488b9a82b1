// The installed layout: cmake --install puts the programs side by side with the manual page,
// and the installed launcher finds its selector and interpreter there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/demo_files.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

TEST(InstallTest, TheInstalledLauncherRunsTheInstalledSelector) {
  if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux;
  const fs::path prefix = tmux.dir() / "prefix";
  std::string install = "cmake --install " + TmuxSession::Quoted(KV_BUILD_DIR) + " --prefix " +
                        TmuxSession::Quoted(prefix.string()) + " >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  for (const char* program : {"qrx", "qrx-select", "qrx-command"})
    EXPECT_TRUE(fs::exists(prefix / "bin" / program)) << program;
  const fs::path manual = prefix / "share" / "man" / "man1" / "qrx.1";
  ASSERT_TRUE(fs::exists(manual));
  if (std::system("command -v groff >/dev/null 2>&1") == 0) {
    std::string lint = "groff -man -ww -z " + TmuxSession::Quoted(manual.string()) + " 2>&1";
    EXPECT_EQ(std::system(lint.c_str()), 0);
  }

  const fs::path music = tmux.dir() / "music";
  const fs::path runtime = tmux.dir() / "run";
  fs::create_directories(music);
  fs::create_directories(runtime);
  std::ofstream(music / "haru.mid", std::ios::binary) << MakeMidiFile("Spring");
  ASSERT_TRUE(tmux.StartShell(100, 30));
  // A PATH without the build directory, so that nothing but the installed programs is found.
  tmux.Type("cd " + TmuxSession::Quoted(music.string()) +
            " && PATH=/usr/bin:/bin XDG_RUNTIME_DIR=" + TmuxSession::Quoted(runtime.string()) +
            " " + TmuxSession::Quoted((prefix / "bin" / "qrx").string()) + " --config " +
            TmuxSession::Quoted((tmux.dir() / "config").string()) + "; echo status=$?");
  const std::string list = "  HARU    .MID Spring";
  ASSERT_TRUE(
      tmux.ExpectRows(1, TmuxSession::SelectorScreen(TmuxSession::ShownPath(music), list, 1)));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", list, 1)));
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitForText("status=0")) << tmux.Screen();
}

}  // namespace
}  // namespace kv
