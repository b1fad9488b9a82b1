// Walking a real directory tree with the selector in a real terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "launcher/demo_files.h"
#include "platform/machine/machine_state.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

// Runs the built selector in a shell inside tmux and compares whole screens after each key. The
// steps use ASSERT because each starts from the screen the one before it reached; after one
// mismatch the later keys would land in the wrong place.
TEST(NavigationTmux, WalksATreeAcrossDrivesAndQuits) {
  if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux;
  const fs::path root = tmux.dir();
  // Both .MID and .RCP are assigned to player 1, so both kinds of song are listed. S1 sorts them
  // by name.
  TmuxSession::WriteFile(
      root / "config/QRX.CFG",
      "*PLAYER\r\n1:MIDI =true\t-\r\n*PLAYER_END\r\n*EXEC\r\n.MID=1\r\n.RCP=1\r\n*EXEC_END\r\n"
      "*QRXOPT\r\nS1\r\nG-\r\nC6\r\n*QRXOPT_END\r\n");
  TmuxSession::WriteFile(root / "a/top.mid", MakeMidiFile("Top tune"));
  // MUSIC has only subfolders and no song of its own, so its list is empty when the walk comes
  // back to it.
  TmuxSession::WriteFile(root / "a/music/rcp/deep.rcp", MakeRcpFile("Deep song"));
  TmuxSession::WriteFile(root / "a/music/mid/one.mid", MakeMidiFile("One"));
  TmuxSession::WriteFile(root / "b/other.mid", MakeMidiFile("On drive B"));
  MachineState machine;
  // Index 0 is drive A: and index 1 is B:. The saved state goes into the folder that QRX_MACHINE
  // names on the command line, and that folder has to exist before the save.
  machine.drives[0] = DriveMapping{(root / "a").string(), false};
  machine.drives[1] = DriveMapping{(root / "b").string(), false};
  fs::create_directories(root / "machine");
  std::string message;
  ASSERT_TRUE(SaveMachineState((root / "machine").string(), machine, message)) << message;
  ASSERT_TRUE(tmux.StartShell(100, 30));
  // The command line as typed contains "status=$?", so the later wait for "status=0" can only be
  // met by what echo prints after the selector has ended with code 0.
  tmux.Type("cd " + TmuxSession::Quoted((root / "config").string()) +
            " && QRX_MACHINE=" + TmuxSession::Quoted((root / "machine").string()) + " " +
            TmuxSession::Quoted((fs::path(KV_BUILD_DIR) / "qrx-select").string()) +
            " /PKV98 /C; echo status=$?");
  const std::string top = "  TOP     .MID Top tune";
  ASSERT_TRUE(tmux.ExpectRows(1, TmuxSession::SelectorScreen("A:\\", top, 1)));

  // The browser: into MUSIC, into RCP, and list it.
  tmux.Keys("F2");
  // At the root the browser has no <UpperDir> row, so MUSIC is one step below <Search>. In the
  // subfolders the extra row moves the folders down by one.
  ASSERT_TRUE(tmux.ExpectRows(1, TmuxSession::SelectorScreen("A:\\", R"(
                                                                    <Search>
                                                                   MUSIC)",
                                                             1)));
  tmux.Keys("Down Enter");
  ASSERT_TRUE(tmux.ExpectRows(1, TmuxSession::SelectorScreen("A:\\MUSIC\\", R"(
                                                                    <Search>
                                                                    <UpperDir>
                                                                   MID
                                                                   RCP)",
                                                             1)));
  // Three steps pass <UpperDir> and MID and stop on RCP. The last argument of the expected screen
  // stays 1 while browsing, and becomes 0 only when MUSIC itself is listed further down.
  tmux.Keys("Down Down Down Enter");
  ASSERT_TRUE(tmux.ExpectRows(1, TmuxSession::SelectorScreen("A:\\MUSIC\\RCP\\", R"(
                                                                    <Search>
                                                                    <UpperDir>)",
                                                             1)));
  // RCP has no subfolders, and the cursor is on <Search>. Enter there closes the browser and lists
  // the folder.
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.ExpectRows(
      1, TmuxSession::SelectorScreen("A:\\MUSIC\\RCP\\", "  DEEP    .RCP Deep song", 1)));

  // BS goes up one level; the drive chooser to B:; the digit 1 back to where A: was left.
  tmux.Keys("BSpace");
  ASSERT_TRUE(tmux.ExpectRows(1, TmuxSession::SelectorScreen("A:\\MUSIC\\", "", 0)));
  tmux.Keys("F1");
  ASSERT_TRUE(tmux.ExpectRows(1, TmuxSession::SelectorScreen("A:\\MUSIC\\", R"(
  A:
  B:)",
                                                             0)));
  tmux.Keys("Down Enter");
  ASSERT_TRUE(
      tmux.ExpectRows(1, TmuxSession::SelectorScreen("B:\\", "  OTHER   .MID On drive B", 1)));
  tmux.Keys("1");
  ASSERT_TRUE(tmux.ExpectRows(1, TmuxSession::SelectorScreen("A:\\MUSIC\\", "", 0)));
  tmux.Keys("'\\'");
  ASSERT_TRUE(tmux.ExpectRows(1, TmuxSession::SelectorScreen("A:\\", top, 1)));

  // Escape only asks: the question takes the place of the path and the list stays. The selector
  // ends on y.
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", top, 1)));
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitForText("status=0")) << tmux.Screen();
  // CHILD.BAT is looked for in config because the shell changed to that folder before starting the
  // selector.
  EXPECT_TRUE(fs::exists(root / "config/CHILD.BAT"));
}

}  // namespace
}  // namespace kv
