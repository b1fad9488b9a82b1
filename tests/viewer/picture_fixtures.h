// Small pictures for the viewer's tests, and the checks they share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/picture.h"

namespace kv::test {

// width x height pixels of `colour(x, y)` over a palette of `colours` entries whose channels
// differ per entry, so that a palette read in the wrong order shows.
template <typename ColourOf>
Picture Patterned(int width, int height, int colours, ColourOf colour) {
  Picture p;
  p.width = width;
  p.height = height;
  for (int i = 0; i < colours; ++i)
    p.palette.push_back(Colour{static_cast<uint8_t>(i * 7 + 1), static_cast<uint8_t>(255 - i),
                               static_cast<uint8_t>(i * 13 + 5)});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.pixels.push_back(static_cast<uint8_t>(colour(x, y)));
  return p;
}

// Indices that look random and are the same every run.
inline int Noise(int x, int y, int colours) {
  uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
  h ^= h >> 15;
  return static_cast<int>(h * 2246822519u >> 24) % colours;
}

// The bytes in a buffer of exactly their size, so that AddressSanitizer sees any read beyond
// them (a std::string may have room behind its end).
class ExactBytes {
 public:
  explicit ExactBytes(std::string_view bytes) : bytes_(bytes.begin(), bytes.end()) {
    bytes_.shrink_to_fit();
  }
  std::string_view view() const { return {bytes_.data(), bytes_.size()}; }

 private:
  std::vector<char> bytes_;
};

inline void ExpectSamePicture(const Picture& got, const Picture& want) {
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  EXPECT_EQ(got.doubledLines, want.doubledLines);
  EXPECT_EQ(got.comment, want.comment);
  EXPECT_TRUE(got.palette == want.palette) << got.palette.size() << " colours";
  EXPECT_TRUE(got.pixels == want.pixels);
}

}  // namespace kv::test
