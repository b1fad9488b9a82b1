#include "platform/terminal/console.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/write_all.h"

namespace kv {

std::string TerminalProblem() {
  // The terminal backend draws on /dev/tty, so that is the terminal that must be there.
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::string("there is none (/dev/tty: ") + std::strerror(errno) + ")";
  const char* type = std::getenv("TERM");
  std::string problem;
  int error = 0;
  if (type == nullptr || *type == '\0') {
    problem = "TERM is not set";
  } else if (setupterm(type, fd, &error) != OK) {
    problem = std::string("the terminal type \"") + type + "\" is unknown";
  } else {
    const char* cup = tigetstr("cup");
    if (cup == nullptr || cup == reinterpret_cast<const char*>(-1))
      problem = std::string("the terminal type \"") + type + "\" cannot move the cursor";
    del_curterm(cur_term);
  }
  close(fd);
  return problem;
}

void RestoreTerminalScreen() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  // The keyboard protocol keeps a stack of flags per screen: the program pushed on its own, and
  // it is popped there, before the normal screen (and the shell's flags) come back.
  std::string reset = "\x1b[<u\x1b[?1004l";
  const char* type = std::getenv("TERM");
  int error = 0;
  if (type != nullptr && *type != '\0' && setupterm(type, fd, &error) == OK) {
    for (const char* capability : {"rmkx", "cnorm", "sgr0", "rmcup"}) {
      const char* text = tigetstr(capability);
      if (text != nullptr && text != reinterpret_cast<const char*>(-1)) reset += text;
    }
    del_curterm(cur_term);
  } else {
    // The common forms: keypad off, cursor on, plain colours, the normal screen.
    reset += "\x1b[?1l\x1b>\x1b[?25h\x1b[0m\x1b[?1049l";
  }
  WriteAll(fd, reset);
  close(fd);
}

int OpenTerminalForWriting() {
  return open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

bool ErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

}  // namespace kv
