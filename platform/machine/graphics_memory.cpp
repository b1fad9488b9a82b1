/*
 * Holds the graphics pages and ports in memory and carries them to and from machine files. Pixel
 * reads go through Loaded, which reads a page file at first need; plane reads go through Filled,
 * which also gives a blank page full planes of zeros. Drawing goes through Writable, which marks
 * the page dirty and raises the generation. A blank page may have empty planes, so code that
 * indexes planes must come through Filled or test the blank flag first. Save writes the dirty
 * parts, and Reload gives them up.
 */
#include "platform/machine/graphics_memory.h"

#include <algorithm>
#include <cstdlib>

#include "platform/machine/machine_files.h"

namespace kv {
namespace {

constexpr std::string_view kPortsHeader = "KOTAVINE-PORTS 1";
constexpr std::size_t kPageFileBytes = static_cast<std::size_t>(kPlanes) * kPlaneBytes;

// Takes one or two digits and refuses a leading zero, so each number has one spelling: 7 passes,
// 07 does not. A refused word leaves value as it was.
bool ParseNumber(std::string_view word, int low, int high, int& value) {
  if (word.empty() || word.size() > 2) return false;
  int n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (word.size() == 2 && word[0] == '0') return false;
  if (n < low || n > high) return false;
  value = n;
  return true;
}

}  // namespace

std::string GraphicsPortsText(const GraphicsPorts& ports) {
  std::string text = std::string(kPortsHeader) + "\n";
  text += "A4 " + std::to_string(ports.displayPage) + "\n";
  text += "A6 " + std::to_string(ports.accessPage) + "\n";
  text += "A8 " + std::to_string(ports.palette.selected()) + "\n";
  for (int c = 0; c < kHardwareColours; ++c) {
    PaletteLevels levels = ports.palette.Colour(c);
    text += "colour " + std::to_string(c) + " " + std::to_string(levels.blue) + " " +
            std::to_string(levels.red) + " " + std::to_string(levels.green) + "\n";
  }
  return text;
}

bool ParseGraphicsPorts(std::string_view text, GraphicsPorts& ports, std::string& message) {
  // The file is ours and has one form: every line in its place.
  GraphicsPorts parsed;
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      message = "the last line has no end";
      return false;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() != 4 + kHardwareColours || lines[0] != kPortsHeader) {
    message = "it is not a ports file of this version";
    return false;
  }
  // Reads count numbers after the key, the first up to high and the others up to kMaxLevel. A
  // blank must follow each number but the last, so missing and surplus fields both fail: with
  // count 1, "A4 1" gives 1 and "A4 1 0" is refused.
  auto field = [](std::string_view line, std::string_view key, int count, int high,
                  std::array<int, 4>& values) {
    if (line.substr(0, key.size() + 1) != std::string(key) + " ") return false;
    line.remove_prefix(key.size() + 1);
    for (int i = 0; i < count; ++i) {
      std::size_t blank = line.find(' ');
      if ((blank == std::string_view::npos) != (i == count - 1)) return false;
      if (!ParseNumber(line.substr(0, blank), 0, i == 0 ? high : kMaxLevel, values[i]))
        return false;
      line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    }
    return true;
  };
  auto damaged = [&](std::size_t line) {
    message = "line " + std::to_string(line + 1) + " is damaged";
    return false;
  };
  std::array<int, 4> v{};
  if (!field(lines[1], "A4", 1, 1, v)) return damaged(1);
  parsed.displayPage = v[0];
  if (!field(lines[2], "A6", 1, 1, v)) return damaged(2);
  parsed.accessPage = v[0];
  if (!field(lines[3], "A8", 1, 15, v)) return damaged(3);
  parsed.palette.SetSelected(v[0]);
  for (int c = 0; c < kHardwareColours; ++c) {
    if (!field(lines[4 + c], "colour", 4, 15, v) || v[0] != c) return damaged(4 + c);
    parsed.palette.SetColour(c,
                             PaletteLevels{static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
                                           static_cast<uint8_t>(v[3])});
  }
  // Reached only when every line has passed, so a refused text leaves the caller's ports
  // unchanged; LoadPorts relies on this to keep its defaults.
  ports = parsed;
  return true;
}

