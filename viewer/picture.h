// A PC-98 picture as our viewer holds it: the picture's own size and position, a palette of 16 or
// 256 colours and a palette index per pixel; what the 16-colour graphics screen makes of it; and
// the two file formats it comes in, told apart by their signatures.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/graphics_memory.h"
#include "platform/machine/palette_ports.h"

namespace kv {

// Larger than any PC-98 screen by far; a size beyond it is taken as damage, which keeps a
// hostile header from asking for gigabytes.
inline constexpr int kMaxPictureSide = 2048;

struct Colour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Colour&) const = default;
};

struct Picture {
  int x = 0;  // where the file puts the picture's top left corner on the screen
  int y = 0;
  int width = 0;
  int height = 0;
  // A picture made for a 200-line screen: each of its lines shows twice on the 400-line one.
  bool doubledLines = false;
  std::vector<Colour> palette;  // 16 or 256 entries
  std::vector<uint8_t> pixels;  // width * height palette indices, row by row
  std::string comment;          // the file's comment, bytes as stored (Shift JIS)

  uint8_t At(int px, int py) const { return pixels[static_cast<std::size_t>(py) * width + px]; }
};

// What the graphics page and the palette ports receive.
struct ScreenImage {
  std::vector<uint8_t> pixels;  // kGraphicsWidth * kGraphicsHeight colours 0..15, row by row
  std::array<PaletteLevels, kHardwareColours> palette;
};

// Decodes a MAG or PI file by its signature. False with a one-line reason when the bytes are not
// a picture we can read; nothing is read beyond the bytes given.
bool DecodePicture(std::string_view file, Picture& picture, std::string& message);

// The 4-bit level of a palette byte, its upper half (whether a level L is stored as L * 17,
// L << 4 or L << 4 | 0F), and the 8-bit value of a level.
int ChannelLevel(uint8_t value);
uint8_t LevelValue(int level);

// The picture in the 16 colours the screen shows: exactly 16 palette entries, each channel at a
// 4-bit level (as LevelValue gives it). A 16-colour picture keeps its pixels; a 256-colour one is
// reduced by a median cut of its used colours, weighted by how many pixels use each.
Picture ReduceTo16Colours(const Picture& picture);

// The palette ports' form of a reduced picture's palette.
std::array<PaletteLevels, kHardwareColours> PaletteLevelsOf(const Picture& reduced);

// The picture on the 640 x 400 screen at its own position, its lines doubled when it was made for
// 200 lines, cut at the screen's edges; the rest of the screen is colour 0.
ScreenImage PlaceOnScreen(const Picture& picture);

// The reduced picture as it shows: its own size, a 200-line picture at twice its height.
Picture AsShown(const Picture& reduced);

}  // namespace kv
