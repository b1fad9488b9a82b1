/*
 * Turns the bytes of a MAG file into a Picture in three steps, each relying on the one before.
 * ReadHeader finds the end of the comment, checks the corners and the palette against the file and
 * turns the stream offsets into file offsets. DecodeUnits then walks the flag A, flag B and pixel
 * streams side by side and rebuilds whole lines of two-byte units, padding included. ToPicture
 * cuts the padding away and unpacks the units to one palette index per pixel. A step that fails
 * leaves its reason in message and ends the decoding.
 */
#include "viewer/mag_decoder.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/file_bytes.h"
#include "viewer/mag_format.h"

namespace kv {

namespace {

constexpr uint64_t kCommentStart = kMagSignature.size();

struct MagStreams {
  uint64_t flagA = 0;  // file offsets
  uint64_t flagB = 0;
  uint64_t flagBSize = 0;
  uint64_t pixelData = 0;
  uint64_t pixelSize = 0;
};

// What the header says, checked against the file.
struct MagHeader {
  uint64_t commentEnd = 0;  // the 1Ah that ends the comment
  uint8_t mode = 0;
  MagLayout layout{};
  int x1 = 0, y1 = 0, width = 0, height = 0;
  uint64_t paletteAt = 0;
  MagStreams streams;
};

bool Fail(std::string& message, std::string text) {
  message = std::move(text);
  return false;
}

// Fills h from the top down, so after a failure the later fields still hold their defaults. The
// stream offsets and sizes are taken as they stand; DecodeUnits holds them against the file.
bool ReadHeader(std::string_view file, MagHeader& h, std::string& message) {
  if (!file.starts_with(kMagSignature)) return Fail(message, "not a MAG picture");
  const auto end = file.find(kMagCommentEnd, kCommentStart);
  if (end == std::string_view::npos) return Fail(message, "the comment has no end (1Ah)");
  h.commentEnd = end;
  const uint64_t header = end + 1;
  if (BytesFrom(file, header) < kMagHeaderBytes) return Fail(message, "cut short in the header");

  h.mode = ByteAt(file, header + kMagModeAt);
  h.layout = MagLayoutFor(h.mode & kMag256Colours);
  h.x1 = static_cast<int>(LittleEndianAt(file, header + kMagLeftAt, 2));
  h.y1 = static_cast<int>(LittleEndianAt(file, header + kMagTopAt, 2));
  const int x2 = static_cast<int>(LittleEndianAt(file, header + kMagRightAt, 2));
  const int y2 = static_cast<int>(LittleEndianAt(file, header + kMagBottomAt, 2));
  if (x2 < h.x1 || y2 < h.y1)
    return Fail(message, "the picture is empty (its end lies before its start)");
  // Both corners belong to the picture, hence the + 1: x1 = 0 and x2 = 639 make 640. The check
  // above has ruled out a result below 1.
  h.width = x2 - h.x1 + 1;
  h.height = y2 - h.y1 + 1;
  if (h.width > kMaxPictureSide || h.height > kMaxPictureSide)
    return Fail(message, "the picture is too large (" + std::to_string(h.width) + " x " +
                             std::to_string(h.height) + ")");

  h.paletteAt = header + kMagHeaderBytes;
  // Three bytes a colour: 48 for 16 colours, 768 for 256.
  if (BytesFrom(file, h.paletteAt) < static_cast<uint64_t>(h.layout.colours) * 3)
    return Fail(message, "cut short in the palette");

  MagStreams& s = h.streams;
  s.flagA = header + LittleEndianAt(file, header + kMagFlagAAt, 4);
  s.flagB = header + LittleEndianAt(file, header + kMagFlagBAt, 4);
  s.flagBSize = LittleEndianAt(file, header + kMagFlagBSizeAt, 4);
  s.pixelData = header + LittleEndianAt(file, header + kMagPixelAt, 4);
  s.pixelSize = LittleEndianAt(file, header + kMagPixelSizeAt, 4);
  return true;
}

// The units of two bytes, a line of them per picture line, from the flag and pixel streams.
bool DecodeUnits(std::string_view file, const MagHeader& h, const MagGeometry& g,
                 std::vector<uint8_t>& units, std::string& message) {
  const MagStreams& s = h.streams;
  // One bit per flag byte, running on from line to line without padding. A 640 x 400 picture of 16
  // colours at x 0 has 80 flag bytes a line, so 32000 bits in 4000 bytes.
  const uint64_t flagBits = static_cast<uint64_t>(g.flagBytesPerLine) * h.height;
  if (BytesFrom(file, s.flagA) < (flagBits + 7) / 8)
    return Fail(message, "the flag A stream runs past the end of the file");
  // A stream's size may claim more than the file holds; only the bytes read must be there.
  const uint64_t flagBHeld = std::min(s.flagBSize, BytesFrom(file, s.flagB));
  const uint64_t pixelsHeld = std::min(s.pixelSize, BytesFrom(file, s.pixelData));
  // Tells two ways of running dry apart: held is below size when the file itself was cut short;
  // otherwise the stream used up the size its header gave.
  const auto pastEnd = [&](std::string stream, uint64_t held, uint64_t size) {
    return Fail(message, "the " + stream + " stream runs past " +
                             (held < size ? "the end of the file" : "its end"));
  };

  const int lineBytes = g.unitsPerLine * kMagUnitBytes;
  units.assign(static_cast<std::size_t>(lineBytes) * h.height, 0);
  // Kept from line to line, because each line's flag bytes are stored as changes to the line
  // above. The zeros stand in for the line above the first.
  std::vector<uint8_t> flags(g.flagBytesPerLine, 0);
  uint64_t bitIndex = 0, flagBIndex = 0, pixelIndex = 0;
  for (int line = 0; line < h.height; ++line) {
    for (int f = 0; f < g.flagBytesPerLine; ++f, ++bitIndex) {
      const uint8_t bits = ByteAt(file, s.flagA + bitIndex / 8);
      // The highest bit comes first. A clear bit leaves the flag byte as the line above had it and
      // takes nothing from flag B.
      if (!(bits & (0x80 >> (bitIndex % 8)))) continue;
      if (flagBIndex >= flagBHeld) return pastEnd("flag B", flagBHeld, s.flagBSize);
      flags[f] ^= ByteAt(file, s.flagB + flagBIndex++);
    }
    uint8_t* row = units.data() + static_cast<std::size_t>(line) * lineBytes;
    for (int unit = 0; unit < g.unitsPerLine; ++unit) {
      const uint8_t flag = unit % 2 == 0 ? flags[unit / 2] >> 4 : flags[unit / 2] & 0x0f;
      uint8_t* to = row + unit * kMagUnitBytes;
      if (flag == 0) {
        // The subtraction cannot wrap, as pixelIndex grows by two only once two bytes are known to
        // be left.
        if (pixelsHeld - pixelIndex < kMagUnitBytes)
          return pastEnd("pixel", pixelsHeld, s.pixelSize);
        to[0] = ByteAt(file, s.pixelData + pixelIndex);
        to[1] = ByteAt(file, s.pixelData + pixelIndex + 1);
        pixelIndex += kMagUnitBytes;
        continue;
      }
      // Flags 1 to 15 point left, up or both, so the source was already written by this walk from
      // left to right and top to bottom.
      const MagCopy copy = kMagCopies[flag];
      // A copy from outside the picture is damage; it gives colour 0 rather than a guess.
      if (unit < copy.left || line < copy.up) {
        to[0] = to[1] = 0;
        continue;
      }
      // With 320 bytes a line, flag 5 (one left, one up) reads 322 bytes back.
      const uint8_t* from = to - copy.left * kMagUnitBytes - copy.up * lineBytes;
      to[0] = from[0];
      to[1] = from[1];
    }
  }
  return true;
}

Picture ToPicture(std::string_view file, const MagHeader& h, const MagGeometry& g,
                  const std::vector<uint8_t>& units) {
  Picture picture;
  picture.x = h.x1;
  picture.y = h.y1;
  picture.width = h.width;
  picture.height = h.height;
  picture.doubledLines = (h.mode & kMag200Lines) != 0;
  picture.comment = std::string(file.substr(kCommentStart, h.commentEnd - kCommentStart));
  const int colours = h.layout.colours;
  picture.palette.resize(colours);
  for (int i = 0; i < colours; ++i) {
    const uint64_t at = h.paletteAt + static_cast<uint64_t>(i) * 3;
    // The file stores green, red, blue, while Colour takes red, green, blue; hence at + 1 before
    // at.
    picture.palette[i] = Colour{ByteAt(file, at + 1), ByteAt(file, at), ByteAt(file, at + 2)};
  }
  const int lineBytes = g.unitsPerLine * kMagUnitBytes;
  picture.pixels.resize(static_cast<std::size_t>(h.width) * h.height);
  for (int line = 0; line < h.height; ++line) {
    const uint8_t* row = units.data() + static_cast<std::size_t>(line) * lineBytes;
    uint8_t* out = picture.pixels.data() + static_cast<std::size_t>(line) * h.width;
    for (int px = 0; px < h.width; ++px) {
      // Counted from the left edge of the first flag byte. A 16-colour picture at x 10 has leftPad
      // 2, so its first pixel is the high nibble of row[1].
      const int at = g.leftPad + px;
      out[px] = colours == 256 ? row[at] : (at % 2 == 0 ? row[at / 2] >> 4 : row[at / 2] & 0x0f);
    }
  }
  return picture;
}

}  // namespace

// The caller's picture is assigned only after both fallible steps have passed, so a false return
// leaves it untouched.
bool DecodeMag(std::string_view file, Picture& picture, std::string& message) {
  MagHeader header;
  if (!ReadHeader(file, header, message)) return false;
  const MagGeometry geometry = MagGeometryFor(header.layout, header.x1, header.width);
  std::vector<uint8_t> units;
  if (!DecodeUnits(file, header, geometry, units, message)) return false;
  picture = ToPicture(file, header, geometry, units);
  return true;
}

}  // namespace kv
