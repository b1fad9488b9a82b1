/*
 * Runs a host program and waits for it, with the terminal either handed over or kept while the
 * program's streams go to /dev/null. Both ways find the program first and then save the machine's
 * devices, so a failure of either returns before the terminal is touched. After the run the
 * terminal is seen to first, then the devices are read again, even when the program did not start.
 */
#include "platform/terminal/program_runner.h"

#include <cstdlib>

#include "platform/host/host_process.h"
#include "platform/machine/emulated_machine.h"
#include "platform/terminal/console.h"
#include "platform/terminal/terminal.h"

namespace kv {

namespace {

constexpr std::string_view kNowhere = "/dev/null";
constexpr int kSignalStatusBase = 128;  // as a shell reports a program stopped by a signal

// The call of a program found by its path or on PATH; false with a message when there is none.
bool ProgramCallOf(const std::vector<std::string>& arguments, ProgramCall& call,
                   std::string& message) {
  if (arguments.empty()) return false;
  const char* path = std::getenv("PATH");
  // The fallback serves only an unset PATH; one set to nothing is passed on as it is.
  std::string program = FindProgram(arguments[0], path ? path : "/usr/bin:/bin");
  if (program.empty()) {
    message = arguments[0] + ": not found";
    return false;
  }
  call.path = program;
  call.arguments = arguments;
  call.environment = ProcessEnvironment();
  call.role = ChildRole::kPlayer;
  return true;
}

}  // namespace

bool HostProgramRunner::Run(const std::vector<std::string>& arguments, std::string& message) {
  ProgramCall call;
  if (!ProgramCallOf(arguments, call, message)) return false;
  if (machine_ && !machine_->Save(message)) return false;
  if (terminal_) terminal_->Pause();
  ProgramOutcome outcome = RunProgram(call);
  if (terminal_) terminal_->Resume();
  if (machine_) machine_->Reload();
  // Only a failed start counts as failure: a program that exits non-zero or dies by a signal still
  // gives true.
  if (outcome.how == ProgramOutcome::How::kNotStarted) {
    message = arguments[0] + " " + DescribeOutcome(outcome);
    return false;
  }
  return true;
}

bool HostProgramRunner::RunSilently(const std::vector<std::string>& arguments, int& status,
                                    std::string& message) {
  ProgramCall call;
  if (!ProgramCallOf(arguments, call, message)) return false;
  call.inputPath = call.outputPath = call.errorPath = std::string(kNowhere);
  call.environment.push_back(std::string(kProgressVariable) + "=" +
                             std::string(kProgressInStatusArea));
  if (machine_ && !machine_->Save(message)) return false;
  ProgramOutcome outcome = RunProgram(call);
  // Nothing was paused, so no Resume asks for a redraw; this marks the whole screen for the next
  // flush.
  if (terminal_) terminal_->Repaint();
  if (machine_) machine_->Reload();
  switch (outcome.how) {
    case ProgramOutcome::How::kNotStarted:
      message = arguments[0] + " " + DescribeOutcome(outcome);
      return false;
    case ProgramOutcome::How::kSignalled:
      // A program stopped by SIGINT (2) gives 130.
      status = kSignalStatusBase + outcome.code;
      return true;
    case ProgramOutcome::How::kExited:
      status = outcome.code;
      return true;
  }
  return false;
}

}  // namespace kv
