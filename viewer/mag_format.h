// The layout of a MAG file, shared by our decoder and our encoder. After the signature comes the
// comment, ended by 1Ah; then a 32-byte header whose stream offsets count from the header's first
// byte; then the palette (green, red, blue per colour). Pixels travel in units of two bytes (four
// pixels of 16 colours, two of 256); a flag nibble per unit says whether the unit comes from the
// pixel stream (0) or repeats a unit nearby (1..15). A flag byte holds the nibbles of two units,
// the left one high; each line of flag bytes is XORed onto the line above, and of the result flag
// A has a bit per byte (set: the byte is not zero) and flag B the bytes that are not.
#pragma once

#include <array>
#include <cstdint>

namespace kv {

inline constexpr char kMagCommentEnd = '\x1A';
inline constexpr int kMagHeaderBytes = 32;
inline constexpr int kMagModeAt = 3;
inline constexpr int kMagLeftAt = 4;  // 16-bit little-endian corners, both inclusive
inline constexpr int kMagTopAt = 6;
inline constexpr int kMagRightAt = 8;
inline constexpr int kMagBottomAt = 10;
inline constexpr int kMagFlagAAt = 12;  // 32-bit little-endian offsets and sizes
inline constexpr int kMagFlagBAt = 16;
inline constexpr int kMagFlagBSizeAt = 20;
inline constexpr int kMagPixelAt = 24;
inline constexpr int kMagPixelSizeAt = 28;

// Screen mode bits.
inline constexpr uint8_t kMag200Lines = 0x01;
inline constexpr uint8_t kMag256Colours = 0x80;

inline constexpr int kMagUnitBytes = 2;

// Where a flag nibble copies its unit from: units to the left, lines up.
struct MagCopy {
  int left;
  int up;
};

inline constexpr std::array<MagCopy, 16> kMagCopies{{
    {0, 0},
    {1, 0},
    {2, 0},
    {4, 0},
    {0, 1},
    {1, 1},
    {0, 2},
    {1, 2},
    {2, 2},
    {0, 4},
    {1, 4},
    {2, 4},
    {0, 8},
    {1, 8},
    {2, 8},
    {0, 16},
}};

struct MagLayout {
  int colours;
  int pixelsPerFlagByte;  // two units
};

inline MagLayout MagLayoutFor(bool colours256) {
  return colours256 ? MagLayout{256, 4} : MagLayout{16, 8};
}

// A line covers whole flag bytes: it starts at the flag byte that holds the picture's left edge
// and ends with the one that holds its right edge.
struct MagGeometry {
  int leftPad;  // pixels of the first flag byte left of the picture
  int flagBytesPerLine;
  int unitsPerLine;
};

inline MagGeometry MagGeometryFor(MagLayout layout, int left, int width) {
  const int step = layout.pixelsPerFlagByte;
  const int leftPad = left % step;
  const int flagBytes = (leftPad + width + step - 1) / step;
  return MagGeometry{leftPad, flagBytes, flagBytes * 2};
}

}  // namespace kv
