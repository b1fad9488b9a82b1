/*
 * Holds the levels of the sixteen colours and raises generation_ only when a level really differs,
 * so equal writes cause no redraw. Setting a level through the ports takes two steps: the select
 * port stores the colour number, and later level writes go to that colour until another is
 * selected.
 */
#include "platform/machine/palette_ports.h"

namespace kv {

PalettePorts::PalettePorts() {
  for (int c = 0; c < kHardwareColours; ++c) {
    colours_[c].blue = (c & 1) ? kMaxLevel : 0;
    colours_[c].red = (c & 2) ? kMaxLevel : 0;
    colours_[c].green = (c & 4) ? kMaxLevel : 0;
  }
}

void PalettePorts::WritePort(int port, int value) {
  auto level = static_cast<uint8_t>(value & 15);
  PaletteLevels& colour = colours_[selected_];
  uint8_t* component = nullptr;
  switch (port) {
    case kPortPaletteSelect:
      selected_ = value & 15;
      return;
    case kPortPaletteGreen:
      component = &colour.green;
      break;
    case kPortPaletteRed:
      component = &colour.red;
      break;
    case kPortPaletteBlue:
      component = &colour.blue;
      break;
    default:
      return;
  }
  if (*component == level) return;
  *component = level;
  ++generation_;
}

void PalettePorts::SetColour(int colour, PaletteLevels levels) {
  levels.blue &= 15;
  levels.red &= 15;
  levels.green &= 15;
  if (colours_[colour & 15] == levels) return;
  colours_[colour & 15] = levels;
  ++generation_;
}

void PalettePorts::Assign(const PalettePorts& other) {
  // Taken before the early return, because the selection may differ while the colours are equal;
  // it does not count as a change.
  selected_ = other.selected_;
  if (colours_ == other.colours_) return;
  colours_ = other.colours_;
  ++generation_;
}

}  // namespace kv
