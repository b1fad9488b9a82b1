/*
 * Stores each pixel as one bit in each of four planes. Drawing and clearing go to the page last
 * selected through port A6h, while reading names its page, so one page can be drawn while the
 * other is shown.
 */
#include "platform/graphics_memory.h"

#include <algorithm>
#include <cstdlib>

namespace kv {

GraphicsMemory::GraphicsMemory() {
  for (auto& page : planes_)
    for (auto& plane : page) plane.assign(kPlaneBytes, 0);
}

void GraphicsMemory::Clear() {
  for (auto& plane : planes_[accessPage_]) std::fill(plane.begin(), plane.end(), 0);
  ++generation_;
}

void GraphicsMemory::SetPixel(int x, int y, int colour) {
  if (x < 0 || x >= kGraphicsWidth || y < 0 || y >= kGraphicsHeight) return;
  // A row takes 80 bytes with the leftmost pixel in the high bit: x 10, y 2 gives offset 161 and
  // mask 0x20.
  int offset = y * (kGraphicsWidth / 8) + x / 8;
  auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
  for (int p = 0; p < 4; ++p) {
    auto& byte = planes_[accessPage_][p][offset];
    if (colour & (1 << p)) {
      byte |= bit;
    } else {
      // Clearing matters too, or the old colour would mix into the new one.
      byte &= static_cast<uint8_t>(~bit);
    }
  }
}

int GraphicsMemory::Pixel(int page, int x, int y) const {
  if (page < 0 || page >= kGraphicsPages || x < 0 || x >= kGraphicsWidth || y < 0 ||
      y >= kGraphicsHeight)
    return 0;
  int offset = y * (kGraphicsWidth / 8) + x / 8;
  auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
  int colour = 0;
  for (int p = 0; p < 4; ++p)
    if (planes_[page][p][offset] & bit) colour |= 1 << p;
  return colour;
}

void GraphicsMemory::DrawLine(int x1, int y1, int x2, int y2, int colour, int shape) {
  if (shape == 1) {
    DrawLine(x1, y1, x2, y1, colour, 0);
    DrawLine(x2, y1, x2, y2, colour, 0);
    DrawLine(x2, y2, x1, y2, colour, 0);
    DrawLine(x1, y2, x1, y1, colour, 0);
    return;
  }
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  // Bresenham with dy kept negative. Both tests below use the same e2, so one step may be
  // diagonal: (0,0) to (2,1) passes through (1,1).
  int err = dx + dy;
  for (;;) {
    // Points off the screen are still walked but dropped here, which clips the line.
    SetPixel(x1, y1, colour);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
  ++generation_;
}

void GraphicsMemory::WritePort(int port, int value) {
  // Only bit 0 counts, which keeps the page a valid index.
  if (port == 0xA6) accessPage_ = value & 1;
  if (port == 0xA4) displayPage_ = value & 1;
  ++generation_;
}

}  // namespace kv
