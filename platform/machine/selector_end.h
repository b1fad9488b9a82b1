// How the selector's last run ended, for its Launcher: whether it read a key (a run that reads
// none, again and again, is a loop) and the error screen it showed, if any. The file SELECTOR of
// the machine directory, written by the selector at its end and taken by the Launcher.
#pragma once

#include <string>
#include <string_view>

namespace kv {

inline constexpr std::string_view kSelectorEndFile = "SELECTOR";

struct SelectorEnd {
  bool keyRead = false;
  int error = 0;     // the number of the error screen shown; 0 for none
  std::string text;  // its text, UTF-8
  std::string file;  // the host file it concerns; empty when none is known
  bool operator==(const SelectorEnd&) const = default;
};

// The text of the file and back; Parse is false for a text that is not one we wrote.
std::string SelectorEndText(const SelectorEnd& end);
bool ParseSelectorEnd(std::string_view text, SelectorEnd& end);

bool SaveSelectorEnd(const std::string& machineDir, const SelectorEnd& end, std::string& message);
// False when the selector left no such file (it was killed) or it is damaged. The file is
// removed, so that the next run starts without one.
bool TakeSelectorEnd(const std::string& machineDir, SelectorEnd& end);

}  // namespace kv
