// Byte-string helpers shared by every subsystem (with those of platform/host/sjis_bytes.h). Texts
// are Shift JIS bytes; nothing here decodes them, but the few operations that must not split a
// double-byte character know its lead bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/sjis_bytes.h"

namespace kv {

// The text cut or blank-padded on the right to exactly width bytes.
std::string Fixed(std::string_view text, std::size_t width);
std::string Blanks(std::size_t count);

// Leading and trailing blanks removed; other white space stays.
std::string TrimBlanks(std::string_view text);

// At most maxBytes bytes of the text, one fewer when the cut would split a double-byte character.
std::string CutSjis(std::string_view text, std::size_t maxBytes);
// The text padded on the left with blanks to width bytes (longer texts stay whole).
std::string PadLeft(std::string_view text, std::size_t width);

// 1-based substring: from column `column`, at most `count` bytes; empty past the end.
std::string Mid(std::string_view text, std::size_t column,
                std::size_t count = std::string_view::npos);
std::string Right(std::string_view text, std::size_t count);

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
