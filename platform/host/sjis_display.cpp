#include "platform/host/sjis_display.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/host/sjis_bytes.h"

namespace kv {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";      // U+FFFD for a byte that does not decode
constexpr const char* kWideReplacement = "\xE3\x80\x93";  // U+3013 for a double-byte code

// The two converters, each opened once: opening one costs more than most conversions.
struct Converter {
  std::mutex mutex;
  iconv_t cd;
  Converter(const char* from, const char* to) : cd(iconv_open(to, from)) {}
};

Converter& ConverterFor(bool toUtf8) {
  static Converter fromSjis("CP932", "UTF-8");
  static Converter toSjis("UTF-8", "CP932");
  return toUtf8 ? fromSjis : toSjis;
}

bool Convert(bool toUtf8, std::string_view in, std::string& out) {
  Converter& converter = ConverterFor(toUtf8);
  if (converter.cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::lock_guard<std::mutex> lock(converter.mutex);
  iconv_t cd = converter.cd;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the state of an earlier failure goes
  out.clear();
  char local[256];
  std::string large;
  std::size_t capacity = in.size() * 4 + 8;
  char* buffer = local;
  if (capacity > sizeof local) {
    large.resize(capacity);
    buffer = large.data();
  } else {
    capacity = sizeof local;
  }
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = buffer;
  std::size_t outLeft = capacity;
  std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  bool ok = rc != static_cast<std::size_t>(-1) && inLeft == 0;
  if (ok) {
    rc = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    ok = rc != static_cast<std::size_t>(-1);
  }
  if (ok) out.assign(buffer, capacity - outLeft);
  return ok;
}

constexpr unsigned kRulePiece = 0x86A3;  // the PC-98's horizontal rule, two cells wide
constexpr std::string_view kRuleCell = "\xE2\x94\x81";  // U+2501, one cell of it

// Codes of the PC-98 character set that CP932 lacks.
std::optional<std::string> Pc98Glyph(unsigned code) {
  if (code == kRulePiece) return std::string(kRuleCell) + std::string(kRuleCell);
  return std::nullopt;
}

unsigned FirstCodePoint(const std::string& utf8) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  if (utf8.empty()) return 0;
  if (b(0) < 0x80) return b(0);
  if ((b(0) & 0xE0) == 0xC0 && utf8.size() >= 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if ((b(0) & 0xF0) == 0xE0 && utf8.size() >= 3)
    return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  if (utf8.size() >= 4)
    return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  return 0;
}

// Terminal width of a code point, independent of the locale: East Asian wide and full-width
// ranges take two cells, everything else one.
int CellWidth(unsigned cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
                 (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
                 (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
                 (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                 (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                 (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD)
             ? 2
             : 1;
}

// The two-cell form of a double-byte code, computed once per code. A map of the codes met so
// far, not a table of every code: a screen shows a few hundred, and a table of 65 536 would be
// touched page by page at the program's end, when it is destroyed.
const std::string& DoubleByteGlyph(unsigned code) {
  static std::mutex mutex;
  static std::unordered_map<unsigned, std::optional<std::string>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = cache[code & 0xFFFF];
  if (!slot) {
    std::string glyph;
    if (auto pc98 = Pc98Glyph(code)) {
      glyph = *pc98;
    } else {
      char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
      std::string utf8;
      if (Convert(true, std::string_view(bytes, 2), utf8) && !utf8.empty()) {
        unsigned cp = FirstCodePoint(utf8);
        glyph = CellWidth(cp) == 2 ? utf8 : utf8 + (cp >= 0x2500 && cp <= 0x257F ? utf8 : " ");
      } else {
        glyph = kWideReplacement;
      }
    }
    slot = glyph;
  }
  return *slot;
}

std::string SingleByteGlyph(unsigned char b) {
  if (b >= 0x20 && b < 0x7F) return std::string(1, static_cast<char>(b));
  if (b >= 0xA1 && b <= 0xDF) return Utf8Of(0xFF61 + (b - 0xA1));  // half-width katakana
  return kReplacement;
}

// One UTF-8 sequence at bytes[i]: its code point and length, or length 0 when it is not a
// well-formed sequence (overlong forms, surrogates and values past U+10FFFF included). truncated
// is set when the bytes end inside a sequence that was well-formed so far.
struct Utf8Step {
  unsigned cp = 0;
  std::size_t length = 0;
  bool truncated = false;
};

Utf8Step NextUtf8(std::string_view bytes, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  unsigned char first = b(i);
  if (first < 0x80) return {first, 1, false};
  std::size_t length = 0;
  unsigned cp = 0, min = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2, cp = first & 0x1F, min = 0x80;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3, cp = first & 0x0F, min = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4, cp = first & 0x07, min = 0x10000;
  } else {
    return {};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= bytes.size()) return {0, 0, true};
    if ((b(i + k) & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b(i + k) & 0x3F);
    // Overlong and out-of-range forms show in the first continuation byte.
    if (k == 1 && length == 3 && first == 0xE0 && b(i + 1) < 0xA0) return {};
    if (k == 1 && length == 3 && first == 0xED && b(i + 1) >= 0xA0) return {};
    if (k == 1 && length == 4 && first == 0xF0 && b(i + 1) < 0x90) return {};
    if (k == 1 && length == 4 && first == 0xF4 && b(i + 1) >= 0x90) return {};
  }
  if (cp < min) return {};
  return {cp, length, false};
}

bool IsAsciiLetter(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// Marks that join the character before them and take no cell of their own.
bool IsCombiningMark(unsigned cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
         (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
         (cp >= 0xFE20 && cp <= 0xFE2F);
}

// Characters that show nothing at all.
bool IsInvisible(unsigned cp) {
  return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

// Windows-1252 at 80h..9Fh; 0 where the code page has no character.
constexpr unsigned kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool ValidUtf8WithMultiByte(std::string_view bytes) {
  // The field's blank padding may follow a sequence that the cut to the field's width broke.
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  bool multiByte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    Utf8Step step = NextUtf8(bytes, i);
    if (step.truncated) return multiByte;
    if (step.length == 0) return false;
    multiByte = multiByte || step.length > 1;
    i += step.length;
  }
  return multiByte;
}

bool ReadsAsShiftJis(std::string_view bytes) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  // A high byte between two ASCII letters is how Latin-1 writes "å" in "Spån"; Japanese text
  // seldom puts a kanji of the second level or a half-width kana inside a Latin word.
  auto insideLatinWord = [&](std::size_t lead, std::size_t after) {
    return lead > 0 && IsAsciiLetter(b(lead - 1)) && after < bytes.size() &&
           IsAsciiLetter(b(after));
  };
  for (std::size_t i = 0; i < bytes.size();) {
    unsigned char c = b(i);
    if (c >= 0x20 && c < 0x7F) {
      ++i;
    } else if (c >= 0xA1 && c <= 0xDF) {
      if (c >= 0xC0 && insideLatinWord(i, i + 1)) return false;
      ++i;
    } else if (IsSjisLead(c) && i + 1 < bytes.size() && IsSjisTrail(b(i + 1))) {
      // Rows 85h and 86h are the PC-98's own characters, Shift JIS however they show.
      bool pc98 = c == 0x85 || c == 0x86;
      if (!pc98 && DoubleByteGlyph((c << 8) | b(i + 1)) == kWideReplacement) return false;
      if (c >= 0xE0 && IsAsciiLetter(b(i + 1)) && insideLatinWord(i, i + 1)) return false;
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// Glyphs of UTF-8 text in at most `cells` cells.
std::vector<Glyph> Utf8Glyphs(std::string_view bytes, int cells) {
  std::vector<Glyph> glyphs;
  int column = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    Utf8Step step = NextUtf8(bytes, i);
    if (step.truncated) break;  // half a character, cut off by the field's width
    unsigned cp = step.cp;
    i += std::max<std::size_t>(step.length, 1);
    if (step.length == 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) cp = 0xFFFD;
    if (IsInvisible(cp)) continue;
    if (IsCombiningMark(cp)) {
      if (!glyphs.empty()) glyphs.back().utf8 += Utf8Of(cp);
      continue;
    }
    // Beyond the first plane only the wide ideographs have a width every terminal agrees on.
    if (cp > 0xFFFF && CellWidth(cp) != 2) cp = 0xFFFD;
    int width = CellWidth(cp);
    if (column + width > cells) break;
    glyphs.push_back(Glyph{column, width, Utf8Of(cp)});
    column += width;
  }
  for (; column < cells; ++column) glyphs.push_back(Glyph{column, 1, " "});
  return glyphs;
}

std::vector<Glyph> Windows1252Glyphs(std::string_view bytes) {
  std::vector<Glyph> glyphs;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    unsigned cp = c;
    if (c < 0x20 || c == 0x7F) {
      cp = 0xFFFD;
    } else if (c >= 0x80 && c < 0xA0) {
      cp = kCp1252High[c - 0x80] != 0 ? kCp1252High[c - 0x80] : 0xFFFD;
    }
    glyphs.push_back(Glyph{static_cast<int>(i), 1, Utf8Of(cp)});
  }
  return glyphs;
}

}  // namespace

TitleEncoding GuessTitleEncoding(std::string_view bytes) {
  if (ValidUtf8WithMultiByte(bytes)) return TitleEncoding::kUtf8;
  if (ReadsAsShiftJis(bytes)) return TitleEncoding::kShiftJis;
  return TitleEncoding::kWindows1252;
}

std::vector<Glyph> TitleGlyphs(std::string_view bytes) {
  switch (GuessTitleEncoding(bytes)) {
    case TitleEncoding::kUtf8: {
      std::string_view text = bytes;
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      return Utf8Glyphs(text, static_cast<int>(bytes.size()));
    }
    case TitleEncoding::kWindows1252:
      return Windows1252Glyphs(bytes);
    case TitleEncoding::kShiftJis:
      break;
  }
  return SjisRowGlyphs(bytes);
}

std::vector<Glyph> SjisRowGlyphs(std::string_view bytes) {
  std::vector<Glyph> glyphs;
  for (std::size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (IsSjisLead(b) && i + 1 < bytes.size() &&
        IsSjisTrail(static_cast<unsigned char>(bytes[i + 1]))) {
      unsigned code = (b << 8) | static_cast<unsigned char>(bytes[i + 1]);
      glyphs.push_back(Glyph{static_cast<int>(i), 2, DoubleByteGlyph(code)});
      i += 2;
    } else {
      glyphs.push_back(Glyph{static_cast<int>(i), 1, SingleByteGlyph(b)});
      i += 1;
    }
  }
  return glyphs;
}

std::string SjisToUtf8(std::string_view sjis) {
  std::string out;
  for (const auto& glyph : SjisRowGlyphs(sjis)) {
    // Whole texts keep the narrow form of box pieces drawn twice for the grid.
    out += glyph.utf8;
  }
  return out;
}

bool Utf8ToSjis(std::string_view utf8, std::string& sjis) {
  return Convert(false, utf8, sjis);
}

bool SjisToUtf8Exact(std::string_view sjis, std::string& utf8) {
  return Convert(true, sjis, utf8);
}

std::string PrintableUtf8(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    Utf8Step step = NextUtf8(bytes, i);
    const bool control = step.cp < 0x20 || (step.cp >= 0x7F && step.cp < 0xA0);
    if (step.length == 0 || step.truncated || control || IsInvisible(step.cp)) {
      out += Utf8Of(0xFFFD);
      i += std::max<std::size_t>(step.length, 1);
      continue;
    }
    out += bytes.substr(i, step.length);
    i += step.length;
  }
  return out;
}

std::string HalfGlyph(unsigned code) {
  return code == kRulePiece ? std::string(kRuleCell) : std::string(" ");
}

std::string Utf8Of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

}  // namespace kv
