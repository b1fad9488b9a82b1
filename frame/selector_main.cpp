// qrx-select: the selector, started by the Launcher.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/language.h"
#include "frame/startup.h"
#include "frame/texts.h"
#include "platform/dos/dos_services.h"
#include "platform/host/host_files.h"
#include "platform/host/host_process.h"
#include "platform/host/message_catalogue.h"
#include "platform/host/sjis_display.h"
#include "platform/machine/emulated_machine.h"
#include "platform/machine/selector_end.h"
#include "platform/machine/text_screen.h"
#include "platform/terminal/console.h"
#include "platform/terminal/program_runner.h"
#include "platform/terminal/terminal.h"

int main(int argc, char** argv) {
  kv::KeepWritesPastTheSizeLimitFailing();
  std::string tail;
  bool help = false;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
    const std::string word = argv[i];
    help = help || word == "--help" || word == "-h";
  }
  std::string programDir = kv::RunningExecutablePath();
  programDir = programDir.substr(0, programDir.rfind('/') + 1);
  kv::UseLanguage(kv::ChooseLanguage(kv::ProcessEnvironment()), kv::LocaleFolder(programDir));
  // Started by hand: one line that says what starts it.
  if (help || !kv::CarriesLaunchMarker(tail)) {
    std::fprintf(stderr, "%s\n", kv::SjisToUtf8(kv::kTextStartedByQrx).c_str());
    return 2;
  }
  std::string problem = kv::TerminalProblem();
  if (!problem.empty()) {
    std::fprintf(stderr, "qrx needs a terminal: %s\n", problem.c_str());
    return kv::kStatusNoTerminal;
  }
  std::string message;
  auto dos = kv::DosServices::FromEnvironment(message);
  if (!dos) {
    std::fprintf(stderr, "qrx-select: %s\n", message.c_str());
    return 2;
  }
  auto machine = kv::MachineDevices::FromEnvironment();
  kv::TextScreen screen(machine->graphics);
  kv::Terminal terminal(screen, dos.get());
  kv::HostProgramRunner runner(&terminal, machine.get());
  kv::Platform platform{&screen, &terminal,     dos.get(),       &machine->graphics,
                        &runner, &machine->ems, &machine->memory};
  kv::SelectorEnd end;
  int status = kv::RunSelector(platform, tail, &end);
  terminal.Finish();
  // The Launcher learns how this run ended: whether a key was read, and the error it showed.
  end.keyRead = terminal.KeyWasRead();
  const char* machineDir = std::getenv("QRX_MACHINE");
  if (machineDir != nullptr && *machineDir != '\0') {
    if (!kv::SaveSelectorEnd(machineDir, end, message))
      std::fprintf(stderr, "qrx-select: %s\n", message.c_str());
  } else if (end.error != 0) {
    std::fprintf(stderr, "qrx-select: error %d: %s%s\n", end.error, end.text.c_str(),
                 end.file.empty() ? "" : (" (" + end.file + ")").c_str());
  }
  // What the selector leaves in the machine is there for the player and the next start.
  if (!machine->Save(message)) {
    std::fprintf(stderr, "qrx-select: %s\n", message.c_str());
    if (status == 0) status = 2;
  }
  return status;
}
