#include "platform/terminal/terminal_picture.h"

#include <chafa.h>
#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/host/sjis_display.h"

namespace kv {
namespace {

constexpr int kLevelScale = 17;  // 15 x 17 = 255

// libchafa (with glib under it) is opened when the first picture is drawn, not at every start of
// the selector, of which loading it took a sixth (bench/README.md). Its soname is its ABI.
constexpr const char* kChafaLibrary = "libchafa.so.0";

struct Chafa {
  decltype(&chafa_symbol_map_new) symbolMapNew = nullptr;
  decltype(&chafa_symbol_map_add_by_tags) symbolMapAddByTags = nullptr;
  decltype(&chafa_symbol_map_unref) symbolMapUnref = nullptr;
  decltype(&chafa_canvas_config_new) configNew = nullptr;
  decltype(&chafa_canvas_config_set_geometry) configSetGeometry = nullptr;
  decltype(&chafa_canvas_config_set_cell_geometry) configSetCellGeometry = nullptr;
  decltype(&chafa_canvas_config_set_symbol_map) configSetSymbolMap = nullptr;
  decltype(&chafa_canvas_config_set_canvas_mode) configSetCanvasMode = nullptr;
  decltype(&chafa_canvas_config_unref) configUnref = nullptr;
  decltype(&chafa_canvas_new) canvasNew = nullptr;
  decltype(&chafa_canvas_draw_all_pixels) canvasDrawAllPixels = nullptr;
  decltype(&chafa_canvas_get_char_at) canvasGetCharAt = nullptr;
  decltype(&chafa_canvas_get_colors_at) canvasGetColorsAt = nullptr;
  decltype(&chafa_canvas_get_raw_colors_at) canvasGetRawColorsAt = nullptr;
  decltype(&chafa_canvas_unref) canvasUnref = nullptr;
  // Sixel output, which an older library may lack; cells do without it.
  decltype(&chafa_canvas_config_set_pixel_mode) configSetPixelMode = nullptr;
  decltype(&chafa_canvas_config_set_dither_mode) configSetDitherMode = nullptr;
  decltype(&chafa_canvas_print) canvasPrint = nullptr;
  decltype(&chafa_term_info_new) termInfoNew = nullptr;
  decltype(&chafa_term_info_set_seq) termInfoSetSeq = nullptr;
  decltype(&chafa_term_info_unref) termInfoUnref = nullptr;
  decltype(&g_string_free) stringFree = nullptr;
  bool sixels = false;
  bool printed = false;  // canvasPrint and the fallback terminal (sixels found too)
  // Symbols printed with the library's own colour sequences, for a picture larger than the screen.
  decltype(&chafa_term_db_get_default) termDbGetDefault = nullptr;
  decltype(&chafa_term_db_get_fallback_info) termDbGetFallbackInfo = nullptr;
};

// The library's functions, or null when it cannot be opened (the page then shows as lines).
const Chafa* OpenChafa() {
  static const Chafa* const opened = []() -> const Chafa* {
    void* library = dlopen(kChafaLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Chafa chafa;
    bool found = true;
    auto find = [&](auto& function, const char* name) {
      function =
          reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      found = found && function != nullptr;
    };
    find(chafa.symbolMapNew, "chafa_symbol_map_new");
    find(chafa.symbolMapAddByTags, "chafa_symbol_map_add_by_tags");
    find(chafa.symbolMapUnref, "chafa_symbol_map_unref");
    find(chafa.configNew, "chafa_canvas_config_new");
    find(chafa.configSetGeometry, "chafa_canvas_config_set_geometry");
    find(chafa.configSetCellGeometry, "chafa_canvas_config_set_cell_geometry");
    find(chafa.configSetSymbolMap, "chafa_canvas_config_set_symbol_map");
    find(chafa.configSetCanvasMode, "chafa_canvas_config_set_canvas_mode");
    find(chafa.configUnref, "chafa_canvas_config_unref");
    find(chafa.canvasNew, "chafa_canvas_new");
    find(chafa.canvasDrawAllPixels, "chafa_canvas_draw_all_pixels");
    find(chafa.canvasGetCharAt, "chafa_canvas_get_char_at");
    find(chafa.canvasGetColorsAt, "chafa_canvas_get_colors_at");
    find(chafa.canvasGetRawColorsAt, "chafa_canvas_get_raw_colors_at");
    find(chafa.canvasUnref, "chafa_canvas_unref");
    if (!found) return nullptr;
    find(chafa.configSetPixelMode, "chafa_canvas_config_set_pixel_mode");
    find(chafa.configSetDitherMode, "chafa_canvas_config_set_dither_mode");
    find(chafa.canvasPrint, "chafa_canvas_print");
    find(chafa.termInfoNew, "chafa_term_info_new");
    find(chafa.termInfoSetSeq, "chafa_term_info_set_seq");
    find(chafa.termInfoUnref, "chafa_term_info_unref");
    // glib's, which the library brings along.
    find(chafa.stringFree, "g_string_free");
    chafa.sixels = found;
    find(chafa.termDbGetDefault, "chafa_term_db_get_default");
    find(chafa.termDbGetFallbackInfo, "chafa_term_db_get_fallback_info");
    chafa.printed = found;
    // One thread: a page of sixteen colours takes a few milliseconds, and threads of its own
    // would have the picture wait for them on a busy machine (the program has none of its own).
    if (auto setThreads =
            reinterpret_cast<decltype(&chafa_set_n_threads)>(dlsym(library, "chafa_set_n_threads")))
      setThreads(1);
    return &chafa;
  }();
  return opened;
}

void CopyUtf8(std::array<char, 8>& out, char32_t cp) {
  std::string bytes = Utf8Of(cp);
  std::size_t n = std::min(bytes.size(), out.size() - 1);
  std::copy_n(bytes.begin(), n, out.begin());
  out[n] = 0;
}

// The payload of one command of the kitty protocol: at most this many base64 bytes.
constexpr std::size_t kKittyChunk = 4096;
// Below the text and below the cells of a colour of their own (INT32_MIN / 2 and less), so that a
// coloured bar hides the picture as it does on the machine.
constexpr const char* kKittyBelowColours = "-1073741825";

std::string Base64(const uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    uint32_t group = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < size) group |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < size) group |= data[i + 2];
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < size ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < size ? kDigits[group & 63] : '=';
  }
  return out;
}

