#include "platform/terminal/terminal_render.h"

#include <algorithm>
#include <cmath>

#include "platform/host/sjis_display.h"

namespace kv {
namespace {

constexpr int kArmUp = 1;
constexpr int kArmDown = 2;
constexpr int kArmLeft = 4;
constexpr int kArmRight = 8;

// Indexed by the arms: up 1, down 2, left 4, right 8.
constexpr const char* kBoxGlyphs[16] = {
    nullptr,   // no arm: decided by the shape of the pixels
    "\u2575",  // up: ╵
    "\u2577",  // down: ╷
    "\u2502",  // up, down: │
    "\u2574",  // left: ╴
    "\u2518",  // up, left: ┘
    "\u2510",  // down, left: ┐
    "\u2524",  // up, down, left: ┤
    "\u2576",  // right: ╶
    "\u2514",  // up, right: └
    "\u250C",  // down, right: ┌
    "\u251C",  // up, down, right: ├
    "\u2500",  // left, right: ─
    "\u2534",  // up, left, right: ┴
    "\u252C",  // down, left, right: ┬
    "\u253C",  // all four: ┼
};

constexpr int kRowBytes = kGraphicsWidth / 8;
// More lit pixels than two lines through a cell: the cell is part of a picture.
constexpr int kDenseCellPixels = kCellPixelWidth + kCellPixelHeight + kCellPixelHeight;

// The four planes of a page as one lookup of lit pixels and their colours.
class PagePixels {
 public:
  PagePixels(const GraphicsMemory& graphics, int page) {
    for (int p = 0; p < 4; ++p) planes_[p] = graphics.Plane(page, p).data();
  }
  // The eight pixels of a cell-wide byte, lit in any plane.
  unsigned Lit(int byteColumn, int y) const {
    std::size_t offset = static_cast<std::size_t>(y) * kRowBytes + byteColumn;
    return planes_[0][offset] | planes_[1][offset] | planes_[2][offset] | planes_[3][offset];
  }
  bool LitAt(int x, int y) const {
    if (x < 0 || x >= kGraphicsWidth || y < 0 || y >= kGraphicsHeight) return false;
    return (Lit(x / 8, y) & (0x80u >> (x % 8))) != 0;
  }
  // Lit at (x, y) and at one of the three pixels beside it across a border. At the edge of the
  // screen a line runs on when it reaches the edge head-on (the pixel inside is lit too).
  bool CrossesVertically(int x, int y, int otherY) const {
    if (otherY < 0 || otherY >= kGraphicsHeight)
      return LitAt(x, y) && LitAt(x, otherY < 0 ? y + 1 : y - 1);
    return LitAt(x, y) && (LitAt(x - 1, otherY) || LitAt(x, otherY) || LitAt(x + 1, otherY));
  }
  bool CrossesHorizontally(int x, int y, int otherX) const {
    if (otherX < 0 || otherX >= kGraphicsWidth)
      return LitAt(x, y) && LitAt(otherX < 0 ? x + 1 : x - 1, y);
    return LitAt(x, y) && (LitAt(otherX, y - 1) || LitAt(otherX, y) || LitAt(otherX, y + 1));
  }
  int Colour(int x, int y) const {
    std::size_t offset = static_cast<std::size_t>(y) * kRowBytes + x / 8;
    unsigned bit = 0x80u >> (x % 8);
    int colour = 0;
    for (int p = 0; p < 4; ++p)
      if (planes_[p][offset] & bit) colour |= 1 << p;
    return colour;
  }

 private:
  const uint8_t* planes_[4];
};

GraphicsCell RenderCell(const PagePixels& pixels, int row, int column) {
  int left = column * kCellPixelWidth;
  int top = row * kCellPixelHeight;
  int right = left + kCellPixelWidth - 1;
  int bottom = top + kCellPixelHeight - 1;
  unsigned any = 0;
  for (int y = top; y <= bottom; ++y) any |= pixels.Lit(column, y);
  if (any == 0) return {};

  // A line leaves the cell where lit pixels face lit pixels of the neighbouring cell; a line
  // that only runs along the border (lit on one side of it) is no arm.
  int arms = 0;
  for (int x = left; x <= right; ++x) {
    if (pixels.CrossesVertically(x, top, top - 1)) arms |= kArmUp;
    if (pixels.CrossesVertically(x, bottom, bottom + 1)) arms |= kArmDown;
  }
  for (int y = top; y <= bottom; ++y) {
    if (pixels.CrossesHorizontally(left, y, left - 1)) arms |= kArmLeft;
    if (pixels.CrossesHorizontally(right, y, right + 1)) arms |= kArmRight;
  }

  int counts[16] = {};
  int minX = right, maxX = left, minY = bottom, maxY = top;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      int colour = pixels.Colour(x, y);
      if (colour == 0) continue;
      ++counts[colour];
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
  }
  int best = 1;
  for (int c = 2; c < 16; ++c)
    if (counts[c] > counts[best]) best = c;

