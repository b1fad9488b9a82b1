// MAG pictures (the "MAKI02" format, also called Maki-chan graphics): 16 or 256 colours, two
// flag streams that say per pixel unit whether it repeats a unit nearby, and a stream of the
// units that do not.
#pragma once

#include <string>
#include <string_view>

#include "viewer/picture.h"

namespace kv {

inline constexpr std::string_view kMagSignature = "MAKI02  ";

// False with a one-line reason for a file that is not a whole MAG picture.
bool DecodeMag(std::string_view file, Picture& picture, std::string& message);

}  // namespace kv