std::string KittyCommand(const std::string& keys, std::string_view payload = {}) {
  std::string out = "\x1b_G" + keys;
  if (!payload.empty()) {
    out += ';';
    out += payload;
  }
  out += "\x1b\\";
  return out;
}

// A palette number of the canvas; one outside the mode's range (a special index of the library)
// becomes the nearest colour of the range to the cell's RGB.
int InRange(int raw, int first, int limit, int rgb) {
  if (raw >= first && raw < limit) return raw;
  PaletteLevels levels{.blue = static_cast<uint8_t>((rgb & 255) * kMaxLevel / 255),
                       .red = static_cast<uint8_t>((rgb >> 16 & 255) * kMaxLevel / 255),
                       .green = static_cast<uint8_t>((rgb >> 8 & 255) * kMaxLevel / 255)};
  return TerminalColourOf(levels, limit);
}

// The mean colour of the pixels of cell (column, row), as 0xRRGGBB.
int CellShade(const std::vector<uint8_t>& rgb, int column, int row) {
  int sums[3] = {};
  for (int y = row * kCellPixelHeight; y < (row + 1) * kCellPixelHeight; ++y) {
    const uint8_t* pixel =
        rgb.data() + (static_cast<std::size_t>(y) * kGraphicsWidth + column * kCellPixelWidth) * 3;
    for (int x = 0; x < kCellPixelWidth; ++x, pixel += 3)
      for (int k = 0; k < 3; ++k) sums[k] += pixel[k];
  }
  constexpr int kPixels = kCellPixelWidth * kCellPixelHeight;
  return (sums[0] + kPixels / 2) / kPixels << 16 | (sums[1] + kPixels / 2) / kPixels << 8 |
         (sums[2] + kPixels / 2) / kPixels;
}

ChafaCanvasMode CanvasModeOf(PictureColours colours) {
  return colours == PictureColours::kTrueColour ? CHAFA_CANVAS_MODE_TRUECOLOR
         : colours == PictureColours::k256      ? CHAFA_CANVAS_MODE_INDEXED_240
         : colours == PictureColours::k16       ? CHAFA_CANVAS_MODE_INDEXED_16
                                                : CHAFA_CANVAS_MODE_INDEXED_8;
}

