#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/viewer/picture_fixtures.h"
#include "viewer/mag_decoder.h"
#include "viewer/mag_format.h"
#include "viewer/pi_decoder.h"
#include "viewer/picture.h"
#include "viewer/picture_encoders.h"

namespace kv {
namespace {

using test::ExactBytes;
using test::ExpectSamePicture;
using test::Noise;
using test::Patterned;
using namespace std::string_literals;

// Bits written as '0' and '1' (anything else is spacing), packed most significant first.
std::string PackBits(std::string_view bits) {
  std::string bytes;
  int used = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (used % 8 == 0) bytes += '\0';
    if (c == '1') bytes.back() = static_cast<char>(bytes.back() | (0x80 >> (used % 8)));
    ++used;
  }
  return bytes;
}

std::vector<uint8_t> Pixels(std::initializer_list<int> values) {
  return std::vector<uint8_t>(values.begin(), values.end());
}

// A MAG file assembled by hand from the format's description: a 12 x 2 picture at (4, 10) in 16
// colours. Its lines start 4 pixels into a flag byte. The flag bytes of line 0 are 01 02: unit 1
// repeats the unit to its left, unit 3 the unit two to its left. Line 1 wants 45 02 (units 0
// and 1 from the line above, unit 3 again two to the left), stored XORed onto line 0 as 44 00,
// so flag A has the bits 1 1 1 0 and flag B the bytes 01 02 44.
std::string HandMadeMag() {
  std::string file = "MAKI02  PC98Hand made\x1a"s;
  std::string header(32, '\0');
  header[4] = 4, header[6] = 10, header[8] = 15, header[10] = 11;  // corners (4, 10)-(15, 11)
  std::string palette;
  for (int i = 0; i < 16; ++i) palette += {char(i * 16), char(i * 16 + 1), char(i * 16 + 2)};
  const std::string flagA = "\xe0", flagB = "\x01\x02\x44", pixels = "\x01\x23\x45\x67\x89\xab";
  const int flagAAt = 32 + 48;
  const auto put32 = [&](int at, int value) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>(value >> (8 * i));
  };
  put32(12, flagAAt);
  put32(16, flagAAt + 1);
  put32(20, 3);
  put32(24, flagAAt + 4);
  put32(28, 6);
  return file + header + palette + flagA + flagB + pixels;
}

TEST(MagDecoder, ReadsAFileMadeByHand) {
  Picture picture;
  std::string message;
  ASSERT_TRUE(DecodeMag(HandMadeMag(), picture, message)) << message;
  EXPECT_EQ(picture.comment, "PC98Hand made");
  EXPECT_EQ(picture.x, 4);
  EXPECT_EQ(picture.y, 10);
  EXPECT_EQ(picture.width, 12);
  EXPECT_EQ(picture.height, 2);
  EXPECT_FALSE(picture.doubledLines);
  ASSERT_EQ(picture.palette.size(), 16u);
  EXPECT_EQ(picture.palette[1], (Colour{0x11, 0x10, 0x12}));  // stored green, red, blue
  // Unit 0 (pixels 0..3 of the flag byte) lies left of the picture.
  EXPECT_EQ(picture.pixels, Pixels({0, 1, 2, 3, 4, 5, 6,  7,  0, 1, 2, 3,  //
                                    0, 1, 2, 3, 8, 9, 10, 11, 0, 1, 2, 3}));
}

// A PI file assembled by hand: 6 x 2 pixels in the default palette. The stream: the first two
// colours 3 and 3 (ranks 13 and 0: 011101, 10); position 1 for 2 pairs (01, 100) copies the
// imagined lines; position 1 again starts literal pairs: 5 after a 3 (rank 14: 011110), 5 after
// a 5 (rank 0: 10), no more (0); position 0 for a pair (00, 0) repeats the pair to the left, its
// pixels being alike; position 3 for a pair (110, 0) copies from a line up and a pixel right;
// position 0 for a pair (00, 0) now goes back 4 pixels, the left pair's pixels differing.
std::string HandMadePi() {
  const std::string header =
      "PiHand made\x1a"
      "dummy\x00"
      "\x80\x00\x00\x04"
      "ABCD\x00\x00"
      "\x00\x06\x00\x02"s;
  return header + PackBits("011101 10  01 100  01 011110 10 0  00 0  110 0  00 0");
}

