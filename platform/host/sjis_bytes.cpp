/*
 * Walks Shift JIS text from its first byte, stepping over double-byte pairs whole.
 */
#include "platform/host/sjis_bytes.h"

namespace kv {

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

std::string UpperSjis(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<unsigned char>(out[i]);
    if (IsSjisLead(b) && i + 1 < out.size()) {
      // In 83h 61h the 61h is a trail byte, not 'a'.
      ++i;
    } else if (b >= 'a' && b <= 'z') {
      out[i] = static_cast<char>(b - 'a' + 'A');
    }
  }
  return out;
}

std::size_t FindSjis(std::string_view text, char c, std::size_t from) {
  // Starts at 0 even when from is larger, since only the bytes before show whether from lands on a
  // trail byte.
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (i >= from && text[i] == c) return i;
    if (IsSjisLead(b) && i + 1 < text.size()) ++i;
  }
  return std::string_view::npos;
}

}  // namespace kv
