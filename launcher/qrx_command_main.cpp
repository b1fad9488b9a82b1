// qrx-command: the command interpreter named by COMSPEC. "qrx-command FILE.BAT" (or
// "qrx-command /C LINE") runs a batch; without arguments it starts the user's shell in the
// current directory of the default drive.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/startup.h"
#include "launcher/batch_interpreter.h"
#include "launcher/launcher_texts.h"
#include "platform/dos/dos_services.h"
#include "platform/host/host_files.h"
#include "platform/host/host_process.h"
#include "platform/host/message_catalogue.h"
#include "platform/terminal/console.h"

namespace {

constexpr int kStatusFailed = 1;
// Returned when the machine cannot be opened or the batch cannot be read, which sets these cases
// apart from a batch that ran and failed.
constexpr int kStatusUnreadable = 2;

int RunShell(kv::DosServices& dos, const std::vector<std::string>& environment,
             const kv::TerminalModes& terminal) {
  std::string shell;
  if (!kv::FindVariable(environment, "SHELL", shell) || shell.empty()) shell = "/bin/sh";
  kv::ProgramCall call;
  call.path = shell;
  call.arguments = {shell};
  call.environment = environment;
  kv::HostTemporaryFolders(dos, call.environment);
  call.terminal = &terminal;
  int drive = dos.GetDefaultDrive();
  std::string dir;
  dos.GetCurrentDirectory(drive + 1, dir);
  std::string dosDir = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;
  if (dos.HostPath(dosDir, call.workingDir) != 0) call.workingDir.clear();
  std::cerr << kv::Line(kv::LauncherLine::kTypeExit) << "\n" << std::flush;
  kv::ProgramOutcome outcome = kv::RunProgram(call);
  if (outcome.how == kv::ProgramOutcome::How::kNotStarted) {
    std::cerr << "qrx-command: "
              << kv::Line(kv::LauncherLine::kProgramOutcome,
                          {{"program", shell}, {"outcome", kv::OutcomeText(outcome)}})
              << "\n";
    return kStatusFailed;
  }
  return outcome.how == kv::ProgramOutcome::How::kExited ? outcome.code : kStatusFailed;
}

// Binary mode keeps the line ends and control characters of the batch as they are on disk. When
// the file cannot be opened, text is left untouched.
bool ReadHostFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  // An empty file inserts nothing and sets the fail bit of the string stream, but str() still
  // gives an empty text, so the file counts as read.
  bytes << in.rdbuf();
  text = bytes.str();
  return true;
}

// A song or picture whose type has no player in the configuration: say so and wait for a key,
// so that RETURN on it is not a silent flash of the screen.
int NoPlayer(kv::DosServices& dos, const std::vector<std::string>& files) {
  std::string extension;
  std::string dosPath;
  if (!files.empty() && dos.DosPathOfHost(files.back(), dosPath)) {
    std::string name = dosPath.substr(dosPath.rfind('\\') + 1);
    if (auto dot = name.rfind('.'); dot != std::string::npos) extension = name.substr(dot);
  }
  std::cout << "qrx: "
            << (extension.empty()
                    ? kv::Line(kv::LauncherLine::kNoPlayerForFiles)
                    : kv::Line(kv::LauncherLine::kNoPlayerForType, {{"extension", extension}}))
            << "\n";
  kv::PressKeyToReturn(std::cout);
  return 0;
}

// A batch of the selector's, which keeps its screen while we run with our output discarded,
// shows the progress of a large copy in its status area; a batch run by hand, on our own line.
void ShowProgressOnTerminal(kv::Interpreter& interpreter) {
  const char* place = std::getenv(kv::kProgressVariable);
  if (place && std::string_view(place) == kv::kProgressInStatusArea) {
    interpreter.progressFd = kv::OpenTerminalForWriting();
    interpreter.progressInStatusArea = true;
  } else if (kv::ErrorIsTerminal()) {
    interpreter.progressFd = 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  kv::KeepWritesPastTheSizeLimitFailing();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // The language that qrx chose and passes on in QRX_LANG.
  std::string programDir = kv::RunningExecutablePath();
  programDir = programDir.substr(0, programDir.rfind('/') + 1);
  kv::UseLauncherLanguage(kv::ChooseLanguage(kv::ProcessEnvironment()),
                          kv::LocaleFolder(programDir));
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::cout << kv::Line(kv::LauncherLine::kCommandUsage);
    return 0;
  }
  std::string message;
  auto dos = kv::DosServices::FromEnvironment(message);
  if (!dos) {
    std::cerr << "qrx-command: " << message << "\n";
    return kStatusUnreadable;
  }
  dos->SetConfigurationFiles(kv::ConfigurationFiles());
  kv::EndSignalWatch signals;
  kv::TerminalModes terminal;
  if (!arguments.empty() && arguments[0] == "--no-player")
    return NoPlayer(*dos, {arguments.begin() + 1, arguments.end()});

  kv::Interpreter interpreter;
  interpreter.dos = dos.get();
  interpreter.terminal = &terminal;
  interpreter.environment = kv::ProcessEnvironment();
  std::error_code error;
  interpreter.workingDir = std::filesystem::current_path(error).string();
  ShowProgressOnTerminal(interpreter);

  int status = 0;
  if (arguments.empty()) {
    status = RunShell(*dos, interpreter.environment, terminal);
  } else {
    kv::BatchResult result;
    bool line = arguments[0] == "/C" || arguments[0] == "/c";
    if (line) arguments.erase(arguments.begin());
    std::string text;
    for (const auto& argument : arguments) text += (text.empty() ? "" : " ") + argument;
    if (!line && arguments.size() == 1 && text.find('/') != std::string::npos) {
      // A host path, as a user may give it.
      std::string bytes;
      if (!ReadHostFile(text, bytes)) {
        std::cerr << "qrx-command: " << kv::Line(kv::LauncherLine::kCannotRead, {{"file", text}})
                  << "\n";
        return kStatusUnreadable;
      }
      result = kv::RunBatchText(interpreter, bytes);
    } else if (arguments.size() == 1 && !line) {
      result = kv::RunBatchFile(interpreter, text);
    } else {
      // As with COMMAND /C, the command line itself is not echoed.
      result = kv::RunBatchText(interpreter, "@" + text);
    }
    if (!result.read)
      status = kStatusUnreadable;
    else if (result.programFailed || result.stopped || result.deleteFailed)
      status = kStatusFailed;
  }
  terminal.Restore();
  if (int signal = kv::PendingEndSignal()) kv::EndBySignal(signal);
  return status;
}
