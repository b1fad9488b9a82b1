#include "platform/terminal/terminal_mouse.h"

#include "platform/machine/key_codes.h"

namespace kv {

namespace {

// Bits of the button code beside the button: the modifiers, motion and the wheel.
constexpr int kModifierBits = 4 | 8 | 16;
constexpr int kMotionBit = 32;
constexpr int kWheelBit = 64;
// Beyond any terminal's size; a larger number is a broken report.
constexpr int kMaxCell = 9999;

std::string KeyOf(int button, bool press, int column, int row) {
  if (!press || (button & kMotionBit) != 0 || row < 1 || column < 1) return {};
  // The key carries one byte for each: what lies beyond the screen is outside every target.
  if (row > 255) row = 255;
  if (column > 255) column = 255;
  button &= ~kModifierBits;
  if (button == 0) return MouseKey(MouseAction::kClick, row, column);
  if (button == kWheelBit) return MouseKey(MouseAction::kWheelUp, row, column);
  if (button == kWheelBit + 1) return MouseKey(MouseAction::kWheelDown, row, column);
  return {};
}

// A decimal number of the report, or -1.
int Number(std::string_view text) {
  if (text.empty() || text.size() > 4) return -1;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n <= kMaxCell ? n : -1;
}

}  // namespace

std::string SgrMouseKey(std::string_view params, char final) {
  if (final != 'M' && final != 'm') return {};
  std::size_t first = params.find(';');
  if (first == std::string_view::npos) return {};
  std::size_t second = params.find(';', first + 1);
  if (second == std::string_view::npos) return {};
  int button = Number(params.substr(0, first));
  int column = Number(params.substr(first + 1, second - first - 1));
  int row = Number(params.substr(second + 1));
  if (button < 0 || column < 0 || row < 0) return {};
  return KeyOf(button, final == 'M', column, row);
}

std::string X10MouseKey(unsigned char button, unsigned char column, unsigned char row) {
  if (button < 32 || column < 33 || row < 33) return {};
  const int code = button - 32;
  // X10 reports every release as button 3.
  if ((code & ~kModifierBits & 3) == 3 && (code & kWheelBit) == 0) return {};
  return KeyOf(code, true, column - 32, row - 32);
}

}  // namespace kv
