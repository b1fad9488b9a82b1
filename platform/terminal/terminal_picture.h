// A picture of the graphics screen in terminal cells: the shown page in the palette's colours,
// drawn by libchafa in block and sextant symbols, one symbol in two colours per 8 x 16 pixels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/graphics_memory.h"
#include "platform/terminal/terminal_render.h"

namespace kv {

// How many colours the terminal shows: kDirectColours where it tells that it takes 24-bit colours
// as terminals do (COLORTERM truecolor or 24bit, terminfo's RGB or Tc, a "-direct" name), else
// terminfo's count. colorterm and term are the environment's COLORTERM and TERM (may be null).
int TerminalColours(int terminfoColours, bool rgbCapability, const char* colorterm,
                    const char* term);

// The colours a terminal of that many shows a picture in.
enum class PictureColours { kTrueColour, k256, k16, k8 };
PictureColours PictureColoursFor(int terminalColours);

// The cells of a page. With kTrueColour the colours are direct colours, else terminal colour
// numbers below that many (16..255 of 256, so that the terminal's own 16 colours play no part).
PictureCells RenderPictureCells(const GraphicsMemory& graphics, int page, PictureColours colours);

// The page as 24-bit RGB pixels, 640 x 400, row by row: for a terminal that shows pictures
// itself.
std::vector<uint8_t> PageRgb(const GraphicsMemory& graphics, int page);

// The kitty graphics protocol: the page as an image at its full resolution beneath the text.
// The question that such a terminal answers with an OK for image kKittyQueryImage (before the
// device attributes, which every terminal answers).
inline constexpr int kKittyQueryImage = 31;
inline constexpr std::string_view kKittyGraphicsQuery =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
// Whether to ask: not inside tmux or screen, which pass neither the question nor the images on,
// nor on the Linux console. tmux and term are the environment's TMUX and TERM (may be null).
bool KittyGraphicsAllowed(const char* tmux, const char* term);
// The commands that send the page as image id, its RGB pixels compressed with zlib in base64
// chunks, without showing it (no answer asked for).
std::string KittyImage(const GraphicsMemory& graphics, int page, int id);
// Shows image id over columns x rows cells from the cursor (the 80 x 25 of the screen unless
// told), beneath the text and beneath every cell of a colour of its own, and leaves the cursor
// where it is.
std::string KittyPlacement(int id, int columns = kScreenColumns, int rows = kScreenRows);
// Deletes image id with its placements.
std::string KittyDelete(int id);

// Sixel graphics, for a terminal whose device attributes name them (kSixelAttribute): the page
// at the terminal's own pixels, cells of cellWidth x cellHeight, drawn over the cells from the
// cursor with the text written over it afterwards.
// Whether the library can write sixels.
bool SixelsAvailable();
// The page's cell rows firstRow..firstRow+rows-1 (of pageRgb, as PageRgb gives it) as one sixel
// image over 80 cells, scaled to the terminal's cells. A sixel image is drawn in bands of six
// pixel lines: with mayOverflow its last band may reach into the row below (which is written
// again), else it stops short of the rows' end by up to five lines. Empty when there is nothing
// to draw or no library.
std::string SixelBand(const std::vector<uint8_t>& pageRgb, int firstRow, int rows, int cellWidth,
                      int cellHeight, bool mayOverflow);

// The page scaled to a picture of widthPixels x heightPixels (its height cut down to whole sixel
// bands) as one sixel image; empty without the library.
std::string SixelPicture(const std::vector<uint8_t>& pageRgb, int widthPixels, int heightPixels);

// The page over a terminal larger than the screen: as large as columns x rows cells allow, its
// aspect kept (640 x 400 at square pixels), in the middle. Cells of cellWidth x cellHeight
// pixels; 0 where the terminal does not tell, taken as twice as high as wide.
struct PictureFit {
  int column = 0;  // 0-based top left cell
  int row = 0;
  int columns = 0;
  int rows = 0;
};
PictureFit FitPicture(int columns, int rows, int cellWidth, int cellHeight);

// The page in columns x rows cells of block and sextant symbols, line by line, each line with
// its colour sequences (valid for colours) and ending in plain colours; empty without the library.
std::vector<std::string> PictureLines(const GraphicsMemory& graphics, int page,
                                      PictureColours colours, int columns, int rows);

}  // namespace kv