  GraphicsCell cell;
  cell.colour = best;
  // Lines: every lit pixel on a straight run of half the cell or more; a picture fills cells.
  int lit = 0;
  for (int c = 1; c < 16; ++c) lit += counts[c];
  cell.dense = lit > kDenseCellPixels;
  for (int y = top; y <= bottom && cell.thin; ++y) {
    for (int x = left; x <= right && cell.thin; ++x) {
      if (!pixels.LitAt(x, y)) continue;
      int across = 1, down = 1;
      for (int k = x - 1; k >= left && pixels.LitAt(k, y); --k) ++across;
      for (int k = x + 1; k <= right && pixels.LitAt(k, y); ++k) ++across;
      for (int k = y - 1; k >= top && pixels.LitAt(x, k); --k) ++down;
      for (int k = y + 1; k <= bottom && pixels.LitAt(x, k); ++k) ++down;
      cell.thin = !cell.dense && (across >= kCellPixelWidth / 2 || down >= kCellPixelHeight / 2);
    }
  }
  if (arms == 0) {
    // A short stroke inside the cell: its longer extent decides.
    arms = maxX - minX >= maxY - minY ? (kArmLeft | kArmRight) : (kArmUp | kArmDown);
  }
  cell.glyph = kBoxGlyphs[arms];
  return cell;
}

}  // namespace

GraphicsCells RenderGraphicsCells(const GraphicsMemory& graphics, int page) {
  GraphicsCells cells{};
  if (page < 0 || page >= kGraphicsPages || graphics.KnownBlank(page)) return cells;
  PagePixels pixels(graphics, page);
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenColumns; ++c) cells[r][c] = RenderCell(pixels, r, c);
  return cells;
}

bool HoldsPicture(const GraphicsCells& cells) {
  for (const auto& row : cells)
    for (const auto& cell : row)
      if (cell.glyph != nullptr && cell.dense) return true;
  return false;
}

namespace {

// Whether each glyph of a row is a text glyph that can sit over a picture (shown, in a normal
// colour, not blank), and for each blank whether it lies inside a field of such glyphs.
struct FieldMarks {
  std::vector<bool> text;
  std::vector<bool> inside;
};

void MarkFields(const TextScreen& screen, int row, const std::vector<Glyph>& glyphs,
                FieldMarks& marks) {
  const std::size_t n = glyphs.size();
  marks.text.assign(n, false);
  marks.inside.assign(n, false);
  int lastText = -1;  // index of the text glyph before, and its colour
  int lastColour = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const TextCell& cell = screen.Cell(row, glyphs[i].column + 1);
    const bool blank = glyphs[i].cells == 1 && glyphs[i].utf8 == " ";
    if (blank || !cell.shown || cell.colour >= 8) {
      if (!blank || !cell.shown || cell.colour >= 8) lastText = -1;
      continue;
    }
    marks.text[i] = true;
    if (lastText >= 0 && lastColour == cell.colour &&
        glyphs[i].column - (glyphs[lastText].column + glyphs[lastText].cells) <= kFieldGap) {
      for (std::size_t k = static_cast<std::size_t>(lastText) + 1; k < i; ++k)
        marks.inside[k] = true;
    }
    lastText = static_cast<int>(i);
    lastColour = cell.colour;
  }
}

RgbColour RgbOfShade(int shade) {
  return RgbColour{shade >> 16 & 255, shade >> 8 & 255, shade & 255};
}

}  // namespace