TEST(PiDecoder, ReadsAFileMadeByHand) {
  Picture picture;
  std::string message;
  ASSERT_TRUE(DecodePi(HandMadePi(), picture, message)) << message;
  EXPECT_EQ(picture.comment, "Hand made");
  EXPECT_EQ(picture.width, 6);
  EXPECT_EQ(picture.height, 2);
  EXPECT_EQ(picture.x, 0);
  EXPECT_EQ(picture.y, 0);
  EXPECT_EQ(picture.pixels, Pixels({3, 3, 3, 3, 5, 5,  //
                                    5, 5, 3, 5, 5, 5}));
  // The mode byte's bit 7 leaves the palette out: the default one then.
  EXPECT_TRUE(picture.palette == DefaultPiPalette(16));
  EXPECT_EQ(picture.palette[2], (Colour{0x77, 0, 0}));
  EXPECT_EQ(picture.palette[9], (Colour{0, 0, 0xff}));
  EXPECT_EQ(picture.palette[12], (Colour{0, 0xff, 0}));
}

enum class Format { kMag, kPi };

std::string Encode(Format format, const Picture& picture) {
  return format == Format::kMag ? EncodeMag(picture, picture.comment)
                                : EncodePi(picture, picture.comment);
}

bool Decode(Format format, std::string_view file, Picture& picture, std::string& message) {
  return format == Format::kMag ? DecodeMag(file, picture, message)
                                : DecodePi(file, picture, message);
}

// What a decoder gives back for a picture our encoder wrote: the palette filled up to 16 or 256
// colours, and for PI no position and no 200-line flag.
Picture AsStored(Format format, Picture picture) {
  picture.palette.resize(picture.palette.size() > 16 ? 256 : 16);
  if (format == Format::kPi) picture.x = picture.y = 0, picture.doubledLines = false;
  return picture;
}

struct RoundTrip {
  const char* what;
  Format format;
  Picture picture;
};

void PrintTo(const RoundTrip& c, std::ostream* out) {
  *out << c.what;
}

Picture WithComment(Picture p, std::string comment) {
  p.comment = std::move(comment);
  return p;
}

Picture At(Picture p, int x, int y) {
  p.x = x;
  p.y = y;
  return p;
}

Picture DoubledLines(Picture p) {
  p.doubledLines = true;
  return p;
}

// Pictures that take each coding path: repeats near and far, literal units and pairs, odd sizes,
// the deepest colour ranks, and runs that end at the picture's last pixel.
std::vector<RoundTrip> RoundTrips() {
  const auto noise16 = Patterned(37, 23, 16, [](int x, int y) { return Noise(x, y, 16); });
  const auto noise256 = Patterned(40, 17, 256, [](int x, int y) { return Noise(x, y, 256); });
  const auto tiles = Patterned(64, 40, 16, [](int x, int y) { return (x / 4 + y / 8) % 3 * 5; });
  const auto bars = Patterned(33, 7, 16, [](int x, int) { return x % 16; });
  const auto flat = Patterned(640, 400, 16, [](int, int) { return 9; });
  const auto fewOf256 = Patterned(24, 12, 256, [](int x, int y) { return (x * y) % 5 * 50; });
  const auto dither = Patterned(20, 20, 16, [](int x, int y) { return (x + y) % 2 ? 3 : 12; });
  const auto one = Patterned(1, 1, 16, [](int, int) { return 7; });
  const auto column = Patterned(1, 9, 256, [](int, int y) { return y * 31; });
  std::vector<RoundTrip> cases;
  for (Format f : {Format::kMag, Format::kPi}) {
    const bool mag = f == Format::kMag;
    cases.push_back({mag ? "MAG: noise in 16 colours" : "PI: noise in 16 colours", f,
                     WithComment(noise16, "\x8c\x8e by someone")});
    cases.push_back({mag ? "MAG: noise in 256 colours" : "PI: noise in 256 colours", f, noise256});
    cases.push_back(
        {mag ? "MAG: tiles repeat left and up" : "PI: tiles repeat left and up", f, tiles});
    cases.push_back({mag ? "MAG: bars, odd width" : "PI: bars, odd width", f, bars});
    cases.push_back(
        {mag ? "MAG: one colour, full screen" : "PI: one colour, full screen", f, flat});
    cases.push_back({mag ? "MAG: five of 256 colours" : "PI: five of 256 colours", f, fewOf256});
    cases.push_back({mag ? "MAG: two-colour dither" : "PI: two-colour dither", f, dither});
    cases.push_back({mag ? "MAG: a single pixel" : "PI: a single pixel", f, one});
    cases.push_back({mag ? "MAG: one column of 256" : "PI: one column of 256", f, column});
  }
  cases.push_back({"MAG: placed at an odd position", Format::kMag, At(noise16, 13, 201)});
  cases.push_back({"MAG: 256 colours at an odd position", Format::kMag, At(noise256, 6, 3)});
  cases.push_back({"MAG: a 200-line picture", Format::kMag, DoubledLines(At(bars, 8, 50))});
  return cases;
}

class RoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTripTest, DecodesWhatOurEncoderWrote) {
  const RoundTrip& c = GetParam();
  const ExactBytes file(Encode(c.format, c.picture));
  Picture decoded;
  std::string message;
  ASSERT_TRUE(Decode(c.format, file.view(), decoded, message)) << message;
  ExpectSamePicture(decoded, AsStored(c.format, c.picture));
}

