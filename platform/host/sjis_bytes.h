// The few byte-string helpers that the host layer needs as much as the program above it: the
// lead and trail bytes of Shift JIS, upper-casing that never touches a trail byte, a search that
// never takes a trail byte for a character, and blanks cut off. They live here, at the bottom,
// so that the host layer includes nothing of the program; frame/text_util.h passes them on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

inline bool IsSjisLead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
inline bool IsSjisTrail(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Trailing blanks removed; other white space stays.
std::string TrimRight(std::string_view text);
// ASCII letters made upper case; the second byte of a double-byte character is never touched.
std::string UpperSjis(std::string_view text);
// Position of the first byte `c` that stands as a character of its own (not as the second byte
// of a double-byte character), or npos.
std::size_t FindSjis(std::string_view text, char c, std::size_t from = 0);

}  // namespace kv
