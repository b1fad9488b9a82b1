/*
 * Builds sample songs and pictures in memory and writes them out as a small folder tree.
 * WriteDemoTree draws the night scene once, passes it and the other pictures to the MAG and PI
 * encoders, gathers the paths with their finished bytes, and only then writes the files one by
 * one. The drawing functions start from a blank picture with a palette and choose a colour number
 * for every pixel, using a fixed dither and a computed scatter instead of random numbers, so
 * repeated runs give the same pixels. SampleConfiguration::Text stands apart: it turns lists of
 * lines into a configuration text.
 */
#include "launcher/demo_files.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include "viewer/pi_decoder.h"
#include "viewer/picture_encoders.h"

namespace kv {

namespace {

// Big-endian, as MIDI chunk lengths need: 480 becomes 00 00 01 E0. The braces list single
// characters, so zero bytes are kept.
std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// Only lengthens: bytes already at or above the size come back unchanged, never cut.
std::string Padded(std::string bytes, std::size_t size, char fill = '\0') {
  if (bytes.size() < size) bytes.resize(size, fill);
  return bytes;
}

bool Write(const std::filesystem::path& path, const std::string& bytes, std::string& message) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A stream that could not be opened is already in a failed state, so this test reports that case
  // too.
  if (!out) {
    message = "cannot write " + path.string();
    return false;
  }
  return true;
}

// The demo's texts, already in Shift JIS.
constexpr std::string_view kSpringSea = "\x8f\x74\x82\xcc\x8a\x43";  // 春の海
constexpr std::string_view kSakura =
    "\x82\xb3\x82\xad\x82\xe7\x82\xb3\x82\xad\x82\xe7";              // さくらさくら
constexpr std::string_view kFuji = "\x95\x78\x8e\x6d\x8e\x52";       // 富士山
constexpr std::string_view kMountain = "\x8e\x52\x82\xcc\x89\xcc";   // 山の歌
constexpr std::string_view kRiver = "\x90\xec\x82\xcc\x89\xcc";      // 川の歌
constexpr std::string_view kSong = "\x82\xa4\x82\xbd";               // うた
constexpr std::string_view kNightSong = "\x96\xe9\x82\xcc\x89\xcc";  // 夜の歌
constexpr std::string_view kFestival = "\x8d\xd5\x82\xe8\x83\x5c\x83\x93\x83\x4f";  // 祭りソング
constexpr std::string_view kMoon = "\x8c\x8e\x82\xcc\x8a\x47";                      // 月の絵
constexpr std::string_view kSunset = "\x97\x5b\x93\xfa";                            // 夕日
constexpr std::string_view kWindow = "\x91\x8b";                                    // 窓

constexpr std::size_t kPictureFileBytes = 300;  // the selector reads no title below 250 bytes

// A 4 x 4 ordered dither: a pixel takes the lighter of two colours when its fraction (0..15)
// exceeds the threshold of its place.
constexpr int kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The row is chosen by y and the column by x; both must be zero or more, since a negative
// remainder would index outside the table.
int Threshold(int x, int y) {
  return kDither[y % 4][x % 4];
}

// A scatter of points that looks random and is the same every time.
uint32_t Scatter(int x, int y) {
  // Unsigned arithmetic is meant to wrap here; the same products in int would overflow, which is
  // undefined.
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  // The product is formed first and then shifted, so the result is 0 to 65535 and fits an int
  // after a remainder.
  return h * 0x5bd1e995u >> 16;
}

// Pixels are stored row by row, one byte each, and start as colour 0.
Picture BlankPicture(int width, int height, std::vector<Colour> palette) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.palette = std::move(palette);
  picture.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  return picture;
}

// Does no range check: x and y must lie inside the picture, and the colour must fit a byte.
void Put(Picture& picture, int x, int y, int colour) {
  picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = static_cast<uint8_t>(colour);
}

// Colour number `index` of `count` on the way from one colour to the next.
Colour Blend(Colour from, Colour to, int index, int count) {
  // Multiplies before dividing to keep the fraction: from 40 to 200, index 40 of 80 gives 40 + 160
  // * 40 / 80 = 120. Index 0 gives the first colour exactly; the second is reached only at index
  // == count.
  const auto mix = [&](int a, int b) { return static_cast<uint8_t>(a + (b - a) * index / count); };
  return Colour{mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue)};
}

}  // namespace