// A blank page holds no planes until one is looked at or drawn on (Filled): most starts never
// do, and 256 KB of zeros would cost them a page fault for every 4 KB.
GraphicsMemory::GraphicsMemory() {
  for (auto& page : pages_) page.loaded = true;
}

GraphicsMemory GraphicsMemory::InDirectory(std::string machineDir) {
  GraphicsMemory graphics;
  graphics.machineDir_ = std::move(machineDir);
  for (auto& page : graphics.pages_) page.loaded = false;
  graphics.LoadPorts();
  return graphics;
}

void GraphicsMemory::LoadPorts() {
  GraphicsPorts loaded;
  std::string text, message;
  // A damaged file is taken as the power-on state, which the next save writes over.
  if (ReadMachineFile(machineDir_, kGraphicsPortsFile, text, message, 4096) ==
      MachineFileRead::kRead)
    ParseGraphicsPorts(text, loaded, message);
  ports_.displayPage = loaded.displayPage;
  ports_.accessPage = loaded.accessPage;
  // The palette counts on from where it was, so that a display sees any change.
  ports_.palette.Assign(loaded.palette);
  portsDirty_ = false;
}

// Const for its callers, yet it fills the mutable pages_. The page counts as blank, with empty
// planes, unless the read gives exactly 131072 bytes (4 planes of 32768). The index is not checked
// here.
const GraphicsMemory::Page& GraphicsMemory::Loaded(int page) const {
  Page& p = pages_[page];
  if (p.loaded) return p;
  for (auto& plane : p.planes) plane.clear();
  std::string bytes, message;
  p.blank = true;
  if (ReadMachineFile(machineDir_, kGraphicsPageFiles[page], bytes, message, kPageFileBytes) ==
          MachineFileRead::kRead &&
      bytes.size() == kPageFileBytes) {
    p.blank = false;
    for (int i = 0; i < kPlanes; ++i) {
      const auto* from = bytes.data() + static_cast<std::size_t>(i) * kPlaneBytes;
      p.planes[i].assign(from, from + kPlaneBytes);
    }
  }
  p.loaded = true;
  return p;
}

const GraphicsMemory::Page& GraphicsMemory::Filled(int page) const {
  Page& p = pages_[page];
  Loaded(page);
  for (auto& plane : p.planes)
    if (plane.size() != kPlaneBytes) plane.assign(kPlaneBytes, 0);
  return p;
}

// Marks the page as changed before the caller writes, even if the bytes turn out the same. Drawing
// in colour 0 therefore ends the blank flag too, and Save has to look at the bytes.
GraphicsMemory::Page& GraphicsMemory::Writable(int page) {
  Filled(page);
  Page& p = pages_[page];
  p.dirty = true;
  p.blank = false;
  ++generation_;
  return p;
}

bool GraphicsMemory::KnownBlank(int page) const {
  if (page < 0 || page >= kGraphicsPages) return true;
  return Loaded(page).blank;
}

void GraphicsMemory::Clear() {
  // A page that is blanked need not be read first.
  Page& p = pages_[ports_.accessPage];
  for (auto& plane : p.planes) plane.clear();
  // Without this the next look at the page would read its old file back.
  p.loaded = true;
  p.dirty = true;
  p.blank = true;
  ++generation_;
}

void GraphicsMemory::SetPixel(int x, int y, int colour) {
  // Points off the screen end here, before Writable, so they change no flag; DrawLine leaves its
  // clipping to this test.
  if (x < 0 || x >= kGraphicsWidth || y < 0 || y >= kGraphicsHeight) return;
  // A row takes 80 bytes and the leftmost pixel is the highest bit: x 10, y 2 gives offset 161 and
  // bit 20h. Colour 5 then sets that bit in planes 0 and 2 and clears it in 1 and 3.
  int offset = y * (kGraphicsWidth / 8) + x / 8;
  auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
  Page& page = Writable(ports_.accessPage);
  for (int p = 0; p < kPlanes; ++p) {
    auto& byte = page.planes[p][offset];
    if (colour & (1 << p)) {
      byte |= bit;
    } else {
      byte &= static_cast<uint8_t>(~bit);
    }
  }
}

