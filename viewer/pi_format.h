// The layout of a PI file, shared by our decoder and our encoder. After "Pi" come the comment,
// ended by 1Ah, any text up to a 00h byte, then the mode (bit 7: no palette stored), the aspect
// n and m, the planes (4 or 8), the saver's 4-byte model, a 16-bit big-endian length and that many
// bytes of extension, the width and height (16-bit big-endian), the palette unless the mode
// leaves it out (red, green, blue per colour) and the bit stream, most significant bit first.
//
// The stream works on pairs of pixels, the picture being one long row. It starts with two colours
// that fill two imagined lines above the picture; then a position code says which earlier pair
// the next pairs repeat, and a length how many. The position code of the previous run instead
// starts literal pairs, each pixel's colour coded by its rank in a move-to-front table kept per
// colour of its left neighbour, and a bit after each pair says whether another follows.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace kv {

inline constexpr char kPiCommentEnd = '\x1A';
inline constexpr char kPiTextEnd = '\0';
inline constexpr uint8_t kPiNoPalette = 0x80;
inline constexpr int kPiFixedHeaderBytes = 10;  // mode to extension length
inline constexpr int kPiPlanesAt = 3;
inline constexpr int kPiModelAt = 4;
inline constexpr int kPiModelBytes = 4;
inline constexpr int kPiExtensionLengthAt = 8;

inline constexpr int kPiPositions = 5;
// A run's source as pixels back from the pair being written, for positions 1 to 4: one line up,
// two lines up, one line up and a pixel to the right, one line up and a pixel to the left.
// Position 0 is the pair to the left, or the one before that when the left pair's pixels differ.
inline int PiSourceBack(int position, int width, bool leftPairIsOneColour) {
  switch (position) {
    case 0:
      return leftPairIsOneColour ? 2 : 4;
    case 1:
      return width;
    case 2:
      return 2 * width;
    case 3:
      return width - 1;
    default:
      return width + 1;
  }
}

// How far back the imagined lines above the picture must reach for every position.
inline int PiLeadPixels(int width) {
  return 2 * width + 4;
}

// The move-to-front tables: for each left neighbour's colour, the colours from the most recently
// coded one. Each starts with the neighbour's own colour and counts down from it.
class PiColourTable {
 public:
  explicit PiColourTable(int colours) : colours_(colours), ranks_(colours * colours) {
    for (int left = 0; left < colours; ++left)
      for (int rank = 0; rank < colours; ++rank)
        ranks_[left * colours + rank] = static_cast<uint8_t>((left - rank + colours) % colours);
  }

  // The colour of a rank, which then moves to the front.
  uint8_t Take(int left, int rank) {
    uint8_t* row = ranks_.data() + left * colours_;
    const uint8_t colour = row[rank];
    std::memmove(row + 1, row, static_cast<std::size_t>(rank));
    row[0] = colour;
    return colour;
  }

  // The rank of a colour, which then moves to the front.
  int Put(int left, uint8_t colour) {
    const uint8_t* row = ranks_.data() + left * colours_;
    int rank = 0;
    while (row[rank] != colour) ++rank;
    Take(left, rank);
    return rank;
  }

 private:
  int colours_;
  std::vector<uint8_t> ranks_;
};

// A colour's rank is coded as "1x" for 0 and 1, else "0", up to maxOnes ones ended by a zero (left
// out after the last one allowed), and ones + 1 bits above 2 << ones.
inline int PiMaxRankOnes(int colours) {
  return colours == 256 ? 6 : 2;
}

}  // namespace kv
