// qrx-view as a user or a script runs it: the built program, its files, its status and its
// messages.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/host_process.h"
#include "tests/viewer/picture_fixtures.h"
#include "viewer/picture.h"
#include "viewer/picture_encoders.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Noise;
using test::Patterned;

// While ok is false, message tells why and the size stays 0. The pixels in rgb take three bytes
// each, row after row from the top.
struct Png {
  bool ok = false;
  std::string message;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// Reads in libpng's two steps: the first takes in the header, which gives the size for the buffer,
// and the second decodes the pixels into it as RGB, whatever format the file has.
Png ReadPng(const fs::path& path) {
  Png png;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    png.message = image.message;
    return png;
  }
  image.format = PNG_FORMAT_RGB;
  // The size depends on the format, which therefore has to be set before: 37 x 23 pixels in RGB
  // need 2553 bytes.
  png.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows without padding, which the pixel lookup in the tests relies on.
  if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) {
    png.message = image.message;
    png_image_free(&image);
    return png;
  }
  png.ok = true;
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  return png;
}

// Gives each test a folder of its own, in which the program runs and finds its files by bare name.
// Messages then hold the names just as the test passed them.
class QrxViewTest : public ::testing::Test {
 protected:
  QrxViewTest() {
    root = fs::temp_directory_path() / ("kotavine-view-" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
  }
  // Also runs after a failed ASSERT, which only leaves the test's body, so no folder stays behind.
  ~QrxViewTest() override { fs::remove_all(root); }

  // The stream is a temporary and closes at the end of the statement, so the bytes are in the file
  // before a following Run starts the program.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(root / name, std::ios::binary) << bytes;
  }

