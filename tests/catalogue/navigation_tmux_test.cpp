// Walking a real directory tree with the selector in a real terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "launcher/demo_files.h"
#include "platform/machine_state.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(NavigationTmux, WalksATreeAcrossDrivesAndQuits) {
  if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux;
  const fs::path root = tmux.dir();
  Write(root / "config/QRX.CFG",
        "*PLAYER\r\n1:MIDI =true\t-\r\n*PLAYER_END\r\n*EXEC\r\n.MID=1\r\n.RCP=1\r\n*EXEC_END\r\n"
        "*QRXOPT\r\nS1\r\nG-\r\nC6\r\n*QRXOPT_END\r\n");
  Write(root / "a/top.mid", MakeMidiFile("Top tune"));
  Write(root / "a/music/rcp/deep.rcp", MakeRcpFile("Deep song"));
  Write(root / "a/music/mid/one.mid", MakeMidiFile("One"));
  Write(root / "b/other.mid", MakeMidiFile("On drive B"));
  MachineState machine;
  machine.drives[0] = DriveMapping{(root / "a").string(), false};
  machine.drives[1] = DriveMapping{(root / "b").string(), false};
  fs::create_directories(root / "machine");
  std::string message;
  ASSERT_TRUE(SaveMachineState((root / "machine").string(), machine, message)) << message;
  ASSERT_TRUE(tmux.StartShell(100, 30));
  tmux.Type("cd " + TmuxSession::Quoted((root / "config").string()) +
            " && QRX_MACHINE=" + TmuxSession::Quoted((root / "machine").string()) + " " +
            TmuxSession::Quoted((fs::path(KV_BUILD_DIR) / "qrx-select").string()) +
            " /PKV98 /C; echo status=$?");
  ASSERT_TRUE(tmux.WaitForText("TOP     .MID Top tune")) << tmux.Screen();

  // The browser: into MUSIC, into RCP, and list it.
  tmux.Keys("F2");
  ASSERT_TRUE(tmux.WaitForText("<Search>")) << tmux.Screen();
  tmux.Keys("Down Enter");
  ASSERT_TRUE(tmux.WaitForText("<UpperDir>")) << tmux.Screen();
  tmux.Keys("Down Down Down Enter");
  ASSERT_TRUE(tmux.WaitForText("A:\\MUSIC\\RCP\\")) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitForText("DEEP    .RCP Deep song")) << tmux.Screen();

  // BS goes up one level; the drive chooser to B:; the digit 1 back to where A: was left.
  auto pathIs = [](const std::string& path) {
    return [path](const std::vector<std::string>& rows) {
      return !rows.empty() && rows[0].size() >= path.size() &&
             rows[0].compare(rows[0].size() - path.size(), path.size(), path) == 0;
    };
  };
  tmux.Keys("BSpace");
  ASSERT_TRUE(tmux.WaitFor(pathIs(" A:\\MUSIC\\"))) << tmux.Screen();
  tmux.Keys("F1");
  ASSERT_TRUE(tmux.WaitForText("B:")) << tmux.Screen();
  tmux.Keys("Down Enter");
  ASSERT_TRUE(tmux.WaitForText("OTHER   .MID On drive B")) << tmux.Screen();
  tmux.Keys("1");
  ASSERT_TRUE(tmux.WaitFor(pathIs(" A:\\MUSIC\\"))) << tmux.Screen();
  tmux.Keys("'\\'");
  ASSERT_TRUE(tmux.WaitForText("TOP     .MID Top tune")) << tmux.Screen();

  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForText("(Y/N)")) << tmux.Screen();
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitForText("status=0")) << tmux.Screen();
  EXPECT_TRUE(fs::exists(root / "config/CHILD.BAT"));
}

}  // namespace
}  // namespace kv
