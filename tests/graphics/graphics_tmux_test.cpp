// The graphics screen across plays in the real qrx, with options E and V: a viewer leaves a
// picture, a music player draws over it, and the picture is back when the selector returns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sgr_colours.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

// The cells of a pane row, one UTF-8 character each (the pane holds no wide ones here).
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  for (const auto& cell : test::PaneCells(row)) cells.push_back(cell.glyph);
  return cells;
}

std::string CellAt(const std::vector<std::string>& rows, int row, int column) {
  if (row >= static_cast<int>(rows.size())) return " ";
  auto cells = Cells(rows[row]);
  return column < static_cast<int>(cells.size()) ? cells[column] : " ";
}

// The rectangle (400, 100)-(600, 300) in cells: rows 6..18, columns 50..75 (0-based).
bool PictureShown(const std::vector<std::string>& rows) {
  return CellAt(rows, 6, 50) == "┌" && CellAt(rows, 18, 75) == "┘" && CellAt(rows, 10, 50) == "│";
}

// The diagonal of the scribble crosses cell row 10 near column 33.
bool ScribbleShown(const std::vector<std::string>& rows) {
  for (int column = 30; column < 38; ++column)
    if (CellAt(rows, 10, column) != " ") return true;
  return false;
}

TEST(GraphicsTmux, APictureShownBeforeAPlayIsBackAfterIt) {
  if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux;
  const fs::path root = tmux.dir();
  const fs::path painter = fs::path(KV_BUILD_DIR) / "kv-test-painter";
  ASSERT_TRUE(fs::exists(painter));
  fs::create_directories(root / "music");
  fs::create_directories(root / "config");
  fs::create_directories(root / "run");
  // Pictures through a PROGRAM row (no graphics copy), music through EXEC (code 2).
  TmuxSession::WriteFile(root / "config/QRX.CFG",
                         "*PLAYER\r\n1:PAINT=" + painter.string() +
                             "\t-\r\n*PLAYER_END\r\n*EXEC\r\n.MID=1\r\n*EXEC_END\r\n"
                             "*PROGRAM\r\n.DOC=" +
                             painter.string() +
                             " %\r\n*PROGRAM_END\r\n"
                             "*QRXOPT\r\nS1\r\nG-\r\nC6\r\nE+\r\nV+\r\n*QRXOPT_END\r\n");
  TmuxSession::WriteFile(root / "music/1pic.doc", "picture");
  TmuxSession::WriteFile(root / "music/2scr.mid", "scribble");
  TmuxSession::WriteFile(root / "music/3rep.doc", "report");
  const fs::path log = root / "painter.log";

  ASSERT_TRUE(tmux.StartShell(100, 30));
  tmux.Type("cd " + TmuxSession::Quoted((root / "music").string()) +
            " && QBGRPNEC=1 KV_PAINTER_LOG=" + TmuxSession::Quoted(log.string()) +
            " XDG_RUNTIME_DIR=" + TmuxSession::Quoted((root / "run").string()) + " " +
            TmuxSession::Quoted((fs::path(KV_BUILD_DIR) / "qrx").string()) + " --config " +
            TmuxSession::Quoted((root / "config").string()) + "; echo status=$?");
  ASSERT_TRUE(tmux.ExpectRows(
      1, TmuxSession::SelectorScreen(TmuxSession::ShownPath(root / "music"),
                                     "  1PIC    .DOC\n  2SCR    .MID\n  3REP    .DOC", 3)));

  // The viewer leaves its picture, which the selector shows in its palette colour.
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor(PictureShown)) << tmux.Screen();
  fs::path colours = root / "colours.txt";
  tmux.Tmux("capture-pane -p -e -t kv", colours.string());
  std::ostringstream text;
  text << std::ifstream(colours).rdbuf();
  // Colour 5 (blue and green) of the power-on palette is cyan: of the 256-colour cube, or the
  // ANSI one.
  EXPECT_TRUE(text.str().find("38;5;51m") != std::string::npos ||
              text.str().find("36m") != std::string::npos)
      << text.str();

  // The music player (the cursor moved on to it) draws over the picture; it comes back.
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor([&](const auto& rows) {
    return TmuxSession::FileLines(log).size() == 2 && PictureShown(rows) && !ScribbleShown(rows);
  })) << tmux.Screen();

  // The next play finds no graphics copy left from the last, and the picture on page 0.
  tmux.Keys("Down Enter");
  ASSERT_TRUE(tmux.WaitFor([&](const auto&) { return TmuxSession::FileLines(log).size() == 3; }))
      << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText("3REP    .DOC")) << tmux.Screen();
  EXPECT_EQ(TmuxSession::FileLines(log),
            (std::vector<std::string>{"picture handles=QRX picture=1",
                                      "scribble handles=QRX,QRXVRAM1,QRXVRAM2 "
                                      "picture=0",
                                      "report handles=QRX picture=1"}));

  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForText("(Y/N)")) << tmux.Screen();
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitForText("status=0")) << tmux.Screen();
}

}  // namespace
}  // namespace kv
