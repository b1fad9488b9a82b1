/*
 * Picks the decoder for a file by its signature and brings a decoded picture to what a 16-colour,
 * 640 x 400 screen can show. PlaceOnScreen runs the whole chain: ReduceTo16Colours settles the
 * palette and the pixel indices, AsShown doubles the lines of a 200-line picture, PaletteLevelsOf
 * takes the 4-bit levels, and the pixels are then copied with the screen's edges as limits. The
 * reduction must come first, since the later steps count on indices and a palette of 16 colours. A
 * larger palette goes through UsedColours and, when more than 16 colours are in use, MedianCut.
 */
#include "viewer/picture.h"

#include <algorithm>
#include <cstdint>

#include "viewer/mag_decoder.h"
#include "viewer/pi_decoder.h"

namespace kv {

namespace {

constexpr int kLevelStep = 17;  // 255 / 15
constexpr int kLevelShift = 4;  // a palette byte keeps its level in its upper half
constexpr int kAxes = 3;

struct UsedColour {
  Colour colour;
  uint64_t pixels;
};

int ChannelOf(const Colour& colour, int axis) {
  return axis == 0 ? colour.red : axis == 1 ? colour.green : colour.blue;
}

// Drops the lower half of each channel and spreads the level over 0..255 again: A8h is level 10
// and becomes 170. A value already made by LevelValue comes back unchanged.
Colour AtLevels(const Colour& colour) {
  return Colour{LevelValue(ChannelLevel(colour.red)), LevelValue(ChannelLevel(colour.green)),
                LevelValue(ChannelLevel(colour.blue))};
}

// Squared, which is enough to compare by and needs no root; the largest sum, 3 * 255 * 255, fits
// an int with ease.
int Distance(const Colour& a, const Colour& b) {
  int sum = 0;
  for (int axis = 0; axis < kAxes; ++axis) {
    const int d = ChannelOf(a, axis) - ChannelOf(b, axis);
    sum += d * d;
  }
  return sum;
}

// The used colours of a picture, each once, with the number of pixels that show it.
std::vector<UsedColour> UsedColours(const Picture& picture) {
  std::vector<uint64_t> uses(picture.palette.size());
  for (uint8_t index : picture.pixels)
    if (index < uses.size()) ++uses[index];
  std::vector<UsedColour> used;
  for (std::size_t i = 0; i < uses.size(); ++i) {
    if (uses[i] == 0) continue;
    auto same = std::find_if(used.begin(), used.end(),
                             [&](const UsedColour& u) { return u.colour == picture.palette[i]; });
    if (same != used.end()) {
      same->pixels += uses[i];
    } else {
      used.push_back({picture.palette[i], uses[i]});
    }
  }
  return used;
}

// A box of the median cut: a run of the used colours.
struct Box {
  std::size_t begin;
  std::size_t end;
};

uint64_t Weight(const std::vector<UsedColour>& used, Box box) {
  uint64_t weight = 0;
  for (std::size_t i = box.begin; i < box.end; ++i) weight += used[i].pixels;
  return weight;
}

// The pixel-weighted sum of squared distances from the box's mean along one axis.
double Spread(const std::vector<UsedColour>& used, Box box, int axis) {
  double sum = 0, squares = 0, weight = 0;
  for (std::size_t i = box.begin; i < box.end; ++i) {
    const double w = static_cast<double>(used[i].pixels);
    const double v = ChannelOf(used[i].colour, axis);
    sum += w * v;
    squares += w * v * v;
    weight += w;
  }
  return weight > 0 ? squares - sum * sum / weight : 0;
}

// The mean of the colours' levels, rounded to the nearest level: a mean is no palette byte, so
// it is not cut down to its upper half.
Colour MeanAtLevels(const std::vector<UsedColour>& used, Box box) {
  const double weight = static_cast<double>(Weight(used, box));
  uint8_t channels[kAxes];
  for (int axis = 0; axis < kAxes; ++axis) {
    double sum = 0;
    for (std::size_t i = box.begin; i < box.end; ++i)
      sum += static_cast<double>(used[i].pixels) *
             ChannelLevel(static_cast<uint8_t>(ChannelOf(used[i].colour, axis)));
    channels[axis] = LevelValue(static_cast<int>(sum / weight + 0.5));
  }
  return Colour{channels[0], channels[1], channels[2]};
}

// Splits the box whose colours lie farthest from their mean, along its widest axis at the
// weighted median, until there are 16 boxes or no box holds two colours.
std::vector<Colour> MedianCut(std::vector<UsedColour> used) {
  std::vector<Box> boxes{{0, used.size()}};
  while (boxes.size() < kHardwareColours) {
    std::size_t chosen = boxes.size();
    int axis = 0;
    // Starting below zero lets a box whose spread comes out as 0 be chosen too. On equal totals
    // the earlier box wins.
    double worst = -1;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      if (boxes[b].end - boxes[b].begin < 2) continue;
      double total = 0, widest = -1;
      int widestAxis = 0;
      for (int a = 0; a < kAxes; ++a) {
        const double spread = Spread(used, boxes[b], a);
        total += spread;
        if (spread > widest) widest = spread, widestAxis = a;
      }
      if (total > worst) worst = total, chosen = b, axis = widestAxis;
    }
    if (chosen == boxes.size()) break;
    const Box box = boxes[chosen];
    // Sorts only this box's stretch of the list, so the ranges of the other boxes still hold the
    // same colours.
    std::sort(used.begin() + box.begin, used.begin() + box.end,
              [axis](const UsedColour& a, const UsedColour& b) {
                return ChannelOf(a.colour, axis) < ChannelOf(b.colour, axis);
              });
    const uint64_t half = Weight(used, box) / 2;
    uint64_t below = 0;
    std::size_t cut = box.begin + 1;
    // Stops one short of the end so that both halves keep at least one colour. Pixel counts 1, 1,
    // 6 have half 4, which is not reached; the cut falls before the last colour. Counts 5, 1, 1, 1
    // cut right after the first.
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
      below += used[i].pixels;
      cut = i + 1;
      if (below >= half) break;
    }
    boxes[chosen] = Box{box.begin, cut};
    boxes.push_back(Box{cut, box.end});
  }
  std::vector<Colour> colours;
  for (const Box& box : boxes) colours.push_back(MeanAtLevels(used, box));
  return colours;
}

}  // namespace