// The page's pixels on a canvas of columns x rows block and sextant symbols in the colours'
// mode, freed with what it took.
class SymbolCanvas {
 public:
  SymbolCanvas(const Chafa& chafa, const std::vector<uint8_t>& rgb, PictureColours colours,
               int columns, int rows)
      : chafa_(chafa) {
    symbols_ = chafa.symbolMapNew();
    chafa.symbolMapAddByTags(
        symbols_, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SEXTANT |
                                               CHAFA_SYMBOL_TAG_SPACE));
    config_ = chafa.configNew();
    chafa.configSetGeometry(config_, columns, rows);
    chafa.configSetCellGeometry(config_, kCellPixelWidth, kCellPixelHeight);
    chafa.configSetSymbolMap(config_, symbols_);
    chafa.configSetCanvasMode(config_, CanvasModeOf(colours));
    canvas_ = chafa.canvasNew(config_);
    chafa.canvasDrawAllPixels(canvas_, CHAFA_PIXEL_RGB8, rgb.data(), kGraphicsWidth,
                              kGraphicsHeight, kGraphicsWidth * 3);
  }
  ~SymbolCanvas() {
    chafa_.canvasUnref(canvas_);
    chafa_.configUnref(config_);
    chafa_.symbolMapUnref(symbols_);
  }
  SymbolCanvas(const SymbolCanvas&) = delete;
  SymbolCanvas& operator=(const SymbolCanvas&) = delete;
  ChafaCanvas* canvas() const { return canvas_; }

 private:
  const Chafa& chafa_;
  ChafaSymbolMap* symbols_ = nullptr;
  ChafaCanvasConfig* config_ = nullptr;
  ChafaCanvas* canvas_ = nullptr;
};

// Sixel pixels come in bands of six rows.
constexpr int kSixelBand = 6;

// The height of an image over rows cells, rounded to whole bands of six: up into the row below
// where that may be drawn over, else down (leaving at most five lines of the last row as they
// were).
int SixelHeight(int rows, int cellHeight, bool mayOverflow) {
  const int wanted = rows * cellHeight;
  return mayOverflow ? (wanted + kSixelBand - 1) / kSixelBand * kSixelBand
                     : wanted / kSixelBand * kSixelBand;
}

}  // namespace

bool SixelsAvailable() {
  const Chafa* chafa = OpenChafa();
  return chafa != nullptr && chafa->sixels;
}

namespace {

// Pixels of the page from line top on, linesPerPixel of its lines to a pixel, scaled to width x
// height by repeating them, as pixel art is scaled: a smoothing scaler would make a
// sixteen-colour page one of thousands, four times the bytes.
std::vector<uint8_t> ScaledPixels(const std::vector<uint8_t>& pageRgb, int top,
                                  double linesPerPixel, int width, int height) {
  std::vector<uint8_t> scaled(static_cast<std::size_t>(width) * height * 3);
  std::vector<int> sourceX(width);
  for (int x = 0; x < width; ++x)
    sourceX[x] = std::min(static_cast<int>(static_cast<int64_t>(x) * kGraphicsWidth / width),
                          kGraphicsWidth - 1);
  uint8_t* pixel = scaled.data();
  for (int y = 0; y < height; ++y) {
    const int sourceY = std::min(top + static_cast<int>(y * linesPerPixel), kGraphicsHeight - 1);
    const uint8_t* line = pageRgb.data() + static_cast<std::size_t>(sourceY) * kGraphicsWidth * 3;
    for (int x = 0; x < width; ++x, pixel += 3) std::copy_n(line + sourceX[x] * 3, 3, pixel);
  }
  return scaled;
}

// Pixels of width x height (height a whole number of sixel bands) as one sixel image.
std::string SixelImage(const Chafa& chafa, const std::vector<uint8_t>& pixels, int width,
                       int height) {
  ChafaCanvasConfig* config = chafa.configNew();
  // Cells of one band each, so that the image is exactly that high.
  chafa.configSetGeometry(config, 1, height / kSixelBand);
  chafa.configSetCellGeometry(config, width, kSixelBand);
  chafa.configSetPixelMode(config, CHAFA_PIXEL_MODE_SIXELS);
  chafa.configSetCanvasMode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  // The page has sixteen colours at most: each keeps its own.
  chafa.configSetDitherMode(config, CHAFA_DITHER_MODE_NONE);
  ChafaCanvas* canvas = chafa.canvasNew(config);
  chafa.canvasDrawAllPixels(canvas, CHAFA_PIXEL_RGB8, pixels.data(), width, height, width * 3);
  ChafaTermInfo* info = chafa.termInfoNew();
  chafa.termInfoSetSeq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS,
                       "\x1b"
                       "P%1;%2;%3q",
                       nullptr);
  chafa.termInfoSetSeq(info, CHAFA_TERM_SEQ_END_SIXELS, "\x1b\\", nullptr);
  GString* printed = chafa.canvasPrint(canvas, info);
  std::string out;
  if (printed != nullptr) {
    out.assign(printed->str, printed->len);
    chafa.stringFree(printed, TRUE);
  }
  chafa.termInfoUnref(info);
  chafa.canvasUnref(canvas);
  chafa.configUnref(config);
  return out;
}