void ComposeRowInto(const TextScreen& screen, const GraphicsCells& graphics,
                    const PictureCells* picture, int row, std::vector<ScreenGlyph>& out,
                    int terminalColours) {
  out.clear();
  std::vector<Glyph> glyphs = screen.RowGlyphs(row);
  FieldMarks marks;
  if (picture != nullptr) MarkFields(screen, row, glyphs, marks);
  int runColour = 7;
  int fieldColour = 7;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    Glyph& glyph = glyphs[i];
    const TextCell& cell = screen.Cell(row, glyph.column + 1);
    bool blank = glyph.cells == 1 && glyph.utf8 == " ";
    const PictureCell* shown = picture ? &(*picture)[row - 1][glyph.column] : nullptr;
    const bool onPicture = shown != nullptr && shown->utf8[0] != 0;
    // Text, and the blanks of its field, set on the picture's colour of the cell.
    if (onPicture && (marks.text[i] || marks.inside[i])) {
      const GraphicsCell& line = graphics[row - 1][glyph.column];
      if (!(blank && line.glyph != nullptr && line.thin)) {
        if (marks.text[i]) fieldColour = cell.colour;
        ScreenGlyph overGlyph{glyph.column, glyph.cells, std::move(glyph.utf8),
                              cell.colour,  false,       true};
        overGlyph.foreground = TextColourOverPicture(fieldColour, terminalColours);
        overGlyph.background =
            ReadableBackground(overGlyph.foreground, RgbOfShade(shown->shade), terminalColours);
        out.push_back(std::move(overGlyph));
        if (marks.text[i]) runColour = cell.colour;
        continue;
      }
    }
    if (blank && (!cell.shown || cell.colour < 8)) {
      const GraphicsCell& line = graphics[row - 1][glyph.column];
      if (line.glyph != nullptr && (line.thin || !onPicture)) {
        out.push_back(ScreenGlyph{glyph.column, 1, line.glyph, line.colour, true});
      } else if (onPicture) {
        ScreenGlyph cellGlyph{glyph.column, 1, shown->utf8.data(), 7, true, true};
        cellGlyph.foreground = shown->foreground;
        cellGlyph.background = shown->background;
        out.push_back(std::move(cellGlyph));
      } else {
        // Blank without a line looks the same in any colour that is not reverse.
        out.push_back(ScreenGlyph{glyph.column, 1, " ", runColour});
      }
      continue;
    }
    runColour = cell.colour < 8 ? cell.colour : 7;
    out.push_back(ScreenGlyph{glyph.column, glyph.cells, std::move(glyph.utf8), cell.colour});
  }
}

std::vector<ScreenGlyph> ComposeRow(const TextScreen& screen, const GraphicsCells& graphics,
                                    int row, const PictureCells* picture, int terminalColours) {
  std::vector<ScreenGlyph> out;
  ComposeRowInto(screen, graphics, picture, row, out, terminalColours);
  return out;
}

CellStyle StyleOf(int colour, bool hasColours) {
  // Text colours 0..7 are black, blue, green, cyan, red, magenta, yellow, white.
  static constexpr int kTerminalColour[8] = {kTermBlack, kTermBlue,    kTermGreen,  kTermCyan,
                                             kTermRed,   kTermMagenta, kTermYellow, kTermWhite};
  colour &= 15;
  CellStyle style;
  if (!hasColours) {
    style.reverse = colour >= 8;
    style.bold = colour >= 1 && colour <= 6;
    return style;
  }
  if (colour < 8) {
    // White is the terminal's own text colour, so that plain text stays readable on a light
    // background too.
    style.foreground = colour == 7 ? kTermDefault : kTerminalColour[colour];
  } else {
    style.foreground = kTermBlack;
    style.background = kTerminalColour[colour - 8];
  }
  return style;
}

int TerminalColourOf(const PaletteLevels& levels, int terminalColours) {
  if (terminalColours >= kDirectColours) {
    auto value = [](int level) { return level * 255 / kMaxLevel; };
    return DirectColour(value(levels.red), value(levels.green), value(levels.blue));
  }
  if (terminalColours >= 256) {
    auto step = [](int level) { return (level * 5 + 7) / kMaxLevel; };
    return 16 + 36 * step(levels.red) + 6 * step(levels.green) + step(levels.blue);
  }
  int brightest = std::max({levels.red, levels.green, levels.blue});
  if (brightest == 0) return kTermBlack;
  auto on = [&](int level) { return 2 * level >= brightest; };
  // The ANSI order: bit 0 red, bit 1 green, bit 2 blue.
  return (on(levels.red) ? 1 : 0) | (on(levels.green) ? 2 : 0) | (on(levels.blue) ? 4 : 0);
}

}  // namespace kv

