// The checks that the fuzz targets of the picture decoders share.
#pragma once

#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "viewer/mag_decoder.h"
#include "viewer/pi_decoder.h"
#include "viewer/picture.h"
#include "viewer/picture_encoders.h"

namespace kv::fuzz {

// The value picks the decoder in Decode and the encoder in CheckDecoder; both treat anything other
// than kMag as Pi, so a new format needs a branch in each.
enum class PictureFormat { kMag, kPi };

inline bool Decode(PictureFormat format, std::string_view file, Picture& picture,
                   std::string& message) {
  return format == PictureFormat::kMag ? DecodeMag(file, picture, message)
                                       : DecodePi(file, picture, message);
}

// Re-encoding every picture would make the large ones slow to fuzz; these sizes take every path.
inline constexpr std::size_t kReencodedPixels = 1 << 16;

inline void CheckDecoder(std::string_view file, PictureFormat format) {
  Picture picture;
  std::string message;
  if (!Decode(format, file, picture, message)) {
    // A refusal must carry a reason, and on a single line.
    Check(!message.empty() && message.find('\n') == std::string::npos);
    return;
  }
  Check(picture.width > 0 && picture.height > 0);
  Check(picture.width <= kMaxPictureSide && picture.height <= kMaxPictureSide);
  Check(picture.palette.size() == 16 || picture.palette.size() == 256);
  // The cast makes the product a size_t; the sides were checked as positive first, since a
  // negative one would convert to a huge value.
  Check(picture.pixels.size() == static_cast<std::size_t>(picture.width) * picture.height);
  // With 16 colours an index of 16 fails here; with 256 any byte passes.
  for (uint8_t index : picture.pixels) Check(index < picture.palette.size());

  const Picture reduced = ReduceTo16Colours(picture);
  Check(reduced.palette.size() == kHardwareColours);
  for (uint8_t index : reduced.pixels) Check(index < kHardwareColours);

  // A 256 by 256 picture has exactly 65536 pixels and is still re-encoded; 640 by 400, with
  // 256000, stops here.
  if (picture.pixels.size() > kReencodedPixels) return;
  // The decoded picture is encoded, not the reduced one, so a palette of 256 must survive too.
  const std::string again = format == PictureFormat::kMag ? EncodeMag(picture, picture.comment)
                                                          : EncodePi(picture, picture.comment);
  Picture second;
  Check(Decode(format, again, second, message));
  Check(second.pixels == picture.pixels && second.palette == picture.palette);
  // Equal pixel vectors don't prove equal shape: 2 by 8 and 4 by 4 both hold 16 pixels.
  Check(second.width == picture.width && second.height == picture.height);
  Check(second.x == picture.x && second.y == picture.y);
  Check(second.doubledLines == picture.doubledLines && second.comment == picture.comment);
}

}  // namespace kv::fuzz
