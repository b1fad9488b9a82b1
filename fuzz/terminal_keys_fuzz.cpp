// Any bytes as what the terminal sends: no crash, no hang; every step of the decoder uses at
// least one byte and no more than there are, it waits for more only while more may come, every
// key is a key code string or a mouse key of a form the program knows, and the keys come out the
// same whether the bytes arrive at once or one by one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "platform/machine/key_codes.h"
#include "platform/terminal/terminal_keys.h"

namespace {

using kv::fuzz::Check;

struct Seen {
  kv::KeyEvent::Kind kind;
  std::string key;
  int value;
  bool operator==(const Seen&) const = default;
};

void CheckKey(const kv::KeyEvent& event) {
  if (event.kind != kv::KeyEvent::Kind::kKey) return;
  const std::string& key = event.key;
  // A mouse report: NUL, its code, the action and a cell on the screen's scale.
  kv::MouseReport mouse;
  if (kv::ReadMouseKey(key, mouse)) {
    Check(mouse.action == kv::MouseAction::kClick || mouse.action == kv::MouseAction::kWheelUp ||
          mouse.action == kv::MouseAction::kWheelDown);
    Check(mouse.row >= 1 && mouse.column >= 1);
    return;
  }
  Check(!key.empty() && key.size() <= 2);
  // NUL and a code for a special key; else one byte or one double-byte character.
  if (key[0] == '\0') Check(key.size() == 2);
}

// Decodes everything at the start of `unread` that can be decoded.
void Drain(std::string& unread, bool atEnd, std::vector<Seen>& seen) {
  while (!unread.empty()) {
    kv::DecodedInput decoded = kv::DecodeInputBytes(unread, atEnd);
    if (!decoded.complete) {
      Check(!atEnd);
      return;
    }
    Check(decoded.used >= 1 && decoded.used <= unread.size());
    CheckKey(decoded.event);
    seen.push_back(Seen{decoded.event.kind, decoded.event.key, decoded.event.value});
    unread.erase(0, decoded.used);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<Seen> whole, oneByOne;
  std::string unread = bytes;
  Drain(unread, true, whole);
  unread.clear();
  for (char c : bytes) {
    unread.push_back(c);
    Drain(unread, false, oneByOne);
  }
  Drain(unread, true, oneByOne);
  Check(whole == oneByOne);

  // The other readers of the terminal's keys: characters and the names of curses keys.
  if (size >= 4) {
    char32_t code = static_cast<char32_t>(data[0]) | static_cast<char32_t>(data[1]) << 8 |
                    static_cast<char32_t>(data[2]) << 16 | static_cast<char32_t>(data[3]) << 24;
    CheckKey(kv::CharacterEvent(code));
  }
  CheckKey(kv::CursesKeyEvent(bytes));
  return 0;
}