// Writes a one-track file that repeats a rising eight-note scale until the requested number of
// notes is reached; 24 notes play it three times.
std::string MakeMidiFile(std::string_view title, int notes) {
  std::string track;
  // The explicit length keeps the leading zero byte, which would otherwise end the literal. The
  // title's length goes into a single byte of a variable-length number, so a title must stay below
  // 128 bytes.
  track += std::string("\x00\xff\x03", 3) + static_cast<char>(title.size()) + std::string(title);
  track += std::string("\x00\xff\x51\x03\x07\xa1\x20", 7);  // 120 beats a minute
  track += std::string("\x00\xc0\x00", 3);                  // piano
  const unsigned char scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (int i = 0; i < notes; ++i) {
    char key = static_cast<char>(scale[i % 8]);
    track += std::string("\x00\x90", 2) + key + '\x60';
    // 83 60 is a variable-length number: 3 * 128 + 96 = 480. The file header gives 480 ticks to a
    // quarter note, so each note lasts one beat.
    track += std::string("\x83\x60\x80", 3) + key + '\x40';  // 480 ticks later
  }
  track += std::string("\x00\xff\x2f\x00", 4);
  std::string file = "MThd" + Be32(6) + std::string("\x00\x00\x00\x01\x01\xe0", 6);
  // The chunk length comes before the data, so the track must be complete, end marker included,
  // before this line.
  file += "MTrk" + Be32(static_cast<uint32_t>(track.size())) + track;
  return file;
}

std::string MakeRcpFile(std::string_view title) {
  return MakeRcpFile(title, RcpLayout::kRcp);
}

std::string MakeRcpFile(std::string_view title, RcpLayout layout) {
  // "Sakura, sakura", the old song, at 48 ticks a quarter note.
  constexpr int q = 48, h = 2 * q, e = q / 2;
  // The third value is seven eighths of the length: 42 for a quarter of 48 ticks, 21 for an eighth
  // of 24.
  auto note = [](int key, int length) { return RcpNote{key, length, length * 7 / 8, 96}; };
  RcpSong song;
  song.title = std::string(title);
  song.program = 107;  // koto
  // Every measure adds up to 192 ticks, four quarters; keep that sum when changing notes.
  song.measures = {
      {note(69, q), note(69, q), note(71, h)},
      {note(69, q), note(69, q), note(71, h)},
      {note(69, q), note(71, q), note(72, q), note(71, q)},
      {note(69, q), note(71, e), note(69, e), note(65, h)},
      {note(64, q), note(60, q), note(64, q), note(65, q)},
      {note(64, q), note(64, e), note(60, e), note(59, h)},
  };
  return EncodeRcp(song, layout);
}

std::string MakeMagFile(std::string_view comment) {
  return MakeMagFile(comment, DrawSample());
}

std::string MakeMagFile(std::string_view comment, const Picture& picture) {
  // The small sample may encode to less than the selector's minimum, so zero bytes are added
  // behind the encoded picture; larger files stay as they are.
  return Padded(EncodeMag(picture, comment), kPictureFileBytes);
}

std::string MakePiFile(std::string_view comment, std::string_view machine) {
  return MakePiFile(comment, machine, DrawSample());
}

std::string MakePiFile(std::string_view comment, std::string_view machine, const Picture& picture) {
  return Padded(EncodePi(picture, comment, machine), kPictureFileBytes);
}

