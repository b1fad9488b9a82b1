// A picture's colours behind the list of the real qrx, in tmux at 256 colours and at direct
// colour: the picture of four quarters is viewed, and the list that comes back shows each
// quarter's cells in (near enough) its own colour, every colour sequence valid for the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/demo_files.h"
#include "tests/support/quarter_picture.h"
#include "tests/support/sgr_colours.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

std::string FileText(const fs::path& file) {
  std::ostringstream text;
  text << std::ifstream(file, std::ios::binary).rdbuf();
  return text.str();
}

// The list's empty rows (3..22 hold two files) cell by cell, away from the quarters' edges:
// per quarter the cells that show one colour (a blank's background, a full block's foreground),
// and those of them within a step of the quarter's colour.
struct QuarterCount {
  int cells = 0;
  int near = 0;
  std::string example;
};

std::vector<QuarterCount> CountQuarters(const std::string& capture) {
  std::vector<QuarterCount> counts(4);
  std::vector<std::string> rows;
  std::istringstream in(capture);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  for (int row = 4; row <= 21 && row < static_cast<int>(rows.size()); ++row) {
    if (row == 12) continue;  // half in each quarter
    std::vector<test::PaneCell> cells = test::PaneCells(rows[row]);
    for (int column = 0; column < 80 && column < static_cast<int>(cells.size()); ++column) {
      const test::PaneCell& cell = cells[column];
      int shown = cell.glyph == " "        ? cell.background
                  : cell.glyph == "\u2588" ? cell.foreground
                                           : -2;
      if (shown == -2) continue;
      int quarter = test::QuarterOf(column * 8 + 4, row * 16 + 8);
      QuarterCount& count = counts[quarter];
      ++count.cells;
      test::Rgb rgb = test::RgbOf(shown);
      if (shown >= 0 && test::WithinOneStep(rgb, test::kQuarterColours[quarter])) {
        ++count.near;
      } else if (count.example.empty()) {
        count.example = "row " + std::to_string(row) + " column " + std::to_string(column) + ": " +
                        std::to_string(rgb.red) + "," + std::to_string(rgb.green) + "," +
                        std::to_string(rgb.blue) + " (" + std::to_string(shown) + ")";
      }
    }
  }
  return counts;
}

class PictureColoursTmux : public ::testing::TestWithParam<const char*> {};

TEST_P(PictureColoursTmux, TheListAfterAPictureShowsEachQuartersColour) {
  if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string term = GetParam();
  TmuxSession tmux;
  const fs::path root = tmux.dir();
  const fs::path build = KV_BUILD_DIR;
  fs::create_directories(root / "music");
  fs::create_directories(root / "run");
  TmuxSession::WriteFile(root / "config/QRX.CFG",
                         "*PLAYER\r\n1:NONE =true\t-\r\n2:VIEW =" + (build / "qrx-view").string() +
                             "\t-\r\n*PLAYER_END\r\n*EXEC\r\n.MID=1\r\n.MAG=2\r\n*EXEC_END\r\n"
                             "*QRXOPT\r\nS1\r\nG-\r\nC6\r\nE+\r\nV+\r\n*QRXOPT_END\r\n");
  TmuxSession::WriteFile(root / "music/quarters.mag",
                         MakeMagFile("Four quarters", test::QuarterPicture()));
  TmuxSession::WriteFile(root / "music/song.mid", "song");

  ASSERT_TRUE(tmux.StartShell(80, 25));
  const fs::path raw = root / "raw.bin";
  tmux.Tmux("pipe-pane -o -t kv " + TmuxSession::Quoted("cat >>" + raw.string()));
  tmux.Type("cd " + TmuxSession::Quoted((root / "music").string()) + " && TERM=" + term +
            " XDG_RUNTIME_DIR=" + TmuxSession::Quoted((root / "run").string()) + " " +
            TmuxSession::Quoted((build / "qrx").string()) + " --config " +
            TmuxSession::Quoted((root / "config").string()) + "; echo status=$?");
  ASSERT_TRUE(tmux.WaitForText("SONG    .MID")) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor([](const auto& rows) {
    return rows.size() == 25 && rows[24].find("Four quarters") != std::string::npos;
  })) << tmux.Screen();
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.WaitForText("SONG    .MID")) << tmux.Screen();

  const fs::path capture = root / "capture.txt";
  std::vector<QuarterCount> counts;
  // The picture comes with the list's first screen, or just after.
  for (int tries = 0; tries < 100; ++tries) {
    tmux.Tmux("capture-pane -p -e -N -t kv", capture.string());
    counts = CountQuarters(FileText(capture));
    bool all = true;
    for (const auto& count : counts) all = all && count.cells > 100 && count.near == count.cells;
    if (all) break;
    tmux.WaitFor([](const auto&) { return false; }, 0);
  }
  for (int q = 0; q < 4; ++q) {
    EXPECT_GT(counts[q].cells, 100) << "quarter " << q << FileText(capture);
    EXPECT_EQ(counts[q].near, counts[q].cells) << "quarter " << q << ", " << counts[q].example;
  }

  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForText("(Y/N)")) << tmux.Screen();
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitForText("status=0")) << tmux.Screen();
  test::SgrColours sent = test::ColoursSent(FileText(raw));
  EXPECT_TRUE(sent.wrong.empty()) << sent.wrong.front();
  if (term == "xterm-direct") {
    EXPECT_GT(sent.direct, 100);
    EXPECT_EQ(sent.palette, 0);
  } else {
    EXPECT_GT(sent.palette, 100);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, PictureColoursTmux,
                         ::testing::Values("xterm-256color", "xterm-direct"), [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace kv