bool DecodePicture(std::string_view file, Picture& picture, std::string& message) {
  if (file.starts_with(kMagSignature)) return DecodeMag(file, picture, message);
  if (file.starts_with(kPiSignature)) return DecodePi(file, picture, message);
  message = "not a MAG or PI picture";
  return false;
}

int ChannelLevel(uint8_t value) {
  return value >> kLevelShift;
}

uint8_t LevelValue(int level) {
  return static_cast<uint8_t>(level * kLevelStep);
}

Picture ReduceTo16Colours(const Picture& picture) {
  Picture reduced = picture;
  // Entries that no colour fills below stay black.
  reduced.palette.assign(kHardwareColours, Colour{});
  if (picture.palette.size() <= kHardwareColours) {
    for (std::size_t i = 0; i < picture.palette.size(); ++i)
      reduced.palette[i] = AtLevels(picture.palette[i]);
    return reduced;
  }
  std::vector<UsedColour> used = UsedColours(picture);
  std::vector<Colour> chosen;
  // Few enough colours need no averaging: each keeps its own levels.
  if (used.size() <= kHardwareColours) {
    for (const UsedColour& u : used) chosen.push_back(AtLevels(u.colour));
  } else {
    chosen = MedianCut(std::move(used));
  }
  std::copy(chosen.begin(), chosen.end(), reduced.palette.begin());
  std::vector<uint8_t> nearest(picture.palette.size(), 0);
  // Works out the nearest colour once per palette entry instead of once per pixel. On equal
  // distance the lower index wins, so chosen colours that fell on the same levels all resolve to
  // the first of them.
  for (std::size_t i = 0; i < picture.palette.size(); ++i) {
    int best = 0;
    for (std::size_t c = 1; c < chosen.size(); ++c)
      if (Distance(picture.palette[i], chosen[c]) < Distance(picture.palette[i], chosen[best]))
        best = static_cast<int>(c);
    nearest[i] = static_cast<uint8_t>(best);
  }
  for (uint8_t& index : reduced.pixels) index = nearest[index];
  return reduced;
}

std::array<PaletteLevels, kHardwareColours> PaletteLevelsOf(const Picture& reduced) {
  std::array<PaletteLevels, kHardwareColours> levels{};
  // Stops at the shorter of the two, leaving levels without a palette entry at zero.
  for (std::size_t i = 0; i < levels.size() && i < reduced.palette.size(); ++i) {
    const Colour& c = reduced.palette[i];
    levels[i] = PaletteLevels{.blue = static_cast<uint8_t>(ChannelLevel(c.blue)),
                              .red = static_cast<uint8_t>(ChannelLevel(c.red)),
                              .green = static_cast<uint8_t>(ChannelLevel(c.green))};
  }
  return levels;
}

Picture AsShown(const Picture& reduced) {
  if (!reduced.doubledLines) return reduced;
  Picture shown = reduced;
  shown.doubledLines = false;
  // The position is in 200-line units as well, so it doubles with the height: y 50 becomes 100.
  // Clearing the flag above keeps a second call from doubling again.
  shown.y = reduced.y * 2;
  shown.height = reduced.height * 2;
  shown.pixels.resize(static_cast<std::size_t>(shown.width) * shown.height);
  for (int line = 0; line < shown.height; ++line)
    std::copy_n(reduced.pixels.begin() + static_cast<std::size_t>(line / 2) * reduced.width,
                reduced.width, shown.pixels.begin() + static_cast<std::size_t>(line) * shown.width);
  return shown;
}

ScreenImage PlaceOnScreen(const Picture& picture) {
  const Picture shown = AsShown(ReduceTo16Colours(picture));
  ScreenImage screen;
  screen.palette = PaletteLevelsOf(shown);
  screen.pixels.assign(static_cast<std::size_t>(kGraphicsWidth) * kGraphicsHeight, 0);
  // Both edges are clamped, so a picture wholly off the screen gives an empty range. One at x 600
  // and 100 wide fills columns 600 to 639.
  const int left = std::clamp(shown.x, 0, kGraphicsWidth);
  const int right = std::clamp(shown.x + shown.width, 0, kGraphicsWidth);
  const int top = std::clamp(shown.y, 0, kGraphicsHeight);
  const int bottom = std::clamp(shown.y + shown.height, 0, kGraphicsHeight);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      screen.pixels[static_cast<std::size_t>(y) * kGraphicsWidth + x] =
          shown.At(x - shown.x, y - shown.y);
  return screen;
}

}  // namespace kv