Picture DrawMoonlitNight() {
  // The numbers are indexes into the palette below, so both lists must keep the same order. kSky1
  // to kSky6 are 1 to 6 with the steps between unnamed, and kMoon continues at 7. Inside this
  // function kMoon hides the text constant of the same name.
  enum : int {
    kBlack,
    kSky1,
    kSky6 = 6,
    kMoon,
    kCrater,
    kStar,
    kRockDark,
    kRock,
    kRockLight,
    kSnow,
    kWater,
    kGlint
  };
  Picture p = BlankPicture(640, 400,
                           {{0, 0, 0},
                            {17, 17, 51},
                            {17, 34, 68},
                            {34, 51, 102},
                            {51, 68, 119},
                            {68, 85, 136},
                            {85, 102, 153},
                            {255, 238, 170},
                            {204, 187, 119},
                            {255, 255, 255},
                            {34, 34, 68},
                            {68, 68, 102},
                            {102, 102, 136},
                            {221, 221, 238},
                            {17, 34, 85},
                            {170, 170, 119}});
  constexpr int kHorizon = 330, kPeakX = 230, kPeakY = 170, kMoonX = 470, kMoonY = 110;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      int colour;
      // The mountain falls three pixels for every four sideways, so its slopes reach the horizon
      // about 213 columns either side of the peak.
      const int ridge = kPeakY + std::abs(x - kPeakX) * 3 / 4;
      const int mx = x - kMoonX, my = y - kMoonY;
      // Water is tested first because the ridge formula also holds below the horizon; the sky is
      // what remains after the moon and the mountain.
      if (y >= kHorizon) {
        // The moon's reflection narrows from 40 at the horizon to 17 in the last row.
        const int spread = 40 - (y - kHorizon) / 3;
        colour = kWater;
        if (std::abs(mx) < spread && (y / 3) % 2 == 0 && Scatter(x, y) % 3 != 0) colour = kGlint;
        // Comes after the glint on purpose: these ripples also cut through the reflection.
        if ((x + 3 * y) % 37 == 0) colour = kSky6;
      } else if (mx * mx + my * my <= 48 * 48) {
        const bool crater = (mx + 15) * (mx + 15) + (my - 10) * (my - 10) < 100 ||
                            (mx - 12) * (mx - 12) + (my + 14) * (my + 14) < 64;
        colour = crater ? kCrater : kMoon;
      } else if (y >= ridge) {
        // The remainder makes the edge of the snow jagged, between rows 209 and 221.
        const int snowLine = kPeakY + 45 + (x * 7) % 13 - 6;
        if (y < snowLine) {
          colour = kSnow;
        } else {
          // Lit from the moon's side, darker away from it.
          const int shade = (x - kPeakX) * 16 / 200 + 8;
          colour = shade > Threshold(x, y) ? kRockLight : (x < kPeakX - 60 ? kRockDark : kRock);
        }
      } else {
        // Height in sixteenths of a colour step. Row 100 gives 24, one step and 8 sixteenths, so
        // half the pixels take colour 3 and the others colour 2. The largest value is 79, which
        // ends at kSky6.
        const int t = y * 5 * 16 / kHorizon;
        colour = std::min<int>(kSky6, kSky1 + t / 16 + (t % 16 > Threshold(x, y) ? 1 : 0));
        if (y < 250 && Scatter(x, y) % 701 == 0) colour = kStar;
      }
      Put(p, x, y, colour);
    }
  }
  return p;
}

Picture DrawSunset() {
  // The palette is split into ranges: 0-159 sky, 160-191 sun, 192-247 sea and 248-255 glints. The
  // loops below must append them in this order and fill all 256.
  constexpr int kSkyColours = 160, kSunFirst = 160, kSunColours = 32, kSeaFirst = 192;
  std::vector<Colour> palette;
  for (int i = 0; i < kSkyColours; ++i) {
    palette.push_back(i < 80 ? Blend({40, 20, 80}, {200, 60, 60}, i, 80)
                             : Blend({200, 60, 60}, {255, 200, 80}, i - 80, 80));
  }
  for (int i = 0; i < kSunColours; ++i)
    palette.push_back(Blend({255, 245, 210}, {255, 190, 90}, i, kSunColours));
  for (int i = kSeaFirst; i < 256; ++i) {
    palette.push_back(i < 248 ? Blend({90, 40, 70}, {20, 30, 80}, i - kSeaFirst, 56)
                              : Blend({255, 170, 90}, {255, 230, 160}, i - 248, 8));
  }
  Picture p = BlankPicture(640, 400, std::move(palette));
  constexpr int kHorizon = 260, kSunX = 320, kSunY = 230, kSunRadius = 70;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const int dx = x - kSunX, dy = y - kSunY;
      const int d2 = dx * dx + dy * dy;
      int colour;
      // The sun's disc reaches down to row 300, so testing the sea first is what makes it set
      // behind the horizon at 260.
      if (y >= kHorizon) {
        // The last row already gives 55, and the wave pattern can add 1; the limit keeps that from
        // spilling into the glint colours at 248.
        colour = kSeaFirst + std::min(55, (y - kHorizon) * 56 / 140 + ((x / 8 + y) % 5 == 0));
        const int glint = 90 - (y - kHorizon) / 2;
        if (std::abs(dx) < glint && (x * 3 + y * 7) % 11 < 3) colour = 248 + Scatter(x, y) % 8;
      } else if (d2 <= kSunRadius * kSunRadius) {
        // The squared distance avoids a root. At the rim, 4900 * 32 / 4900 would be 32, one past
        // the sun's colours, hence the limit of 31.
        colour =
            kSunFirst + std::min(kSunColours - 1, d2 * kSunColours / (kSunRadius * kSunRadius));
      } else {
        // Stretches the 160 sky colours over the rows above the horizon: row 0 gives 0 and row 259
        // gives 159.
        colour = y * (kSkyColours - 1) / (kHorizon - 1);
      }
      Put(p, x, y, colour);
    }
  }
  return p;
}

