// Shift JIS cells as a terminal shows them: every character of a row becomes one glyph of one or
// two cells in UTF-8. Double-byte characters take two cells; bytes that do not decode show as a
// visible replacement of the same width, so a row never shifts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct Glyph {
  int column = 0;    // 0-based first cell
  int cells = 1;     // 1 or 2
  std::string utf8;  // fills exactly `cells` terminal cells
};

std::vector<Glyph> SjisRowGlyphs(std::string_view bytes);

// Titles come from files made anywhere: besides Shift JIS they may be UTF-8 or Windows-1252
// (Latin-1). The program keeps their bytes; only the display guesses how to read them.
enum class TitleEncoding { kShiftJis, kUtf8, kWindows1252 };
// UTF-8 when the bytes are valid UTF-8 (a sequence cut by the end of the field allowed) with at
// least one multi-byte sequence; else Shift JIS when every character decodes and none has the
// shape of an accented letter inside a Latin word; else Windows-1252.
TitleEncoding GuessTitleEncoding(std::string_view bytes);
// The glyphs of a title read as GuessTitleEncoding says, filling exactly bytes.size() cells:
// what is shown in fewer cells is followed by blanks, and what does not fit is left out.
std::vector<Glyph> TitleGlyphs(std::string_view bytes);

// What one cell shows of a double-byte character whose other half is gone: one cell of the
// line for a rule piece, a blank for any other character, no half of which reads alone.
std::string HalfGlyph(unsigned code);

// A host name or other outside text for a line of the terminal: its UTF-8 kept, and every byte
// that does not decode, every control character and every invisible one shown as U+FFFD, so
// that no name can move the cursor, change the colours or hide a part of the line.
std::string PrintableUtf8(std::string_view bytes);

// The UTF-8 form of one code point.
std::string Utf8Of(char32_t cp);

// Whole texts, for messages outside the screen grid and for tests.
std::string SjisToUtf8(std::string_view sjis);
// Shift JIS (CP932) form of a UTF-8 text; false when a character has none or the text is not
// UTF-8.
bool Utf8ToSjis(std::string_view utf8, std::string& sjis);
// The exact UTF-8 form of CP932 text (no cell padding); false when it does not decode.
bool SjisToUtf8Exact(std::string_view sjis, std::string& utf8);

}  // namespace kv
