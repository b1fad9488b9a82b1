#include "platform/host/host_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/host/write_all.h"

extern char** environ;

namespace kv {
namespace {

constexpr std::array<int, 4> kEndSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::string_view kLockFile = "LOCK";
constexpr std::string_view kNewLockFile = ".LOCK.new";
constexpr std::size_t kRandomPart = 6;  // as mkdtemp makes
// How long a program and the rest of its process group have to end after an end signal was
// passed on to them, before they are ended with KILL.
constexpr auto kGraceTime = std::chrono::seconds(3);
// While the rest of a group is waited for, how often it is looked at (no SIGCHLD tells).
constexpr long kGroupPollNs = 50'000'000;
// The status with which a shell reports a program ended by Ctrl+C (128 + SIGINT).
constexpr int kCtrlBreakStatus = 128 + SIGINT;

volatile sig_atomic_t gEndSignal = 0;
volatile sig_atomic_t gPlayerRunning = 0;
volatile sig_atomic_t gCtrlBreak = 0;

void OnEndSignal(int signal) {
  if (gPlayerRunning && (signal == SIGINT || signal == SIGQUIT)) {
    if (signal == SIGINT) gCtrlBreak = 1;
    return;
  }
  if (gEndSignal == 0) gEndSignal = signal;
}

// Only there so that sigsuspend returns when a child ends.
void OnChild(int) {}

sigset_t EndAndChildSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndSignals) sigaddset(&set, s);
  sigaddset(&set, SIGCHLD);
  return set;
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

bool Redirect(const std::string& path, int fd, int flags) {
  if (path.empty()) return true;
  int opened = open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (opened < 0) return false;
  if (dup2(opened, fd) < 0) return false;
  close(opened);
  return true;
}

// The environment with PWD naming the folder the child starts in, as a shell would leave it.
std::vector<std::string> ChildEnvironment(const ProgramCall& call) {
  std::vector<std::string> environment;
  environment.reserve(call.environment.size() + 1);
  for (const auto& entry : call.environment)
    if (call.workingDir.empty() || entry.rfind("PWD=", 0) != 0) environment.push_back(entry);
  if (!call.workingDir.empty()) environment.push_back("PWD=" + call.workingDir);
  return environment;
}

// The argument vectors and the environment as execve takes them, made before the fork so that
// the child only has to use them: the program's own, and the /bin/sh form for a script without
// a "#!" line.
struct ExecStrings {
  explicit ExecStrings(const ProgramCall& call)
      : arguments(call.arguments), environment(ChildEnvironment(call)) {
    if (arguments.empty()) arguments.push_back(call.path);
    shellArguments = {"sh", call.path};
    shellArguments.insert(shellArguments.end(), arguments.begin() + 1, arguments.end());
    argv = CStrings(arguments);
    shellArgv = CStrings(shellArguments);
    envp = CStrings(environment);
  }
  ExecStrings(const ExecStrings&) = delete;
  ExecStrings& operator=(const ExecStrings&) = delete;

  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::vector<std::string> shellArguments;
  std::vector<char*> argv;
  std::vector<char*> shellArgv;
  std::vector<char*> envp;
};

// While a child runs, our end signals and SIGCHLD are held back except inside the wait, so that
// none slips in between a test and the wait, and SIGCHLD has a handler that ends the wait.
struct ChildSignals {
  ChildSignals() {
    sigset_t held = EndAndChildSignals();
    sigprocmask(SIG_BLOCK, &held, &before);
    struct sigaction childAction {};
    childAction.sa_handler = OnChild;
    sigemptyset(&childAction.sa_mask);
    childAction.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &childAction, &previousChild);
  }
  ~ChildSignals() { Restore(); }
  ChildSignals(const ChildSignals&) = delete;
  ChildSignals& operator=(const ChildSignals&) = delete;
  void Restore() const {
    sigaction(SIGCHLD, &previousChild, nullptr);
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }

  sigset_t before;
  struct sigaction previousChild {};
};

// The terminal whose foreground process group is ours, so that a child can be given it; -1
// when there is none.
int ForegroundTerminal() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (tcgetpgrp(fd) != getpgrp()) {
    close(fd);
    return -1;
  }
  return fd;
}