namespace kv {
namespace {

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};
// xterm's default 16 colours, in the ANSI order.
constexpr RgbColour kAnsiColours[16] = {
    {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},  {0, 0, 238}, {205, 0, 205},
    {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
    {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const RgbColour& c) {
  return 0.2126 * Linear(c.red) + 0.7152 * Linear(c.green) + 0.0722 * Linear(c.blue);
}

int Distance(const RgbColour& a, const RgbColour& b) {
  const int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
  return r * r + g * g + bl * bl;
}

int NearestCubeStep(int channel) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(kCubeLevels[i] - channel) < std::abs(kCubeLevels[best] - channel)) best = i;
  return best;
}

// The terminal's colour nearest to rgb: itself in direct colour, of the cube and the greys at
// 256 colours, of the ANSI colours at 16 or 8.
int NearestTerminalColour(const RgbColour& rgb, int terminalColours) {
  if (terminalColours >= kDirectColours) return DirectColour(rgb.red, rgb.green, rgb.blue);
  if (terminalColours >= 256) {
    int cube = 16 + 36 * NearestCubeStep(rgb.red) + 6 * NearestCubeStep(rgb.green) +
               NearestCubeStep(rgb.blue);
    int mean = (rgb.red + rgb.green + rgb.blue) / 3;
    int grey = 232 + std::clamp((mean - 3) / 10, 0, 23);
    return Distance(RgbOfTerminalColour(grey), rgb) < Distance(RgbOfTerminalColour(cube), rgb)
               ? grey
               : cube;
  }
  const int count = terminalColours >= 16 ? 16 : 8;
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (Distance(kAnsiColours[i], rgb) < Distance(kAnsiColours[best], rgb)) best = i;
  return best;
}

RgbColour Mix(const RgbColour& from, const RgbColour& to, double t) {
  auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return RgbColour{mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue)};
}

}  // namespace

double ContrastRatio(const RgbColour& a, const RgbColour& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

RgbColour RgbOfTerminalColour(int colour) {
  if (IsDirectColour(colour)) return RgbColour{colour >> 16 & 255, colour >> 8 & 255, colour & 255};
  if (colour < 0) return kAnsiColours[7];  // the terminal's own text colour, most often
  if (colour < 16) return kAnsiColours[colour];
  if (colour < 232) {
    const int i = colour - 16;
    return RgbColour{kCubeLevels[i / 36], kCubeLevels[i / 6 % 6], kCubeLevels[i % 6]};
  }
  const int grey = 8 + 10 * (std::min(colour, 255) - 232);
  return RgbColour{grey, grey, grey};
}

int TextColourOverPicture(int textColour, int terminalColours) {
  // Text colours 0..7 are black, blue, green, cyan, red, magenta, yellow, white; over a
  // picture they take the machine's digital colours, each component off or full.
  static constexpr int kAnsi[8] = {kTermBlack, kTermBlue,    kTermGreen,  kTermCyan,
                                   kTermRed,   kTermMagenta, kTermYellow, kTermWhite};
  const int ansi = kAnsi[textColour & 7];
  if (terminalColours < 256) return ansi;
  const RgbColour full{ansi & 1 ? 255 : 0, ansi & 2 ? 255 : 0, ansi & 4 ? 255 : 0};
  return NearestTerminalColour(full, terminalColours);
}

int ReadableBackground(int foreground, const RgbColour& picture, int terminalColours) {
  const RgbColour text = RgbOfTerminalColour(foreground);
  constexpr int kSteps = 32;
  int best = 0;
  double bestContrast = 0;
  for (int step = 0; step <= kSteps; ++step) {
    const double t = static_cast<double>(step) / kSteps;
    for (const RgbColour& towards : {RgbColour{0, 0, 0}, RgbColour{255, 255, 255}}) {
      const int colour = NearestTerminalColour(Mix(picture, towards, t), terminalColours);
      const double contrast = ContrastRatio(RgbOfTerminalColour(colour), text);
      if (contrast >= kReadableContrast) return colour;
      if (contrast > bestContrast) best = colour, bestContrast = contrast;
    }
  }
  // Eight colours may have none readable enough (xterm's magenta on its black is 4.47 : 1): the
  // most readable of them.
  return best;
}

}  // namespace kv
