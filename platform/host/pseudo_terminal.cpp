#include "platform/host/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/write_all.h"

namespace kv {
namespace {

// What xterm answers: a VT220 with the usual features, and the cursor at the top left.
constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";
constexpr std::string_view kDeviceAttributesQueryZero = "\x1b[0c";
constexpr std::string_view kDeviceAttributesAnswer = "\x1b[?62;22c";
// ... and one that draws sixel graphics (feature 4), as xterm -ti vt340 does.
constexpr std::string_view kSixelAttributesAnswer = "\x1b[?62;4;22c";
constexpr std::string_view kCursorPositionQuery = "\x1b[6n";
constexpr std::string_view kCursorPositionAnswer = "\x1b[1;1R";
// The start of the kitty graphics question, whose image it names.
constexpr std::string_view kKittyGraphicsQuery = "\x1b_Gi=31,";
constexpr std::string_view kKittyGraphicsAnswer = "\x1b_Gi=31;OK\x1b\\";
constexpr std::size_t kLongestQuery = kKittyGraphicsQuery.size();

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

PseudoTerminal::~PseudoTerminal() {
  if (pid_ > 0 && !ended_) Stop();
  if (master_ >= 0) close(master_);
  if (pidfd_ >= 0) close(pidfd_);
}

bool PseudoTerminal::Start(const ProgramCall& call, int rows, int columns, std::string& message) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_xpixel = static_cast<unsigned short>(columns * cellWidth_);
  size.ws_ypixel = static_cast<unsigned short>(rows * cellHeight_);
  // Everything the child needs is made before the spawn, so that the time from here to its exec
  // is the same for every program started this way.
  std::vector<std::string> arguments = call.arguments;
  std::vector<std::string> environment = call.environment;
  auto argv = Pointers(arguments);
  auto envp = Pointers(environment);
  output_.clear();
  pending_.clear();
  replies_.clear();
  ended_ = false;
  endedCpu_ = {};
  outcome_ = ProgramOutcome{};
  // The terminal is opened before the clock starts, and the program is spawned without a copy
  // of this process's memory (a fork of a large benchmark takes milliseconds): the time is the
  // program's own, from its start to its reaping, the same for every program started this way.
  int master = -1, slave = -1;
  char slaveName[128];
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    message = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_init(&actions);
  // A session of its own, whose controlling terminal is the first terminal it opens.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  int error = ptsname_r(master, slaveName, sizeof slaveName);
  if (error == 0) {
    posix_spawn_file_actions_addopen(&actions, 0, slaveName, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    if (!call.workingDir.empty())
      posix_spawn_file_actions_addchdir_np(&actions, call.workingDir.c_str());
    started_ = Clock::now();
    pid_t pid = -1;
    error = posix_spawn(&pid, call.path.c_str(), &actions, &attributes, argv.data(), envp.data());
    pid_ = error == 0 ? pid : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(slave);
  if (error != 0) {
    message = "cannot start " + call.path + ": " + std::strerror(error);
    close(master);
    return false;
  }
  master_ = master;
  // Its end is seen when it comes, not when the last holder of the terminal lets it go.
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  lastOutput_ = started_;
  return true;
}

void PseudoTerminal::Answer(std::string_view chunk) {
  const std::string_view attributes = sixel_ ? kSixelAttributesAnswer : kDeviceAttributesAnswer;
  const std::string_view queries[][2] = {
      {kDeviceAttributesQuery, attributes},
      {kDeviceAttributesQueryZero, attributes},
      {kCursorPositionQuery, kCursorPositionAnswer},
  };
  std::string text = pending_ + std::string(chunk);
  std::size_t answered = 0;
  for (std::size_t at = text.find('\x1b'); at != std::string::npos;
       at = text.find('\x1b', at + 1)) {
    for (const auto& [query, reply] : queries) {
      if (text.compare(at, query.size(), query) != 0) continue;
      Reply(reply);
      answered = at + query.size();
    }
    if (kittyGraphics_ && text.compare(at, kKittyGraphicsQuery.size(), kKittyGraphicsQuery) == 0) {
      Reply(kKittyGraphicsAnswer);
      answered = at + kKittyGraphicsQuery.size();
    }
  }
  // Only the tail can hold the start of a query that the next chunk completes.
  std::size_t keep = text.size() > kLongestQuery - 1 ? text.size() - (kLongestQuery - 1) : 0;
  pending_ = text.substr(std::max(keep, answered));
}

void PseudoTerminal::Reply(std::string_view reply) {
  if (answerDelay_ == Clock::duration::zero()) {
    Send(reply);
    return;
  }
  replies_.emplace_back(Clock::now() + answerDelay_, std::string(reply));
}

void PseudoTerminal::SendDueReplies() {
  auto now = Clock::now();
  std::size_t sent = 0;
  while (sent < replies_.size() && replies_[sent].first <= now) Send(replies_[sent++].second);
  replies_.erase(replies_.begin(), replies_.begin() + static_cast<std::ptrdiff_t>(sent));
}

void PseudoTerminal::Reap(bool wait) {
  if (pid_ <= 0 || ended_) return;
  int status = 0;
  pid_t done = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  if (done != pid_) return;
  ended_ = true;
  endedAt_ = Clock::now();
  if (WIFEXITED(status)) {
    outcome_.how = ProgramOutcome::How::kExited;
    outcome_.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome_.how = ProgramOutcome::How::kSignalled;
    outcome_.code = WTERMSIG(status);
  }
}

bool PseudoTerminal::ReadUntilQuiet(int quietMs, int timeoutMs) {
  if (master_ < 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto quietFrom = Clock::now();
  char buffer[65536];
  for (;;) {
    auto now = Clock::now();
    if (now >= deadline) return false;
    auto untilQuiet = quietFrom + std::chrono::milliseconds(quietMs) - now;
    if (untilQuiet <= Clock::duration::zero()) return true;
    SendDueReplies();
    auto wait = untilQuiet;
    if (!replies_.empty()) wait = std::min(wait, replies_.front().first - now);
    int waitMs =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count() + 1);
    struct pollfd fds[2] = {{master_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
    int ready = poll(fds, pidfd_ >= 0 ? 2 : 1, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      // It has ended: its time on the processors taken while it can still be read, reaped,
      // and then what it wrote before its end is read.
      endedCpu_ = CpuTime();
      Reap(true);
      Drain();
      return true;
    }
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      lastOutput_ = quietFrom = Clock::now();
      std::string_view chunk(buffer, static_cast<std::size_t>(n));
      output_ += chunk;
      Answer(chunk);
      continue;
    }
    // The program has ended and closed its side (EIO on Linux).
    endedCpu_ = CpuTime();
    Reap(true);
    return true;
  }
}

PseudoTerminal::Clock::duration PseudoTerminal::CpuTime() const {
  if (ended_) return endedCpu_;
  // The first field of schedstat: the nanoseconds the program ran, its kernel work included.
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid_) + "/schedstat").c_str(), "r");
  if (file == nullptr) return {};
  unsigned long long ns = 0;
  int read = std::fscanf(file, "%llu", &ns);
  std::fclose(file);
  return read == 1 ? std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns))
                   : Clock::duration{};
}