int GraphicsMemory::Pixel(int page, int x, int y) const {
  if (page < 0 || page >= kGraphicsPages || x < 0 || x >= kGraphicsWidth || y < 0 ||
      y >= kGraphicsHeight)
    return 0;
  const Page& p = Loaded(page);
  if (p.blank) return 0;
  int offset = y * (kGraphicsWidth / 8) + x / 8;
  auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
  int colour = 0;
  for (int i = 0; i < kPlanes; ++i)
    if (p.planes[i][offset] & bit) colour |= 1 << i;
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
  // Bresenham's line with dy kept negative, so that err holds the error of both directions in one
  // number. From (0,0) to (3,1), dx is 3, dy is -1 and err starts at 2; the pixels are (0,0),
  // (1,0), (2,1) and (3,1).
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    SetPixel(x1, y1, colour);
    if (x1 == x2 && y1 == y2) break;
    // Taken once for both tests, because the first may change err; when both pass, the step is
    // diagonal.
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
}

void GraphicsMemory::WritePort(int port, int value) {
  int* page = port == kPortDisplayPage  ? &ports_.displayPage
              : port == kPortAccessPage ? &ports_.accessPage
                                        : nullptr;
  if (page != nullptr) {
    // Only bit 0 counts, so 3 selects page 1. Choosing the page already selected must not raise
    // the generation, or a display would redraw for nothing.
    if (*page == (value & 1)) return;
    *page = value & 1;
    portsDirty_ = true;
    ++generation_;
    return;
  }
  unsigned long before = ports_.palette.generation();
  int selected = ports_.palette.selected();
  ports_.palette.WritePort(port, value);
  if (ports_.palette.generation() != before || ports_.palette.selected() != selected)
    portsDirty_ = true;
}

const std::vector<uint8_t>& GraphicsMemory::Plane(int page, int p) const {
  return Filled(page).planes[p];
}

void GraphicsMemory::ReadPlane(int page, int p, std::size_t offset, uint8_t* out,
                               std::size_t count) const {
  if (offset >= static_cast<std::size_t>(kPlaneBytes)) return;
  // The test above keeps this subtraction from wrapping. With offset 32760 and count 16, 8 bytes
  // are copied and the rest of out stays as it was.
  count = std::min(count, kPlaneBytes - offset);
  const auto& plane = Filled(page).planes[p];
  std::copy_n(plane.begin() + static_cast<long>(offset), count, out);
}

void GraphicsMemory::WritePlane(int page, int p, std::size_t offset, const uint8_t* bytes,
                                std::size_t count) {
  if (offset >= static_cast<std::size_t>(kPlaneBytes) || count == 0) return;
  count = std::min(count, kPlaneBytes - offset);
  auto& plane = Writable(page).planes[p];
  std::copy_n(bytes, count, plane.begin() + static_cast<long>(offset));
}

bool GraphicsMemory::Save(std::string& message) {
  if (machineDir_.empty()) return true;
  for (int i = 0; i < kGraphicsPages; ++i) {
    Page& page = pages_[i];
    if (!page.dirty) continue;
    // The bytes decide, not the blank flag, so a page drawn on and erased again loses its file as
    // well. Empty planes pass as all zeros.
    bool blank = std::all_of(page.planes.begin(), page.planes.end(), [](const auto& plane) {
      return std::all_of(plane.begin(), plane.end(), [](uint8_t b) { return b == 0; });
    });
    bool ok = false;
    if (blank) {
      ok = RemoveMachineFile(machineDir_, kGraphicsPageFiles[i], message);
    } else {
      std::string bytes;
      bytes.reserve(kPageFileBytes);
      for (const auto& plane : page.planes) bytes.append(plane.begin(), plane.end());
      ok = WriteMachineFile(machineDir_, kGraphicsPageFiles[i], bytes, message);
    }
    if (!ok) return false;
    // Cleared only once the file is done: a failure returns with this page still dirty and later
    // changes still marked, and the next Save tries them again.
    page.dirty = false;
  }
  if (portsDirty_) {
    if (!WriteMachineFile(machineDir_, kGraphicsPortsFile, GraphicsPortsText(ports_), message))
      return false;
    portsDirty_ = false;
  }
  return true;
}

void GraphicsMemory::Reload() {
  if (machineDir_.empty()) return;
  for (auto& page : pages_) {
    page.loaded = false;
    page.dirty = false;
  }
  LoadPorts();
  ++generation_;
}

}  // namespace kv
