/*
 * Tries the controlling terminal and its terminfo entry, and returns a phrase saying what is
 * wrong, empty when the cursor can be moved.
 */
#include "platform/console.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kv {

std::string TerminalProblem() {
  // The terminal backend draws on /dev/tty, so that is the terminal that must be there.
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::string("there is none (/dev/tty: ") + std::strerror(errno) + ")";
  const char* type = std::getenv("TERM");
  std::string problem;
  int error = 0;
  // With an error pointer, setupterm returns on failure instead of printing and exiting the
  // process.
  if (type == nullptr || *type == '\0') {
    problem = "TERM is not set";
  } else if (setupterm(type, fd, &error) != OK) {
    problem = std::string("the terminal type \"") + type + "\" is unknown";
  } else {
    const char* cup = tigetstr("cup");
    // Null means the entry lacks cup, -1 that it is no string capability.
    if (cup == nullptr || cup == reinterpret_cast<const char*>(-1))
      problem = std::string("the terminal type \"") + type + "\" cannot move the cursor";
    del_curterm(cur_term);
  }
  close(fd);
  return problem;
}

}  // namespace kv
