// A private tmux server for end-to-end tests: a shell in a window of a given size, keys typed
// into it, and the pane read back as the user sees it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kv::test {

class TmuxSession {
 public:
  TmuxSession();  // a temporary folder of its own; nothing runs yet
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  static bool Installed();
  static std::string Quoted(const std::string& text);
  static bool Contains(const std::vector<std::string>& rows, const std::string& text);
  // A host file of the test's tree with these bytes, its folders made as needed.
  static void WriteFile(const std::filesystem::path& path, const std::string& bytes);
  // The lines of a host file (a player's log), none when it is not there yet.
  static std::vector<std::string> FileLines(const std::filesystem::path& path);
  // The DOS path under which the selector shows a host folder when drive A: is the whole file
  // system, as far as it fits into the StatusArea.
  static std::string ShownPath(const std::filesystem::path& folder);
  // The selector's screen as capture-pane gives it, with the frame of option G "-": the title
  // with the StatusArea's text, the rules, the list rows (a block of lines, a line end at its
  // start ignored, blank rows added up to 20) and the function-key bar with the file count.
  static std::string SelectorScreen(const std::string& status, const std::string& list, int count);

  // A shell with the prompt "$ " in a window of the given size; false when it did not start.
  bool StartShell(int width, int height);
  // Types a command line that runs a script, so that no quoting reaches tmux.
  void Type(const std::string& script);
  // tmux key names ("Down", "F2", "Enter", "x").
  void Keys(const std::string& keys);
  int Tmux(const std::string& arguments, const std::string& output = "/dev/null");

  std::vector<std::string> Rows();
  std::string Screen();  // the pane for a failure message
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done, int seconds = 10);
  bool WaitForText(const std::string& text, int seconds = 10);
  // Waits until the pane shows `expected` from row `first` (1-based) on, one line a row, each
  // row whole as capture-pane gives it (without its trailing blanks). A line end at the start
  // of `expected` is ignored, so that a raw literal can begin on a line of its own. On failure:
  // the rows that differ and the pane.
  ::testing::AssertionResult ExpectRows(int first, const std::string& expected, int seconds = 10);

  // The process number of the first program of that name (as ps shows it) among the pane's
  // processes, 0 when none runs; whether a process still runs (not dead waiting to be reaped).
  int ProcessOf(const std::string& name);
  static bool Running(int pid);
  // A format of tmux for the pane ("#{alternate_on}").
  std::string Format(const std::string& format);

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  int steps_ = 0;
  bool started_ = false;
};

}  // namespace kv::test
