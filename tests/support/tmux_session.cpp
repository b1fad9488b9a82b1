/*
 * Drives programs in a terminal by running a tmux client through the shell for each action.
 * StartShell() comes first; Type() and Keys() then send input, and Rows() reads the pane back
 * through a file in the session's folder. Nothing signals that a program has finished drawing, so
 * WaitFor() captures the pane again and again until a condition holds or time runs out, and the
 * other waits are built on it. The destructor ends the server and removes the folder with its
 * scripts and captures.
 */
#include "tests/support/tmux_session.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "frame/shared_state.h"
#include "platform/dos/dos_services.h"

namespace kv::test {

namespace fs = std::filesystem;

TmuxSession::TmuxSession() {
  std::random_device random;
  for (;;) {
    // A valid DOS name, so that the folder is itself under every drive that shows it, with no
    // alias that the test's neighbours in the temporary folder could move.
    dir_ = fs::temp_directory_path() / ("kvt" + std::to_string(10000 + random() % 90000));
    if (fs::create_directory(dir_)) break;
  }
}

TmuxSession::~TmuxSession() {
  // The server goes before the folder, because the kill command reaches it through the socket
  // stored there.
  if (started_) Tmux("kill-server");
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

bool TmuxSession::Installed() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

std::string TmuxSession::Quoted(const std::string& text) {
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so each one closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void TmuxSession::WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> TmuxSession::FileLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool TmuxSession::Contains(const std::vector<std::string>& rows, const std::string& text) {
  for (const auto& row : rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

std::string TmuxSession::ShownPath(const std::filesystem::path& folder) {
  MachineState machine;
  machine.drives[0] = DriveMapping{"/", false};
  DosServices dos(machine, "", "");
  std::string path;
  // canonical() resolves symbolic links and throws when the folder does not exist.
  if (!dos.DosPathOfHost(fs::canonical(folder).string(), path)) return "(no DOS path)";
  // The closing backslash is added before the cut, so a path that is too long loses it along with
  // its tail.
  return (path + "\\").substr(0, kStatusWidth - 1);
}

std::string TmuxSession::SelectorScreen(const std::string& status, const std::string& list,
                                        int count) {
  std::string rule;
  for (int i = 0; i < 40; ++i) rule += "━━";
  std::string title = "  Kotavine Ver 1.20";
  // The padding makes the status text begin at column kStatusColumn, counted from 1.
  title.resize(kStatusColumn - 1, ' ');
  std::string rows = list.starts_with('\n') ? list.substr(1) : list;
  // Line ends separate rows, so "a\nb" counts as 2 and an empty list as 0.
  int lines = rows.empty() ? 0 : 1 + static_cast<int>(std::count(rows.begin(), rows.end(), '\n'));
  // Each missing row adds one line end, except that an empty list already is its own first blank
  // row. With 20 rows to a page, a list of 2 gets 18 line ends and an empty one 19.
  for (int i = lines; i < kPageRows; ++i) rows += i == 0 ? "" : "\n";
  // The count is set right in four columns, 7 as three blanks and the digit. It must not exceed
  // four characters: the width left over is computed unsigned.
  std::string number = std::to_string(count);
  return title + status + "\n" + rule + "\n" + rows + "\n" + rule + "\n" +
         " Logdsk Chgdir Direct Select  Play   Mask  JukeBx Option  Load   Save " +
         std::string(4 - number.size(), ' ') + number + "FILES";
}

// The arguments go to the shell as they are, so callers quote whatever it would interpret. The
// output file is overwritten by each call and receives error messages as well; the result is 0 on
// success.
int TmuxSession::Tmux(const std::string& arguments, const std::string& output) {
  // A socket of our own in the session's folder: a private server that leaves nothing behind.
  std::string command = "LANG=C.UTF-8 tmux -S " + Quoted((dir_ / "tmux.sock").string()) +
                        " -f /dev/null " + arguments + " >" + Quoted(output) + " 2>&1";
  return std::system(command.c_str());
}

bool TmuxSession::StartShell(int width, int height) {
  // Nor the colours of the terminal that runs the tests: the pane's TERM tells them.
  if (Tmux("new-session -d -s kv -x " + std::to_string(width) + " -y " + std::to_string(height) +
           " " + Quoted("env -u QRX_MACHINE -u COLORTERM PS1='$ ' LANG=C.UTF-8 sh")) != 0)
    return false;
  // Set before the wait, so that the destructor ends the server even when the prompt never
  // appears.
  started_ = true;
  // The prompt is "$ ", but Rows() strips trailing blanks, which leaves "$".
  return WaitFor(
      [](const std::vector<std::string>& rows) { return !rows.empty() && rows[0] == "$"; });
}

void TmuxSession::Type(const std::string& script) {
  // Each script gets a file of its own, since a shell may still be reading an earlier one while it
  // runs. It runs in a child sh, so a cd or a variable set in it does not last in the pane's
  // shell.
  fs::path file = dir_ / ("step" + std::to_string(++steps_) + ".sh");
  std::ofstream(file) << script << "\n";
  // With -l the text is typed literally, not looked up as key names; Enter is a key name and
  // therefore needs a call of its own.
  Tmux("send-keys -t kv -l " + Quoted("sh " + file.string()));
  Tmux("send-keys -t kv Enter");
}

void TmuxSession::Keys(const std::string& keys) {
  // Left unquoted, so that "Down Enter" arrives as two keys.
  Tmux("send-keys -t kv " + keys);
}

std::string TmuxSession::Format(const std::string& format) {
  fs::path file = dir_ / "format.txt";
  Tmux("display-message -p -t kv " + Quoted(format), file.string());
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

int TmuxSession::ProcessOf(const std::string& name) {
  int pane = std::atoi(Format("#{pane_pid}").c_str());
  fs::path file = dir_ / "processes.txt";
  std::system(("ps -eo pid=,ppid=,comm= >" + Quoted(file.string())).c_str());
  std::map<int, std::vector<std::pair<int, std::string>>> children;
  std::ifstream in(file);
  // A command name may hold blanks ("tmux: server"): the rest of the line after two numbers.
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    int pid = 0, parent = 0;
    std::string command;
    if (!(fields >> pid >> parent)) continue;
    std::getline(fields >> std::ws, command);
    children[parent].push_back({pid, command});
  }
  // Walks down from the pane's shell, which is itself not compared with the name. A process's
  // direct children are all checked before any of them is expanded.
  std::vector<int> pending{pane};
  while (!pending.empty()) {
    int next = pending.back();
    pending.pop_back();
    for (const auto& [child, childCommand] : children[next]) {
      if (childCommand == name) return child;
      pending.push_back(child);
    }
  }
  return 0;
}

bool TmuxSession::Running(int pid) {
  // ps prints nothing for a process that is gone and a state starting with Z for one not yet
  // reaped; both make the command fail.
  std::string command =
      "case $(ps -o stat= -p " + std::to_string(pid) + ") in ''|Z*) exit 1;; esac";
  return std::system(command.c_str()) == 0;
}

std::vector<std::string> TmuxSession::Rows() {
  fs::path file = dir_ / "capture.txt";
  Tmux("capture-pane -p -t kv", file.string());
  std::ifstream in(file);
  std::vector<std::string> rows;
  std::string line;
  // Blank rows are dropped only at the bottom, so an index into the result is still the screen
  // row, counted from 0.
  while (std::getline(in, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows.push_back(line);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::string TmuxSession::Screen() {
  std::string out = "\n--- pane ---\n";
  for (const auto& row : Rows()) out += row + "\n";
  return out;
}

bool TmuxSession::WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
                          int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The time is checked before each capture, so a wait of 0 seconds returns false without calling
  // done.
  while (std::chrono::steady_clock::now() < deadline) {
    if (done(Rows())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TmuxSession::WaitForText(const std::string& text, int seconds) {
  // The text must lie within one row; a phrase wrapped onto the next is not found.
  return WaitFor([&](const std::vector<std::string>& rows) { return Contains(rows, text); },
                 seconds);
}

::testing::AssertionResult TmuxSession::ExpectRows(int first, const std::string& expected,
                                                   int seconds) {
  std::string text = expected.starts_with('\n') ? expected.substr(1) : expected;
  std::vector<std::string> want;
  std::size_t start = 0;
  // Splits at line ends and keeps the piece after the last one, so text ending in a line end also
  // expects a blank row there.
  for (;;) {
    std::size_t end = text.find('\n', start);
    want.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Rows() leaves out blank rows at the bottom, so a row past its end counts as empty.
  auto row = [](const std::vector<std::string>& rows, std::size_t i) {
    return i < rows.size() ? rows[i] : std::string();
  };
  auto matches = [&](const std::vector<std::string>& rows) {
    for (std::size_t k = 0; k < want.size(); ++k)
      if (row(rows, first - 1 + k) != want[k]) return false;
    return true;
  };
  if (WaitFor(matches, seconds)) return ::testing::AssertionSuccess();
  // The pane is captured anew after the timeout and may have changed since the last comparison, in
  // which case fewer rows, or none, are listed as differing.
  std::vector<std::string> rows = Rows();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  for (std::size_t k = 0; k < want.size(); ++k) {
    std::string shown = row(rows, first - 1 + k);
    if (shown == want[k]) continue;
    failure << "\nrow " << first + k << "\n  expected: " << want[k] << "\n  shown:    " << shown;
  }
  return failure << Screen();
}

}  // namespace kv::test
