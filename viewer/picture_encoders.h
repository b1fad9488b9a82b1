// Our own encoders for MAG and PI, which make the tests' fixture pictures and the demo's pictures.
// A palette of up to 16 colours makes a 16-colour file (filled up with black), a larger one a
// 256-colour file. The decoders read back the picture given, less what a format does not keep.
#pragma once

#include <string>
#include <string_view>

#include "viewer/picture.h"

namespace kv {

// The picture's position, size, palette and 200-line flag go into the header. The comment starts
// at offset 8 as given; by custom its first 4 bytes name the machine and the next 18 the artist.
std::string EncodeMag(const Picture& picture, std::string_view comment);

// PI has no position; the saver's model is cut or filled with blanks to 4 bytes.
std::string EncodePi(const Picture& picture, std::string_view comment,
                     std::string_view model = "PC98");

}  // namespace kv
