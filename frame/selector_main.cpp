// qrx-select: the selector, started by the Launcher.
#include <cstdio>
#include <string>

#include "frame/startup.h"
#include "platform/dos_services.h"
#include "platform/graphics_memory.h"
#include "platform/program_runner.h"
#include "platform/terminal.h"
#include "platform/console.h"
#include "platform/text_screen.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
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
  kv::GraphicsMemory graphics;
  kv::TextScreen screen(graphics);
  kv::Terminal terminal(screen, dos.get());
  kv::HostProgramRunner runner;
  kv::Platform platform{&screen, &terminal, dos.get(), &graphics, &runner};
  int status = kv::RunSelector(platform, tail);
  terminal.Finish();
  return status;
}
