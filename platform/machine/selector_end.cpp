/*
 * Writes the result of a selector run as two or three lines and reads it back once.
 * TakeSelectorEnd consumes the file: it reads, removes, and only then parses, so a damaged record
 * is not met again by the next run. The field escaping is shared with the machine state.
 */
#include "platform/machine/selector_end.h"

#include <charconv>
#include <vector>

#include "platform/machine/machine_files.h"
#include "platform/machine/machine_state.h"

namespace kv {
namespace {

constexpr std::string_view kHeader = "KOTAVINE-SELECTOR 1";
constexpr std::size_t kMaxBytes = 64 * 1024;

}  // namespace

std::string SelectorEndText(const SelectorEnd& end) {
  std::string text = std::string(kHeader) + "\n";
  text += std::string("keys ") + (end.keyRead ? "1" : "0") + "\n";
  if (end.error != 0)
    text += "error " + std::to_string(end.error) + " " + EscapeField(end.text) + " " +
            EscapeField(end.file) + "\n";
  return text;
}

// Only the text that SelectorEndText writes: the header, the keys line, the error line if any.
bool ParseSelectorEnd(std::string_view text, SelectorEnd& end) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) return false;
    lines.push_back(text.substr(start, newline - start));
    start = newline + 1;
  }
  // The size is tested first, which makes lines[0] and lines[1] present.
  if (lines.size() < 2 || lines.size() > 3 || lines[0] != kHeader) return false;
  SelectorEnd parsed;
  if (lines[1] == "keys 1") {
    parsed.keyRead = true;
  } else if (lines[1] != "keys 0") {
    return false;
  }
  if (lines.size() == 3) {
    auto fields = SplitFields(lines[2]);
    // Empty fields still count: error 5 without text and file is written as "error 5" and two
    // blanks, which splits into four fields, the last two empty.
    if (fields.size() != 4 || fields[0] != "error") return false;
    const std::string_view number = fields[1];
    auto [rest, failure] =
        std::from_chars(number.data(), number.data() + number.size(), parsed.error);
    // One text for one number: digits only, no leading zero, never 0.
    if (failure != std::errc() || rest != number.data() + number.size() || parsed.error <= 0 ||
        number[0] == '0')
      return false;
    if (!UnescapeField(fields[2], parsed.text) || !UnescapeField(fields[3], parsed.file))
      return false;
  }
  end = std::move(parsed);
  return true;
}

bool SaveSelectorEnd(const std::string& machineDir, const SelectorEnd& end, std::string& message) {
  return WriteMachineFile(machineDir, kSelectorEndFile, SelectorEndText(end), message);
}

bool TakeSelectorEnd(const std::string& machineDir, SelectorEnd& end) {
  std::string text, message;
  // Reset first, so that on failure the caller finds the defaults and not an earlier run's values.
  end = SelectorEnd{};
  bool read = ReadMachineFile(machineDir, kSelectorEndFile, text, message, kMaxBytes) ==
              MachineFileRead::kRead;
  RemoveMachineFile(machineDir, kSelectorEndFile, message);
  return read && ParseSelectorEnd(text, end);
}

}  // namespace kv
