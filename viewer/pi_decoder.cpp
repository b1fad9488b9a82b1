/*
 * Decodes a PI file held in memory into a Picture. ReadHeader finds and checks the fields, then
 * DecodePi reads one bit stream that alternates between runs copied from earlier pixels and pairs
 * of literal colours. Pixels go into a buffer that begins with some lead pixels, so that the first
 * copies have something to read. Bits, colour table and buffer all depend on what was decoded
 * before, so every read must happen in stream order. The caller's picture is replaced only when
 * the whole stream has been decoded.
 */
#include "viewer/pi_decoder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "viewer/file_bytes.h"
#include "viewer/pi_format.h"

namespace kv {

namespace {

constexpr uint64_t kCommentStart = kPiSignature.size();
constexpr int kMaxLengthOnes = 30;  // a run of 2^31 pairs is beyond any picture we take

bool Fail(std::string& message, std::string text) {
  message = std::move(text);
  return false;
}

// Bits of the stream, most significant first. Past the end it gives zeros and remembers that it
// ran out, which the decoder tests once per run.
class BitReader {
 public:
  BitReader(std::string_view file, uint64_t start) : file_(file), at_(start) {}

  int Bit() {
    // bit_ counts the bits of byte_ not yet given out. ranOut_ is set by a read beyond the last
    // byte, not by using up its last bit, so a stream that ends exactly with the picture is
    // accepted.
    if (bit_ == 0) {
      if (at_ >= file_.size()) {
        ranOut_ = true;
        return 0;
      }
      byte_ = ByteAt(file_, at_++);
      bit_ = 8;
    }
    --bit_;
    return (byte_ >> bit_) & 1;
  }

  uint32_t Bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | Bit();
    return value;
  }

  bool ranOut() const { return ranOut_; }

 private:
  std::string_view file_;
  uint64_t at_;
  uint8_t byte_ = 0;
  int bit_ = 0;
  bool ranOut_ = false;
};

// A rank in the colour table: "1" and one bit give 0 or 1; "0", n ones, a zero and n + 1 bits give
// 2^(n+1) and up. With maxOnes above 1, 0 1 0 11 is 4 + 3 = 7. After maxOnes ones no closing zero
// is read.
int ReadRank(BitReader& bits, int maxOnes) {
  if (bits.Bit()) return bits.Bit();
  int ones = 0;
  while (ones < maxOnes && bits.Bit()) ++ones;
  return (2 << ones) + static_cast<int>(bits.Bits(ones + 1));
}

// Gives 0 to 4: the codes 00, 01 and 10 stand for themselves, and 11 takes one more bit to choose
// between 3 and 4.
int ReadPosition(BitReader& bits) {
  const int code = static_cast<int>(bits.Bits(2));
  return code < 3 ? code : 3 + bits.Bit();
}

// Pairs in a run: "0" for 1, else n ones, a zero and n bits above 2^n. -1 when too long.
int64_t ReadLength(BitReader& bits) {
  int ones = 0;
  while (bits.Bit()) {
    if (++ones > kMaxLengthOnes || bits.ranOut()) return -1;
  }
  if (ones == 0) return 1;
  // Example: 110 01 has two ones, so the run is 4 + 1 = 5 pairs.
  return (int64_t{1} << ones) + bits.Bits(ones);
}

struct PiHeader {
  uint8_t mode = 0;
  int colours = 16;
  int width = 0;
  int height = 0;
  uint64_t paletteAt = 0;
  uint64_t end = 0;  // the offset of the comment's end
};

// Steps over the text after the comment and over an extension whose length the header gives, so
// each later offset depends on the one before. Without a palette, paletteAt is where the pixel
// data starts.
bool ReadHeader(std::string_view file, PiHeader& h, std::string& message) {
  if (!file.starts_with(kPiSignature)) return Fail(message, "not a PI picture");
  h.end = file.find(kPiCommentEnd, kCommentStart);
  if (h.end == std::string_view::npos) return Fail(message, "the comment has no end (1Ah)");
  const auto textEnd = file.find(kPiTextEnd, h.end + 1);
  if (textEnd == std::string_view::npos) return Fail(message, "cut short in the header");
  const uint64_t fixed = textEnd + 1;
  if (BytesFrom(file, fixed) < kPiFixedHeaderBytes) return Fail(message, "cut short in the header");
  h.mode = ByteAt(file, fixed);
  const int planes = ByteAt(file, fixed + kPiPlanesAt);
  if (planes != 4 && planes != 8)
    return Fail(message, std::to_string(planes) + " planes: only 4 and 8 are known");
  h.colours = 1 << planes;
  const uint64_t sizeAt =
      fixed + kPiFixedHeaderBytes + BigEndianAt(file, fixed + kPiExtensionLengthAt, 2);
  if (BytesFrom(file, sizeAt) < 4) return Fail(message, "cut short in the header");
  h.width = static_cast<int>(BigEndianAt(file, sizeAt, 2));
  h.height = static_cast<int>(BigEndianAt(file, sizeAt + 2, 2));
  if (h.width == 0 || h.height == 0)
    return Fail(message, "the picture is empty (" + std::to_string(h.width) + " x " +
                             std::to_string(h.height) + ")");
  if (h.width > kMaxPictureSide || h.height > kMaxPictureSide)
    return Fail(message, "the picture is too large (" + std::to_string(h.width) + " x " +
                             std::to_string(h.height) + ")");
  h.paletteAt = sizeAt + 4;
  if (!(h.mode & kPiNoPalette) &&
      BytesFrom(file, h.paletteAt) < static_cast<uint64_t>(h.colours) * 3)
    return Fail(message, "cut short in the palette");
  return true;
}

}  // namespace

