/*
 * Builds a PI file in memory: the header as a string, then a bit stream appended to it. EncodePi
 * puts the pixels behind two imagined lines and walks through them once, asking LongestRun for a
 * repeat at each point and coding literal colours where there is none. The Write helpers feed one
 * BitWriter, and the colour table changes with each colour coded, so calls must keep stream order.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "viewer/pi_decoder.h"
#include "viewer/pi_format.h"
#include "viewer/picture_encoders.h"

namespace kv {

namespace {

class BitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1);
  }

  // used_ counts the bits taken in the last byte; at 0 a new one is due. Bytes start as zero, so
  // the final byte's unused low bits stay 0.
  void Bit(int bit) {
    if (used_ == 0) bytes_ += '\0';
    if (bit) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> used_));
    used_ = (used_ + 1) % 8;
  }

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int used_ = 0;
};

// With 16 colours (maxOnes 2), rank 5 gives ones = 1 and the bits 0, 1, 0, 01, the last two being
// 5 - 4. Rank 9 uses both ones, so no zero ends them, and 9 - 8 follows as 001.
void WriteRank(BitWriter& out, int rank, int maxOnes) {
  if (rank < 2) {
    out.Bit(1);
    out.Bit(rank);
    return;
  }
  int ones = 0;
  while (ones < maxOnes && rank >= (4 << ones)) ++ones;
  out.Bit(0);
  out.Bits((1u << ones) - 1, ones);
  if (ones < maxOnes) out.Bit(0);
  out.Bits(static_cast<uint32_t>(rank - (2 << ones)), ones + 1);
}

void WritePosition(BitWriter& out, int position) {
  if (position < 3) {
    out.Bits(static_cast<uint32_t>(position), 2);
  } else {
    out.Bits(position == 3 ? 0b110 : 0b111, 3);
  }
}

// pairs must be at least 1. Five pairs give ones = 2 and the bits 11, 0, 01, as 5 - 4 = 1; one
// pair is the single bit 0.
void WriteLength(BitWriter& out, int64_t pairs) {
  int ones = 0;
  while ((int64_t{2} << ones) <= pairs) ++ones;
  out.Bits((1u << ones) - 1, ones);
  out.Bit(0);
  out.Bits(static_cast<uint32_t>(pairs - (int64_t{1} << ones)), ones);
}

struct Run {
  int position = -1;
  int64_t pairs = 0;
};

// The longest run of pairs from `at` that one position other than `excluded` repeats.
Run LongestRun(const std::vector<uint8_t>& buffer, int64_t at, int width, int excluded) {
  const int64_t end = static_cast<int64_t>(buffer.size());
  Run best;
  for (int position = 0; position < kPiPositions; ++position) {
    if (position == excluded) continue;
    const int back = PiSourceBack(position, width, buffer[at - 2] == buffer[at - 1]);
    if (back == 0) continue;  // one line up and right, in a picture one pixel wide
    // The source may overlap the run itself, as with 2 back and a long run; a pixel-by-pixel copy
    // has already made those pixels.
    int64_t same = 0;
    while (at + same < end && buffer[at + same] == buffer[at + same - back]) ++same;
    // A run may end with half a pair when it reaches the picture's last pixel.
    const int64_t pairs = at + same == end ? (same + 1) / 2 : same / 2;
    if (pairs > best.pairs) best = Run{position, pairs};
  }
  return best;
}

}  // namespace

std::string EncodePi(const Picture& picture, std::string_view comment, std::string_view model) {
  const int colours = picture.palette.size() > kHardwareColours ? 256 : 16;
  std::string file = std::string(kPiSignature) + std::string(comment) + kPiCommentEnd + kPiTextEnd;
  file += std::string(3, '\0');  // mode (a palette follows), aspect n and m
  file += static_cast<char>(colours == 256 ? 8 : 4);
  std::string name(model.substr(0, kPiModelBytes));
  name.resize(kPiModelBytes, ' ');
  file += name;
  file += std::string(2, '\0');  // no extension
  for (int size : {picture.width, picture.height}) {
    file += static_cast<char>(size >> 8);
    file += static_cast<char>(size);
  }
  for (int i = 0; i < colours; ++i) {
    const Colour c = i < static_cast<int>(picture.palette.size()) ? picture.palette[i] : Colour{};
    file += static_cast<char>(c.red);
    file += static_cast<char>(c.green);
    file += static_cast<char>(c.blue);
  }

  if (picture.pixels.empty()) return file;
  const int width = picture.width;
  const int64_t lead = PiLeadPixels(width);
  std::vector<uint8_t> buffer(lead);
  buffer.insert(buffer.end(), picture.pixels.begin(), picture.pixels.end());
  const int64_t end = static_cast<int64_t>(buffer.size());
  const uint8_t first = buffer[lead];
  const uint8_t second = end - lead > 1 ? buffer[lead + 1] : first;
  // lead is even, so the imagined lines end with a whole pair of first and second. Position 0
  // therefore matches the picture's first pair whether the two colours are equal (2 back) or
  // differ (4 back).
  for (int64_t i = 0; i < lead; ++i) buffer[i] = i % 2 == 0 ? first : second;

  BitWriter out;
  PiColourTable table(colours);
  const int maxOnes = PiMaxRankOnes(colours);
  WriteRank(out, table.Put(0, first), maxOnes);
  WriteRank(out, table.Put(first, second), maxOnes);
  // The first pair always repeats the imagined lines, and literal pairs end only where a run
  // starts, so a run with no position allowed never comes up.
  int64_t at = lead;
  int previous = -1;
  while (at < end) {
    const Run run = LongestRun(buffer, at, width, previous);
    if (run.pairs > 0) {
      WritePosition(out, run.position);
      WriteLength(out, run.pairs);
      at = std::min(end, at + 2 * run.pairs);
      previous = run.position;
      continue;
    }
    // The previous run's position, coded again, announces literals; that is why the search above
    // had to leave it out.
    WritePosition(out, previous);
    for (;;) {
      // Only literal pixels update the table; those covered by a run pass without a Put.
      WriteRank(out, table.Put(buffer[at - 1], buffer[at]), maxOnes);
      if (++at == end) break;
      WriteRank(out, table.Put(buffer[at - 1], buffer[at]), maxOnes);
      if (++at == end) break;
      const bool more = LongestRun(buffer, at, width, -1).pairs == 0;
      out.Bit(more ? 1 : 0);
      if (!more) break;
    }
    previous = -1;
  }
  return file + out.bytes();
}

}  // namespace kv
