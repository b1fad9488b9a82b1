/*
 * Turns Shift JIS bytes into UTF-8 glyphs for a grid of cells, and converts whole strings both
 * ways. The row path splits the bytes into single and double codes and gives each glyph its byte
 * index as column. Double-byte glyphs are built through iconv and cached for the life of the
 * process; the whole-string conversions go straight to iconv and fail where the row path would put
 * a replacement.
 */
#include "platform/sjis_display.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <optional>

#include "frame/text_util.h"

namespace kv {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";      // U+FFFD for a byte that does not decode
constexpr const char* kWideReplacement = "\xE3\x80\x93";  // U+3013 for a double-byte code

// All or nothing: a bad or cut-off sequence makes iconv return -1, and out is then left empty.
// When the converter cannot be opened, out keeps its old content.
bool Convert(const char* from, const char* to, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  std::string buffer(in.size() * 4 + 8, '\0');
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = buffer.data();
  std::size_t outLeft = buffer.size();
  std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  bool ok = rc != static_cast<std::size_t>(-1) && inLeft == 0;
  if (ok) {
    // A call without input flushes what the converter still holds.
    rc = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    ok = rc != static_cast<std::size_t>(-1);
  }
  iconv_close(cd);
  if (ok) out.assign(buffer.data(), buffer.size() - outLeft);
  return ok;
}

// Codes of the PC-98 character set that CP932 lacks.
std::optional<std::string> Pc98Glyph(unsigned code) {
  if (code == 0x86A3) return std::string("\xE2\x94\x81\xE2\x94\x81");  // two cells of U+2501
  return std::nullopt;
}

// For E2 94 81 this gives 0x2000 | 0x500 | 0x01 = 0x2501. Empty or cut-off text gives 0.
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

// The two-cell form of a double-byte code, computed once per code.
const std::string& DoubleByteGlyph(unsigned code) {
  // The lock covers filling the slot. A filled slot is never changed again, so the returned
  // reference stays valid after the lock is released.
  static std::mutex mutex;
  static std::array<std::optional<std::string>, 0x10000> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = cache[code];
  if (!slot) {
    std::string glyph;
    if (auto pc98 = Pc98Glyph(code)) {
      glyph = *pc98;
    } else {
      char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
      std::string utf8;
      if (Convert("CP932", "UTF-8", std::string_view(bytes, 2), utf8) && !utf8.empty()) {
        unsigned cp = FirstCodePoint(utf8);
        // A narrow glyph must still fill two cells: box-drawing pieces are doubled so that lines
        // join up, others get a blank. 0x817E, the multiplication sign, becomes the sign and a
        // space.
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
  if (b >= 0xA1 && b <= 0xDF) {  // half-width katakana, U+FF61..U+FF9F
    // 0xB1 gives 0xFF61 + 0x10 = U+FF71, written as EF BD B1.
    unsigned cp = 0xFF61 + (b - 0xA1);
    std::string out;
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    return out;
  }
  return kReplacement;
}

}  // namespace

std::vector<Glyph> SjisRowGlyphs(std::string_view bytes) {
  std::vector<Glyph> glyphs;
  for (std::size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    // A lead byte without a valid trail, or at the end of the text, takes one cell by itself, and
    // the byte after it is examined afresh.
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
  return Convert("UTF-8", "CP932", utf8, sjis);
}

// Unlike SjisToUtf8, this adds no padding or replacements and returns false on bytes that CP932
// cannot decode.
bool SjisToUtf8Exact(std::string_view sjis, std::string& utf8) {
  return Convert("CP932", "UTF-8", sjis, utf8);
}

}  // namespace kv
