/*
 * Writes a Picture as a MAG file that DecodeMag can read back. EncodeMag packs the pixels into
 * two-byte units, finds for each unit an earlier one to repeat, and collects flag A, flag B and
 * the leftover units in three strings. The header is appended as zeros and filled in as the
 * palette and streams follow it, since each offset is the file's length at that moment. Geometry
 * and copy table are shared with the decoder, so a change to either affects both directions.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "viewer/mag_decoder.h"
#include "viewer/mag_format.h"
#include "viewer/picture_encoders.h"

namespace kv {

namespace {

// Overwrites bytes in place, so out must already reach at + bytes.
void SetLittleEndian(std::string& out, std::size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace

std::string EncodeMag(const Picture& picture, std::string_view comment) {
  const MagLayout layout = MagLayoutFor(picture.palette.size() > kHardwareColours);
  const MagGeometry g = MagGeometryFor(layout, picture.x, picture.width);
  const int lineBytes = g.unitsPerLine * kMagUnitBytes;

  // The zeros also stand for the padding pixels on both sides of the picture.
  std::vector<uint8_t> units(static_cast<std::size_t>(lineBytes) * picture.height, 0);
  for (int line = 0; line < picture.height; ++line) {
    uint8_t* row = units.data() + static_cast<std::size_t>(line) * lineBytes;
    for (int px = 0; px < picture.width; ++px) {
      const int at = g.leftPad + px;
      const uint8_t index = picture.At(px, line);
      if (layout.colours == 256) {
        row[at] = index;
      } else {
        // Both branches keep the low four bits of the index: the shift drops the upper ones when
        // stored in a byte, the mask clears them.
        row[at / 2] |= at % 2 == 0 ? index << 4 : index & 0x0f;
      }
    }
  }

  // Each unit repeats the first of the copy positions that holds the same two bytes.
  std::string flagA, flagB, pixels;
  std::vector<uint8_t> above(g.flagBytesPerLine, 0), flags(g.flagBytesPerLine);
  int bit = 0;
  for (int line = 0; line < picture.height; ++line) {
    const uint8_t* row = units.data() + static_cast<std::size_t>(line) * lineBytes;
    std::fill(flags.begin(), flags.end(), 0);
    for (int unit = 0; unit < g.unitsPerLine; ++unit) {
      const uint8_t* here = row + unit * kMagUnitBytes;
      uint8_t flag = 0;
      for (uint8_t f = 1; f < kMagCopies.size() && flag == 0; ++f) {
        const MagCopy copy = kMagCopies[f];
        // The decoder gives colour 0 for a copy from outside the picture, so such positions are
        // not candidates.
        if (unit < copy.left || line < copy.up) continue;
        const uint8_t* from = here - copy.left * kMagUnitBytes - copy.up * lineBytes;
        if (from[0] == here[0] && from[1] == here[1]) flag = f;
      }
      if (flag == 0) pixels.append(reinterpret_cast<const char*>(here), kMagUnitBytes);
      flags[unit / 2] |= unit % 2 == 0 ? flag << 4 : flag;
    }
    for (int f = 0; f < g.flagBytesPerLine; ++f, ++bit) {
      // Bits run on across line ends; the last byte keeps zeros in its unused low bits, which
      // matches the rounded-up length the decoder expects.
      if (bit % 8 == 0) flagA += '\0';
      // Example: 0x11 above and 0x14 here give 0x05, and the decoder gets 0x14 back from 0x11 ^
      // 0x05. A line with the same flags as the one above adds nothing to flag B.
      const uint8_t change = flags[f] ^ above[f];
      if (change == 0) continue;
      flagA.back() = static_cast<char>(flagA.back() | (0x80 >> (bit % 8)));
      flagB += static_cast<char>(change);
    }
    above = flags;
  }

  // The comment is written as given, and the decoder ends it at the first 1Ah, so it must not
  // contain that byte.
  std::string file = std::string(kMagSignature) + std::string(comment) + kMagCommentEnd;
  const std::size_t header = file.size();
  file.append(kMagHeaderBytes, '\0');
  uint8_t mode = 0;
  if (layout.colours == 256) mode |= kMag256Colours;
  if (picture.doubledLines) mode |= kMag200Lines;
  file[header + kMagModeAt] = static_cast<char>(mode);
  SetLittleEndian(file, header + kMagLeftAt, picture.x, 2);
  SetLittleEndian(file, header + kMagTopAt, picture.y, 2);
  SetLittleEndian(file, header + kMagRightAt, picture.x + picture.width - 1, 2);
  SetLittleEndian(file, header + kMagBottomAt, picture.y + picture.height - 1, 2);
  for (int i = 0; i < layout.colours; ++i) {
    // The palette has a fixed length in the file, so a shorter one is filled up with default
    // colours.
    const Colour c = i < static_cast<int>(picture.palette.size()) ? picture.palette[i] : Colour{};
    file += static_cast<char>(c.green);
    file += static_cast<char>(c.red);
    file += static_cast<char>(c.blue);
  }
  // Must be called just before its stream is appended. For 16 colours flag A starts at 32 + 48 =
  // 80.
  const auto offset = [&] { return static_cast<uint32_t>(file.size() - header); };
  SetLittleEndian(file, header + kMagFlagAAt, offset(), 4);
  file += flagA;
  SetLittleEndian(file, header + kMagFlagBAt, offset(), 4);
  SetLittleEndian(file, header + kMagFlagBSizeAt, static_cast<uint32_t>(flagB.size()), 4);
  file += flagB;
  SetLittleEndian(file, header + kMagPixelAt, offset(), 4);
  SetLittleEndian(file, header + kMagPixelSizeAt, static_cast<uint32_t>(pixels.size()), 4);
  file += pixels;
  return file;
}

}  // namespace kv
