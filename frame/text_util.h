// Byte-string helpers shared by every subsystem. Texts are Shift JIS bytes; nothing here decodes
// them, but the few operations that must not split a double-byte character know its lead bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

inline bool IsSjisLead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
inline bool IsSjisTrail(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The text cut or blank-padded on the right to exactly width bytes.
std::string Fixed(std::string_view text, std::size_t width);
std::string Blanks(std::size_t count);

// Trailing (or leading and trailing) blanks removed; other white space stays.
std::string TrimRight(std::string_view text);
std::string TrimBlanks(std::string_view text);

// At most maxBytes bytes of the text, one fewer when the cut would split a double-byte character.
std::string CutSjis(std::string_view text, std::size_t maxBytes);
// The text padded on the left with blanks to width bytes (longer texts stay whole).
std::string PadLeft(std::string_view text, std::size_t width);

// 1-based substring: from column `column`, at most `count` bytes; empty past the end.
std::string Mid(std::string_view text, std::size_t column,
                std::size_t count = std::string_view::npos);
std::string Right(std::string_view text, std::size_t count);

// ASCII letters made upper case; the second byte of a double-byte character is never touched.
std::string UpperSjis(std::string_view text);

// Position of the first byte `c` that stands as a character of its own (not as the second byte
// of a double-byte character), or npos.
std::size_t FindSjis(std::string_view text, char c, std::size_t from = 0);
// True when the last character of the text is the single byte `c`.
bool EndsWithSjis(std::string_view text, char c);

// Value of a digit character, 0 for anything else.
int DigitValue(char c);

// The leading number of a text as BASIC reads it: blanks skipped, optional sign, digits and an
// optional fraction; 0 when there is none.
double BasicVal(std::string_view text);

// Decimal with one leading blank when zero or positive, a minus sign when negative (" 23", "-5").
std::string NumberText(long long value);

}  // namespace kv
