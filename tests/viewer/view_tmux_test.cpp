// The picture viewer from the list of the real qrx, with the default configuration's options E
// and V: the picture is shown until a key, then stays behind the list, also after a song player
// that draws over the screen, until P clears it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/demo_files.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

// Cells of the list's empty rows (the folder holds two files) that show something: the picture
// drawn in block and sextant symbols.
int PictureCells(const std::vector<std::string>& rows) {
  int shown = 0;
  for (int row = 8; row < 20 && row < static_cast<int>(rows.size()); ++row)
    for (char c : rows[row])
      if (c != ' ') ++shown;
  return shown;
}

TEST(ViewTmux, APictureViewedStaysBehindTheListAcrossASongUntilPClearsIt) {
  if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux;
  const fs::path root = tmux.dir();
  const fs::path build = KV_BUILD_DIR;
  fs::create_directories(root / "music");
  fs::create_directories(root / "config");
  fs::create_directories(root / "run");
  TmuxSession::WriteFile(root / "config/QRX.CFG",
                         "*PLAYER\r\n1:PAINT=" + (build / "kv-test-painter").string() +
                             "\t-\r\n2:NONE =true\t-\r\n3:VIEW =" + (build / "qrx-view").string() +
                             "\t-\r\n*PLAYER_END\r\n*EXEC\r\n.MID=1\r\n.MAG=3\r\n*EXEC_END\r\n"
                             "*QRXOPT\r\nS1\r\nG-\r\nC6\r\nE+\r\nV+\r\n*QRXOPT_END\r\n");
  TmuxSession::WriteFile(root / "music/moon.mag", MakeMagFile("Moonlit night", DrawMoonlitNight()));
  TmuxSession::WriteFile(root / "music/song.mid", "scribble");

  ASSERT_TRUE(tmux.StartShell(80, 25));
  const fs::path log = root / "painter.log";
  tmux.Type("cd " + TmuxSession::Quoted((root / "music").string()) +
            " && KV_PAINTER_LOG=" + TmuxSession::Quoted(log.string()) +
            " XDG_RUNTIME_DIR=" + TmuxSession::Quoted((root / "run").string()) + " " +
            TmuxSession::Quoted((build / "qrx").string()) + " --config " +
            TmuxSession::Quoted((root / "config").string()) + "; echo status=$?");
  const std::string list = "  MOON    .MAG Moonlit night\n  SONG    .MID";
  ASSERT_TRUE(tmux.ExpectRows(
      1, TmuxSession::SelectorScreen(TmuxSession::ShownPath(root / "music"), list, 2)));

  // The viewer: the picture over the whole screen, its comment on the last row, until a key.
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor([](const auto& rows) {
    return rows.size() == 25 && rows[24].find("Moonlit night") != std::string::npos &&
           PictureCells(rows) > 100;
  })) << tmux.Screen();
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.WaitFor([](const auto& rows) {
    return TmuxSession::Contains(rows, "SONG    .MID") && PictureCells(rows) > 100;
  })) << tmux.Screen();

  // A song whose player clears the screen and scribbles on it: the picture comes back.
  tmux.Keys("Down Enter");
  ASSERT_TRUE(tmux.WaitFor([&](const auto& rows) {
    return fs::exists(log) && TmuxSession::Contains(rows, "SONG    .MID") &&
           PictureCells(rows) > 100;
  })) << tmux.Screen();

  // P draws the frame again on a clear screen, but neither the StatusArea nor the list and its
  // count: the next pass draws the cursor row.
  tmux.Keys("p");
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "━";
  const std::string bar = " Logdsk Chgdir Direct Select  Play   Mask  JukeBx Option  Load   Save ";
  ASSERT_TRUE(tmux.ExpectRows(1, "  Kotavine Ver 1.20\n" + rule + "\n\n  SONG    .MID" +
                                     std::string(19, '\n') + rule + "\n" + bar + "    FILES"));

  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.ExpectRows(1, "  Kotavine Ver 1.20" + std::string(25, ' ') +
                                     "終了します(Y/N)\n" + rule + "\n\n  SONG    .MID" +
                                     std::string(19, '\n') + rule + "\n" + bar + "    FILES"));
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitForText("status=0")) << tmux.Screen();
}

}  // namespace
}  // namespace kv
