// The host processes, signals and terminal modes that the Launcher and the command interpreter
// need: a program started with an argument vector and an environment (never through a shell)
// and waited for, the PATH search, the signals that end us, the terminal's modes around a child,
// one key from the terminal, and the private machine directory.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class TerminalModes;

// How a signal that reaches us while a child runs is treated.
enum class ChildRole {
  // Every end signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) is passed on to the child, and stays
  // pending for us once the child has ended.
  kSelector,
  // A Ctrl+C (SIGINT, SIGQUIT) is the child's business: the terminal sends it to the child
  // itself, we only note that it came. SIGTERM and SIGHUP are passed on and stay pending.
  kPlayer,
};

struct ProgramCall {
  std::string path;                      // host path of the program file
  std::vector<std::string> arguments;    // the argument vector, the program's name first
  std::vector<std::string> environment;  // NAME=value
  std::string workingDir;                // empty: ours
  ChildRole role = ChildRole::kPlayer;
  // Files for the standard streams; empty: ours.
  std::string inputPath;
  std::string outputPath;
  std::string errorPath;
  // The terminal as the shell had it for a player, held for the selector, and held again when
  // the program has ended; null: left as it is.
  const TerminalModes* terminal = nullptr;
};

struct ProgramOutcome {
  enum class How { kExited, kSignalled, kNotStarted };
  How how = How::kNotStarted;
  int code = 0;            // the exit status, the signal number, or the errno of the failed start
  bool ctrlBreak = false;  // a SIGINT reached us while a player ran
};

// Starts the program in the foreground and waits for it. A script without a "#!" line is run by
// /bin/sh as execvp does, with the arguments as its positional parameters. Should we end while
// it runs (even by KILL), its process group is ended after us: HUP and TERM, then KILL for what
// is left after a grace time, and the terminal is put back.
ProgramOutcome RunProgram(const ProgramCall& call);

// "exited with status 3", "was stopped by signal 11 (Segmentation fault)", "could not be
// started: Permission denied".
std::string DescribeOutcome(const ProgramOutcome& outcome);

// The absolute path of an executable regular file named `name` in one of the absolute folders of
// pathValue (relative and empty entries are skipped, so the working directory is never searched);
// a name with a slash is taken as it is. Empty when there is none.
std::string FindProgram(std::string_view name, std::string_view pathValue);
bool IsExecutableFile(const std::string& path);

// NAME=value strings of our own environment.
std::vector<std::string> ProcessEnvironment();
// The running program file, from /proc; empty when the host does not say.
std::string RunningExecutablePath();
std::string SystemErrorText(int error);
// The C library's name of a signal ("Killed"); empty when it has none.
std::string SignalText(int signal);

// While one of these lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT do not end us at once: they are
// recorded, and the program ends itself at its next safe point (PendingEndSignal), after its
// clean-up. The previous actions come back when it goes.
class EndSignalWatch {
 public:
  EndSignalWatch();
  ~EndSignalWatch();
  EndSignalWatch(const EndSignalWatch&) = delete;
  EndSignalWatch& operator=(const EndSignalWatch&) = delete;

 private:
  struct Previous;
  std::unique_ptr<Previous> previous_;
};
// The first end signal recorded, 0 for none.
int PendingEndSignal();
void ClearPendingEndSignal();
// Ends the process by the signal, with its default action, so that our parent sees it.
[[noreturn]] void EndBySignal(int signal);

bool InputIsTerminal();
bool OutputIsTerminal();

// The terminal that the selector draws on (/dev/tty, whatever our standard input is), when we
// run in its foreground: its modes are saved when this is made and put back when it goes, so
// that a program that dies in raw mode never leaves the terminal so. Between programs it is
// held: keys are neither signals nor echoed nor gathered into lines, so that a Ctrl+C typed
// then waits as a key for the next program that reads keys instead of ending us. Nothing
// happens without such a terminal, or when take is false.
class TerminalModes {
 public:
  explicit TerminalModes(bool take = true);
  ~TerminalModes();
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;
  void Restore() const;
  void Hold() const;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// Discards what was typed before, shows the prompt, then waits for one key (Ctrl+C and Ctrl+Z
// among them, or the end of the input, or an end signal). Returns at once when standard input
// is not a terminal.
void WaitForKey(const std::function<void()>& prompt = {});

// A new folder of mode 0700 named prefix + six random characters in parent; false with a message.
bool MakePrivateDirectory(const std::string& parent, std::string_view prefix, std::string& path,
                          std::string& message);
// Removes a folder and everything below it; links are removed, never followed.
void RemoveTree(const std::string& path);

// The lock of a private folder, held for as long as this lives: it says that the folder's
// program still runs (the lock goes with the process however it ends).
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // False with a message when the lock cannot be made.
  bool Take(const std::string& folder, std::string& message);

 private:
  int fd_ = -1;
};

// Removes the folders named prefix + six characters in parent that are ours (our user's, not
// links) and whose lock nobody holds: what launchers that were killed left behind.
void RemoveAbandonedFolders(const std::string& parent, std::string_view prefix);

}  // namespace kv
