#include "config/option_states.h"

#include <array>

#include "catalogue/file_services.h"
#include "config/configuration.h"
#include "frame/error_trap.h"
#include "platform/dos/dos_errors.h"

namespace kv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kFileEnd = '\x1a';
constexpr std::size_t kSwitchBytes = 2;
constexpr std::size_t kOpenChoiceBytes = 2;
constexpr std::size_t kChoiceBytes = 3 + kCodeWidth;

PlayerOption& Slot(SharedState& state, int line) {
  return state.menus.options[1 + line / kOptionSlots][line % kOptionSlots];
}

bool LineEndsAt(std::string_view rest, std::size_t at) {
  return at == rest.size() || (at < rest.size() && (rest[at] == '\r' || rest[at] == '\n'));
}

// The length of the state at the start of `rest` when its bytes make one whole state followed
// by a line end; 0 when they fit no layout.
std::size_t StateLength(std::string_view rest) {
  if (rest.size() < 2) return 0;
  if (rest[0] != kOptionOn && rest[0] != kOptionOff) return 0;
  switch (rest[1]) {
    case kKindSwitch:
      return LineEndsAt(rest, kSwitchBytes) ? kSwitchBytes : 0;
    case kKindString: {
      if (rest.size() < 3) return 0;
      // The length byte is read unsigned, so 200 stays 200. A value of 5 bytes gives 8, and a CR
      // or LF within the value does not end the state.
      std::size_t length = 3 + static_cast<unsigned char>(rest[2]);
      return LineEndsAt(rest, length) ? length : 0;
    }
    case kKindChoice:
      // A group number is at most 10, so a CR after the kind ends the line of a group that never
      // closed; a LF there may be group 10.
      if (rest.size() == kOpenChoiceBytes || rest[kOpenChoiceBytes] == '\r')
        return kOpenChoiceBytes;
      if (LineEndsAt(rest, kChoiceBytes)) return kChoiceBytes;
      return LineEndsAt(rest, kOpenChoiceBytes) ? kOpenChoiceBytes : 0;
    default:
      return 0;
  }
}

}  // namespace

std::string EncodeOptionStates(const SharedState& state) {
  std::string out;
  for (int player = 1; player <= kSavedPlayers; ++player) {
    for (int option = 0; option < kOptionSlots; ++option) {
      out += state.menus.options[player][option].state;
      out += kLineEnd;
    }
  }
  return out;
}

void DecodeOptionStates(SharedState& state, std::string_view bytes) {
  // Lines are gathered here first, so a file that ends early leaves every slot as it was.
  std::array<std::string, kSavedStateLines> states;
  std::size_t pos = 0;
  for (auto& line : states) {
    std::string_view rest = bytes.substr(pos);
    if (rest.empty() || rest.front() == kFileEnd) {
      RaiseError(state, kErrInputPastEnd);
      return;
    }
    std::size_t length = StateLength(rest);
    // Bytes of no known layout are kept as plain text up to the line end; an empty slot's line
    // stops at once with length 0.
    if (length == 0) {
      while (length < rest.size() && rest[length] != '\r' && rest[length] != '\n' &&
             rest[length] != kFileEnd)
        ++length;
    }
    line.assign(rest.substr(0, length));
    pos += length;
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  for (int line = 0; line < kSavedStateLines; ++line)
    Slot(state, line).state = std::move(states[line]);
}

void SaveOptionStates(SharedState& state) {
  WriteWholeFile(state, kDefaultsFile, EncodeOptionStates(state));
}

void LoadOptionStates(SharedState& state) {
  bool newer = false;
  if (FileExists(state, "", "", kDefaultsFile)) {
    unsigned savedDate = FileStamp(state, kDefaultsFile, 0);
    unsigned configDate = FileStamp(state, kConfigFile, 0);
    // Equal stamps count as not newer, so on a tie the configuration wins.
    if (savedDate > configDate) {
      newer = true;
    } else if (savedDate == configDate) {
      newer = FileStamp(state, kDefaultsFile, 1) > FileStamp(state, kConfigFile, 1);
    }
  }
  if (!newer) {
    // The configuration's own states become the saved ones.
    SaveOptionStates(state);
    return;
  }
  std::string bytes;
  // A failed read keeps the states that the configuration gave.
  if (!ReadWholeFile(state, kDefaultsFile, bytes)) return;
  DecodeOptionStates(state, bytes);
}

}  // namespace kv
