// A picture of four quarters in four colours, and how near a colour that a terminal was sent
// comes to one of them: the tests of a picture's colours in cells look for each quarter's own.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/machine/graphics_memory.h"
#include "platform/machine/palette_ports.h"
#include "viewer/picture.h"

namespace kv::test {

struct QuarterColour {
  int red, green, blue;  // 4-bit levels
};

// Orange, teal, violet and a pale yellow: none of them near another, nor near a colour of the
// terminal's own 16.
inline constexpr std::array<QuarterColour, 4> kQuarterColours{{
    {15, 8, 0},
    {0, 10, 10},
    {9, 3, 15},
    {15, 15, 6},
}};

// The quarter (0 top left, 1 top right, 2 bottom left, 3 bottom right) of a screen pixel; the
// picture's colour there is 1 + quarter.
inline int QuarterOf(int x, int y) {
  return (x < kGraphicsWidth / 2 ? 0 : 1) + (y < kGraphicsHeight / 2 ? 0 : 2);
}

// The quarters on graphics page 0, their colours in the palette ports.
inline void DrawQuarters(GraphicsMemory& graphics) {
  for (int q = 0; q < 4; ++q) {
    graphics.WritePort(kPortPaletteSelect, 1 + q);
    graphics.WritePort(kPortPaletteRed, kQuarterColours[q].red);
    graphics.WritePort(kPortPaletteGreen, kQuarterColours[q].green);
    graphics.WritePort(kPortPaletteBlue, kQuarterColours[q].blue);
  }
  for (int y = 0; y < kGraphicsHeight; ++y)
    for (int x = 0; x < kGraphicsWidth; ++x) graphics.SetPixel(x, y, 1 + QuarterOf(x, y));
}

// The quarters as a 16-colour picture of the whole screen, for a MAG or PI file.
inline Picture QuarterPicture() {
  Picture p;
  p.width = kGraphicsWidth;
  p.height = kGraphicsHeight;
  p.palette.assign(16, Colour{});
  for (int q = 0; q < 4; ++q)
    p.palette[1 + q] =
        Colour{LevelValue(kQuarterColours[q].red), LevelValue(kQuarterColours[q].green),
               LevelValue(kQuarterColours[q].blue)};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.pixels.push_back(static_cast<uint8_t>(1 + QuarterOf(x, y)));
  return p;
}

struct Rgb {
  int red = 0, green = 0, blue = 0;
};

// xterm's colours: the 16 of its default palette, the 6 x 6 x 6 cube and the 24 greys.
inline Rgb XtermColour(int index) {
  static constexpr int kSixteen[16][3] = {
      {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},  {0, 0, 238}, {205, 0, 205},
      {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
      {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  static constexpr int kCube[6] = {0, 95, 135, 175, 215, 255};
  if (index < 16) return {kSixteen[index][0], kSixteen[index][1], kSixteen[index][2]};
  if (index < 232) {
    int i = index - 16;
    return {kCube[i / 36], kCube[i / 6 % 6], kCube[i % 6]};
  }
  int grey = 8 + 10 * (index - 232);
  return {grey, grey, grey};
}

// A step of the 256-colour cube: 51 of 255 on average; a direct colour is held to this too.
inline constexpr int kColourStep = 51;

inline bool WithinOneStep(const Rgb& shown, const QuarterColour& want) {
  return std::abs(shown.red - want.red * 17) <= kColourStep &&
         std::abs(shown.green - want.green * 17) <= kColourStep &&
         std::abs(shown.blue - want.blue * 17) <= kColourStep;
}

}  // namespace kv::test
