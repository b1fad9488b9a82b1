// The real terminal end to end: the selector runs in a private tmux server, and the test reads
// the pane as a user sees it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Each test gets its own fixture object, and so its own tmux_ session. A test calls StartShell
// first, then Type with a command built by Run, and reads the pane back through WaitFor or Rows.
class TerminalTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed ASSERT in SetUp keeps the test body from running. The work directory is
    // created with no QRX.CFG in it, which the tests that expect kMissingConfiguration depend on.
    if (!test::TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
    program_ = fs::path(KV_BUILD_DIR) / "qrx-select";
    ASSERT_TRUE(fs::exists(program_)) << program_;
    fs::create_directories(tmux_.dir() / "work");
  }

  void StartShell(int width, int height) { ASSERT_TRUE(tmux_.StartShell(width, height)); }
  void Type(const std::string& script) { tmux_.Type(script); }
  void Keys(const std::string& keys) { tmux_.Keys(keys); }
  int Tmux(const std::string& arguments) { return tmux_.Tmux(arguments); }
  std::vector<std::string> Rows() { return tmux_.Rows(); }
  std::string Screen() { return tmux_.Screen(); }
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done) {
    return tmux_.WaitFor(done);
  }
  static bool Contains(const std::vector<std::string>& rows, const std::string& text) {
    return test::TmuxSession::Contains(rows, text);
  }
  static std::string Quoted(const std::string& text) { return test::TmuxSession::Quoted(text); }

  // The program's screen is gone and the shell works in its normal mode again: a command line
  // typed now is echoed and runs on RETURN.
  void ExpectShellBack(const std::string& status) {
    // The exit status must show before any key is sent, or the keys could reach the program
    // instead of the shell.
    ASSERT_TRUE(WaitFor([&](const auto& rows) { return Contains(rows, status); })) << Screen();
    Keys(Quoted("echo shell-is-back") + " Enter");
    ASSERT_TRUE(WaitFor([](const auto& rows) {
      // The size check comes first because size() is unsigned: with two rows, size() - 3 would
      // wrap to a huge index.
      return rows.size() >= 3 && rows[rows.size() - 3] == "$ echo shell-is-back" &&
             rows[rows.size() - 2] == "shell-is-back" && rows.back() == "$";
    })) << Screen();
  }

  // The arguments are appended unquoted, so the caller supplies the leading space and may add
  // shell syntax such as "&".
  std::string Run(const std::string& arguments) {
    return "cd " + Quoted((tmux_.dir() / "work").string()) + " && " + Quoted(program_.string()) +
           arguments;
  }

  test::TmuxSession tmux_;
  fs::path program_;
};

const std::string kMissingConfiguration = "QRX.CFGが見つかりません。";

TEST_F(TerminalTmuxTest, RefusedStartLeavesItsMessageOnTheNormalScreen) {
  StartShell(100, 30);
  Type(Run("") + "; echo status=$?");
  // The echoed command line holds "status=$?", so "status=1" can only come from the finished
  // command's output.
  ASSERT_TRUE(WaitFor([](const auto& rows) { return Contains(rows, "status=1"); })) << Screen();
  std::vector<std::string> rows = Rows();
  ASSERT_GE(rows.size(), 3u) << Screen();
  EXPECT_EQ(rows[1], " QRX.COM または QRX.BAT から起動してください") << Screen();
  EXPECT_EQ(rows[2], "status=1") << Screen();
}

TEST_F(TerminalTmuxTest, ErrorScreenWaitsForAKeyAndTheTerminalComesBack) {
  StartShell(100, 30);
  Type(Run(" /PKV98 /C") + "; echo status=$?");
  ASSERT_TRUE(WaitFor([](const auto& rows) {
    return !rows.empty() && rows[0] == kMissingConfiguration;
  })) << Screen();
  // A program that did not wait for a key would need a moment to exit and print its status;
  // checking at once could miss that.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(Contains(Rows(), "status=")) << "the program must wait for a key" << Screen();
  Keys("x");
  ExpectShellBack("status=0");
  EXPECT_FALSE(Contains(Rows(), kMissingConfiguration)) << Screen();
}

TEST_F(TerminalTmuxTest, SmallTerminalAsksToBeEnlargedAndThenDraws) {
  StartShell(60, 20);
  Type(Run(" /PKV98 /C") + "; echo status=$?");
  ASSERT_TRUE(WaitFor([](const auto& rows) {
    return Contains(rows, "60 x 20. Please enlarge it.");
  })) << Screen();
  EXPECT_FALSE(Contains(Rows(), kMissingConfiguration));
  Keys("x");  // dropped: the screen cannot be seen yet
  ASSERT_EQ(Tmux("resize-window -t kv -x 90 -y 26"), 0);
  ASSERT_TRUE(WaitFor([](const auto& rows) {
    return !rows.empty() && rows[0] == kMissingConfiguration;
  })) << Screen();
  // Had the earlier "x" been kept, it would have answered the error screen and the status would be
  // showing by now.
  EXPECT_FALSE(Contains(Rows(), "status=")) << Screen();
  Keys("y");
  ExpectShellBack("status=0");
}

TEST_F(TerminalTmuxTest, TerminationSignalRestoresTheTerminal) {
  StartShell(100, 30);
  fs::path pidFile = tmux_.dir() / "pid";
  // The command runs in the background so that $! can be saved for the kill below; wait then
  // passes its exit status on to echo.
  Type(Run(" /PKV98 /C & echo $! >" + Quoted(pidFile.string()) + "; wait $!; echo status=$?"));
  ASSERT_TRUE(WaitFor([](const auto& rows) {
    return !rows.empty() && rows[0] == kMissingConfiguration;
  })) << Screen();
  std::string pid;
  std::ifstream(pidFile) >> pid;
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(std::system(("kill -TERM " + pid).c_str()), 0);
  // The shell reports death by a signal as 128 plus its number: 128 + 15 = 143.
  ExpectShellBack("status=143");  // ended by SIGTERM, as the default action ends it
}

}  // namespace
}  // namespace kv
