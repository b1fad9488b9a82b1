// The emulated PC-98 graphics screen: 640 x 400 pixels in four bit planes per page (blue, red and
// green from segment A800h, intensity from E000h), two pages, and the page ports A4h (shown page)
// and A6h (page the CPU reaches).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kv {

inline constexpr int kGraphicsWidth = 640;
inline constexpr int kGraphicsHeight = 400;
inline constexpr int kPlaneBytes = 32768;  // 32000 are shown; the rest of the 32 KB is not
inline constexpr int kGraphicsPages = 2;

class GraphicsMemory {
 public:
  GraphicsMemory();

  // Blanks every plane of the page the CPU reaches.
  void Clear();
  // A line (shape 0) or the outline of the rectangle with these corners (shape 1) in a colour
  // 0..15; colour 0 erases.
  void DrawLine(int x1, int y1, int x2, int y2, int colour, int shape);
  void SetPixel(int x, int y, int colour);
  // Colour 0..15 of a pixel of a page.
  int Pixel(int page, int x, int y) const;

  void WritePort(int port, int value);
  int accessPage() const { return accessPage_; }
  int displayPage() const { return displayPage_; }

  // Plane p (0 blue, 1 red, 2 green, 3 intensity) of a page, kPlaneBytes bytes.
  std::vector<uint8_t>& Plane(int page, int p) { return planes_[page][p]; }
  const std::vector<uint8_t>& Plane(int page, int p) const { return planes_[page][p]; }

  // Counts every change, so that a display knows when to draw the screen again.
  unsigned long generation() const { return generation_; }

 private:
  std::array<std::array<std::vector<uint8_t>, 4>, kGraphicsPages> planes_;
  int accessPage_ = 0;
  int displayPage_ = 0;
  unsigned long generation_ = 0;
};

}  // namespace kv
