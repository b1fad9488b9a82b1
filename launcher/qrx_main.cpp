// qrx: the Launcher of Kotavine.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "launcher/launcher_texts.h"
#include "platform/host/host_files.h"
#include "platform/host/host_process.h"
#include "platform/host/message_catalogue.h"

int main(int argc, char** argv) {
  kv::KeepWritesPastTheSizeLimitFailing();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  kv::LauncherContext context;
  std::error_code error;
  std::filesystem::path self = kv::RunningExecutablePath();
  // Fallback when the system does not tell the path of the executable. The overload with an error
  // code does not throw; on failure it returns an empty path, and programDir is then empty too.
  if (self.empty()) self = std::filesystem::canonical(argv[0], error);
  context.programDir = self.parent_path().string();
  context.environment = kv::ProcessEnvironment();
  const std::string localeFolder = kv::LocaleFolder(context.programDir);

  // The language is set before the arguments are parsed because parsing can already produce a
  // message for the user.
  std::string language = kv::ChooseLanguage(context.environment);
  kv::UseLauncherLanguage(language, localeFolder);
  kv::LaunchOptions options;
  std::string message;
  kv::LaunchRequest request = kv::ParseLauncherArguments(arguments, options, message);
  // --lang outranks the locale for our own lines too, those of the command line included.
  if (!options.language.empty() && options.language != language) {
    language = options.language;
    kv::UseLauncherLanguage(language, localeFolder);
    request = kv::ParseLauncherArguments(arguments, options, message);
  }
  switch (request) {
    case kv::LaunchRequest::kHelp:
      std::cout << kv::LauncherUsage();
      return 0;
    case kv::LaunchRequest::kVersion:
      std::cout << kv::kLauncherVersion << "\n";
      return 0;
    case kv::LaunchRequest::kBadArguments:
      std::cerr << "qrx: " << message << "\n" << kv::Line(kv::LauncherLine::kTryHelp) << "\n";
      return 2;
    case kv::LaunchRequest::kRun:
      break;
  }
  // The selector and the command interpreter speak the language we chose.
  if (kv::IsLanguageChoice(language)) options.language = language;

  // If the working directory cannot be read, for instance because it was removed, this leaves an
  // empty string instead of throwing.
  context.workingDir = std::filesystem::current_path(error).string();
  context.interactive = kv::InputIsTerminal();
  context.ownsTerminal = true;
  // Stays 1 when RunLauncher throws, so an exception is reported as a failure.
  int status = 1;
  try {
    status = kv::RunLauncher(options, context);
  } catch (const std::exception& e) {
    std::cerr << "qrx: " << e.what() << "\n";
  }
  // Comes last, after RunLauncher has removed its machine directory. It also runs after an
  // exception, and a pending signal takes precedence over the status.
  if (int signal = kv::PendingEndSignal()) kv::EndBySignal(signal);
  return status;
}
