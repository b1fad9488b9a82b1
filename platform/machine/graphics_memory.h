// The emulated PC-98 graphics screen: 640 x 400 pixels in four bit planes per page (blue, red and
// green from segment A800h, intensity from E000h), two pages, the page ports A4h (shown page)
// and A6h (page the CPU reaches), and the palette ports (platform/machine/palette_ports.h).
//
// Over a machine directory the pages and ports are the machine's: what one program draws is
// there for the next. A page is read from its file only when something needs it, and Save writes
// back what changed, each file replaced at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/palette_ports.h"

namespace kv {

inline constexpr int kGraphicsWidth = 640;
inline constexpr int kGraphicsHeight = 400;
inline constexpr int kPlaneBytes = 32768;  // 32000 are shown; the rest of the 32 KB is not
inline constexpr int kPlanes = 4;
inline constexpr int kGraphicsPages = 2;
inline constexpr int kPortDisplayPage = 0xA4;
inline constexpr int kPortAccessPage = 0xA6;

// The machine files: one per page (planes blue, red, green, intensity one after the other; a
// blank page has no file), and the ports.
inline constexpr std::string_view kGraphicsPageFiles[kGraphicsPages] = {"GRAPHICS0", "GRAPHICS1"};
inline constexpr std::string_view kGraphicsPortsFile = "PORTS";

struct GraphicsPorts {
  int displayPage = 0;
  int accessPage = 0;
  PalettePorts palette;
};

// The text of the ports file, and back; false with a message for a text we did not write.
std::string GraphicsPortsText(const GraphicsPorts& ports);
bool ParseGraphicsPorts(std::string_view text, GraphicsPorts& ports, std::string& message);

class GraphicsMemory {
 public:
  // Blank pages of this process only.
  GraphicsMemory();
  // The pages and ports of a machine directory (missing files: blank pages, power-on ports).
  static GraphicsMemory InDirectory(std::string machineDir);

  // Blanks every plane of the page the CPU reaches.
  void Clear();
  // A line (shape 0) or the outline of the rectangle with these corners (shape 1) in a colour
  // 0..15; colour 0 erases.
  void DrawLine(int x1, int y1, int x2, int y2, int colour, int shape);
  void SetPixel(int x, int y, int colour);
  // Colour 0..15 of a pixel of a page.
  int Pixel(int page, int x, int y) const;
  // True when the page is known to be blank (cleared, or never drawn on), so that a display
  // need not look at it; false says nothing.
  bool KnownBlank(int page) const;

  // The page ports A4h and A6h and the palette ports; other ports are ignored.
  void WritePort(int port, int value);
  int accessPage() const { return ports_.accessPage; }
  int displayPage() const { return ports_.displayPage; }
  const PalettePorts& palette() const { return ports_.palette; }

  // Plane p (0 blue, 1 red, 2 green, 3 intensity) of a page, kPlaneBytes bytes.
  const std::vector<uint8_t>& Plane(int page, int p) const;
  // Bytes of a plane from an offset; what lies beyond the plane is not touched.
  void ReadPlane(int page, int p, std::size_t offset, uint8_t* out, std::size_t count) const;
  void WritePlane(int page, int p, std::size_t offset, const uint8_t* bytes, std::size_t count);

  // Counts every change of the planes and page ports, so that a display knows when to draw the
  // screen again without comparing planes (the palette counts its own).
  unsigned long generation() const { return generation_; }

  // Writes what changed since it was read; true when there is nothing to write. In memory it
  // does nothing.
  bool Save(std::string& message);
  // Forgets what it holds and takes the machine's state again (another program may have drawn).
  void Reload();

 private:
  struct Page {
    std::array<std::vector<uint8_t>, kPlanes> planes;
    bool loaded = false;
    bool dirty = false;
    bool blank = true;  // known blank
  };
  const Page& Loaded(int page) const;
  // Loaded, with planes of kPlaneBytes (a blank page gets them now).
  const Page& Filled(int page) const;
  Page& Writable(int page);
  void LoadPorts();

  std::string machineDir_;
  mutable std::array<Page, kGraphicsPages> pages_;
  GraphicsPorts ports_;
  bool portsDirty_ = false;
  unsigned long generation_ = 0;
};

}  // namespace kv
