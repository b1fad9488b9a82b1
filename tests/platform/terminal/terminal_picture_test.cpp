// A picture on the graphics page as the terminal gets it: as one image of the kitty graphics
// protocol where the terminal answers its question (and never inside tmux), else in cells drawn
// by libchafa. The real selector runs on a pseudo-terminal of the test's own, which records what
// it is sent.
#include "platform/terminal/terminal_picture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "launcher/demo_files.h"
#include "platform/host/host_process.h"
#include "platform/host/pseudo_terminal.h"
#include "platform/machine/machine_state.h"
#include "tests/support/quarter_picture.h"
#include "tests/support/sgr_colours.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Bands of every colour, as a picture leaves the page.
void DrawBands(GraphicsMemory& graphics) {
  for (int y = 0; y < kGraphicsHeight; ++y)
    for (int x = 0; x < kGraphicsWidth; ++x) graphics.SetPixel(x, y, (x / 40 + y / 50) % 16);
}

std::vector<uint8_t> FromBase64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

struct Command {
  std::string keys;
  std::string payload;
};

// The commands of the kitty protocol in bytes (ESC _ G keys ; payload ESC \).
std::vector<Command> KittyCommands(const std::string& bytes) {
  std::vector<Command> commands;
  for (std::size_t at = bytes.find("\x1b_G"); at != std::string::npos;
       at = bytes.find("\x1b_G", at + 1)) {
    std::size_t end = bytes.find("\x1b\\", at);
    if (end == std::string::npos) break;
    std::string body = bytes.substr(at + 3, end - at - 3);
    std::size_t semicolon = body.find(';');
    commands.push_back({body.substr(0, semicolon),
                        semicolon == std::string::npos ? "" : body.substr(semicolon + 1)});
  }
  return commands;
}

// Bytes with their control sequences shown, for messages.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (char c : bytes) out += c == '\x1b' ? std::string("\\e") : std::string(1, c);
  return out;
}

// The text that bytes write, without their control sequences and motions, in the order written:
// a move's rows may come in either order, as the colours on at its start suggest. A return, a
// line feed, a backspace or a reverse index ends a piece too, and the blanks at either end of a
// piece are cells that a motion writes again, which depend on where the cursor stood.
std::multiset<std::string> Text(const std::string& bytes) {
  std::string plain =
      std::regex_replace(bytes, std::regex("\x1b\\[[0-9;?]*[A-Za-z]|\x1bM|[\r\n\b]"), "\n");
  std::multiset<std::string> pieces;
  auto add = [&pieces](std::string piece) {
    piece.erase(0, piece.find_first_not_of(' '));
    piece.erase(piece.find_last_not_of(' ') + 1);
    if (!piece.empty()) pieces.insert(piece);
  };
  std::size_t start = 0;
  for (std::size_t end; (end = plain.find('\n', start)) != std::string::npos; start = end + 1)
    add(plain.substr(start, end - start));
  add(plain.substr(start));
  return pieces;
}

// Bytes without their colour sequences: text over a picture changes colour from cell to cell.
std::string WithoutColours(const std::string& bytes) {
  return std::regex_replace(bytes, std::regex("\x1b\\[[0-9;:]*m"), "");
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(KittyGraphicsTest, AsksOutsideMultiplexersOnly) {
  struct Case {
    const char* tmux;
    const char* term;
    bool allowed;
  };
  const std::vector<Case> cases{
      {nullptr, "xterm-kitty", true},
      {nullptr, "xterm-256color", true},
      {"", "xterm-256color", true},
      {nullptr, nullptr, true},
      {"/tmp/tmux-0/default,1,0", "xterm-256color", false},
      {nullptr, "tmux-256color", false},
      {nullptr, "screen.xterm-256color", false},
      {nullptr, "linux", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KittyGraphicsAllowed(c.tmux, c.term), c.allowed)
        << (c.tmux ? c.tmux : "(no TMUX)") << " " << (c.term ? c.term : "(no TERM)");
  }
}

TEST(KittyGraphicsTest, SendsThePageInChunksOfPackedPixels) {
  GraphicsMemory graphics;
  DrawBands(graphics);
  std::vector<Command> commands = KittyCommands(KittyImage(graphics, 0, 77));
  ASSERT_GE(commands.size(), 2u);  // the bands take more than one chunk
  EXPECT_EQ(commands.front().keys, "a=t,i=77,f=24,s=640,v=400,q=2,o=z,m=1");
  std::string payload;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(commands[i].keys, i + 1 < commands.size() ? "q=2,m=1" : "q=2,m=0");
    }
    EXPECT_LE(commands[i].payload.size(), 4096u);
    EXPECT_EQ(commands[i].payload.size() % 4, 0u);
    payload += commands[i].payload;
  }
  std::vector<uint8_t> packed = FromBase64(payload);
  std::vector<uint8_t> pixels(static_cast<std::size_t>(kGraphicsWidth) * kGraphicsHeight * 3);
  uLongf size = pixels.size();
  ASSERT_EQ(uncompress(pixels.data(), &size, packed.data(), packed.size()), Z_OK);
  EXPECT_EQ(size, pixels.size());
  EXPECT_TRUE(pixels == PageRgb(graphics, 0));

  EXPECT_EQ(KittyPlacement(77), "\x1b_Ga=p,i=77,p=1,c=80,r=25,C=1,z=-1073741825,q=2\x1b\\");
  EXPECT_EQ(KittyDelete(77), "\x1b_Ga=d,d=I,i=77,q=2\x1b\\");
}

