// Whatever the terminal sends (keys, answers, broken or endless sequences) is decoded one piece
// at a time: every step takes at least one byte and no more than there are, a step that waits
// for more bytes takes them when the input ends, and no key is made of nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/terminal_keys.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    kv::DecodedInput decoded = kv::DecodeInputBytes(input, false);
    if (!decoded.complete) decoded = kv::DecodeInputBytes(input, true);
    Check(decoded.complete);
    Check(decoded.used >= 1 && decoded.used <= input.size());
    if (decoded.event.kind == kv::KeyEvent::Kind::kKey) Check(!decoded.event.key.empty());
    input.remove_prefix(decoded.used);
  }
  return 0;
}
