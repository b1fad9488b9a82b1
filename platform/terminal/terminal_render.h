// What the terminal shows in each cell: the text screen's glyphs, and where a text cell is blank
// the graphics lines that pass through its 8 x 16 pixels as a box-drawing character, in the
// palette colour of the line. Pure functions over the emulated screens, so that they can be
// tested without a terminal.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/machine/graphics_memory.h"
#include "platform/machine/text_screen.h"

namespace kv {

inline constexpr int kCellPixelWidth = 8;
inline constexpr int kCellPixelHeight = 16;

struct GraphicsCell {
  const char* glyph = nullptr;  // UTF-8 box-drawing character of one cell; null: no line here
  int colour = 0;               // graphics colour 0..15 of the line
  // The lit pixels are lines through the cell (a frame), not part of a picture.
  bool thin = true;
  bool dense = false;  // more lit pixels than lines have: the page holds a picture
};
using GraphicsCells = std::array<std::array<GraphicsCell, kScreenColumns>, kScreenRows>;

// The lines of one graphics page, cell by cell: the arms (up, down, left, right) along which lit
// pixels cross the cell's border choose the character, the commonest colour among them its
// colour. A blank page (GraphicsMemory::KnownBlank) is not looked at.
GraphicsCells RenderGraphicsCells(const GraphicsMemory& graphics, int page);
// True when some cell holds more than lines: the page shows a picture.
bool HoldsPicture(const GraphicsCells& cells);

// A colour sent as its 24-bit value (38;2;R;G;B), apart from the palette numbers 0..255 that
// setaf takes: the bit above the value tells the two apart, so that black is no palette 0.
inline constexpr int kDirectColour = 1 << 24;
constexpr int DirectColour(int red, int green, int blue) {
  return kDirectColour | (red & 255) << 16 | (green & 255) << 8 | (blue & 255);
}
constexpr bool IsDirectColour(int colour) {
  return colour >= 0 && (colour & kDirectColour) != 0;
}
// What a terminal that takes direct colour counts as its number of colours.
inline constexpr int kDirectColours = kDirectColour;

// A cell of a picture as the terminal draws it: a block or sextant symbol in two colours,
// terminal colour numbers in the terminal's range, or direct colours where it takes them.
struct PictureCell {
  std::array<char, 8> utf8{};  // NUL-terminated; empty: no picture here
  int foreground = 0;
  int background = 0;
  int shade = 0;  // the mean colour of the cell's pixels, 0xRRGGBB: text over it is set on it
  bool operator==(const PictureCell&) const = default;
};
using PictureCells = std::array<std::array<PictureCell, kScreenColumns>, kScreenRows>;

struct ScreenGlyph {
  int column = 0;  // 0-based first cell
  int cells = 1;   // 1 or 2
  std::string utf8;
  int colour = 7;         // text colour 0..15 to draw it in, or with graphics its graphics colour
  bool graphics = false;  // a line of the graphics screen, shown in the palette's colour
  bool picture = false;   // a cell of a picture: utf8 in foreground on background
  int foreground = 0;
  int background = 0;
};

// One row (1-based) as the terminal shows it: every glyph of the text, hidden cells blank, and
// the graphics character in blank cells that are hidden or not in reverse video (a reverse blank
// is a coloured bar that hides the graphics beneath, as on the real screen). Where the page holds
// a picture, such a blank shows the picture's cell unless a frame line passes through it, and
// text in a normal colour is set on the picture's colour of its cell, made readable
// (ReadableBackground), as are the blanks between the words of one field (a gap of at most
// kFieldGap blanks between glyphs of one colour), so that words read as words. A blank that
// shows nothing takes the colour of the text before it, so that a row of words in one colour is
// one run of that colour. terminalColours is what the terminal shows (kDirectColours, 256, 16
// or 8), for the colours of text over a picture.
inline constexpr int kFieldGap = 8;  // a name's stem of one letter is followed by 7 blanks
std::vector<ScreenGlyph> ComposeRow(const TextScreen& screen, const GraphicsCells& graphics,
                                    int row, const PictureCells* picture = nullptr,
                                    int terminalColours = 256);
// The same into out, whose room is kept from row to row.
void ComposeRowInto(const TextScreen& screen, const GraphicsCells& graphics,
                    const PictureCells* picture, int row, std::vector<ScreenGlyph>& out,
                    int terminalColours = 256);

// Colours as red, green and blue of 0..255, for the contrast of text over a picture.
struct RgbColour {
  int red = 0;
  int green = 0;
  int blue = 0;
};
// The contrast that keeps text readable on its background, as (L1 + 0.05) / (L2 + 0.05) of the
// two colours' relative luminances.
inline constexpr double kReadableContrast = 4.5;
double ContrastRatio(const RgbColour& a, const RgbColour& b);
// What a terminal colour shows: a direct colour's own value, xterm's colour of a palette number.
RgbColour RgbOfTerminalColour(int colour);
// The terminal colour that text of colour 0..7 takes over a picture: one whose RGB is known (the
// machine's own colours in the cube or direct, else the ANSI colour), not the terminal's own.
int TextColourOverPicture(int textColour, int terminalColours);
// The picture's colour of a cell, darkened or lightened as little as makes text of terminal
// colour foreground readable on it (kReadableContrast), as a colour of the terminal.
int ReadableBackground(int foreground, const RgbColour& picture, int terminalColours);

// Terminal colour numbers in the ANSI order that curses uses; -1 is the terminal's default.
inline constexpr int kTermDefault = -1;
inline constexpr int kTermBlack = 0;
inline constexpr int kTermRed = 1;
inline constexpr int kTermGreen = 2;
inline constexpr int kTermYellow = 3;
inline constexpr int kTermBlue = 4;
inline constexpr int kTermMagenta = 5;
inline constexpr int kTermCyan = 6;
inline constexpr int kTermWhite = 7;

struct CellStyle {
  int foreground = kTermDefault;
  int background = kTermDefault;
  bool reverse = false;  // without colours: reverse video
  bool bold = false;     // without colours: a coloured text stands out
  bool operator==(const CellStyle&) const = default;
};

// How a text colour 0..15 is drawn, on a terminal with or without colours.
CellStyle StyleOf(int colour, bool hasColours);

// The terminal colour nearest to palette levels: the levels themselves on a terminal of direct
// colour (kDirectColours), of the 6 x 6 x 6 cube on a terminal of 256 colours, else of the eight
// ANSI colours by hue (each component at half the brightest or more is on), so that a dim
// palette stays visible.
int TerminalColourOf(const PaletteLevels& levels, int terminalColours);

}  // namespace kv
