// The PC-98 hardware palette in 16-colour mode: I/O port A8h selects a colour number, AAh sets
// its green level, ACh its red level and AEh its blue level, each 0..15. What the graphics
// screen shows is always in these colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

inline constexpr int kHardwareColours = 16;
inline constexpr int kPortPaletteSelect = 0xA8;
inline constexpr int kPortPaletteGreen = 0xAA;
inline constexpr int kPortPaletteRed = 0xAC;
inline constexpr int kPortPaletteBlue = 0xAE;
inline constexpr int kMaxLevel = 15;

struct PaletteLevels {
  uint8_t blue = 0;
  uint8_t red = 0;
  uint8_t green = 0;
  bool operator==(const PaletteLevels&) const = default;
};

class PalettePorts {
 public:
  // At power-on: the eight colours of the three-bit code (bit 0 blue, bit 1 red, bit 2 green) at
  // full level, colours 8..15 repeating them.
  PalettePorts();

  // Ports A8h, AAh, ACh, AEh; other ports are not the palette's and are ignored. Levels keep
  // their low four bits, the colour number its low four.
  void WritePort(int port, int value);
  PaletteLevels Colour(int colour) const { return colours_[colour & 15]; }
  int selected() const { return selected_; }
  void SetSelected(int colour) { selected_ = colour & 15; }
  void SetColour(int colour, PaletteLevels levels);
  // Takes the colours and the selection of another palette, counting a change when there is one.
  void Assign(const PalettePorts& other);

  // Counts every change of a level, so that a display knows when to show other colours.
  unsigned long generation() const { return generation_; }

 private:
  std::array<PaletteLevels, kHardwareColours> colours_;
  int selected_ = 0;
  unsigned long generation_ = 0;
};

}  // namespace kv