TEST(TerminalColoursTest, DirectColourWhereTheTerminalSaysSo) {
  struct Case {
    const char* what;
    int terminfo;
    bool rgb;
    const char* colorterm;
    const char* term;
    int colours;
  };
  const std::vector<Case> cases{
      {"COLORTERM truecolor", 256, false, "truecolor", "xterm-256color", kDirectColours},
      {"COLORTERM 24bit", 256, false, "24bit", "xterm-256color", kDirectColours},
      {"terminfo RGB or Tc", 256, true, nullptr, "tmux-256color", kDirectColours},
      {"a -direct name", 256, false, nullptr, "xterm-direct", kDirectColours},
      {"terminfo counts 2^24", 0x1000000, false, nullptr, "mlterm-direct", kDirectColours},
      {"256 colours", 256, false, nullptr, "xterm-256color", 256},
      {"another COLORTERM", 256, false, "yes", "screen-256color", 256},
      {"16 colours", 16, false, "", "xterm-16color", 16},
      {"8 colours, no environment", 8, false, nullptr, nullptr, 8},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TerminalColours(c.terminfo, c.rgb, c.colorterm, c.term), c.colours) << c.what;
}

// Each mode's cells take colour numbers of its range only (direct colours in true colour), and
// a cell inside a quarter of the picture shows a colour within one step of the quarter's.
TEST(PictureCellsTest, ColoursAreInTheTerminalsRangeAndNearThePictures) {
  GraphicsMemory graphics;
  test::DrawQuarters(graphics);
  struct Case {
    const char* what;
    PictureColours colours;
    int first, limit;  // the colour numbers allowed; 0, 0: direct colours
    bool near;         // the colours come within a step of the picture's
  };
  const std::vector<Case> cases{
      {"direct colour", PictureColours::kTrueColour, 0, 0, true},
      {"256 colours", PictureColours::k256, 16, 256, true},
      {"16 colours", PictureColours::k16, 0, 16, false},
      {"8 colours", PictureColours::k8, 0, 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PictureCells cells = RenderPictureCells(graphics, 0, c.colours);
    int checked = 0;
    for (int r = 0; r < kScreenRows; ++r) {
      for (int col = 0; col < kScreenColumns; ++col) {
        const PictureCell& cell = cells[r][col];
        ASSERT_NE(cell.utf8[0], 0);
        for (int colour : {cell.foreground, cell.background}) {
          if (c.limit == 0) {
            ASSERT_TRUE(IsDirectColour(colour)) << colour;
          } else {
            ASSERT_GE(colour, c.first);
            ASSERT_LT(colour, c.limit);
          }
        }
        // The cells on a quarter's edge mix two colours; the rest show one.
        bool edge =
            col == kScreenColumns / 2 - 1 || col == kScreenColumns / 2 || r == kScreenRows / 2;
        if (!c.near || edge) continue;
        const std::string glyph = cell.utf8.data();
        int shown = glyph == "\u2588" ? cell.foreground : cell.background;
        test::Rgb rgb = IsDirectColour(shown)
                            ? test::Rgb{shown >> 16 & 255, shown >> 8 & 255, shown & 255}
                            : test::XtermColour(shown);
        const auto& want = test::kQuarterColours[test::QuarterOf(col * 8 + 4, r * 16 + 8)];
        EXPECT_TRUE(test::WithinOneStep(rgb, want))
            << "row " << r << " column " << col << ": " << rgb.red << "," << rgb.green << ","
            << rgb.blue;
        ++checked;
      }
    }
    if (c.near) {
      EXPECT_GT(checked, 1500);
    }
  }
}

// The selector on a pseudo-terminal of 80 x 25 over a folder of a few songs, with or without
// bands on graphics page 0 (kept by QBGRPNEC).
class TerminalPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = fs::temp_directory_path() / ("kv-picture-" + std::to_string(random()));
    fs::create_directories(root_ / "A" / "MUSIC");
    fs::create_directories(root_ / "config");
    for (const char* name : {"ONE", "TWO", "THREE"})
      Write(root_ / "A" / "MUSIC" / (std::string(name) + ".MID"),
            MakeMidiFile(std::string("Song ") + name));
    Write(root_ / "config" / "QRX.CFG",
          "*PLAYER\r\n1:MIDI =true\t-\r\n*PLAYER_END\r\n*EXEC\r\n.MID=1\r\n*EXEC_END\r\n"
          "*QRXOPT\r\nS1\r\nG-\r\nC6\r\n*QRXOPT_END\r\n");
    MachineState machine;
    machine.drives[0] = DriveMapping{(root_ / "A").string(), false};
    machine.currentDirs[0] = "MUSIC";
    std::string message;
    for (const char* name : {"plain", "picture"}) {
      fs::create_directories(root_ / name);
      ASSERT_TRUE(SaveMachineState((root_ / name).string(), machine, message)) << message;
    }
    GraphicsMemory graphics = GraphicsMemory::InDirectory((root_ / "picture").string());
    DrawBands(graphics);
    ASSERT_TRUE(graphics.Save(message)) << message;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  static void Write(const fs::path& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }

  struct Run {
    std::string start;  // what the first screen sent
    std::string move;   // ... the keys (a cursor move down)
    std::string end;    // ... the end of the program
  };
  // A terminal of sixel graphics: its cells' size in pixels (0: not told) and its rows.
  struct Sixels {
    int cellWidth = 8;
    int cellHeight = 16;
    int rows = 25;
  };
  Run Select(bool picture, bool kittyTerminal, const std::string& tmux = "",
             const std::vector<std::string>& environment = {"TERM=xterm-256color"},
             const Sixels* sixels = nullptr, const std::vector<std::string>& keys = {"\x1b[B"}) {
    ProgramCall call;
    call.path = (fs::path(KV_BUILD_DIR) / "qrx-select").string();
    call.arguments = {call.path, "/PKV98", "/C"};
    call.environment = {"QRX_MACHINE=" + (root_ / (picture ? "picture" : "plain")).string(),
                        "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "QBGRPNEC=1"};
    call.environment.insert(call.environment.end(), environment.begin(), environment.end());
    if (!tmux.empty()) call.environment.push_back("TMUX=" + tmux);
    call.workingDir = (root_ / "config").string();
    PseudoTerminal terminal;
    terminal.AnswerKittyGraphics(kittyTerminal);
    if (sixels != nullptr) {
      terminal.AnswerSixel(true);
      terminal.CellPixels(sixels->cellWidth, sixels->cellHeight);
    }
    std::string message;
    Run run;
    if (!terminal.Start(call, sixels != nullptr ? sixels->rows : 25, 80, message)) {
      ADD_FAILURE() << message;
      return run;
    }
    // The whole first screen, with the count of FILES in its last row: a picture in cells may
    // take a while to draw in a slow build, after the screen was cleared.
    auto deadline = PseudoTerminal::Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (!Has(WithoutColours(terminal.output()), "FILES") && !terminal.ended() &&
           PseudoTerminal::Clock::now() < deadline)
      terminal.ReadUntilQuiet(kQuietMs, kTimeoutMs);
    EXPECT_TRUE(terminal.ReadUntilQuiet(kQuietMs, kTimeoutMs));
    run.start = terminal.output();
    EXPECT_TRUE(Has(WithoutColours(run.start), "FILES"));
    terminal.ClearOutput();
    for (const std::string& key : keys) {
      terminal.Send(key);
      EXPECT_TRUE(terminal.ReadUntilQuiet(kQuietMs, kTimeoutMs));
    }
    run.move = terminal.output();
    terminal.ClearOutput();
    terminal.Stop();
    run.end = terminal.output();
    return run;
  }

  // Half blocks, which libchafa draws where a band's edge crosses a cell.
  static bool HasPictureCells(const std::string& bytes) {
    return Has(bytes, "\u2580") || Has(bytes, "\u2584");
  }

  static constexpr int kQuietMs = 150;
  static constexpr int kTimeoutMs = 10000;
  fs::path root_;
};

TEST_F(TerminalPictureTest, AKittyTerminalGetsThePictureAsOneImageBeneathTheText) {
  Run run = Select(true, true);
  EXPECT_TRUE(Has(run.start, std::string(kKittyGraphicsQuery)));
  std::vector<Command> commands = KittyCommands(run.start);
  ASSERT_GE(commands.size(), 3u);  // the question, the image's chunks, its placement
  EXPECT_TRUE(Has(commands[1].keys, "a=t,i=9801,f=24,s=640,v=400"));
  EXPECT_EQ(commands.back().keys, "a=p,i=9801,p=1,c=80,r=25,C=1,z=-1073741825,q=2");
  EXPECT_FALSE(HasPictureCells(run.start));
  // The picture costs a cursor move nothing: the same text, and no more bytes, than on a page
  // without one.
  Run plain = Select(false, true);
  EXPECT_FALSE(plain.move.empty());
  EXPECT_LE(run.move.size(), plain.move.size()) << Printable(run.move);
  EXPECT_EQ(Text(run.move), Text(plain.move));
  EXPECT_TRUE(KittyCommands(plain.start).size() == 1u);  // the question alone
  // At the end the image goes, so that the shell's screen does not show it.
  EXPECT_TRUE(Has(run.end, KittyDelete(9801)));
}

TEST_F(TerminalPictureTest, OtherTerminalsAndTmuxGetThePictureInCells) {
  struct Case {
    const char* what;
    bool kittyTerminal;
    std::string tmux;
    bool asked;
  };
  const std::vector<Case> cases{
      {"a terminal that does not answer the question", false, "", true},
      {"inside tmux, which would not pass images on", true, "/tmp/tmux-0/default,1,0", false},
  };
  for (const auto& c : cases) {
    Run run = Select(true, c.kittyTerminal, c.tmux);
    EXPECT_EQ(Has(run.start, std::string(kKittyGraphicsQuery)), c.asked) << c.what;
    EXPECT_FALSE(Has(run.start, "a=t,")) << c.what;
    EXPECT_TRUE(HasPictureCells(run.start)) << c.what;
    EXPECT_FALSE(Has(run.move, "\x1b_G")) << c.what;
  }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Every colour sequence sent is valid for the terminal's colours: palette numbers in range where
// it has 256 colours, direct colours where it says it takes them.
TEST_F(TerminalPictureTest, EveryColourSentIsValidForTheTerminal) {
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    bool direct;
  };
  const std::vector<Case> cases{
      {"xterm-256color", {"TERM=xterm-256color"}, false},
      {"xterm-256color with COLORTERM=truecolor",
       {"TERM=xterm-256color", "COLORTERM=truecolor"},
       true},
      {"xterm-direct", {"TERM=xterm-direct"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run run = Select(true, false, "", c.environment);
    ASSERT_TRUE(HasPictureCells(run.start));
    test::SgrColours sent = test::ColoursSent(run.start + run.move);
    EXPECT_TRUE(sent.wrong.empty()) << sent.wrong.front();
    if (c.direct) {
      EXPECT_GT(sent.direct, 100);
      EXPECT_EQ(sent.palette, 0);
    } else {
      EXPECT_GT(sent.palette, 100);
      EXPECT_EQ(sent.direct, 0);
    }
  }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The sixel images in bytes (ESC P ... q, up to ESC \), each by its raster attributes' width
// and height, and the rows (1-based) where the cursor was put for them (the top left one after
// a clear).
struct SixelImage {
  int width = 0;
  int height = 0;
  int row = 0;
};

std::vector<SixelImage> SixelImages(const std::string& bytes) {
  std::vector<SixelImage> images;
  static const std::regex kImage("(?:\x1b\\[([0-9]+);1H)?\x1bP[0-9;]*q\"1;1;([0-9]+);([0-9]+)");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), kImage);
       it != std::sregex_iterator(); ++it)
    images.push_back(
        {std::stoi((*it)[2]), std::stoi((*it)[3]), (*it)[1].matched ? std::stoi((*it)[1]) : 1});
  return images;
}

int CountOf(const std::string& bytes, const std::string& part) {
  int count = 0;
  for (std::size_t at = bytes.find(part); at != std::string::npos; at = bytes.find(part, at + 1))
    ++count;
  return count;
}

// A terminal whose device attributes name sixel graphics and that tells its cells' size gets
// the page at its own pixels, over every row but its last, the text over it; a change that
// gives cells back to the picture draws again only their row, in one band of whole sixels.
TEST_F(TerminalPictureTest, ASixelTerminalGetsThePageAtItsOwnPixels) {
  struct Case {
    const char* what;
    Sixels sixels;
    std::string tmux;
    int pageWidth, pageHeight;  // of the image at the start
    int bandHeight;             // of the band after the move
  };
  const std::vector<Case> cases{
      {"8 x 16 cells, 25 rows: 24 rows of the page", {8, 16, 25}, "", 640, 384, 18},
      {"10 x 20 cells, 30 rows: the whole page, down to whole sixels",
       {10, 20, 30},
       "",
       800,
       498,
       24},
      {"inside a tmux that answers sixel", {8, 16, 25}, "/tmp/tmux-0/default,1,0", 640, 384, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run run =
        Select(true, false, c.tmux, {"TERM=xterm-256color"}, &c.sixels, {"\x1b[B", "\x1b", "n"});
    std::vector<SixelImage> start = SixelImages(run.start);
    ASSERT_FALSE(start.empty()) << Printable(run.start.substr(0, 300));
    EXPECT_EQ(start[0].row, 1);
    EXPECT_EQ(start[0].width, c.pageWidth);
    EXPECT_EQ(start[0].height, c.pageHeight);
    EXPECT_EQ(CountOf(run.start, "\x1bP"), static_cast<int>(start.size()));
    EXPECT_FALSE(Has(run.start, "a=t,"));
    // The list's text is written over the picture.
    EXPECT_TRUE(Has(WithoutColours(run.start), "ONE"));
    // The cursor moves over text alone; then the quit question leaves the StatusArea for the
    // path, shorter: row 1's cells that go back to the picture get their piece in one band.
    std::vector<SixelImage> band = SixelImages(run.move);
    ASSERT_EQ(band.size(), 1u) << Printable(run.move.substr(0, 300));
    EXPECT_EQ(CountOf(run.move, "\x1bP"), 1);
    EXPECT_EQ(band[0].row, 1);
    EXPECT_EQ(band[0].width, c.pageWidth);
    EXPECT_EQ(band[0].height, c.bandHeight);
    EXPECT_LT(run.move.size(), run.start.size() / 4);
  }
}

// P clears the graphics screen: the sixels go with an erase of the whole screen, which takes
// them off in every terminal, and come not again.
TEST_F(TerminalPictureTest, SixelsGoWithThePicture) {
  Sixels told{8, 16, 25};
  Run run = Select(true, false, "", {"TERM=xterm-256color"}, &told, {"p"});
  ASSERT_TRUE(Has(run.start, "\x1bP"));
  EXPECT_TRUE(Has(run.move, "\x1b[2J")) << Printable(run.move.substr(0, 300));
  EXPECT_FALSE(Has(run.move, "\x1bP"));
}

TEST_F(TerminalPictureTest, WithoutItsCellsSizeOrBesideKittyGraphicsNoSixels) {
  Sixels untold{0, 0, 25};
  Run run = Select(true, false, "", {"TERM=xterm-256color"}, &untold);
  EXPECT_FALSE(Has(run.start, "\x1bP"));
  EXPECT_TRUE(HasPictureCells(run.start));
  Sixels told{8, 16, 25};
  run = Select(true, true, "", {"TERM=xterm-256color"}, &told);
  EXPECT_FALSE(Has(run.start, "\x1bP"));
  EXPECT_TRUE(Has(run.start, "a=t,"));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(FitPictureTest, TheLargestPlaceOfThePagesAspectInTheMiddle) {
  struct Case {
    const char* what;
    int columns, rows, cellWidth, cellHeight;
    PictureFit fit;
  };
  const std::vector<Case> cases{
      {"the screen's own cells, 80 x 25", 80, 25, 8, 16, {0, 0, 80, 25}},
      {"wider than the page: as high as the rows, in the middle", 200, 39, 8, 16, {37, 0, 125, 39}},
      {"higher than the page: as wide as the columns, in the middle",
       100,
       60,
       8,
       16,
       {0, 14, 100, 31}},
      {"cells of 10 x 20", 120, 49, 10, 20, {0, 5, 120, 38}},
      {"cells of an untold size, taken as 1 : 2", 120, 40, 0, 0, {0, 1, 120, 38}},
  };
  for (const auto& c : cases) {
    PictureFit fit = FitPicture(c.columns, c.rows, c.cellWidth, c.cellHeight);
    EXPECT_EQ(fit.column, c.fit.column) << c.what;
    EXPECT_EQ(fit.row, c.fit.row) << c.what;
    EXPECT_EQ(fit.columns, c.fit.columns) << c.what;
    EXPECT_EQ(fit.rows, c.fit.rows) << c.what;
  }
}

// The viewer in a terminal larger than 80 x 25 shows the picture as large as the terminal
// allows, its comment on the terminal's last row: in cells, and in sixels where the terminal
// draws them.
TEST_F(TerminalPictureTest, TheViewerFillsALargerTerminal) {
  Write(root_ / "config" / "QUARTERS.MAG", MakeMagFile("Four quarters", test::QuarterPicture()));
  for (bool sixel : {false, true}) {
    SCOPED_TRACE(sixel ? "sixel" : "cells");
    ProgramCall call;
    call.path = (fs::path(KV_BUILD_DIR) / "qrx-view").string();
    call.arguments = {call.path, "QUARTERS.MAG"};
    call.environment = {"QRX_MACHINE=" + (root_ / "plain").string(), "PATH=/usr/bin:/bin",
                        "TERM=xterm-256color", "LANG=C.UTF-8"};
    call.workingDir = (root_ / "config").string();
    PseudoTerminal terminal;
    terminal.AnswerSixel(sixel);
    terminal.CellPixels(8, 16);
    std::string message;
    ASSERT_TRUE(terminal.Start(call, 40, 100, message)) << message;
    auto deadline = PseudoTerminal::Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (!Has(terminal.output(), "Four quarters") && !terminal.ended() &&
           PseudoTerminal::Clock::now() < deadline)
      terminal.ReadUntilQuiet(kQuietMs, kTimeoutMs);
    EXPECT_TRUE(terminal.ReadUntilQuiet(kQuietMs, kTimeoutMs));
    const std::string shown = terminal.output();
    // The comment on the terminal's last row.
    EXPECT_TRUE(Has(shown, "\x1b[40;1HFour quarters")) << Printable(shown.substr(0, 400));
    if (sixel) {
      // 100 x 39 cells of 8 x 16 hold the page at 800 x 500: 31 rows in the middle of 39.
      std::vector<SixelImage> images = SixelImages(shown);
      ASSERT_EQ(images.size(), 1u);
      EXPECT_EQ(images[0].row, 5);
      EXPECT_EQ(images[0].width, 800);
      EXPECT_EQ(images[0].height, 492);
      EXPECT_TRUE(Has(shown, "\x1b[5;1H\x1bP"));
    } else {
      // Picture cells on the rows beyond the screen's 25, the first in the middle's first row.
      EXPECT_TRUE(Has(shown, "\x1b[5;1H"));
      EXPECT_TRUE(Has(shown, "\x1b[35;1H"));
      EXPECT_FALSE(Has(shown, "\x1b[36;1H"));
      test::SgrColours sent = test::ColoursSent(shown);
      EXPECT_TRUE(sent.wrong.empty()) << sent.wrong.front();
      EXPECT_GT(sent.palette, 100);
    }
    terminal.Send("q");
    terminal.ReadUntilQuiet(kQuietMs, kTimeoutMs);
    terminal.Stop();
  }
}

}  // namespace
}  // namespace kv
