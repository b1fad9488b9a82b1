/*
 * Finds the program, saves the machine's devices if it was given any, runs the program for the
 * lifetime of a TerminalPause, and reloads the devices before it judges the outcome.
 */
#include "platform/program_runner.h"

#include <cstdlib>

#include "platform/emulated_machine.h"
#include "platform/host_process.h"
#include "platform/terminal_pause.h"

namespace kv {

bool HostProgramRunner::Run(const std::vector<std::string>& arguments, std::string& message) {
  if (arguments.empty()) return false;
  const char* path = std::getenv("PATH");
  std::string program = FindProgram(arguments[0], path ? path : "/usr/bin:/bin");
  if (program.empty()) {
    message = arguments[0] + ": not found";
    return false;
  }
  ProgramCall call;
  call.path = program;
  call.arguments = arguments;
  call.environment = ProcessEnvironment();
  call.role = ChildRole::kPlayer;
  if (machine_ && !machine_->Save(message)) return false;
  TerminalPause pause;
  ProgramOutcome outcome = RunProgram(call);
  if (machine_) machine_->Reload();
  // Only a program that never started is a failure here; any other outcome, whatever the program's
  // exit status, returns true.
  if (outcome.how == ProgramOutcome::How::kNotStarted) {
    message = arguments[0] + " " + DescribeOutcome(outcome);
    return false;
  }
  return true;
}

}  // namespace kv