// The upper half shows all 16 colours as bars three pixels wide, the lower half diagonal stripes;
// the remainder is needed there because (47 + 23) / 4 is 17.
Picture DrawSample() {
  Picture p = BlankPicture(48, 24, DefaultPiPalette(16));
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) Put(p, x, y, y < p.height / 2 ? x / 3 : ((x + y) / 4) % 16);
  return p;
}

// Keeps the whole palette, so the copied colour numbers stay valid, and records where the part
// came from in x and y.
Picture CutOut(const Picture& picture, int x, int y, int width, int height) {
  Picture part = BlankPicture(width, height, picture.palette);
  part.x = x;
  part.y = y;
  part.comment = picture.comment;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      Put(part, column, row, picture.At(x + column, y + row));
  return part;
}

std::string MakeSngFile(std::string_view title) {
  // Zero bytes fill the header to 24, so the quoted title line begins at offset 24; blanks fill
  // the rest of the file.
  std::string file = Padded("SNG", 24);
  file += "\"" + std::string(title) + "\",120\r\n";
  return Padded(file, 300, ' ');
}

std::string MakeSeqFile(std::string_view title) {
  std::string file = Padded("SEQ", 3);
  file += std::string(title.substr(0, 64));
  // The inner call ends the title field with blanks at byte 67, 3 for the mark and 64 for the
  // title; the outer one then adds zeros up to 300.
  return Padded(Padded(file, 67, ' '), 300);
}

std::string SampleConfiguration::Text() const {
  std::string text;
  if (!comment.empty()) text += "; " + comment + "\r\n";
  auto section = [&text](const std::string& name, const std::vector<std::string>& lines) {
    // An empty list leaves out both the opening and the closing line.
    if (lines.empty()) return;
    text += "*" + name + "\r\n";
    for (const auto& line : lines) text += line + "\r\n";
    text += "*" + name + "_END\r\n";
  };
  section("PLAYER", players);
  section("EXEC", exec);
  section("SPEXEC", companions);
  section("PROGRAM", programs);
  section("DIRECT", direct);
  section("QRXOPT", qrxOpt);
  // The key becomes part of the section name: player 1 gives *OPTION1 and *OPTION1_END.
  for (const auto& [player, lines] : playerOptions)
    section("OPTION" + std::to_string(player), lines);
  return text;
}

// May be run again over an existing tree: present folders are no error and files of the same names
// are overwritten. The message is set only on failure.
bool WriteDemoTree(const std::filesystem::path& root, std::string& message) {
  std::error_code error;
  // Creates the root and the music folder on the way; the error argument makes a file system
  // failure return here instead of throwing.
  std::filesystem::create_directories(root / "music" / "more", error);
  if (error) {
    message = "cannot create " + root.string() + ": " + error.message();
    return false;
  }
  const std::filesystem::path music = root / "music";
  const Picture night = DrawMoonlitNight();
  struct File {
    std::filesystem::path path;
    std::string bytes;
  };
  const std::vector<File> files = {
      {music / "haru.mid", MakeMidiFile(kSpringSea)},
      {music / "sakura.std", MakeMidiFile(kSakura, 24)},
      {music / "matsuri.mff", MakeMidiFile(kFestival, 40)},
      {music / "Scale in C.mid", MakeMidiFile("Scale in C")},
      {music / "uta.kar", MakeMidiFile(kSong)},
      {music / "fuji.rcp", MakeRcpFile(kFuji, RcpLayout::kRcp)},
      {music / "yama.r36", MakeRcpFile(kMountain, RcpLayout::kR36)},
      {music / "kawa.g36", MakeRcpFile(kRiver, RcpLayout::kG36)},
      {music / "yoru.sng", MakeSngFile(kNightSong)},
      {music / "matsuri.seq", MakeSeqFile(kFestival)},
      {music / "tsuki.mag", MakeMagFile(std::string(kMoon) + " by Kotavine", night)},
      {music / "moon.pi", MakePiFile("drawn by User", "PC98", night)},
      {music / "yuuhi.mag", MakeMagFile(std::string(kSunset) + " in 256 colours", DrawSunset())},
      {music / "mado.mag",
       MakeMagFile(std::string(kWindow) + " at 192, 120", CutOut(night, 192, 120, 256, 160))},
      {music / "notes.txt", "Not listed: the configuration names no player for .TXT.\n"},
      {music / "more" / "encore.mid", MakeMidiFile("Encore")},
  };
  // Stops at the first file that fails; those written before it stay on disk.
  for (const auto& f : files)
    if (!Write(f.path, f.bytes, message)) return false;
  return true;
}

}  // namespace kv
