// The graphics screen and the settings record across a hand-off, over the real start-up and
// hand-off of the selector on the in-memory machine.
#include "graphics/screen_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/startup.h"
#include "launcher/demo_files.h"
#include "platform/machine/key_codes.h"
#include "tests/support/case_name.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::ScopedVariable;
using test::TestMachine;

std::string Config(const std::string& options) {
  return "*PLAYER\r\n1:PLAY =true\t-\r\n*PLAYER_END\r\n*EXEC\r\n.MID=1\r\n.RCP=1\r\n*EXEC_END\r\n"
         "*QRXOPT\r\nS1\r\nG-\r\n" +
         options + "*QRXOPT_END\r\n";
}

std::vector<std::string> HandleNames(ExpandedMemory& ems) {
  std::vector<std::string> names;
  for (const auto& h : ems.image().handles) {
    std::string name(h.name.begin(), h.name.end());
    names.push_back(name.substr(0, name.find('\0')));
  }
  return names;
}

class ScreenCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m.WriteFile("A/MUSIC/a.mid", MakeMidiFile("First"));
    m.WriteFile("A/MUSIC/b.rcp", MakeRcpFile("Second"));
    m.SetCurrentDir('A', "MUSIC");
  }
  // One start of the selector: it ends in a hand-off, or when the keys run out.
  void Run() {
    m.Restart();
    try {
      RunSelector(m.FullPlatform(), "/PKV98 /C");
    } catch (const ScriptEnded&) {
    }
  }
  void DrawPicture() {
    m.graphics.WritePort(kPortAccessPage, 0);
    m.graphics.DrawLine(400, 100, 600, 300, 5, 1);
  }
  bool PictureShown() const {
    return m.graphics.Pixel(0, 400, 200) == 5 && m.graphics.Pixel(0, 600, 300) == 5 &&
           m.graphics.Pixel(0, 10, 10) == 0;
  }

  TestMachine m;
};

struct HandOffCase {
  const char* what;
  int freePages;
  std::vector<std::string> duringPlay;  // the handles while the player runs
  bool pictureBack;
  std::vector<std::string> afterReturn;
};

void PrintTo(const HandOffCase& c, std::ostream* out) {
  *out << c.what;
}

class HandOffCopyTest : public ScreenCopyTest, public ::testing::WithParamInterface<HandOffCase> {};

// Options E and V: the settings record is saved first, then the planes when 8 pages are left.
// The player draws over the picture; the next start (QRX=2) puts it back.
TEST_P(HandOffCopyTest, KeepsWhatFitsAndRestoresIt) {
  const HandOffCase& c = GetParam();
  ScopedVariable keep("QBGRPNEC", "1");  // the picture stays on the screen across starts
  m.WriteFile("config/QRX.CFG", Config("E+\r\nV+\r\n"));
  m.UseExpandedMemory(ExpandedMemory(c.freePages));
  DrawPicture();
  m.keys.Push(kKeyReturn);
  Run();
  EXPECT_NE(m.ReadFile("config/CHILD.BAT").find("SET QRX=2\r\n"), std::string::npos);
  EXPECT_EQ(HandleNames(m.ems), c.duringPlay);

  m.graphics.Clear();
  m.graphics.DrawLine(0, 0, 639, 399, 3, 0);  // the player's own drawing
  {
    ScopedVariable returned("QRX", "2");
    Run();
  }
  EXPECT_EQ(PictureShown(), c.pictureBack);
  EXPECT_EQ(HandleNames(m.ems), c.afterReturn);
  EXPECT_FALSE(m.State().errorFlag);

  // The quit path releases a settings record that nothing read.
  m.keys.Push(kKeyEsc);
  m.keys.Push("y");
  Run();
  EXPECT_EQ(m.ReadFile("config/CHILD.BAT").rfind("SET QBGRPNEC=", 0), 0u);
  EXPECT_TRUE(HandleNames(m.ems).empty());
}

INSTANTIATE_TEST_SUITE_P(
    FreePages, HandOffCopyTest,
    ::testing::Values(HandOffCase{"Nine", 9, {"QRX", "QRXVRAM1", "QRXVRAM2"}, true, {}},
                      HandOffCase{"Eight", 8, {"QRX"}, false, {}},
                      // The next start's free-page test fails: the record is not read.
                      HandOffCase{"One", 1, {"QRX"}, false, {"QRX"}}),
    test::NameOfRow());

// The mask changed before a play is there after it with option E, and the configuration's
// otherwise.
TEST_F(ScreenCopyTest, TheMaskSurvivesAPlayOnlyWithOptionE) {
  for (bool e : {true, false}) {
    SCOPED_TRACE(e ? "E+" : "E-");
    m.WriteFile("config/QRX.CFG", Config(e ? "E+\r\n" : "E-\r\n"));
    m.keys.Push(FunctionKey(6));
    m.keys.Push(kKeyDown);
    m.keys.Push(kKeySpace);  // hide .RCP
    m.keys.Push(kKeyEsc);
    m.keys.Push(kKeyReturn);
    Run();
    ASSERT_TRUE(m.Exists("config/CHILD.BAT"));
    {
      ScopedVariable returned("QRX", "0");
      Run();
    }
    EXPECT_EQ(m.Row(24).substr(70, 4), e ? "   1" : "   2");
    EXPECT_TRUE(HandleNames(m.ems).empty());
  }
}

