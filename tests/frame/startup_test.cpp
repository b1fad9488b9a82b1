/*
 * Checks how the selector judges the command tail it is started with, and how RunSelector ends
 * when it cannot go on to its file list. The files and the keys for the error screen are set up
 * before the call, because RunSelector reads both while it runs. Afterwards the tests look at the
 * status, the text screen, the SelectorEnd record where one was passed, and CHILD.BAT in the
 * configuration directory.
 */
#include "frame/startup.h"
#include "frame/error_trap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "handoff/hand_off.h"
#include "platform/dos/dos_errors.h"
#include "platform/machine/memory_files.h"
#include "platform/machine/selector_end.h"
#include "tests/support/case_name.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::TestMachine;

Platform PlatformOf(TestMachine& m) {
  // The Platform holds pointers into the machine, so m has to outlive it.
  return Platform{&m.screen, &m.keys, &m.Dos(), &m.graphics};
}

int ConfigFileCount(TestMachine& m) {
  // Direct entries count whatever their names, so a stray new file shows up; a file rewritten in
  // place does not.
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m.Host("config")))
    ++count;
  return count;
}

struct TailCase {
  const char* what;
  const char* tail;
  bool accepted;
  const char* launchKind;
};

void PrintTo(const TailCase& c, std::ostream* out) {
  *out << c.what;
}

class CommandLineTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandLineTest, FindsTheMarkerAndTheLauncherKind) {
  TestMachine m;
  auto& state = m.State();
  EXPECT_EQ(CheckCommandLine(state, GetParam().tail), GetParam().accepted);
  // The kind is checked for refused tails too: "/C" alone is refused and still sets .COM.
  EXPECT_EQ(state.launchKind, GetParam().launchKind);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(TailCase{"marker then C", "/PKV98 /C", true, ".COM"},
                      TailCase{"lower case", "/c /pkv98", true, ".COM"},
                      TailCase{"B then C: the later wins", "/B /C /PKV98", true, ".COM"},
                      TailCase{"C then B: the later wins", "/C /B /PKV98", true, ".BAT"},
                      TailCase{"marker with more letters", "   /PKV98EXTRA", true, ""},
                      TailCase{"marker then B", "/PKV98  /B", true, ".BAT"},
                      TailCase{"a dash for the slash", "-pKV98", true, ""},
                      TailCase{"marker cut short", "/PKV9", false, ""},
                      TailCase{"marker split by a blank", "/P KV98", false, ""},
                      TailCase{"an empty tail", "", false, ""},
                      TailCase{"C without the marker", "/C", false, ".COM"}),
    test::NameOfRow());

TEST(StartUp, RefusesAStartWithoutTheMarkerAndWritesNothing) {
  TestMachine m;
  m.WriteFile("config/QRX.CFG", "*EXEC\r\n.MID=1\r\n*EXEC_END\r\n");
  int before = ConfigFileCount(m);
  // The configuration exists and /C names a launcher kind, so the refusal can come from nothing
  // but the absent marker.
  EXPECT_EQ(RunSelector(PlatformOf(m), "/C"), 1);
  EXPECT_EQ(m.Row(1), " QRX.COM または QRX.BAT から起動してください");
  EXPECT_EQ(m.screen.row(), 2);
  EXPECT_EQ(ConfigFileCount(m), before);
}

TEST(StartUp, AMissingConfigurationShowsItsMessageAndEndsThroughTheExitBatch) {
  TestMachine m;
  // An older batch lies there so that the comparison below shows it replaced, not appended to.
  m.WriteFile("config/CHILD.BAT", "old batch");
  // The error screen waits for a key; with none in the script the run would end in ScriptEnded
  // instead of a status.
  m.keys.Push(" ");
  SelectorEnd end;
  EXPECT_EQ(RunSelector(PlatformOf(m), "/PKV98 /C", &end), kStatusFatalError);
  EXPECT_EQ(m.Row(1), "QRX.CFGが見つかりません。");
  EXPECT_EQ(end.error, kErrCfgMissing);
  EXPECT_EQ(end.text, "QRX.CFGが見つかりません。");
  EXPECT_EQ(end.file, m.Host("config/QRX.CFG").string());
  EXPECT_EQ(m.ReadFile("config/CHILD.BAT"), ExitBatch());
  // The literal pins the text itself, since the line above compares the file with the same
  // function that supplies it.
  EXPECT_EQ(ExitBatch(), "SET QBGRPNEC=\r\nSET QRX=\r\nCLS\r\nDEL CHILD.BAT");
}

// A QRX.CFG that cannot be read: the error screen says why in the host's words, and the end
// tells the Launcher the number, that text and the file.
TEST(StartUp, AnUnreadableConfigurationSaysWhyAndEndsWithAFailure) {
  MemoryFiles files;
  files.PutFile("/m/config/QRX.CFG", "*QRXOPT\r\n*QRXOPT_END\r\n");
  // Mode 0 is enforced by the in-memory files, so this case needs no skip for a privileged user.
  files.SetMode("/m/config/QRX.CFG", 0);
  MachineState machine;
  machine.drives[0] = DriveMapping{"/m", false};
  DosServices dos(machine, "", "/m/config", &files);
  GraphicsMemory graphics;
  TextScreen screen(graphics);
  ScriptedKeys keys;
  keys.Push(" ");
  SelectorEnd end;
  EXPECT_EQ(RunSelector(Platform{&screen, &keys, &dos, &graphics}, "/PKV98 /C", &end),
            kStatusFatalError);
  EXPECT_EQ(screen.RowText(2), "ERROR No. 70 （Permission denied）。");
  EXPECT_EQ(end,
            (SelectorEnd{false, kErrPermissionDenied, "Permission denied", "/m/config/QRX.CFG"}));
  EXPECT_EQ(files.Contents("/m/config/CHILD.BAT"), ExitBatch());
}

TEST(StartUp, WithoutWritableWorkingDirectoryEndsWithoutABatch) {
  TestMachine m;
  // Read and execute stay, so the directory can still be listed and entered; creating a file in it
  // is what fails.
  std::filesystem::permissions(
      m.Host("config"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Permission bits do not bind a privileged user, so a probe file tells whether the directory
  // really refuses writing.
  bool privileged = static_cast<bool>(std::ofstream(m.Host("config/probe")));
  if (privileged) GTEST_SKIP() << "this user may write anywhere";
  m.keys.Push(" ");
  EXPECT_EQ(RunSelector(PlatformOf(m), "/PKV98 /C"), kStatusFatalError);
}

TEST(StartUp, KeepGraphicsLooksForTheVariableNameBeforeTheEqualsSign) {
  TestMachine m;
  auto& state = m.State();
  // The test process environment has no QBGRPNEC unless someone set it.
  bool set = std::getenv("QBGRPNEC") != nullptr;
  EXPECT_EQ(KeepGraphics(state), set);
}

}  // namespace
}  // namespace kv
