// Keys for tests: a script of keys that the program reads as if typed.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>

#include "platform/machine/key_codes.h"
#include "platform/machine/key_input.h"

namespace kv {

// Thrown by ScriptedKeys when the program waits for a key after the script has run out, so that
// a test of a program that never returns by itself ends.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("the key script has run out") {}
};

// Keys for tests: a queue of key strings, each optionally reporting SHIFT held for a number of
// ShiftHeld() calls after it is read. A scripted key arrives when the program waits for one;
// a key pushed as typed ahead is there already, so that a poll without waiting finds it too
// (ESC during a long operation), and the keyboard reset drops it.
class ScriptedKeys : public KeyInput {
 public:
  void Push(const std::string& key, int shiftPolls = 0) {
    keys_.push_back({key, shiftPolls, false});
  }
  void PushTypeAhead(const std::string& key) { keys_.push_back({key, 0, true}); }
  void PushText(const std::string& text) {
    for (char c : text) Push(std::string(1, c));
  }
  void SetCtrlHeld(bool held) { ctrl_ = held; }
  std::size_t pending() const { return keys_.size(); }
  int resets() const { return resets_; }

  std::string ReadKey(int waitMs = 0) override {
    while (!mouse_ && !keys_.empty() && IsMouseKey(keys_.front().key)) keys_.pop_front();
    if (keys_.empty() || (waitMs == 0 && !keys_.front().typedAhead)) {
      if (keys_.empty() && waitMs > 0) throw ScriptEnded();
      return {};
    }
    auto next = keys_.front();
    keys_.pop_front();
    shiftPolls_ = next.shiftPolls;
    return next.key;
  }
  bool ShiftHeld() override {
    if (shiftPolls_ <= 0) return false;
    --shiftPolls_;
    return true;
  }
  bool CtrlHeld() override { return ctrl_; }
  void AcceptMouse(bool on) override { mouse_ = on; }
  void ResetKeyboard() override {
    ++resets_;
    while (!keys_.empty() && keys_.front().typedAhead) keys_.pop_front();
  }

 private:
  struct Scripted {
    std::string key;
    int shiftPolls;
    bool typedAhead;
  };
  std::deque<Scripted> keys_;
  int shiftPolls_ = 0;
  bool ctrl_ = false;
  bool mouse_ = false;
  int resets_ = 0;
};

}  // namespace kv
