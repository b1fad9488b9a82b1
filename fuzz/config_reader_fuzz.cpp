// Any bytes at all, as QRX.CFG or as QRX.DEF, must end in a numbered error or a load: no crash,
// no hang, no read outside a buffer. A configuration that loads must also come back unchanged
// through QRX.DEF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/configuration.h"
#include "config/option_states.h"
#include "frame/error_trap.h"
#include "frame/shared_state.h"
#include "fuzz/fuzz_check.h"
#include "platform/dos/dos_services.h"
#include "platform/machine/graphics_memory.h"
#include "platform/machine/key_input.h"
#include "platform/machine/text_screen.h"
#include "tests/support/scripted_keys.h"

namespace {

// One machine for the whole run. Neither reader touches a drive, so no drive is mapped.
struct Harness {
  kv::GraphicsMemory graphics;
  kv::TextScreen screen{graphics};
  kv::ScriptedKeys keys;
  kv::DosServices dos{kv::MachineState{}, "", "/"};
  kv::SharedState state{kv::Platform{&screen, &keys, &dos, &graphics}};
};

// A state as the configuration builds it when each group closes for the option that opened it.
bool Regular(const std::string& s) {
  if (s.empty()) return true;
  if (s.size() < 2 || (s[0] != kv::kOptionOn && s[0] != kv::kOptionOff)) return false;
  switch (s[1]) {
    case kv::kKindSwitch:
      return s.size() == 2;
    case kv::kKindString:
      return s.size() >= 3 && s.size() == 3u + static_cast<unsigned char>(s[2]);
    case kv::kKindChoice:
      return s.size() == 2 || (s.size() == 9 && s[2] >= 1 && s[2] <= 10);
    default:
      return false;
  }
}

void CheckLoaded(kv::SharedState& state) {
  Check(state.playerCount >= 0 && state.playerCount <= kv::kMaxPlayers);
  Check(state.execCount >= 0 && state.execCount <= kv::kExecRows);
  Check(state.companionCount >= 0 && state.companionCount <= kv::kCompanionRows);
  Check(state.programCount >= 0 && state.programCount <= kv::kProgramRows);
  bool regular = true;
  for (int player = 1; player < kv::kPlayerSlots; ++player) {
    Check(state.menus.optionCount[player] >= 0 &&
          state.menus.optionCount[player] <= kv::kOptionSlots);
    for (const auto& option : state.menus.options[player]) {
      Check(option.text.empty() || option.text.size() == kv::kLabelWidth);
      Check(option.code.size() == kv::kCodeWidth);
      regular = regular && Regular(option.state);
    }
  }
  if (!regular) return;
  // A group closed for another player's slot leaves a state of no layout; any other state
  // must survive the file byte for byte.
  std::string saved = kv::EncodeOptionStates(state);
  kv::DecodeOptionStates(state, saved);
  Check(kv::EncodeOptionStates(state) == saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* harness = new Harness;
  kv::SharedState& state = harness->state;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    kv::ParseConfiguration(state, bytes);
    CheckLoaded(state);
  } catch (const kv::FatalError& error) {
    Check(error.number == 5 || error.number == 62 || (error.number >= 77 && error.number <= 79));
  }
  try {
    kv::DecodeOptionStates(state, bytes);
  } catch (const kv::FatalError& error) {
    Check(error.number == 62);
  }
  return 0;
}
