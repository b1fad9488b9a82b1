/*
 * Cuts and pads text by bytes and reads and writes decimal numbers, each function working only on
 * its arguments. Just CutSjis and EndsWithSjis step over double-byte characters as units; Fixed,
 * Mid and Right may cut one in half.
 */
#include "frame/text_util.h"

#include <cmath>

namespace kv {

std::string Fixed(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string Blanks(std::size_t count) {
  return std::string(count, ' ');
}

std::string TrimBlanks(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && text[begin] == ' ') ++begin;
  return TrimRight(text.substr(begin));
}

std::string CutSjis(std::string_view text, std::size_t maxBytes) {
  std::size_t end = 0;
  // With an "A" and a double-byte character, maxBytes 2 keeps only "A", because 1 + 2 exceeds 2. A
  // lead byte at the very end counts as one byte.
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (i + n > maxBytes) break;
    i += n;
    end = i;
  }
  return std::string(text.substr(0, end));
}

std::string PadLeft(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text);
  return std::string(width - text.size(), ' ') + std::string(text);
}

std::string Mid(std::string_view text, std::size_t column, std::size_t count) {
  // Column 0 must be refused here, since column - 1 would wrap around.
  if (column < 1 || column > text.size()) return {};
  return std::string(text.substr(column - 1, count));
}

std::string Right(std::string_view text, std::size_t count) {
  if (count >= text.size()) return std::string(text);
  return std::string(text.substr(text.size() - count));
}

bool EndsWithSjis(std::string_view text, char c) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    last = i;
    if (IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ++i;
  }
  // For empty text both sides of the first test are npos, so the second one prevents the read. A
  // trail byte equal to c does not match, as last then stays on the lead byte.
  return last == text.size() - 1 && last != std::string_view::npos && text[last] == c;
}

int DigitValue(char c) {
  return (c >= '0' && c <= '9') ? c - '0' : 0;
}

double BasicVal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  double sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') sign = -1;
    ++i;
  }
  double value = 0;
  // Digits beyond this many cannot change a value the program uses; stopping keeps it finite.
  int digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Digits past the eighteenth are skipped without scaling, yet i still moves on to reach a
    // decimal point.
    if (digits++ < 18) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value += (text[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
  }
  return sign * value;
}

std::string NumberText(long long value) {
  if (value < 0) return std::to_string(value);
  return " " + std::to_string(value);
}

}  // namespace kv
