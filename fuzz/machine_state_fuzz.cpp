// Any bytes as the machine file MACHINE, and as the selector's report SELECTOR: no crash, no hang;
// a text that is taken gives a state that is written again as the same text, and reading that
// gives the same state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_machine.h"
#include "platform/machine/machine_state.h"
#include "platform/machine/selector_end.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using kv::fuzz::Check;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kv::SelectorEnd end;
  if (kv::ParseSelectorEnd(bytes, end)) {
    Check(kv::SelectorEndText(end) == bytes);
    kv::SelectorEnd again;
    Check(kv::ParseSelectorEnd(kv::SelectorEndText(end), again) && again == end);
  }
  kv::MachineState state;
  std::string message;
  if (!kv::ParseMachineState(bytes, state, message)) {
    Check(!message.empty());
    return 0;
  }
  std::string text;
  Check(kv::MachineStateText(state, text, message));
  kv::MachineState again;
  Check(kv::ParseMachineState(text, again, message));
  Check(again == state);
  std::string textAgain;
  Check(kv::MachineStateText(again, textAgain, message));
  Check(textAgain == text);
  if (!state.configDir.empty()) {
    Check(state.configDir[0] == '/');
    Check(state.configDir.find('\0') == std::string::npos);
  }
  for (const auto& drive : state.drives) {
    if (!drive) continue;
    Check(!drive->hostRoot.empty() && drive->hostRoot[0] == '/');
    Check(drive->hostRoot.find('\0') == std::string::npos);
  }
  return 0;
}
