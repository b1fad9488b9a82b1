// Started where no terminal can show it, the selector says so in one line and ends with status
// 2, and the launcher ends with it, adding nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a command line in a new session, which has no controlling terminal; its status.
int WithoutTerminal(const std::string& command, const fs::path& errors) {
  if (std::system("command -v setsid >/dev/null 2>&1") != 0) return -1;
  std::string line =
      "setsid -w " + command + " </dev/null >/dev/null 2>" + TmuxSession::Quoted(errors.string());
  int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TerminalNeeded, WithoutATerminalBothProgramsEndWithOneLine) {
  TmuxSession scratch;  // only its folder
  const fs::path errors = scratch.dir() / "errors.txt";
  const std::string build = KV_BUILD_DIR;
  const std::string selector = TmuxSession::Quoted(build + "/qrx-select") + " /PKV98 /C";
  int status = WithoutTerminal(selector, errors);
  if (status == -1) GTEST_SKIP() << "setsid is not installed";
  EXPECT_EQ(status, 2);
  EXPECT_EQ(ReadAll(errors).rfind("qrx needs a terminal: there is none (/dev/tty: ", 0), 0u)
      << ReadAll(errors);

  const std::string qrx = "env XDG_RUNTIME_DIR=" + TmuxSession::Quoted(scratch.dir().string()) +
                          " " + TmuxSession::Quoted(build + "/qrx") + " --config " +
                          TmuxSession::Quoted((scratch.dir() / "config").string()) + " " +
                          TmuxSession::Quoted(scratch.dir().string());
  EXPECT_EQ(WithoutTerminal(qrx, errors), 2);
  std::string said = ReadAll(errors);
  EXPECT_EQ(said.rfind("qrx needs a terminal: ", 0), 0u) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

TEST(TerminalNeeded, ATerminalThatCannotMoveTheCursorIsRefused) {
  if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux;
  ASSERT_TRUE(tmux.StartShell(100, 30));
  tmux.Type("TERM=dumb " + TmuxSession::Quoted(std::string(KV_BUILD_DIR) + "/qrx-select") +
            " /PKV98 /C; echo status=$?");
  ASSERT_TRUE(tmux.WaitForText("status=2")) << tmux.Screen();
  // The one line between the command line and the status.
  EXPECT_TRUE(tmux.ExpectRows(
      2, "qrx needs a terminal: the terminal type \"dumb\" cannot move the cursor\nstatus=2\n$"));
}

}  // namespace
}  // namespace kv
