// The keyboard as the program sees it: key code strings (platform/machine/key_codes.h), the SHIFT
// and CTRL state, and a reset that drops waiting keys.
#pragma once

#include <string>

namespace kv {

// How long a waiting loop lets one poll block; short enough that loops which test a drive
// between polls stay responsive, long enough that they do not spin.
inline constexpr int kKeyPollMs = 50;

class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // The next key code string, or the empty string when none arrives within waitMs.
  virtual std::string ReadKey(int waitMs = 0) = 0;
  virtual bool ShiftHeld() = 0;
  virtual bool CtrlHeld() = 0;
  virtual void ResetKeyboard() = 0;
  // Whether mouse keys (platform/machine/key_codes.h) reach the program: only where it waits for a
  // command, never in a question. A report that comes while they are off is dropped.
  virtual void AcceptMouse(bool) {}
};

// Thrown by a KeyInput whose user asked to leave while the program cannot be shown (a terminal
// too small for it): the program ends as after its quit question.
struct QuitRequest {};

}  // namespace kv
