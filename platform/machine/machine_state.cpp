/*
 * Turns a MachineState into text of one record a line and back, and carries that text to and from
 * the machine directory. Saving builds the whole text before it writes, and loading parses into a
 * local state that is handed over only when every line was accepted, so a failure leaves the old
 * file text or the caller's state as it was. Both directions rest on the same escaping rule: a
 * written field holds no blank or line end, which lets lines be cut at newlines and fields at
 * single blanks.
 */
#include "platform/machine/machine_state.h"

#include <vector>

#include "platform/machine/machine_files.h"

namespace kv {
namespace {

constexpr std::string_view kHeader = "KOTAVINE-MACHINE 2";
constexpr char kHex[] = "0123456789ABCDEF";

// The one rule for both directions: EscapeField escapes just these bytes, and UnescapeField
// refuses them raw and refuses an escape of any other. The parameter is unsigned so that bytes
// from 0x80 up, as in UTF-8 names, compare above 0x20 and pass unescaped.
bool NeedsEscape(unsigned char c) {
  return c <= 0x20 || c == '%' || c == 0x7F;
}

// Takes capitals only, as kHex writes them; "%7f" is refused although "%7F" is good, which keeps
// one text for one state.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool DriveLetter(std::string_view word, int& drive) {
  if (word.size() != 1 || word[0] < 'A' || word[0] > 'Z') return false;
  drive = word[0] - 'A';
  return true;
}

bool HasNul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

}  // namespace

// "/a b" becomes "/a%20b": the blank is 0x20, its high half gives 2 and its low half 0. A NUL
// would come out as "%00", which UnescapeField refuses, so MachineStateText looks for one before
// it calls this.
std::string EscapeField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (char ch : field) {
    auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// The field as written: every byte that needs it escaped, and no escape that was not needed, so
// that one state has one text. A NUL is refused.
bool UnescapeField(std::string_view field, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < field.size(); ++i) {
    auto c = static_cast<unsigned char>(field[i]);
    if (c != '%') {
      if (NeedsEscape(c)) return false;
      out += field[i];
      continue;
    }
    // Both digits must exist: "%2" has size 2, and 0 + 2 >= 2 refuses it before field[i + 2] is
    // read past the end.
    if (i + 2 >= field.size()) return false;
    int high = HexValue(field[i + 1]);
    int low = HexValue(field[i + 2]);
    if (high < 0 || low < 0) return false;
    auto value = static_cast<unsigned char>(high * 16 + low);
    // "%41" gives 65, the letter A, which needs no escape, so it is refused.
    if (value == 0 || !NeedsEscape(value)) return false;
    out += static_cast<char>(value);
    // Steps over the two digits; the loop's own ++i steps over the "%".
    i += 2;
  }
  return true;
}

