/*
 * Converts a page of the emulated graphics memory to pixels and those to coloured text symbols.
 * PageRgb merges the bit planes through the palette into 24-bit RGB, and RenderPictureCells lets
 * chafa choose a symbol and two colours for each cell of that image. PictureColoursFor supplies
 * the colour mode, which decides whether the colours in the cells are RGB values or palette
 * numbers. No state is kept between calls, so a changed page or palette needs a new rendering.
 */
#include "platform/terminal_picture.h"

#include <chafa.h>

namespace kv {
namespace {

constexpr int kLevelScale = 17;  // 15 x 17 = 255

// Writes from the start of out, replacing what was there, and ends with a NUL within the 8 bytes.
// A code point of 0 leaves an empty string, which PictureCell defines as no picture.
void AppendUtf8(std::array<char, 8>& out, gunichar cp) {
  gchar bytes[8] = {};
  int n = g_unichar_to_utf8(cp, bytes);
  for (int i = 0; i < n && i < 7; ++i) out[i] = bytes[i];
  out[std::min(n, 7)] = 0;
}

}  // namespace

PictureColours PictureColoursFor(int terminalColours) {
  // Counts between two steps round down, so a terminal of 88 colours is treated as one of 16.
  if (terminalColours >= 0x1000000) return PictureColours::kTrueColour;
  if (terminalColours >= 256) return PictureColours::k256;
  if (terminalColours >= 16) return PictureColours::k16;
  return PictureColours::k8;
}

// Does not check page; RenderPictureCells does so before it calls, and other callers must too.
std::vector<uint8_t> PageRgb(const GraphicsMemory& graphics, int page) {
  std::vector<uint8_t> rgb(static_cast<std::size_t>(kGraphicsWidth) * kGraphicsHeight * 3);
  std::array<std::array<uint8_t, 3>, kHardwareColours> colours{};
  for (int c = 0; c < kHardwareColours; ++c) {
    PaletteLevels levels = graphics.palette().Colour(c);
    colours[c] = {static_cast<uint8_t>(levels.red * kLevelScale),
                  static_cast<uint8_t>(levels.green * kLevelScale),
                  static_cast<uint8_t>(levels.blue * kLevelScale)};
  }
  const uint8_t* planes[kPlanes];
  for (int p = 0; p < kPlanes; ++p) planes[p] = graphics.Plane(page, p).data();
  std::size_t out = 0;
  for (int y = 0; y < kGraphicsHeight; ++y) {
    for (int xb = 0; xb < kGraphicsWidth / 8; ++xb) {
      // A plane byte holds eight pixels, the leftmost in bit 7. Pixel x = 10, y = 2 is in byte 2 x
      // 80 + 1 = 161, bit 5. Plane 0 gives the lowest bit of the colour, so planes 0 and 2 lit
      // make colour 5.
      std::size_t offset = static_cast<std::size_t>(y) * (kGraphicsWidth / 8) + xb;
      uint8_t b0 = planes[0][offset], b1 = planes[1][offset], b2 = planes[2][offset],
              b3 = planes[3][offset];
      for (int bit = 7; bit >= 0; --bit) {
        int colour = ((b0 >> bit) & 1) | (((b1 >> bit) & 1) << 1) | (((b2 >> bit) & 1) << 2) |
                     (((b3 >> bit) & 1) << 3);
        rgb[out++] = colours[colour][0];
        rgb[out++] = colours[colour][1];
        rgb[out++] = colours[colour][2];
      }
    }
  }
  return rgb;
}

PictureCells RenderPictureCells(const GraphicsMemory& graphics, int page, PictureColours colours) {
  PictureCells cells{};
  if (page < 0 || page >= kGraphicsPages || graphics.KnownBlank(page)) return cells;
  std::vector<uint8_t> rgb = PageRgb(graphics, page);

  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SEXTANT |
                                            CHAFA_SYMBOL_TAG_SPACE));
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, kScreenColumns, kScreenRows);
  chafa_canvas_config_set_cell_geometry(config, kCellPixelWidth, kCellPixelHeight);
  chafa_canvas_config_set_symbol_map(config, symbols);
  // The 240-colour mode leaves out the first 16 palette entries, which users often restyle, and so
  // keeps to colours with known values.
  ChafaCanvasMode mode = colours == PictureColours::kTrueColour ? CHAFA_CANVAS_MODE_TRUECOLOR
                         : colours == PictureColours::k256      ? CHAFA_CANVAS_MODE_INDEXED_240
                         : colours == PictureColours::k16       ? CHAFA_CANVAS_MODE_INDEXED_16
                                                                : CHAFA_CANVAS_MODE_INDEXED_8;
  chafa_canvas_config_set_canvas_mode(config, mode);
  // The canvas takes its own copy of the configuration, so settings must be made before this.
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), kGraphicsWidth,
                               kGraphicsHeight, kGraphicsWidth * 3);
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      PictureCell& cell = cells[r][c];
      AppendUtf8(cell.utf8, chafa_canvas_get_char_at(canvas, c, r));
      chafa_canvas_get_colors_at(canvas, c, r, &cell.foreground, &cell.background);
      // A space shows only its background; the foreground is left alone so that cells alike
      // compare equal.
      if (cell.utf8[0] == ' ' && cell.utf8[1] == 0) cell.foreground = cell.background;
    }
  }
  // Each _new above gave this function a reference; a return added in between would leak them.
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(symbols);
  return cells;
}

}  // namespace kv
