#include "platform/program_runner.h"

#include <cstdlib>

#include "platform/host_process.h"
#include "platform/terminal.h"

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
  if (terminal_) terminal_->Pause();
  ProgramOutcome outcome = RunProgram(call);
  if (terminal_) terminal_->Resume();
  if (outcome.how == ProgramOutcome::How::kNotStarted) {
    message = arguments[0] + " " + DescribeOutcome(outcome);
    return false;
  }
  return true;
}

}  // namespace kv