bool PageRgbFits(const std::vector<uint8_t>& pageRgb) {
  return pageRgb.size() == static_cast<std::size_t>(kGraphicsWidth) * kGraphicsHeight * 3;
}

}  // namespace

std::string SixelBand(const std::vector<uint8_t>& pageRgb, int firstRow, int rows, int cellWidth,
                      int cellHeight, bool mayOverflow) {
  const Chafa* chafa = OpenChafa();
  if (chafa == nullptr || !chafa->sixels || cellWidth <= 0 || cellHeight <= 0 || rows <= 0 ||
      firstRow < 0 || firstRow + rows > kScreenRows || !PageRgbFits(pageRgb))
    return {};
  int height = SixelHeight(rows, cellHeight, mayOverflow);
  const int top = firstRow * kCellPixelHeight;
  // Not beyond the page's last line.
  const int room = (kGraphicsHeight - top) * cellHeight / kCellPixelHeight;
  if (height > room) height = room / kSixelBand * kSixelBand;
  if (height <= 0) return {};
  const int width = kScreenColumns * cellWidth;
  const double linesPerPixel = static_cast<double>(kCellPixelHeight) / cellHeight;
  return SixelImage(*chafa, ScaledPixels(pageRgb, top, linesPerPixel, width, height), width,
                    height);
}

std::string SixelPicture(const std::vector<uint8_t>& pageRgb, int widthPixels, int heightPixels) {
  const Chafa* chafa = OpenChafa();
  const int height = heightPixels / kSixelBand * kSixelBand;
  if (chafa == nullptr || !chafa->sixels || widthPixels <= 0 || height <= 0 ||
      !PageRgbFits(pageRgb))
    return {};
  const double linesPerPixel = static_cast<double>(kGraphicsHeight) / heightPixels;
  return SixelImage(*chafa, ScaledPixels(pageRgb, 0, linesPerPixel, widthPixels, height),
                    widthPixels, height);
}

PictureFit FitPicture(int columns, int rows, int cellWidth, int cellHeight) {
  if (cellWidth <= 0 || cellHeight <= 0) cellWidth = 1, cellHeight = 2;
  PictureFit fit;
  if (columns <= 0 || rows <= 0) return fit;
  // The larger scale at which the page fits both ways.
  const double scale = std::min(static_cast<double>(columns) * cellWidth / kGraphicsWidth,
                                static_cast<double>(rows) * cellHeight / kGraphicsHeight);
  fit.columns =
      std::clamp(static_cast<int>(std::lround(kGraphicsWidth * scale / cellWidth)), 1, columns);
  fit.rows =
      std::clamp(static_cast<int>(std::lround(kGraphicsHeight * scale / cellHeight)), 1, rows);
  fit.column = (columns - fit.columns) / 2;
  fit.row = (rows - fit.rows) / 2;
  return fit;
}

std::vector<std::string> PictureLines(const GraphicsMemory& graphics, int page,
                                      PictureColours colours, int columns, int rows) {
  const Chafa* chafa = OpenChafa();
  if (chafa == nullptr || !chafa->printed || page < 0 || page >= kGraphicsPages || columns <= 0 ||
      rows <= 0)
    return {};
  SymbolCanvas canvas(*chafa, PageRgb(graphics, page), colours, columns, rows);
  // The library's plain terminal: ANSI colour sequences of the canvas's mode, nothing else.
  ChafaTermInfo* info = chafa->termDbGetFallbackInfo(chafa->termDbGetDefault());
  GString* printed = chafa->canvasPrint(canvas.canvas(), info);
  std::vector<std::string> lines;
  if (printed != nullptr) {
    std::string_view text(printed->str, printed->len);
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    chafa->stringFree(printed, TRUE);
  }
  chafa->termInfoUnref(info);
  return lines;
}

