// Any bytes must give a picture or a one-line reason: no crash, no hang, no read beyond the
// bytes, no allocation beyond the largest picture we take. A picture that comes out must be
// whole, must reduce to the screen's 16 colours, and must survive our encoder unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/picture_checks.h"
#include "viewer/mag_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  kv::fuzz::CheckDecoder(std::string_view(reinterpret_cast<const char*>(data), size),
                         kv::fuzz::PictureFormat::kMag);
  return 0;
}