void PseudoTerminal::Drain() {
  char buffer[65536];
  struct pollfd fd {
    master_, POLLIN, 0
  };
  while (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    output_.append(buffer, static_cast<std::size_t>(n));
  }
}

void PseudoTerminal::ReadAvailable() {
  if (master_ < 0) return;
  SendDueReplies();
  char buffer[65536];
  struct pollfd fd {
    master_, POLLIN, 0
  };
  while (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    lastOutput_ = Clock::now();
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    output_ += chunk;
    Answer(chunk);
  }
}

bool PseudoTerminal::ProgramHasForeground() const {
  return master_ >= 0 && pid_ > 0 && tcgetpgrp(master_) == pid_;
}

bool PseudoTerminal::KeysAreSignals() const {
  struct termios modes {};
  return master_ >= 0 && tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ISIG) != 0;
}

bool PseudoTerminal::Freeze() {
  if (pid_ <= 0 || ended_ || kill(pid_, SIGSTOP) != 0) return false;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, WUNTRACED);
  } while (done < 0 && errno == EINTR);
  if (done == pid_ && WIFSTOPPED(status)) return true;
  // It ended first: its end is kept as Reap would keep it.
  if (done == pid_) {
    ended_ = true;
    endedAt_ = Clock::now();
    outcome_.how =
        WIFEXITED(status) ? ProgramOutcome::How::kExited : ProgramOutcome::How::kSignalled;
    outcome_.code = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
  }
  return false;
}

void PseudoTerminal::Thaw() {
  if (pid_ > 0 && !ended_) kill(pid_, SIGCONT);
}

void PseudoTerminal::Send(std::string_view bytes) {
  if (master_ >= 0) WriteAll(master_, bytes);
}

ProgramOutcome PseudoTerminal::Stop() {
  if (pid_ > 0 && !ended_) {
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 200 && !ended_; ++i) {
      // Drain what it writes while it restores the terminal, so that it never blocks on a full
      // pseudo-terminal.
      char buffer[4096];
      struct pollfd fd {
        master_, POLLIN, 0
      };
      if (poll(&fd, 1, 10) > 0) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) Reap(true);
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
      }
      Reap(false);
    }
    if (!ended_) {
      kill(-pid_, SIGKILL);
      Reap(true);
    }
  }
  if (master_ >= 0) {
    close(master_);
    master_ = -1;
  }
  return outcome_;
}

}  // namespace kv
