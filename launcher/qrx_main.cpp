// qrx: the Launcher of Kotavine.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/host/host_files.h"
#include "platform/host/host_process.h"

int main(int argc, char** argv) {
  kv::KeepWritesPastTheSizeLimitFailing();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  kv::LaunchOptions options;
  std::string message;
  switch (kv::ParseLauncherArguments(arguments, options, message)) {
    case kv::LaunchRequest::kHelp:
      std::cout << kv::LauncherUsage();
      return 0;
    case kv::LaunchRequest::kVersion:
      std::cout << kv::kLauncherVersion << "\n";
      return 0;
    case kv::LaunchRequest::kBadArguments:
      std::cerr << "qrx: " << message << "\nTry 'qrx --help' for more information.\n";
      return 2;
    case kv::LaunchRequest::kRun:
      break;
  }

  kv::LauncherContext context;
  std::error_code error;
  std::filesystem::path self = kv::RunningExecutablePath();
  if (self.empty()) self = std::filesystem::canonical(argv[0], error);
  context.programDir = self.parent_path().string();
  context.environment = kv::ProcessEnvironment();
  context.workingDir = std::filesystem::current_path(error).string();
  context.interactive = kv::InputIsTerminal();
  context.ownsTerminal = true;
  int status = 1;
  try {
    status = kv::RunLauncher(options, context);
  } catch (const std::exception& e) {
    std::cerr << "qrx: " << e.what() << "\n";
  }
  if (int signal = kv::PendingEndSignal()) kv::EndBySignal(signal);
  return status;
}
