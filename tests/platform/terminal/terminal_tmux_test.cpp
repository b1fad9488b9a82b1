// The real terminal end to end: the selector runs in a private tmux server, and the test reads
// the pane as a user sees it.
#include <gtest/gtest.h>

#include <algorithm>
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

class TerminalTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
    ASSERT_TRUE(WaitFor([&](const auto& rows) { return Contains(rows, status); })) << Screen();
    Keys(Quoted("echo shell-is-back") + " Enter");
    ASSERT_TRUE(WaitFor([](const auto& rows) {
      return rows.size() >= 3 && rows[rows.size() - 3] == "$ echo shell-is-back" &&
             rows[rows.size() - 2] == "shell-is-back" && rows.back() == "$";
    })) << Screen();
  }

  std::string Run(const std::string& arguments) {
    return "cd " + Quoted((tmux_.dir() / "work").string()) + " && " + Quoted(program_.string()) +
           arguments;
  }

  test::TmuxSession tmux_;
  fs::path program_;
};

const std::string kMissingConfiguration = "QRX.CFGが見つかりません。";

// A pane of `height` rows that shows these lines at its top and nothing below.
std::string Pane(const std::string& lines, int height) {
  std::string pane = lines;
  for (int rows = 1 + static_cast<int>(std::count(lines.begin(), lines.end(), '\n')); rows < height;
       ++rows)
    pane += "\n";
  return pane;
}

// Started by hand, or asked for help, the selector says in one line of the user's language that
// qrx starts it, and leaves the terminal alone.
TEST_F(TerminalTmuxTest, StartedByHandSaysWhatStartsIt) {
  StartShell(100, 30);
  Type(Run("") + "; echo status=$?; export LANG=en_US.UTF-8; " + Run(" --help") +
       "; echo status=$?");
  // Below the command line.
  EXPECT_TRUE(
      tmux_.ExpectRows(2, Pane("qrx-select は qrx から起動されます。qrx を実行してください。\n"
                               "status=2\n"
                               "qrx-select is started by qrx: run qrx instead.\n"
                               "status=2\n"
                               "$",
                               29)));
}

TEST_F(TerminalTmuxTest, ErrorScreenWaitsForAKeyAndTheTerminalComesBack) {
  StartShell(100, 30);
  Type(Run(" /PKV98 /C") + "; echo status=$?");
  ASSERT_TRUE(tmux_.ExpectRows(1, Pane(kMissingConfiguration, 30)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(Contains(Rows(), "status=")) << "the program must wait for a key" << Screen();
  Keys("x");
  ExpectShellBack("status=3");  // after the error screen, as a failure
  // Without a launcher to say it, the selector says which error it was.
  EXPECT_TRUE(Contains(Rows(), "qrx-select: error 81: " + kMissingConfiguration + " (" +
                                   (tmux_.dir() / "work/QRX.CFG").string() + ")"))
      << Screen();
}

TEST_F(TerminalTmuxTest, SmallTerminalAsksToBeEnlargedAndThenDraws) {
  StartShell(60, 20);
  Type(Run(" /PKV98 /C") + "; echo status=$?");
  ASSERT_TRUE(
      tmux_.ExpectRows(1, Pane("Kotavine needs a terminal of at least 80 x 25; this one is\n"
                               "60 x 20. Please enlarge it, or press q, Esc or Ctrl+C to\n"
                               "quit.\n"
                               "端末の大きさを 80 x 25 以上に広げてください。\n"
                               "q、Esc、Ctrl+C で終了します。",
                               20)));
  Keys("x");  // dropped: the screen cannot be seen yet
  ASSERT_EQ(Tmux("resize-window -t kv -x 90 -y 26"), 0);
  ASSERT_TRUE(tmux_.ExpectRows(1, Pane(kMissingConfiguration, 26)));
  EXPECT_FALSE(Contains(Rows(), "status=")) << Screen();
  Keys("y");
  ExpectShellBack("status=3");
}

TEST_F(TerminalTmuxTest, TerminationSignalRestoresTheTerminal) {
  StartShell(100, 30);
  fs::path pidFile = tmux_.dir() / "pid";
  Type(Run(" /PKV98 /C & echo $! >" + Quoted(pidFile.string()) + "; wait $!; echo status=$?"));
  ASSERT_TRUE(tmux_.ExpectRows(1, Pane(kMissingConfiguration, 30)));
  std::string pid;
  std::ifstream(pidFile) >> pid;
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(std::system(("kill -TERM " + pid).c_str()), 0);
  ExpectShellBack("status=143");  // ended by SIGTERM, as the default action ends it
}

}  // namespace
}  // namespace kv
