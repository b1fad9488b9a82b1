// A picture of the graphics screen in terminal cells: the shown page in the palette's colours,
// drawn by libchafa in block and sextant symbols, one symbol in two colours per 8 x 16 pixels.
#pragma once

#include "platform/graphics_memory.h"
#include "platform/terminal_render.h"

namespace kv {

// The colours a terminal shows, as curses reports them.
enum class PictureColours { kTrueColour, k256, k16, k8 };
PictureColours PictureColoursFor(int terminalColours);

// The cells of a page. With kTrueColour the colours are 24-bit RGB values, else terminal colour
// numbers of that many.
PictureCells RenderPictureCells(const GraphicsMemory& graphics, int page, PictureColours colours);

// The page as 24-bit RGB pixels, 640 x 400, row by row: for a terminal that shows pictures
// itself.
std::vector<uint8_t> PageRgb(const GraphicsMemory& graphics, int page);

}  // namespace kv
