// A program run on a pseudo-terminal of our own, as a user's terminal would run it: the
// benchmarks time the real selector from its start to its first wait for a key and count the
// bytes it sends, without tmux or a terminal emulator in between. The terminal side answers the
// queries a program makes at start (device attributes, cursor position) as xterm does, and
// never claims the kitty keyboard protocol; asked to, it takes the images of the kitty graphics
// protocol as kitty does (it answers the protocol's question with an OK), or names sixel
// graphics among its features and tells its cells' size in pixels.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/host_process.h"

namespace kv {

class PseudoTerminal {
 public:
  using Clock = std::chrono::steady_clock;

  PseudoTerminal() = default;
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // Starts the program of call (path, arguments, environment, working directory; the other
  // fields are not used) in a session of its own whose controlling terminal, standard input and
  // output is a new pseudo-terminal of rows x columns. False with a message when it cannot.
  bool Start(const ProgramCall& call, int rows, int columns, std::string& message);

  // Reads what the program writes until it has written nothing for quietMs, it has ended, or
  // timeoutMs have passed since the call, answering its queries. True when it fell quiet (or
  // ended) within the time.
  bool ReadUntilQuiet(int quietMs, int timeoutMs);
  // Reads what the program has written by now, answering its queries, without waiting.
  void ReadAvailable();
  // Types bytes at the terminal.
  void Send(std::string_view bytes);
  // Whether the program itself, not a process group that it gave the terminal to, is the
  // terminal's foreground; whether a key typed now would be a signal rather than a byte to read.
  bool ProgramHasForeground() const;
  bool KeysAreSignals() const;
  // Stops the program where it is (true once it has stopped), and lets it go on.
  bool Freeze();
  void Thaw();
  // Answers the question of the kitty graphics protocol as a terminal that speaks it.
  void AnswerKittyGraphics(bool on) { kittyGraphics_ = on; }
  // Answers the device attributes as a terminal of sixel graphics does.
  void AnswerSixel(bool on) { sixel_ = on; }
  // Tells the size of its cells in pixels (through the window size), as most graphical
  // terminals do; 0 x 0 (the default): not told. Takes effect at Start.
  void CellPixels(int width, int height) {
    cellWidth_ = width;
    cellHeight_ = height;
  }
  // Answers every query this late, as a terminal at the other end of a network does.
  void DelayAnswers(int ms) { answerDelay_ = std::chrono::milliseconds(ms); }
  // Ends the program (SIGTERM to its session, SIGKILL if it lingers) and waits for it; the
  // outcome of its end, however it came.
  ProgramOutcome Stop();

  // Everything the program wrote (what it wrote while it ended included), and when it was forked
  // and last wrote or was reaped.
  const std::string& output() const { return output_; }
  void ClearOutput() { output_.clear(); }
  Clock::time_point started() const { return started_; }
  Clock::time_point lastOutput() const { return lastOutput_; }
  bool ended() const { return ended_; }
  int pid() const { return pid_; }
  // The time it has run on the processors (to its end, for one that ended while read), from the
  // kernel's own count: unlike the time on the clock, it does not grow on a busy machine.
  Clock::duration CpuTime() const;
  Clock::time_point endedAt() const { return endedAt_; }

 private:
  void Answer(std::string_view chunk);
  void Reply(std::string_view reply);
  void SendDueReplies();
  void Reap(bool wait);
  void Drain();

  bool kittyGraphics_ = false;
  bool sixel_ = false;
  int cellWidth_ = 0;
  int cellHeight_ = 0;
  Clock::duration answerDelay_{};
  std::vector<std::pair<Clock::time_point, std::string>> replies_;  // sent when their time comes
  int master_ = -1;
  int pid_ = -1;
  int pidfd_ = -1;
  bool ended_ = false;
  ProgramOutcome outcome_;
  std::string output_;
  std::string pending_;  // the end of the last chunk, where a query may have begun
  Clock::time_point started_{};
  Clock::time_point lastOutput_{};
  Clock::time_point endedAt_{};
  Clock::duration endedCpu_{};
};

}  // namespace kv
