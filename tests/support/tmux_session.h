// A private tmux server for end-to-end tests: a shell in a window of a given size, keys typed
// into it, and the pane read back as the user sees it.
#pragma once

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

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  int steps_ = 0;
  bool started_ = false;
};

}  // namespace kv::test
