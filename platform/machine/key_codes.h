// Key code strings: one character for an ordinary key, NUL and a code for a special key.
#pragma once

#include <string>
#include <string_view>

namespace kv {

inline std::string SpecialKey(char code) {
  return std::string{'\0', code};
}

inline const std::string kKeyUp = SpecialKey(72);
inline const std::string kKeyDown = SpecialKey(80);
inline const std::string kKeyLeft = SpecialKey(75);
inline const std::string kKeyRight = SpecialKey(77);
inline const std::string kKeyRollDown = SpecialKey(73);
inline const std::string kKeyRollUp = SpecialKey(81);
inline const std::string kKeyHomeClr = SpecialKey(71);
inline const std::string kKeyHelp = SpecialKey(79);
inline const std::string kKeyIns = SpecialKey(82);
inline const std::string kKeyDel = SpecialKey(83);
// f1 .. f10 are codes 59 .. 68.
inline std::string FunctionKey(int n) {
  return SpecialKey(static_cast<char>(58 + n));
}

inline const std::string kKeyReturn = "\r";
inline const std::string kKeyEsc = "\x1b";
inline const std::string kKeyTab = "\t";
inline const std::string kKeyBs = "\b";
inline const std::string kKeySpace = " ";

// A mouse report as a key: NUL, a code that no key has, the action, and the 1-based row and
// column of the cell, one byte each.
enum class MouseAction : char { kClick = 'c', kWheelUp = 'u', kWheelDown = 'd' };
inline constexpr char kMouseCode = static_cast<char>(0xFE);

inline std::string MouseKey(MouseAction action, int row, int column) {
  return std::string{'\0', kMouseCode, static_cast<char>(action), static_cast<char>(row),
                     static_cast<char>(column)};
}

inline bool IsMouseKey(std::string_view key) {
  return key.size() == 5 && key[0] == '\0' && key[1] == kMouseCode;
}

struct MouseReport {
  MouseAction action = MouseAction::kClick;
  int row = 0;
  int column = 0;
};

inline bool ReadMouseKey(std::string_view key, MouseReport& report) {
  if (!IsMouseKey(key)) return false;
  report.action = static_cast<MouseAction>(key[2]);
  report.row = static_cast<unsigned char>(key[3]);
  report.column = static_cast<unsigned char>(key[4]);
  return true;
}

}  // namespace kv
