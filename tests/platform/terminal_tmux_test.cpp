// The real terminal end to end: the selector runs in a private tmux server, and the test reads
// the pane as a user sees it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kv {
namespace {

namespace fs = std::filesystem;

bool TmuxInstalled() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class TerminalTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    program_ = fs::path(KV_BUILD_DIR) / "qrx-select";
    ASSERT_TRUE(fs::exists(program_)) << program_;
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("kv-terminal-" + std::to_string(random()));
    fs::create_directories(dir_ / "work");
  }

  void TearDown() override {
    if (dir_.empty()) return;
    Tmux("kill-server");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  int Tmux(const std::string& arguments, const std::string& output = "/dev/null") {
    // A socket of our own in the test's folder: a private server that leaves nothing behind.
    std::string command = "LANG=C.UTF-8 tmux -S " + Quoted((dir_ / "tmux.sock").string()) +
                          " -f /dev/null " + arguments + " >" + Quoted(output) + " 2>&1";
    return std::system(command.c_str());
  }

  // A shell with a plain prompt in a window of the given size.
  void StartShell(int width, int height) {
    ASSERT_EQ(
        Tmux("new-session -d -s kv -x " + std::to_string(width) + " -y " + std::to_string(height) +
             " " + Quoted("env -u QRX_MACHINE PS1='$ ' LANG=C.UTF-8 sh")),
        0);
    ASSERT_TRUE(WaitFor([](const std::vector<std::string>& rows) {
      return !rows.empty() && rows[0] == "$";
    })) << Screen();
  }

  // Types a command line that runs a script, so that no quoting reaches tmux.
  void Type(const std::string& script) {
    fs::path file = dir_ / ("step" + std::to_string(++steps_) + ".sh");
    std::ofstream(file) << script << "\n";
    ASSERT_EQ(Tmux("send-keys -t kv -l " + Quoted("sh " + file.string())), 0);
    ASSERT_EQ(Tmux("send-keys -t kv Enter"), 0);
  }

  void Keys(const std::string& keys) { ASSERT_EQ(Tmux("send-keys -t kv " + keys), 0); }

  std::vector<std::string> Rows() {
    fs::path file = dir_ / "capture.txt";
    Tmux("capture-pane -p -t kv", file.string());
    std::ifstream in(file);
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(in, line)) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      rows.push_back(line);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  std::string Screen() {
    std::string out = "\n--- pane ---\n";
    for (const auto& row : Rows()) out += row + "\n";
    return out;
  }

  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done(Rows())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static bool Contains(const std::vector<std::string>& rows, const std::string& text) {
    for (const auto& row : rows)
      if (row.find(text) != std::string::npos) return true;
    return false;
  }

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
    return "cd " + Quoted((dir_ / "work").string()) + " && " + Quoted(program_.string()) +
           arguments;
  }

  fs::path program_;
  fs::path dir_;
  int steps_ = 0;
};

const std::string kMissingConfiguration = "QRX.CFGが見つかりません。";

TEST_F(TerminalTmuxTest, RefusedStartLeavesItsMessageOnTheNormalScreen) {
  StartShell(100, 30);
  Type(Run("") + "; echo status=$?");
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
  EXPECT_FALSE(Contains(Rows(), "status=")) << Screen();
  Keys("y");
  ExpectShellBack("status=0");
}

TEST_F(TerminalTmuxTest, TerminationSignalRestoresTheTerminal) {
  StartShell(100, 30);
  fs::path pidFile = dir_ / "pid";
  Type(Run(" /PKV98 /C & echo $! >" + Quoted(pidFile.string()) + "; wait $!; echo status=$?"));
  ASSERT_TRUE(WaitFor([](const auto& rows) {
    return !rows.empty() && rows[0] == kMissingConfiguration;
  })) << Screen();
  std::string pid;
  std::ifstream(pidFile) >> pid;
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(std::system(("kill -TERM " + pid).c_str()), 0);
  ExpectShellBack("status=143");  // ended by SIGTERM, as the default action ends it
}

}  // namespace
}  // namespace kv
