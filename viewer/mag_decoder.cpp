/*
 * Turns a MAG file held in memory into a Picture with one palette index per pixel. DecodeMag takes
 * the header apart, checks that the palette and flag A lie within the file, then rebuilds the
 * lines into a buffer of packed two-byte units. Flag A, flag B and the pixel stream each have a
 * running index that carries on from line to line, so lines must be decoded from the top and units
 * from the left. A last pass cuts the picture's own columns out of the buffer. The caller's
 * picture is replaced only after the last check has passed.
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

// The header counts offsets from its own first byte; DecodeMag adds the header's position once, so
// these index the file directly. At 64 bits the sum cannot wrap. Flag A has no size here because
// its length follows from the geometry.
struct MagStreams {
  uint64_t flagA = 0;  // file offsets
  uint64_t flagB = 0;
  uint64_t flagBSize = 0;
  uint64_t pixelData = 0;
  uint64_t pixelSize = 0;
};

bool Fail(std::string& message, std::string text) {
  message = std::move(text);
  return false;
}

}  // namespace

bool DecodeMag(std::string_view file, Picture& picture, std::string& message) {
  if (!file.starts_with(kMagSignature)) return Fail(message, "not a MAG picture");
  const auto end = file.find(kMagCommentEnd, kCommentStart);
  if (end == std::string_view::npos) return Fail(message, "the comment has no end (1Ah)");
  const uint64_t header = end + 1;
  if (BytesFrom(file, header) < kMagHeaderBytes) return Fail(message, "cut short in the header");

  const uint8_t mode = ByteAt(file, header + kMagModeAt);
  const MagLayout layout = MagLayoutFor(mode & kMag256Colours);
  const int x1 = static_cast<int>(LittleEndianAt(file, header + kMagLeftAt, 2));
  const int y1 = static_cast<int>(LittleEndianAt(file, header + kMagTopAt, 2));
  const int x2 = static_cast<int>(LittleEndianAt(file, header + kMagRightAt, 2));
  const int y2 = static_cast<int>(LittleEndianAt(file, header + kMagBottomAt, 2));
  // Tested before the subtraction: the corners are inclusive, so equal ones make a side of 1, and
  // width and height below are at least 1.
  if (x2 < x1 || y2 < y1)
    return Fail(message, "the picture is empty (its end lies before its start)");
  const int width = x2 - x1 + 1;
  const int height = y2 - y1 + 1;
  if (width > kMaxPictureSide || height > kMaxPictureSide)
    return Fail(message, "the picture is too large (" + std::to_string(width) + " x " +
                             std::to_string(height) + ")");

  const uint64_t paletteAt = header + kMagHeaderBytes;
  if (BytesFrom(file, paletteAt) < static_cast<uint64_t>(layout.colours) * 3)
    return Fail(message, "cut short in the palette");

  MagStreams s;
  s.flagA = header + LittleEndianAt(file, header + kMagFlagAAt, 4);
  s.flagB = header + LittleEndianAt(file, header + kMagFlagBAt, 4);
  s.flagBSize = LittleEndianAt(file, header + kMagFlagBSizeAt, 4);
  s.pixelData = header + LittleEndianAt(file, header + kMagPixelAt, 4);
  s.pixelSize = LittleEndianAt(file, header + kMagPixelSizeAt, 4);

  // With 16 colours, x1 = 10 and width = 20, leftPad is 2 and a line takes (2 + 20 + 7) / 8 = 3
  // flag bytes, which is 6 units or 12 bytes.
  const MagGeometry g = MagGeometryFor(layout, x1, width);
  // Flag A is read once for each flag byte whatever the data says, so its whole length can be
  // checked here. How much of flag B and of the pixels is needed shows only while decoding.
  const uint64_t flagBits = static_cast<uint64_t>(g.flagBytesPerLine) * height;
  if (BytesFrom(file, s.flagA) < (flagBits + 7) / 8)
    return Fail(message, "the flag A stream runs past the end of the file");
  // A stream's size may claim more than the file holds; only the bytes read must be there.
  const uint64_t flagBHeld = std::min(s.flagBSize, BytesFrom(file, s.flagB));
  const uint64_t pixelsHeld = std::min(s.pixelSize, BytesFrom(file, s.pixelData));
  // Tells a file that was cut off (it holds less than the header claims) from a stream that is
  // itself too short for the picture.
  const auto pastEnd = [&](std::string stream, uint64_t held, uint64_t size) {
    return Fail(message, "the " + stream + " stream runs past " +
                             (held < size ? "the end of the file" : "its end"));
  };

  // Units of two bytes, a line of them per picture line.
  const int lineBytes = g.unitsPerLine * kMagUnitBytes;
  std::vector<uint8_t> units(static_cast<std::size_t>(lineBytes) * height);
  // Not cleared between lines: each line's flag bytes are changes to those of the line above, and
  // the first line changes zeros.
  std::vector<uint8_t> flags(g.flagBytesPerLine, 0);
  uint64_t bitIndex = 0, flagBIndex = 0, pixelIndex = 0;
  for (int line = 0; line < height; ++line) {
    for (int f = 0; f < g.flagBytesPerLine; ++f, ++bitIndex) {
      const uint8_t bits = ByteAt(file, s.flagA + bitIndex / 8);
      // A clear bit uses up nothing of flag B, and the flag byte keeps its value from the line
      // above.
      if (!(bits & (0x80 >> (bitIndex % 8)))) continue;
      if (flagBIndex >= flagBHeld) return pastEnd("flag B", flagBHeld, s.flagBSize);
      flags[f] ^= ByteAt(file, s.flagB + flagBIndex++);
    }
    uint8_t* row = units.data() + static_cast<std::size_t>(line) * lineBytes;
    for (int unit = 0; unit < g.unitsPerLine; ++unit) {
      const uint8_t flag = unit % 2 == 0 ? flags[unit / 2] >> 4 : flags[unit / 2] & 0x0f;
      uint8_t* to = row + unit * kMagUnitBytes;
      if (flag == 0) {
        // pixelIndex grows only after this test, so it never exceeds pixelsHeld and the unsigned
        // subtraction cannot wrap.
        if (pixelsHeld - pixelIndex < kMagUnitBytes)
          return pastEnd("pixel", pixelsHeld, s.pixelSize);
        to[0] = ByteAt(file, s.pixelData + pixelIndex);
        to[1] = ByteAt(file, s.pixelData + pixelIndex + 1);
        pixelIndex += kMagUnitBytes;
        continue;
      }
      const MagCopy copy = kMagCopies[flag];
      // A copy from outside the picture is damage; it gives colour 0 rather than a guess.
      if (unit < copy.left || line < copy.up) {
        to[0] = to[1] = 0;
        continue;
      }
      // The source lies to the left or on a line above, so it is already decoded. Flag 5, for
      // example, is one unit left and one line up: 2 + lineBytes bytes back.
      const uint8_t* from = to - copy.left * kMagUnitBytes - copy.up * lineBytes;
      to[0] = from[0];
      to[1] = from[1];
    }
  }

  picture = Picture{};
  picture.x = x1;
  picture.y = y1;
  picture.width = width;
  picture.height = height;
  picture.doubledLines = (mode & kMag200Lines) != 0;
  picture.comment = std::string(file.substr(kCommentStart, end - kCommentStart));
  picture.palette.resize(layout.colours);
  for (int i = 0; i < layout.colours; ++i) {
    const uint64_t at = paletteAt + static_cast<uint64_t>(i) * 3;
    // The file stores green first, so the first two bytes change places.
    picture.palette[i] = Colour{ByteAt(file, at + 1), ByteAt(file, at), ByteAt(file, at + 2)};
  }
  picture.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int line = 0; line < height; ++line) {
    const uint8_t* row = units.data() + static_cast<std::size_t>(line) * lineBytes;
    uint8_t* out = picture.pixels.data() + static_cast<std::size_t>(line) * width;
    for (int px = 0; px < width; ++px) {
      // Skips the padding left of the picture. With leftPad = 2 and 16 colours, pixel 0 is the
      // high nibble of row[1] and pixel 1 its low nibble.
      const int at = g.leftPad + px;
      out[px] =
          layout.colours == 256 ? row[at] : (at % 2 == 0 ? row[at / 2] >> 4 : row[at / 2] & 0x0f);
    }
  }
  return true;
}

}  // namespace kv