// Every shorter piece of the file is refused with a reason: nothing of it is padding, so each
// cut takes away something the picture needs.
TEST_P(RoundTripTest, RefusesEveryCutOfTheFile) {
  const RoundTrip& c = GetParam();
  const std::string whole = Encode(c.format, c.picture);
  // Every size of a small file; of a large one a spread of sizes and the last few.
  std::vector<std::size_t> sizes;
  const std::size_t step = whole.size() > 3000 ? 97 : 1;
  for (std::size_t size = 0; size < whole.size(); size += step) sizes.push_back(size);
  for (std::size_t back = 1; back <= 4 && back <= whole.size(); ++back)
    sizes.push_back(whole.size() - back);
  for (std::size_t size : sizes) {
    const ExactBytes cut(std::string_view(whole).substr(0, size));
    Picture decoded;
    std::string message;
    EXPECT_FALSE(Decode(c.format, cut.view(), decoded, message)) << size << " bytes";
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, RoundTripTest, ::testing::ValuesIn(RoundTrips()),
                         test::NameOfRow());

std::size_t MagHeader(const std::string& file) {
  return file.find('\x1a') + 1;
}

void SetLittleEndian(std::string& file, std::size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
}

uint32_t LittleEndian(const std::string& file, std::size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(file[at + i]);
  return value;
}

// The offset of a PI file's width, whose extension block our encoder leaves empty.
std::size_t PiSize(const std::string& file) {
  return file.find('\x1a') + 2 + 10;
}

struct Damage {
  const char* what;
  Format format;
  int colours;
  std::function<void(std::string&)> harm;
  std::string message;  // a part of the reason given
};

void PrintTo(const Damage& c, std::ostream* out) {
  *out << c.what;
}

std::vector<Damage> Damages() {
  const auto magField = [](int field, int delta) {
    return [=](std::string& f) {
      const std::size_t at = MagHeader(f) + field;
      SetLittleEndian(f, at, LittleEndian(f, at) + delta, 4);
    };
  };
  const auto magCorner = [](int field, uint32_t value) {
    return [=](std::string& f) { SetLittleEndian(f, MagHeader(f) + field, value, 2); };
  };
  const auto piSize = [](int which, uint32_t value) {
    return [=](std::string& f) {
      const std::size_t at = PiSize(f) + 2 * which;
      f[at] = static_cast<char>(value >> 8);
      f[at + 1] = static_cast<char>(value);
    };
  };
  return {
      {"MAG: not a MAG file", Format::kMag, 16, [](std::string& f) { f[0] = 'N'; },
       "not a MAG picture"},
      {"MAG: comment without its end", Format::kMag, 16,
       [](std::string& f) { f = f.substr(0, MagHeader(f) - 1); }, "no end (1Ah)"},
      {"MAG: flag B shorter than its flags need", Format::kMag, 16, magField(kMagFlagBSizeAt, -1),
       "flag B stream runs past its end"},
      {"MAG: flag B beyond the file", Format::kMag, 16, magField(kMagFlagBAt, 1 << 20),
       "flag B stream runs past the end of the file"},
      {"MAG: flag A beyond the file", Format::kMag, 16, magField(kMagFlagAAt, 1 << 20),
       "flag A stream runs past the end of the file"},
      {"MAG: flag A offset wraps around", Format::kMag, 16, magField(kMagFlagAAt, -1000),
       "flag A stream runs past the end of the file"},
      {"MAG: pixel stream shorter than its units need", Format::kMag, 256,
       magField(kMagPixelSizeAt, -2), "pixel stream runs past its end"},
      {"MAG: a line more than the streams hold", Format::kMag, 16, magCorner(kMagBottomAt, 23),
       "runs past"},
      {"MAG: end before start, no pixels", Format::kMag, 16, magCorner(kMagLeftAt, 100),
       "the picture is empty"},
      {"MAG: absurd size", Format::kMag, 16, magCorner(kMagBottomAt, 65535),
       "too large (37 x 65536)"},
      {"PI: not a PI file", Format::kPi, 16, [](std::string& f) { f[1] = 'I'; },
       "not a PI picture"},
      {"PI: comment without its end", Format::kPi, 16,
       [](std::string& f) { f = "Pi" + std::string(100, 'c'); }, "no end (1Ah)"},
      {"PI: neither 4 nor 8 planes", Format::kPi, 16, [](std::string& f) { f[PiSize(f) - 7] = 5; },
       "5 planes"},
      {"PI: extension block beyond the file", Format::kPi, 256,
       [](std::string& f) { f[PiSize(f) - 2] = '\x7f'; }, "cut short in the header"},
      {"PI: zero width", Format::kPi, 16, piSize(0, 0), "the picture is empty (0 x 23)"},
      {"PI: zero height", Format::kPi, 256, piSize(1, 0), "the picture is empty (40 x 0)"},
      {"PI: absurd size", Format::kPi, 16, piSize(0, 65535), "too large (65535 x 23)"},
      {"PI: lines more than the stream holds", Format::kPi, 256, piSize(1, 2000), "ends early"},
      {"PI: a run length beyond any picture", Format::kPi, 16,
       [](std::string& f) {
         const std::size_t data = PiSize(f) + 4 + 48;
         f = f.substr(0, data) + PackBits("10 10  00 1111111111 1111111111 1111111111 1111");
       },
       "longer than any picture"},
  };
}

class DamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamageTest, GivesAOneLineReason) {
  const Damage& c = GetParam();
  const int colours = c.colours;
  // Noise on the left takes literal units and pairs, tiles on the right repeats.
  std::string file =
      Encode(c.format, Patterned(37 + (colours == 256 ? 3 : 0), 23, colours, [&](int x, int y) {
               return x < 20 ? Noise(x, y, colours) : (x / 4 + y / 8) % 3 * 5;
             }));
  c.harm(file);
  const ExactBytes bytes(file);
  Picture picture;
  std::string message;
  EXPECT_FALSE(Decode(c.format, bytes.view(), picture, message));
  EXPECT_NE(message.find(c.message), std::string::npos) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, DamageTest, ::testing::ValuesIn(Damages()), test::NameOfRow());

