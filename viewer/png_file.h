// Pictures as PNG files, through libpng.
#pragma once

#include <string>

#include "viewer/picture.h"

namespace kv {

// Writes a picture of at most 256 colours as an indexed PNG file, by way of a temporary file in
// the same folder, so that a failure leaves no half-written file. False with a message.
bool WritePngFile(const Picture& picture, const std::string& path, std::string& message);

}  // namespace kv
