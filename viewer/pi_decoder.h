// PI pictures: 16 or 256 colours, coded as pairs of pixels that either repeat a pair nearby for a
// run length or give their colours through a move-to-front table per left neighbour's colour.
#pragma once

#include <string>
#include <string_view>

#include "viewer/picture.h"

namespace kv {

inline constexpr std::string_view kPiSignature = "Pi";

// False with a one-line reason for a file that is not a whole PI picture.
bool DecodePi(std::string_view file, Picture& picture, std::string& message);

// The palette of a PI file whose mode byte says it has none: the PC-98's eight digital colours
// in two brightnesses, or for 256 colours three bits of green and red and two of blue.
std::vector<Colour> DefaultPiPalette(int colours);

}  // namespace kv