// Makes a process group the terminal's foreground. From the background, tcsetpgrp would stop us
// with SIGTTOU unless it is held back.
void GiveTerminal(int tty, pid_t group) {
  if (tty < 0) return;
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetpgrp(tty, group);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// In the program's process: an end when its parent is gone, the standard streams, the working
// folder, then the program. A start that fails writes its errno to the report pipe, which exec
// closes when the program starts.
[[noreturn]] void StartProgram(const ProgramCall& call, ExecStrings& exec,
                               const ChildSignals& signals, int reportFd, pid_t parent) {
  // A program of ours whose launcher is gone cannot get keys any more: it ends.
  prctl(PR_SET_PDEATHSIG, SIGHUP);
  if (getppid() != parent) _exit(127);
  signals.Restore();
  int error = 0;
  if (!Redirect(call.inputPath, STDIN_FILENO, O_RDONLY) ||
      !Redirect(call.outputPath, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC) ||
      !Redirect(call.errorPath, STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC) ||
      (!call.workingDir.empty() && chdir(call.workingDir.c_str()) != 0)) {
    error = errno;
  } else {
    execve(call.path.c_str(), exec.argv.data(), exec.envp.data());
    error = errno;
    if (error == ENOEXEC) {
      execve("/bin/sh", exec.shellArgv.data(), exec.envp.data());
      error = errno;
    }
  }
  WriteAll(reportFd, {reinterpret_cast<const char*>(&error), sizeof error});
  _exit(127);
}

// True, with the errno, when the child reported a failed start.
bool StartFailed(int reportFd, int& error) {
  ssize_t got;
  do {
    got = read(reportFd, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(reportFd);
  return got == static_cast<ssize_t>(sizeof error);
}

// What the keeper of a program reports when the program has ended.
struct KeeperReport {
  int startError = 0;  // the errno of a failed start, 0 when it started
  int status = 0;      // its wait status
  int ctrlBreak = 0;   // the terminal sent a Ctrl+C to its process group
};

volatile sig_atomic_t gKeeperCtrlBreak = 0;

void OnKeeperSignal(int signal) {
  if (signal == SIGINT) gKeeperCtrlBreak = 1;
}

// The processes of a group but us, from /proc (those that have ended and wait to be reaped
// left out).
std::vector<pid_t> OthersOfGroup(pid_t group) {
  std::vector<pid_t> others;
  DIR* proc = opendir("/proc");
  if (!proc) return others;
  const pid_t self = getpid();
  while (struct dirent* e = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[512];
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) continue;
    text[got] = '\0';
    // "pid (name) state ppid pgrp ...": the name may hold anything, so count from its end.
    const char* close = std::strrchr(text, ')');
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (!close || std::sscanf(close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3) continue;
    if (pgrp == group && state != 'Z' && state != 'X') others.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return others;
}

// We are gone: the program's group ends as one whose terminal hung up, the program and
// whatever it started (a player's children still make sound): HUP and TERM, KILL for what is
// left after the grace time; then the terminal as the shell had it, and the keeper goes too.
[[noreturn]] void EndGroupAfterParent(pid_t program, const ProgramCall& call) {
  using Clock = std::chrono::steady_clock;
  const pid_t group = getpid();
  kill(-group, SIGHUP);
  kill(-group, SIGTERM);
  const auto deadline = Clock::now() + kGraceTime;
  bool programEnded = false;
  std::vector<pid_t> left;
  // The program's end wakes us at once (SIGCHLD, held back since the fork); the rest of the
  // group, which no signal tells of, is looked at now and then.
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  for (;;) {
    if (!programEnded) programEnded = waitpid(program, nullptr, WNOHANG) == program;
    left = OthersOfGroup(group);
    if (left.empty() || Clock::now() >= deadline) break;
    struct timespec poll {
      0, kGroupPollNs
    };
    sigtimedwait(&child, nullptr, &poll);
  }
  for (pid_t pid : left) kill(pid, SIGKILL);
  if (!programEnded) waitpid(program, nullptr, 0);
  if (call.terminal) call.terminal->Restore();
  _exit(0);
}

// Waits for the program, as long as we are there; the mask holds our end signals and SIGCHLD
// back except inside the wait, so that neither the program's end nor ours slips by.
int KeepWaiting(pid_t program, pid_t parent, const ProgramCall& call, const ChildSignals& signals) {
  sigset_t waiting = signals.before;
  for (int s : kEndSignals) sigdelset(&waiting, s);
  sigdelset(&waiting, SIGCHLD);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(program, &status, WNOHANG);
    if (done == program || (done < 0 && errno != EINTR)) return status;
    if (getppid() != parent) EndGroupAfterParent(program, call);
    sigsuspend(&waiting);
  }
}

// The keeper: the leader of the program's process group (the terminal's foreground, when we
// had it), a copy of us that runs the program and waits for it. It stays for the signals that
// the group is sent: a Ctrl+C of the terminal is noted for us, the others are the program's to
// obey, and only KILL ends it. When we are gone it ends the group, and then itself. When the
// program has ended it holds the terminal before it reports, so that a Ctrl+C typed just then
// waits as a key.
[[noreturn]] void Keep(const ProgramCall& call, ExecStrings& exec, const ChildSignals& signals,
                       int reportFd, int tty, pid_t parent) {
  setpgid(0, 0);
  GiveTerminal(tty, getpid());
  prctl(PR_SET_PDEATHSIG, SIGHUP);
  if (getppid() != parent) _exit(127);
  for (int s : kEndSignals) {
    struct sigaction action {};
    action.sa_handler = OnKeeperSignal;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
  KeeperReport report;
  int inner[2];
  if (pipe2(inner, O_CLOEXEC) != 0) {
    report.startError = errno;
  } else {
    const pid_t self = getpid();
    pid_t program = fork();
    if (program == 0) {
      close(inner[0]);
      StartProgram(call, exec, signals, inner[1], self);
    }
    close(inner[1]);
    if (program < 0) {
      report.startError = errno;
      close(inner[0]);
    } else if (!StartFailed(inner[0], report.startError)) {
      report.status = KeepWaiting(program, parent, call, signals);
      if (call.terminal) call.terminal->Hold();
      // A Ctrl+C of the terminal that came as the program ended is the user's all the same.
      sigset_t pending;
      if (sigpending(&pending) == 0 && sigismember(&pending, SIGINT)) gKeeperCtrlBreak = 1;
    } else {
      while (waitpid(program, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  report.ctrlBreak = gKeeperCtrlBreak;
  WriteAll(reportFd, {reinterpret_cast<const char*>(&report), sizeof report});
  _exit(0);
}

// A Ctrl+Z stopped the child: we stop too, with the terminal back, as a shell would have us;
// when we are continued, so is the child, with the terminal.
void StopWithChild(pid_t group, int tty, const TerminalModes* terminal) {
  GiveTerminal(tty, getpgrp());
  if (terminal) terminal->Restore();
  raise(SIGTSTP);
  GiveTerminal(tty, group);
  kill(-group, SIGCONT);
}

// Waits for the child and returns its wait status. The first end signal that reaches us
// meanwhile is passed on to its process group (a Ctrl+C during a player is only noted); what
// of the group has not ended after the grace time is ended with KILL.
int WaitForChild(pid_t pid, const ProgramCall& call, const ChildSignals& signals, int tty,
                 bool& ctrlBreak) {
  using Clock = std::chrono::steady_clock;
  gCtrlBreak = 0;
  gPlayerRunning = call.role == ChildRole::kPlayer ? 1 : 0;
  sigset_t waiting = signals.before;
  for (int s : kEndSignals) sigdelset(&waiting, s);
  sigdelset(&waiting, SIGCHLD);
  int status = 0;
  bool leaderEnded = false;
  bool passedOn = false;
  bool killed = false;
  Clock::time_point deadline{};
  for (;;) {
    if (!leaderEnded) {
      pid_t done = waitpid(pid, &status, WNOHANG | (tty >= 0 ? WUNTRACED : 0));
      if (done == pid && WIFSTOPPED(status)) {
        StopWithChild(pid, tty, call.terminal);
        continue;
      }
      if (done == pid || (done < 0 && errno != EINTR)) leaderEnded = true;
    }
    if (gEndSignal != 0 && !passedOn) {
      kill(-pid, gEndSignal);
      passedOn = true;
      deadline = Clock::now() + kGraceTime;
    }
    // Once the program has ended, the rest of its group has what is left of the grace time.
    if (leaderEnded && (!passedOn || killed || kill(-pid, 0) != 0)) break;
    if (passedOn && !killed && Clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      killed = true;
      continue;
    }
    if (passedOn && !killed) {
      struct timespec poll {
        0, kGroupPollNs
      };
      pselect(0, nullptr, nullptr, nullptr, &poll, &waiting);
    } else {
      sigsuspend(&waiting);
    }
  }
  gPlayerRunning = 0;
  ctrlBreak = gCtrlBreak != 0;
  gCtrlBreak = 0;
  return status;
}

ProgramOutcome RunAndWait(const ProgramCall& call) {
  ProgramOutcome outcome;
  ExecStrings exec(call);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    outcome.code = errno;
    return outcome;
  }
  ChildSignals signals;
  // A program that reads the terminal gets its foreground, so that the keys it is sent (Ctrl+C
  // among them) reach its process group and nothing else.
  const int tty = call.inputPath.empty() ? ForegroundTerminal() : -1;
  const pid_t parent = getpid();
  gKeeperCtrlBreak = 0;
  pid_t keeper = fork();
  if (keeper == 0) Keep(call, exec, signals, report[1], tty, parent);
  close(report[1]);
  if (keeper < 0) {
    outcome.code = errno;
    close(report[0]);
    if (tty >= 0) close(tty);
    return outcome;
  }
  setpgid(keeper, keeper);
  int status = WaitForChild(keeper, call, signals, tty, outcome.ctrlBreak);
  if (tty >= 0) {
    GiveTerminal(tty, getpgrp());
    close(tty);
  }
  KeeperReport kept;
  ssize_t got;
  do {
    got = read(report[0], &kept, sizeof kept);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof kept)) {
    status = kept.status;
    if (kept.ctrlBreak && call.role == ChildRole::kPlayer) outcome.ctrlBreak = true;
  }  // else the keeper was ended with KILL, and the program with it
  // A player ended by the Ctrl+C that the terminal sent it was stopped by the user.
  if (call.role == ChildRole::kPlayer &&
      ((WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ||
       (WIFEXITED(status) && WEXITSTATUS(status) == kCtrlBreakStatus)))
    outcome.ctrlBreak = true;
  if (got == static_cast<ssize_t>(sizeof kept) && kept.startError != 0) {
    outcome.how = ProgramOutcome::How::kNotStarted;
    outcome.code = kept.startError;
  } else if (WIFSIGNALED(status)) {
    outcome.how = ProgramOutcome::How::kSignalled;
    outcome.code = WTERMSIG(status);
  } else {
    outcome.how = ProgramOutcome::How::kExited;
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  }
  return outcome;
}

}  // namespace

ProgramOutcome RunProgram(const ProgramCall& call) {
  if (call.terminal) {
    if (call.role == ChildRole::kPlayer)
      call.terminal->Restore();
    else
      call.terminal->Hold();
  }
  ProgramOutcome outcome = RunAndWait(call);
  if (call.terminal) call.terminal->Hold();
  return outcome;
}

std::string SignalText(int signal) {
  const char* name = strsignal(signal);
  return name ? name : "";
}

std::string DescribeOutcome(const ProgramOutcome& outcome) {
  switch (outcome.how) {
    case ProgramOutcome::How::kExited:
      return "exited with status " + std::to_string(outcome.code);
    case ProgramOutcome::How::kSignalled: {
      std::string name = SignalText(outcome.code);
      return "was stopped by signal " + std::to_string(outcome.code) +
             (name.empty() ? name : " (" + name + ")");
    }
    case ProgramOutcome::How::kNotStarted:
      break;
  }
  return "could not be started: " + SystemErrorText(outcome.code);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string FindProgram(std::string_view name, std::string_view pathValue) {
  if (name.empty()) return {};
  std::string wanted(name);
  if (wanted.find('/') != std::string::npos) return IsExecutableFile(wanted) ? wanted : "";
  std::size_t start = 0;
  while (start <= pathValue.size()) {
    std::size_t end = pathValue.find(':', start);
    if (end == std::string_view::npos) end = pathValue.size();
    std::string folder(pathValue.substr(start, end - start));
    start = end + 1;
    if (folder.empty() || folder[0] != '/') continue;
    std::string candidate = folder + (folder.back() == '/' ? "" : "/") + wanted;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

std::vector<std::string> ProcessEnvironment() {
  std::vector<std::string> strings;
  for (char** e = environ; e && *e; ++e) strings.emplace_back(*e);
  return strings;
}

std::string RunningExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string SystemErrorText(int error) {
  return std::strerror(error);
}

struct EndSignalWatch::Previous {
  std::array<struct sigaction, kEndSignals.size()> actions{};
};

// A watch inside another keeps the outer one's actions, so that the outer watch goes on.
EndSignalWatch::EndSignalWatch() : previous_(new Previous) {
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(kEndSignals[i], &action, &previous_->actions[i]);
  }
}

EndSignalWatch::~EndSignalWatch() {
  for (std::size_t i = 0; i < kEndSignals.size(); ++i)
    sigaction(kEndSignals[i], &previous_->actions[i], nullptr);
}

int PendingEndSignal() {
  return gEndSignal;
}

void ClearPendingEndSignal() {
  gEndSignal = 0;
}

void EndBySignal(int signal) {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // A signal whose default action does not end the process (none of ours) still ends it.
  _exit(128 + signal);
}

bool InputIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

bool OutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

struct TerminalModes::Saved {
  int fd = -1;
  struct termios modes {};
  struct termios held {};
  ~Saved() {
    if (fd >= 0) close(fd);
  }
};

namespace {

void SetModes(int fd, const struct termios& modes) {
  // From the background, tcsetattr would stop us with SIGTTOU unless it is held back.
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetattr(fd, TCSADRAIN, &modes);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

TerminalModes::TerminalModes(bool take) {
  if (!take) return;
  auto saved = std::make_unique<Saved>();
  saved->fd = ForegroundTerminal();
  if (saved->fd < 0 || tcgetattr(saved->fd, &saved->modes) != 0) return;
  saved->held = saved->modes;
  saved->held.c_lflag &= static_cast<tcflag_t>(~(ISIG | ICANON | ECHO | IEXTEN));
  saved->held.c_cc[VMIN] = 1;
  saved->held.c_cc[VTIME] = 0;
  saved_ = std::move(saved);
}

TerminalModes::~TerminalModes() {
  Restore();
}

void TerminalModes::Restore() const {
  if (saved_) SetModes(saved_->fd, saved_->modes);
}

void TerminalModes::Hold() const {
  if (saved_) SetModes(saved_->fd, saved_->held);
}

void WaitForKey(const std::function<void()>& prompt) {
  if (!InputIsTerminal()) return;
  struct termios modes {};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  struct termios raw = modes;
  // Ctrl+C and Ctrl+Z are keys here like any other, not signals that end the session.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  // Asked only now, so that a key typed as soon as the question shows is not discarded with
  // those typed before.
  if (prompt) prompt();
  sigset_t held = EndAndChildSignals(), before;
  sigprocmask(SIG_BLOCK, &held, &before);
  sigset_t waiting = before;
  for (int s : kEndSignals) sigdelset(&waiting, s);
  while (gEndSignal == 0) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    int ready = pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr, &waiting);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    // One key may be several bytes (an escape sequence): take what has arrived.
    char bytes[64];
    ssize_t ignored = read(STDIN_FILENO, bytes, sizeof bytes);
    (void)ignored;
    break;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

bool MakePrivateDirectory(const std::string& parent, std::string_view prefix, std::string& path,
                          std::string& message) {
  std::string pattern = parent;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += std::string(prefix) + "XXXXXX";
  if (!mkdtemp(pattern.data())) {
    message = "cannot create a private folder in " + parent + ": " + SystemErrorText(errno);
    return false;
  }
  path = pattern;
  return true;
}

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);
}

bool FolderLock::Take(const std::string& folder, std::string& message) {
  // Made under another name and locked before it is put in place, so that no other launcher
  // ever sees the lock unheld.
  const std::string temp = folder + "/" + std::string(kNewLockFile);
  const std::string lock = folder + "/" + std::string(kLockFile);
  int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || rename(temp.c_str(), lock.c_str()) != 0) {
    message = "cannot lock " + folder + ": " + SystemErrorText(errno);
    if (fd >= 0) {
      close(fd);
      unlink(temp.c_str());
    }
    return false;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return true;
}

void RemoveAbandonedFolders(const std::string& parent, std::string_view prefix) {
  DIR* dir = opendir(parent.c_str());
  if (!dir) return;
  std::vector<std::string> abandoned;
  std::vector<int> held;
  while (struct dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    if (name.size() != prefix.size() + kRandomPart || name.substr(0, prefix.size()) != prefix)
      continue;
    const std::string folder = parent + "/" + std::string(name);
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    int fd = open((folder + "/" + std::string(kLockFile)).c_str(),
                  O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat lockStat {};
    if (fstat(fd, &lockStat) != 0 || !S_ISREG(lockStat.st_mode) ||
        flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    abandoned.push_back(folder);
    held.push_back(fd);  // kept until the folder is gone, so that no one takes it meanwhile
  }
  closedir(dir);
  for (const auto& folder : abandoned) RemoveTree(folder);
  for (int fd : held) close(fd);
}

}  // namespace kv
