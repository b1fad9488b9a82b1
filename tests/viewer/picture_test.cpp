/*
 * Checks how a picture's colours are cut down to 16 and how the result lands on the graphics
 * screen. The reduction and placement tests build a picture from a formula over x and y, convert
 * it, and compare the outcome with the source or with fixed values. A reduced picture may number
 * its colours differently, so the tests for colour loss compare the colours that pixels show
 * instead of their indices. No state is shared between tests.
 */
#include "viewer/picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "tests/viewer/picture_fixtures.h"

namespace kv {
namespace {

using test::Noise;
using test::Patterned;

TEST(ChannelLevels, AreTheUpperHalfOfThePaletteByte) {
  struct Case {
    int value;
    int level;
  };
  for (const Case c :
       {Case{0, 0}, Case{0x0f, 0}, Case{0x10, 1}, Case{0x11, 1}, Case{0x1f, 1}, Case{0x77, 7},
        Case{0x80, 8}, Case{0x9f, 9}, Case{0xf0, 15}, Case{255, 15}}) {
    EXPECT_EQ(ChannelLevel(static_cast<uint8_t>(c.value)), c.level) << c.value;
  }
  for (int level = 0; level < 16; ++level) EXPECT_EQ(ChannelLevel(LevelValue(level)), level);
  EXPECT_EQ(LevelValue(15), 255);
}

TEST(ReduceTo16Colours, KeepsTheIndicesOfA16ColourPicture) {
  Picture p = Patterned(10, 4, 16, [](int x, int y) { return (x + y) % 16; });
  // 0x77 and 0xff lie exactly on a level and stay as they are; 0x80 has level 8, which comes back
  // as 0x88.
  p.palette[3] = Colour{0x77, 0x80, 0xff};
  const Picture reduced = ReduceTo16Colours(p);
  EXPECT_EQ(reduced.pixels, p.pixels);
  ASSERT_EQ(reduced.palette.size(), 16u);
  EXPECT_EQ(reduced.palette[3], (Colour{0x77, 0x88, 0xff}));
  const auto levels = PaletteLevelsOf(reduced);
  EXPECT_EQ(levels[3], (PaletteLevels{.blue = 15, .red = 7, .green = 8}));
}

// The colour each pixel shows.
std::vector<Colour> Shown(const Picture& p) {
  std::vector<Colour> colours;
  for (uint8_t index : p.pixels) colours.push_back(p.palette[index]);
  return colours;
}

// Both pictures must have equally many pixels, because the first one's count also indexes the
// second. The result is the largest difference in a single channel, or 0 for empty pictures.
int WorstChannelError(const Picture& original, const Picture& reduced) {
  const auto a = Shown(original), b = Shown(reduced);
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    worst = std::max({worst, std::abs(a[i].red - b[i].red), std::abs(a[i].green - b[i].green),
                      std::abs(a[i].blue - b[i].blue)});
  }
  return worst;
}

TEST(ReduceTo16Colours, KeepsEveryColourOfA256ColourPictureThatUsesAtMost16) {
  // The formula gives 16 indices spread over the palette: 5, 21, 37 and so on up to 245.
  Picture p = Patterned(32, 32, 256, [](int x, int y) { return (x * 7 + y * 3) % 16 * 16 + 5; });
  // Putting each entry on an exact level first leaves no rounding loss, so an error of 0 can be
  // demanded.
  for (auto& c : p.palette) c = Colour{LevelValue(c.red / 17), LevelValue(c.green / 17), 0};
  const Picture reduced = ReduceTo16Colours(p);
  ASSERT_EQ(reduced.palette.size(), 16u);
  EXPECT_EQ(WorstChannelError(p, reduced), 0);
}

TEST(ReduceTo16Colours, ACommonColourKeepsItsOwnEntry) {
  // Most pixels show one orange; the rest are noise over all 256 colours.
  Picture p = Patterned(64, 64, 256, [](int x, int y) { return x < 48 ? 200 : Noise(x, y, 256); });
  // These channels lie on exact levels, so a changed entry means that the orange was mixed with
  // noise colours.
  p.palette[200] = Colour{0xee, 0x88, 0x22};
  const Picture reduced = ReduceTo16Colours(p);
  EXPECT_EQ(reduced.palette[reduced.At(0, 0)], (Colour{0xee, 0x88, 0x22}));
  std::set<uint8_t> used(reduced.pixels.begin(), reduced.pixels.end());
  EXPECT_EQ(used.size(), 16u);
}

TEST(ReduceTo16Colours, SpreadsSixteenColoursOverAGradient) {
  // 256 greys, each on one column: the cut gives each of 16 colours a run of 16 greys.
  Picture p = Patterned(256, 2, 256, [](int x, int) { return x; });
  for (int i = 0; i < 256; ++i) p.palette[i] = Colour{uint8_t(i), uint8_t(i), uint8_t(i)};
  const Picture reduced = ReduceTo16Colours(p);
  EXPECT_LE(WorstChannelError(p, reduced), 16);
}

TEST(PlaceOnScreen, PutsThePictureAtItsPlaceAndCutsItAtTheEdges) {
  // Index 0 is left out of the picture, so a 0 on the screen can only be background.
  Picture p = Patterned(64, 32, 16, [](int x, int y) { return 1 + (x + y) % 15; });
  p.x = 600;
  p.y = 380;
  const ScreenImage screen = PlaceOnScreen(p);
  ASSERT_EQ(screen.pixels.size(), std::size_t{kGraphicsWidth} * kGraphicsHeight);
  const auto at = [&](int x, int y) { return screen.pixels[y * kGraphicsWidth + x]; };
  EXPECT_EQ(at(600, 380), p.At(0, 0));
  // The last visible pixel: 639 - 600 = 39 and 399 - 380 = 19. The rest of the 64 x 32 picture is
  // cut off.
  EXPECT_EQ(at(639, 399), p.At(39, 19));
  EXPECT_EQ(at(599, 380), 0);
  EXPECT_EQ(at(600, 379), 0);
  EXPECT_EQ(screen.palette[5],
            (PaletteLevels{.blue = static_cast<uint8_t>(ChannelLevel(p.palette[5].blue)),
                           .red = static_cast<uint8_t>(ChannelLevel(p.palette[5].red)),
                           .green = static_cast<uint8_t>(ChannelLevel(p.palette[5].green))}));
}

TEST(PlaceOnScreen, ShowsEachLineOfA200LinePictureTwice) {
  Picture p = Patterned(8, 3, 16, [](int x, int y) { return y * 4 + x % 4; });
  p.x = 16;
  p.y = 10;
  p.doubledLines = true;
  const ScreenImage screen = PlaceOnScreen(p);
  const auto at = [&](int x, int y) { return screen.pixels[y * kGraphicsWidth + x]; };
  for (int line = 0; line < 3; ++line) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(at(16 + x, 20 + 2 * line), p.At(x, line));
      EXPECT_EQ(at(16 + x, 21 + 2 * line), p.At(x, line));
    }
  }
  EXPECT_EQ(at(16, 19), 0);
  EXPECT_EQ(at(16, 26), 0);
}

TEST(PlaceOnScreen, ReducesA256ColourPictureFirst) {
  const Picture p = Patterned(640, 400, 256, [](int x, int y) { return Noise(x, y, 256); });
  const ScreenImage screen = PlaceOnScreen(p);
  for (uint8_t colour : screen.pixels) ASSERT_LT(colour, 16);
}

}  // namespace
}  // namespace kv