// Gives at least one field, even for an empty line, so callers may read words[0] unchecked. Two
// blanks in a row give an empty field between them, which then fails the callers' count of fields.
// The views point into the storage behind `line` and must not outlive it.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (;;) {
    std::size_t blank = line.find(' ', start);
    // At the last field blank is npos; the huge count that results is cut by substr to the rest of
    // the line.
    words.push_back(line.substr(start, blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return words;
}

// On failure `text` may hold the records built so far, so only a true result makes it usable.
bool MachineStateText(const MachineState& state, std::string& text, std::string& message) {
  if (state.defaultDrive < 0 || state.defaultDrive >= kDriveLetters) {
    message = "the default drive is not a drive letter";
    return false;
  }
  text = std::string(kHeader) + "\n";
  text += "default " + std::string(1, static_cast<char>('A' + state.defaultDrive)) + "\n";
  for (int d = 0; d < kDriveLetters; ++d) {
    if (!state.drives[d]) continue;
    const std::string& root = state.drives[d]->hostRoot;
    const std::string letter(1, static_cast<char>('A' + d));
    if (root.empty() || root[0] != '/' || HasNul(root)) {
      message = "the folder of drive " + letter + ": is not an absolute host path" +
                (HasNul(root) ? " (it holds a NUL byte)" : "");
      return false;
    }
    text += "drive " + letter + (state.drives[d]->removable ? " removable " : " fixed ") +
            EscapeField(root) + "\n";
  }
  for (int d = 0; d < kDriveLetters; ++d) {
    const std::string& dir = state.currentDirs[d];
    // The root is written as no line at all; ParseMachineState leaves such a directory empty and
    // refuses a cwd line whose field is empty.
    if (dir.empty()) continue;
    if (HasNul(dir)) {
      message = "the current directory of drive " + std::string(1, static_cast<char>('A' + d)) +
                ": holds a NUL byte";
      return false;
    }
    text += "cwd " + std::string(1, static_cast<char>('A' + d)) + " " + EscapeField(dir) + "\n";
  }
  text += std::string("ctrlbreak ") + (state.ctrlBreak ? "1" : "0") + "\n";
  if (!state.configDir.empty()) {
    if (state.configDir[0] != '/' || HasNul(state.configDir)) {
      message = "the configuration folder is not an absolute host path";
      return false;
    }
    text += "config " + EscapeField(state.configDir) + "\n";
  }
  return true;
}

// Records that are absent keep the defaults of MachineState, as for drives without a mapping or an
// empty configDir.
bool ParseMachineState(std::string_view text, MachineState& state, std::string& message) {
  MachineState parsed;
  std::size_t start = 0;
  int lineNumber = 0;
  bool headerSeen = false;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Every line written ends with a newline, so a text cut off in the middle of a line is noticed
    // here.
    if (end == std::string_view::npos) {
      message = "the last line has no end";
      return false;
    }
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    auto damaged = [&] {
      message = "line " + std::to_string(lineNumber) + " is damaged";
      return false;
    };
    if (!headerSeen) {
      if (line != kHeader) {
        message = "it is not a machine state of this version";
        return false;
      }
      headerSeen = true;
      continue;
    }
    auto words = SplitFields(line);
    int drive = 0;
    // The count of fields is tested before words[1] is read, and DriveLetter fills `drive` as part
    // of the condition, so the branch body can rely on it.
    if (words[0] == "default" && words.size() == 2 && DriveLetter(words[1], drive)) {
      parsed.defaultDrive = drive;
    } else if (words[0] == "drive" && words.size() == 4 && DriveLetter(words[1], drive) &&
               (words[2] == "fixed" || words[2] == "removable")) {
      std::string root;
      if (!UnescapeField(words[3], root) || root.empty() || root[0] != '/') return damaged();
      parsed.drives[drive] = DriveMapping{root, words[2] == "removable"};
    } else if (words[0] == "cwd" && words.size() == 3 && DriveLetter(words[1], drive)) {
      // Decoding straight into `parsed` is harmless on failure, because `parsed` is then dropped.
      if (!UnescapeField(words[2], parsed.currentDirs[drive]) || parsed.currentDirs[drive].empty())
        return damaged();
    } else if (words[0] == "config" && words.size() == 2) {
      if (!UnescapeField(words[1], parsed.configDir) || parsed.configDir.empty() ||
          parsed.configDir[0] != '/')
        return damaged();
    } else if (words[0] == "ctrlbreak" && words.size() == 2 &&
               (words[1] == "0" || words[1] == "1")) {
      parsed.ctrlBreak = words[1] == "1";
    } else {
      return damaged();
    }
  }
  if (!headerSeen) {
    message = "it is empty";
    return false;
  }
  state = std::move(parsed);
  return true;
}

// A missing file is a failure like an unreadable one; no default state is made up for it, and
// `state` is not touched.
bool LoadMachineState(const std::string& machineDir, MachineState& state, std::string& message) {
  std::string text;
  std::string reason;
  switch (ReadMachineFile(machineDir, kMachineFile, text, reason, 1u << 20)) {
    case MachineFileRead::kMissing:
      message = "cannot read the machine state in " + machineDir;
      return false;
    case MachineFileRead::kFailed:
      message = reason;
      return false;
    case MachineFileRead::kRead:
      break;
  }
  if (!ParseMachineState(text, state, reason)) {
    message = "the machine state in " + machineDir + " is not ours or is damaged: " + reason;
    return false;
  }
  return true;
}

bool SaveMachineState(const std::string& machineDir, const MachineState& state,
                      std::string& message) {
  std::string text;
  std::string reason;
  // A state that has no text stops here, before the file is touched.
  if (!MachineStateText(state, text, reason)) {
    message = "cannot write the machine state: " + reason;
    return false;
  }
  if (!WriteMachineFile(machineDir, kMachineFile, text, reason)) {
    message = "cannot write the machine state in " + machineDir + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace kv