// Savers store a palette's 4-bit level L in the upper half of each byte, with the lower half
// copied from it (L * 17), left empty (L << 4) or filled (L << 4 | 0F): each form reads back as
// the level saved, in either format.
TEST(PaletteLevels, EveryFormOfAStoredLevelReadsBackAsThatLevel) {
  struct Form {
    const char* what;
    int (*byte)(int level);
  };
  const Form forms[] = {
      {"L * 17", [](int level) { return level * 17; }},
      {"L << 4", [](int level) { return level << 4; }},
      {"L << 4 | 0F", [](int level) { return level << 4 | 0x0f; }},
  };
  for (const Form& form : forms) {
    for (Format format : {Format::kMag, Format::kPi}) {
      Picture p = Patterned(16, 2, 16, [](int x, int) { return x; });
      for (int level = 0; level < 16; ++level)
        p.palette[level] = Colour{static_cast<uint8_t>(form.byte(level)),
                                  static_cast<uint8_t>(form.byte(15 - level)),
                                  static_cast<uint8_t>(form.byte(level / 2))};
      Picture decoded;
      std::string message;
      ASSERT_TRUE(Decode(format, Encode(format, p), decoded, message)) << message;
      const ScreenImage screen = PlaceOnScreen(decoded);
      for (int level = 0; level < 16; ++level) {
        EXPECT_EQ(screen.palette[level], (PaletteLevels{.blue = static_cast<uint8_t>(level / 2),
                                                        .red = static_cast<uint8_t>(level),
                                                        .green = static_cast<uint8_t>(15 - level)}))
            << form.what << (format == Format::kMag ? " in MAG" : " in PI") << ", level " << level;
      }
    }
  }
}

TEST(MagDecoder, TakesStreamSizesThatClaimMoreThanTheFileHolds) {
  const auto sample = Patterned(16, 4, 16, [](int x, int y) { return (x + y) % 16; });
  std::string file = EncodeMag(sample, "sizes");
  const std::size_t header = MagHeader(file);
  SetLittleEndian(file, header + kMagFlagBSizeAt, LittleEndian(file, header + kMagFlagBSizeAt) + 9,
                  4);
  SetLittleEndian(file, header + kMagPixelSizeAt, 1 << 30, 4);
  const ExactBytes bytes(file);
  Picture picture;
  std::string message;
  ASSERT_TRUE(DecodeMag(bytes.view(), picture, message)) << message;
  EXPECT_EQ(picture.pixels, sample.pixels);
}

TEST(DecodePicture, TellsTheFormatsApartBySignature) {
  Picture picture;
  std::string message;
  const auto sample = Patterned(8, 2, 16, [](int x, int) { return x; });
  ASSERT_TRUE(DecodePicture(EncodeMag(sample, "m"), picture, message)) << message;
  EXPECT_EQ(picture.comment, "m");
  ASSERT_TRUE(DecodePicture(EncodePi(sample, "p"), picture, message)) << message;
  EXPECT_EQ(picture.comment, "p");
  EXPECT_FALSE(DecodePicture("GIF89a", picture, message));
  EXPECT_EQ(message, "not a MAG or PI picture");
  EXPECT_FALSE(DecodePicture("", picture, message));
}

}  // namespace
}  // namespace kv