// Options E and V, and .MID files refused: player 1 gets an option whose value makes its command
// line longer than 128 characters. .RCP files play.
std::string RefusingConfig() {
  return "*PLAYER\r\n1:LONG =true\t-\r\n2:PLAY =true\t-\r\n"
         "*PLAYER_END\r\n*EXEC\r\n.MID=1\r\n.RCP=2\r\n*EXEC_END\r\n"
         "*OPTION1\r\n+A     +\"" +
         std::string(130, 'y') +
         "\";Long\r\n*OPTION1_END\r\n"
         "*QRXOPT\r\nS1\r\nG-\r\nE+\r\nV+\r\n*QRXOPT_END\r\n";
}

// A play refused for its long command line leaves both records in expanded memory; the next
// play replaces them instead of failing on their names.
TEST_F(ScreenCopyTest, ARefusedPlayLeavesNothingThatStopsTheNext) {
  m.WriteFile("config/QRX.CFG", RefusingConfig());
  m.keys.Push(kKeyReturn);  // a.mid: too long
  m.keys.Push("x");
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyReturn);  // b.rcp
  Run();
  EXPECT_NE(m.ReadFile("config/CHILD.BAT").find("\r\ntrue B.RCP\r\n"), std::string::npos);
  EXPECT_EQ(HandleNames(m.ems), (std::vector<std::string>{"QRX", "QRXVRAM1", "QRXVRAM2"}));
  EXPECT_FALSE(m.State().errorFlag);
}

// Records that a refused play left are released before the next play counts the free pages, so
// that what comes back after that play is what it saved, not the refused attempt's.
class StaleRecordTest : public ScreenCopyTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ScreenCopyTest::SetUp();
    m.WriteFile("config/QRX.CFG", RefusingConfig());
    m.UseExpandedMemory(ExpandedMemory(GetParam()));
  }
  void Return() {
    ScopedVariable returned("QRX", "2");
    Run();
  }
  ScopedVariable keep_{"QBGRPNEC", "1"};
};

TEST_P(StaleRecordTest, TheMaskOfThePlayComesBack) {
  DrawPicture();
  m.keys.Push(kKeyReturn);  // a.mid: too long
  m.keys.Push("x");
  m.keys.Push(FunctionKey(6));
  m.keys.Push(kKeySpace);  // hide .MID
  m.keys.Push(kKeyEsc);
  m.keys.Push(kKeyReturn);  // b.rcp, now the only file
  Run();
  ASSERT_NE(m.ReadFile("config/CHILD.BAT").find("\r\ntrue B.RCP\r\n"), std::string::npos);
  Return();
  EXPECT_EQ(m.Row(24).substr(70, 4), "   1");
  EXPECT_TRUE(PictureShown());
  EXPECT_TRUE(HandleNames(m.ems).empty());
}

TEST_P(StaleRecordTest, ThePictureOfThePlayComesBack) {
  DrawPicture();
  m.keys.Push(kKeyReturn);  // a.mid: too long
  m.keys.Push("x");
  m.keys.Push(kKeyEsc);
  m.keys.Push("y");  // the quit releases the settings record; the copy stays
  Run();
  ASSERT_EQ(HandleNames(m.ems), (std::vector<std::string>{"QRXVRAM1", "QRXVRAM2"}));
  m.graphics.Clear();
  m.graphics.DrawLine(0, 0, 639, 399, 3, 0);  // another picture for the next play
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyReturn);  // b.rcp
  Run();
  m.graphics.Clear();  // the player's own drawing
  Return();
  EXPECT_EQ(m.graphics.Pixel(0, 0, 0), 3);
  EXPECT_EQ(m.graphics.Pixel(0, 639, 399), 3);
  EXPECT_FALSE(PictureShown());
  EXPECT_TRUE(HandleNames(m.ems).empty());
}

INSTANTIATE_TEST_SUITE_P(Pages, StaleRecordTest, ::testing::Values(9, 16),
                         [](const auto& info) { return std::to_string(info.param) + "Pages"; });

TEST_F(ScreenCopyTest, TheSettingsRecordCarriesShownFlagsAndPlayers) {
  m.WriteFile("config/QRX.CFG", Config("E+\r\n"));
  SharedState& before = m.State();
  test::SetExtensions(before, {".MID", ".RCP"});
  before.qrxOpt['E' - 'A'] = '+';
  before.showFlags[1][0] = kHidden;
  before.showFlags[19][2] = kShown;
  before.execTable[0].player = 7;
  SaveSettings(before);
  ASSERT_EQ(HandleNames(m.ems), std::vector<std::string>{"QRX"});

  m.Restart();
  SharedState& after = m.State();
  test::SetExtensions(after, {".MID", ".RCP"});
  after.qrxOpt['E' - 'A'] = '+';
  RestoreSettings(after);
  EXPECT_EQ(after.showFlags[0][0], kShown);
  EXPECT_EQ(after.showFlags[1][0], kHidden);
  EXPECT_EQ(after.showFlags[19][2], kShown);
  EXPECT_EQ(after.execTable[0].player, 7);
  EXPECT_TRUE(HandleNames(m.ems).empty());
}

TEST_F(ScreenCopyTest, OptionOCopiesGraphicsPageOneOntoPageZeroAtEveryStart) {
  m.WriteFile("config/QRX.CFG", Config("E+\r\nO+\r\n"));
  m.graphics.WritePort(kPortAccessPage, 1);
  m.graphics.DrawLine(400, 100, 600, 300, 5, 1);
  m.graphics.WritePort(kPortAccessPage, 0);
  Run();
  EXPECT_TRUE(PictureShown());
  EXPECT_EQ(m.graphics.accessPage(), 0);
  EXPECT_EQ(m.graphics.Plane(0, 0), m.graphics.Plane(1, 0));
  EXPECT_TRUE(HandleNames(m.ems).empty());
}

}  // namespace
}  // namespace kv
