// Programs that the selector runs while it stays: the command interpreter, interactively for the
// vertical-bar key. The terminal is handed over to the program for as long as it runs.
#pragma once

#include <string>
#include <vector>

namespace kv {

class MachineDevices;

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Runs a host program with the arguments (its name first) and waits; false with a message
  // when it could not be started.
  virtual bool Run(const std::vector<std::string>& arguments, std::string& message) = 0;
};

// The real one: the program in the foreground of our terminal, found by its path or on PATH.
// The machine's devices, when given, are saved before the program runs and read again after it,
// since a program of ours started from it may use them.
class HostProgramRunner : public ProgramRunner {
 public:
  explicit HostProgramRunner(MachineDevices* machine = nullptr) : machine_(machine) {}
  bool Run(const std::vector<std::string>& arguments, std::string& message) override;

 private:
  MachineDevices* machine_;
};

// For tests: records what it was asked to run.
class RecordingRunner : public ProgramRunner {
 public:
  bool Run(const std::vector<std::string>& arguments, std::string&) override {
    calls.push_back(arguments);
    return true;
  }
  std::vector<std::vector<std::string>> calls;
};

}  // namespace kv