bool KittyGraphicsAllowed(const char* tmux, const char* term) {
  if (tmux != nullptr && *tmux != '\0') return false;
  std::string_view type = term != nullptr ? term : "";
  return !type.starts_with("tmux") && !type.starts_with("screen") && type != "linux";
}

std::string KittyImage(const GraphicsMemory& graphics, int page, int id) {
  std::vector<uint8_t> rgb = PageRgb(graphics, page);
  uLongf packedSize = compressBound(rgb.size());
  std::vector<uint8_t> packed(packedSize);
  std::string keys = "a=t,i=" + std::to_string(id) + ",f=24,s=" + std::to_string(kGraphicsWidth) +
                     ",v=" + std::to_string(kGraphicsHeight) + ",q=2";
  std::string payload;
  // The pixels as they are when zlib fails (it does not, short of memory).
  if (compress2(packed.data(), &packedSize, rgb.data(), rgb.size(), Z_BEST_SPEED) == Z_OK) {
    keys += ",o=z";
    payload = Base64(packed.data(), packedSize);
  } else {
    payload = Base64(rgb.data(), rgb.size());
  }
  std::string out;
  for (std::size_t at = 0; at < payload.size(); at += kKittyChunk) {
    bool last = at + kKittyChunk >= payload.size();
    std::string chunkKeys = at == 0 ? keys + "," : std::string("q=2,");
    chunkKeys += last ? "m=0" : "m=1";
    out += KittyCommand(chunkKeys, std::string_view(payload).substr(at, kKittyChunk));
  }
  return out;
}

std::string KittyPlacement(int id, int columns, int rows) {
  return KittyCommand("a=p,i=" + std::to_string(id) + ",p=1,c=" + std::to_string(columns) +
                      ",r=" + std::to_string(rows) + ",C=1,z=" + kKittyBelowColours + ",q=2");
}

std::string KittyDelete(int id) {
  return KittyCommand("a=d,d=I,i=" + std::to_string(id) + ",q=2");
}

int TerminalColours(int terminfoColours, bool rgbCapability, const char* colorterm,
                    const char* term) {
  std::string_view said = colorterm != nullptr ? colorterm : "";
  std::string_view type = term != nullptr ? term : "";
  if (said == "truecolor" || said == "24bit" || rgbCapability ||
      type.find("-direct") != std::string_view::npos || terminfoColours >= kDirectColours)
    return kDirectColours;
  return terminfoColours;
}

PictureColours PictureColoursFor(int terminalColours) {
  if (terminalColours >= kDirectColours) return PictureColours::kTrueColour;
  if (terminalColours >= 256) return PictureColours::k256;
  if (terminalColours >= 16) return PictureColours::k16;
  return PictureColours::k8;
}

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
  const Chafa* chafa = OpenChafa();
  if (chafa == nullptr || page < 0 || page >= kGraphicsPages || graphics.KnownBlank(page))
    return cells;
  std::vector<uint8_t> rgb = PageRgb(graphics, page);
  SymbolCanvas symbols(*chafa, rgb, colours, kScreenColumns, kScreenRows);
  ChafaCanvas* canvas = symbols.canvas();
  const int first = colours == PictureColours::k256 ? 16 : 0;
  const int limit = colours == PictureColours::k256 ? 256 : colours == PictureColours::k16 ? 16 : 8;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      PictureCell& cell = cells[r][c];
      CopyUtf8(cell.utf8, chafa->canvasGetCharAt(canvas, c, r));
      int foreground = 0, background = 0;
      chafa->canvasGetColorsAt(canvas, c, r, &foreground, &background);
      if (colours == PictureColours::kTrueColour) {
        // Packed RGB, as the canvas holds it in this mode.
        cell.foreground = kDirectColour | (foreground & 0xffffff);
        cell.background = kDirectColour | (background & 0xffffff);
      } else {
        // The indexed modes hold palette numbers; what the RGB view gives is no colour number.
        int rawForeground = 0, rawBackground = 0;
        chafa->canvasGetRawColorsAt(canvas, c, r, &rawForeground, &rawBackground);
        cell.foreground = InRange(rawForeground, first, limit, foreground);
        cell.background = InRange(rawBackground, first, limit, background);
      }
      cell.shade = CellShade(rgb, c, r);
      // A space shows only its background; the foreground is left alone so that cells alike
      // compare equal.
      if (cell.utf8[0] == ' ' && cell.utf8[1] == 0) cell.foreground = cell.background;
    }
  }
  return cells;
}

}  // namespace kv
