// Programs that the selector runs while it stays: the command interpreter, interactively for the
// vertical-bar key (the terminal handed over to it for as long as it runs), or with the batch of
// a file operation (the terminal kept by the selector).
#pragma once

#include <string>
#include <vector>

namespace kv {

class MachineDevices;
class Terminal;

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Runs a host program with the arguments (its name first) and waits; false with a message
  // when it could not be started.
  virtual bool Run(const std::vector<std::string>& arguments, std::string& message) = 0;
  // Runs a host program while the selector keeps the terminal: no input, its output and errors
  // discarded, so that nothing it prints lands on the selector's screen. False with a message
  // when it could not be started; otherwise status is its exit status, or 128 + the number of
  // the signal that stopped it.
  virtual bool RunSilently(const std::vector<std::string>& arguments, int& status,
                           std::string& message) = 0;
};

// The real one: the program in the foreground of our terminal, found by its path or on PATH.
// The terminal (may be null) is paused while the program runs. The machine's devices, when
// given, are saved before the program runs and read again after it, since a program of ours
// started from it may use them.
class HostProgramRunner : public ProgramRunner {
 public:
  explicit HostProgramRunner(Terminal* terminal = nullptr, MachineDevices* machine = nullptr)
      : terminal_(terminal), machine_(machine) {}
  bool Run(const std::vector<std::string>& arguments, std::string& message) override;
  bool RunSilently(const std::vector<std::string>& arguments, int& status,
                   std::string& message) override;

 private:
  Terminal* terminal_;
  MachineDevices* machine_;
};

// For tests: records what it was asked to run.
class RecordingRunner : public ProgramRunner {
 public:
  bool Run(const std::vector<std::string>& arguments, std::string&) override {
    calls.push_back(arguments);
    return true;
  }
  bool RunSilently(const std::vector<std::string>& arguments, int& status, std::string&) override {
    calls.push_back(arguments);
    status = 0;
    return true;
  }
  std::vector<std::vector<std::string>> calls;
};

}  // namespace kv