std::vector<Colour> DefaultPiPalette(int colours) {
  std::vector<Colour> palette(colours);
  for (int i = 0; i < colours; ++i) {
    if (colours == 16) {
      // Bit 3 picks the brightness, bit 2 is green, bit 1 red and bit 0 blue; 0 and 8 are both
      // black.
      const uint8_t on = (i & 8) ? 0xff : 0x77;
      palette[i] =
          Colour{(i & 2) ? on : uint8_t{0}, (i & 4) ? on : uint8_t{0}, (i & 1) ? on : uint8_t{0}};
    } else {
      // Scales each field to 0..255. Index 100 has green 3, red 1 and blue 0, which gives 109, 36
      // and 0.
      palette[i] = Colour{static_cast<uint8_t>((i >> 2 & 7) * 255 / 7),
                          static_cast<uint8_t>((i >> 5 & 7) * 255 / 7),
                          static_cast<uint8_t>((i & 3) * 255 / 3)};
    }
  }
  return palette;
}

bool DecodePi(std::string_view file, Picture& picture, std::string& message) {
  PiHeader h;
  if (!ReadHeader(file, h, message)) return false;
  std::vector<Colour> palette;
  uint64_t dataAt = h.paletteAt;
  if (h.mode & kPiNoPalette) {
    palette = DefaultPiPalette(h.colours);
  } else {
    palette.resize(h.colours);
    for (int i = 0; i < h.colours; ++i, dataAt += 3)
      palette[i] = Colour{ByteAt(file, dataAt), ByteAt(file, dataAt + 1), ByteAt(file, dataAt + 2)};
  }

  const int width = h.width;
  const int64_t lead = PiLeadPixels(width);
  const int64_t total = static_cast<int64_t>(width) * h.height;
  std::vector<uint8_t> buffer(lead + total);
  BitReader bits(file, dataAt);
  PiColourTable table(h.colours);
  const int maxOnes = PiMaxRankOnes(h.colours);
  // There is no left neighbour yet, so colour 0 stands in for it. These two colours then fill the
  // lead area as a repeating pair.
  const uint8_t first = table.Take(0, ReadRank(bits, maxOnes));
  const uint8_t second = table.Take(first, ReadRank(bits, maxOnes));
  for (int64_t i = 0; i < lead; ++i) buffer[i] = i % 2 == 0 ? first : second;

  const int64_t end = lead + total;
  int64_t at = lead;
  int previous = -1;
  while (at < end) {
    const int position = ReadPosition(bits);
    // The same position twice in a row would merely lengthen the run, so it serves as the sign
    // that literal pairs follow.
    if (position != previous) {
      const int64_t pairs = ReadLength(bits);
      if (pairs < 0) return Fail(message, "a run is longer than any picture");
      const int back = PiSourceBack(position, width, buffer[at - 2] == buffer[at - 1]);
      // A run may reach beyond the last pixel, and with an odd pixel count its last pair is half
      // outside.
      const int64_t stop = std::min(end, at + 2 * pairs);
      // Must go forward one pixel at a time: when the run is longer than back, it reads pixels it
      // has just written. With back = 2, a pair 3 5 goes on as 3 5 3 5.
      for (; at < stop; ++at) buffer[at] = buffer[at - back];
      previous = position;
    } else {
      do {
        buffer[at] = table.Take(buffer[at - 1], ReadRank(bits, maxOnes));
        // No continuation bit is read once the picture is full, so the stream need not hold one.
        if (++at == end) break;
        buffer[at] = table.Take(buffer[at - 1], ReadRank(bits, maxOnes));
        if (++at == end) break;
      } while (bits.Bit() && !bits.ranOut());
      // No position equals -1, so a run follows whatever position comes next.
      previous = -1;
    }
    // Zeros read past the end still decode to something, so this test is what rejects a file that
    // was cut short.
    if (bits.ranOut()) return Fail(message, "the pixel data ends early");
  }

  picture = Picture{};
  picture.width = width;
  picture.height = h.height;
  picture.palette = std::move(palette);
  picture.comment = std::string(file.substr(kCommentStart, h.end - kCommentStart));
  picture.pixels.assign(buffer.begin() + lead, buffer.end());
  return true;
}

}  // namespace kv