  // A file that is missing reads as an empty string, just like an empty one.
  std::string Read(const std::string& name) {
    std::ifstream in(root / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Output and messages go to the same two files on each call, so a test has to read them before
  // it calls Run again. Standard input is /dev/null, so the program cannot wait for keys.
  ProgramOutcome Run(std::vector<std::string> arguments) {
    ProgramCall call;
    call.path = std::string(KV_BUILD_DIR) + "/qrx-view";
    // The first argument is the program's own name, as in argv[0]; the caller's arguments follow
    // it.
    call.arguments = {"qrx-view"};
    call.arguments.insert(call.arguments.end(), arguments.begin(), arguments.end());
    call.environment = ProcessEnvironment();
    call.workingDir = root.string();
    call.inputPath = "/dev/null";
    call.outputPath = (root / "stdout.txt").string();
    call.errorPath = (root / "stderr.txt").string();
    return RunProgram(call);
  }

  fs::path root;
};

TEST_F(QrxViewTest, WritesThePictureInItsSixteenColoursToAPng) {
  const auto noise16 = Patterned(37, 23, 16, [](int x, int y) { return Noise(x, y, 16); });
  const auto noise256 = Patterned(40, 17, 256, [](int x, int y) { return Noise(x, y, 256); });
  Picture placed = noise16;
  placed.x = 13;
  placed.y = 201;
  Picture lines200 = noise16;
  lines200.doubledLines = true;
  struct Case {
    const char* name;
    std::string file;
    Picture picture;
  };
  const std::vector<Case> cases = {
      {"PLACED.MAG", EncodeMag(placed, "placed"), placed},
      {"MANY.MAG", EncodeMag(noise256, "256"), noise256},
      {"SMALL.PI", EncodePi(noise16, "16"), noise16},
      {"MANY.PI", EncodePi(noise256, "256"), noise256},
      {"LINES.MAG", EncodeMag(lines200, "200 lines"), lines200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.file);
    const ProgramOutcome outcome = Run({"--png", "out.png", c.name});
    ASSERT_EQ(outcome.how, ProgramOutcome::How::kExited);
    ASSERT_EQ(outcome.code, 0) << Read("stderr.txt");
    EXPECT_EQ(Read("stderr.txt"), "");
    const Png png = ReadPng(root / "out.png");
    ASSERT_TRUE(png.ok) << png.message;
    // The expected image comes from the source picture by the viewer's own functions, not from
    // decoding the file again. AsShown has to apply the line doubling, since the loop below reads
    // it up to the PNG's height: 46 rows for the 23 lines of LINES.MAG.
    const Picture shown = AsShown(ReduceTo16Colours(c.picture));
    ASSERT_EQ(png.width, c.picture.width);
    ASSERT_EQ(png.height, c.picture.height * (c.picture.doubledLines ? 2 : 1));
    // Counting gives one failure per picture instead of one for each of its hundreds of pixels.
    int wrong = 0;
    for (int y = 0; y < png.height; ++y) {
      for (int x = 0; x < png.width; ++x) {
        const Colour want = shown.palette[shown.At(x, y)];
        const uint8_t* got = png.rgb.data() + 3 * (y * png.width + x);
        wrong += Colour{got[0], got[1], got[2]} != want;
      }
    }
    EXPECT_EQ(wrong, 0);
    // Without this, a later case that wrote nothing could pass on the image left by this one.
    fs::remove(root / "out.png");
  }
}

TEST_F(QrxViewTest, ReportsAPicturesSizePlaceAndComment) {
  Picture p = Patterned(37, 23, 16, [](int x, int y) { return Noise(x, y, 16); });
  p.x = 13;
  p.y = 201;
  // The file holds the comment in Shift JIS, two bytes for each of the three Japanese characters,
  // and the report is expected in UTF-8.
  Write("TSUKI.MAG", EncodeMag(p, "\x8c\x8e\x82\xcc\x8a\x47 by Kotavine"));
  Write("MOON.PI", EncodePi(Patterned(8, 8, 256, [](int x, int) { return x; }), "drawn"));
  ProgramOutcome outcome = Run({"TSUKI.MAG"});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(Read("stdout.txt"),
            "TSUKI.MAG: MAG, 37 x 23 at 13, 201, 16 colours\ncomment: 月の絵 by Kotavine\n");
  outcome = Run({"MOON.PI"});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(Read("stdout.txt"), "MOON.PI: PI, 8 x 8 at 0, 0, 256 colours\ncomment: drawn\n");
}

TEST_F(QrxViewTest, BadFilesAndBadCommandLines) {
  const auto sample = Patterned(16, 4, 16, [](int x, int) { return x; });
  std::string cut = EncodeMag(sample, "cut");
  // One missing byte at the end leaves the header and comment whole, so the error has to come from
  // reading the pixels.
  cut.resize(cut.size() - 1);
  Write("CUT.MAG", cut);
  Write("GOOD.PI", EncodePi(sample, "good"));
  Write("SONG.MID", "MThd");
  fs::create_directories(root / "FOLDER.MAG");
  // Status 1 stands for a file that cannot be read or written and 2 for a wrong command line; only
  // the latter adds the hint about --help.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // the start of what is written
    std::string err;  // the whole message, one line unless it is a usage error
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "Usage: qrx-view [--png OUT.png] FILE\n", ""},
      {{"CUT.MAG"}, 1, "", "qrx-view: CUT.MAG: the pixel stream runs past the end of the file\n"},
      {{"--png", "x.png", "SONG.MID"}, 1, "", "qrx-view: SONG.MID: not a MAG or PI picture\n"},
      {{"NONE.PI"}, 1, "", "qrx-view: NONE.PI: No such file or directory\n"},
      {{"FOLDER.MAG"}, 1, "", "qrx-view: FOLDER.MAG: not a file\n"},
      {{"--png", "no/such/folder/x.png", "GOOD.PI"},
       1,
       "",
       "qrx-view: cannot write no/such/folder/x.png\n"},
      {{}, 2, "", "qrx-view: no picture named\nTry 'qrx-view --help'\n"},
      {{"GOOD.PI", "--png"},
       2,
       "",
       "qrx-view: --png needs the name of the PNG file\nTry 'qrx-view --help'\n"},
      {{"--show", "GOOD.PI"},
       2,
       "",
       "qrx-view: unrecognized option '--show'\nTry 'qrx-view --help'\n"},
      {{"GOOD.PI", "CUT.MAG"}, 2, "", "qrx-view: one picture at a time\nTry 'qrx-view --help'\n"},
  };
  for (const Case& c : cases) {
    // back() may not be called on an empty vector, so the case without arguments gets a label of
    // its own.
    SCOPED_TRACE(c.arguments.empty() ? "(nothing)" : c.arguments.back());
    const ProgramOutcome outcome = Run(c.arguments);
    ASSERT_EQ(outcome.how, ProgramOutcome::How::kExited);
    EXPECT_EQ(outcome.code, c.status);
    // rfind from position 0 matches only at the start, so the help text may go on after its first
    // line. An empty start matches any output.
    EXPECT_EQ(Read("stdout.txt").rfind(c.out, 0), 0u) << Read("stdout.txt");
    EXPECT_EQ(Read("stderr.txt"), c.err);
  }
  // The SONG.MID case named this file, and a picture that is refused must not leave a PNG behind.
  EXPECT_FALSE(fs::exists(root / "x.png"));
}

}  // namespace
}  // namespace kv
