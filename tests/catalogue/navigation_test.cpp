/*
 * Checks how keys move the selector between folders and drives, and how a directory string is cut
 * into parts and joined again. The navigation tests lay out folders and drives, set the starting
 * place with Start(), queue keys and let Run() drive the main loop until the keys are used up.
 * They then look at the path, its depth, the list and the screen rows. The state outlives a Run(),
 * so a later one goes on from the folder the last one reached.
 */
#include "catalogue/navigation.h"

#include <gtest/gtest.h>

#include "frame/main_loop.h"
#include "platform/machine/key_codes.h"
#include "tests/support/case_name.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::SetExtensions;
using test::Sjis;
using test::TestMachine;

struct SplitCase {
  const char* what;
  std::string path;
  std::vector<std::string> parts;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
  *out << c.what;
}

class SplitPathTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPathTest, CutsAfterEveryBackslashAndJoinsBack) {
  TestMachine m;
  auto& state = m.State();
  const auto& c = GetParam();
  // Parts are stored from index 1, slot 0 stays empty, and the return value is the depth.
  // JoinPath(state, n) puts the first n parts together, so a depth of 0 gives the empty string of
  // the root.
  int n = SplitPath(state, c.path);
  ASSERT_EQ(n, static_cast<int>(c.parts.size()));
  std::string joined;
  for (int k = 1; k <= n; ++k) {
    EXPECT_EQ(state.pathParts[k], c.parts[k - 1]);
    joined += c.parts[k - 1];
  }
  EXPECT_EQ(state.pathParts[0], "");
  EXPECT_EQ(JoinPath(state, n), joined);
  EXPECT_EQ(JoinPath(state, 0), "");
}

// Only text closed by a backslash becomes a part: "MUSIC\RC" yields one part and RC is dropped. At
// most ten parts are kept, so an eleventh folder is lost from the joined path as well.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitPathTest,
    ::testing::Values(SplitCase{"the root", "", {}},
                      SplitCase{"two folders", "MUSIC\\RCP\\", {"MUSIC\\", "RCP\\"}},
                      SplitCase{"a piece without its backslash", "MUSIC\\RC", {"MUSIC\\"}},
                      // ソ is 83 5C: its second byte is not a separator.
                      SplitCase{"a trail byte 5Ch", Sjis("ソング\\A\\"), {Sjis("ソング\\"), "A\\"}},
                      SplitCase{
                          "eleven folders keep ten",
                          "1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11\\",
                          {"1\\", "2\\", "3\\", "4\\", "5\\", "6\\", "7\\", "8\\", "9\\", "10\\"}}),
    test::NameOfRow());

class NavigationTest : public ::testing::Test {
 protected:
  // The directory has no leading backslash but ends with one, as SplitPath needs. Splitting it
  // here keeps pathParts and pathDepth in step with currentDir. With .MID as the only extension,
  // other files do not show up in the list.
  SharedState& Start(const std::string& drive = "A:\\", const std::string& dir = "") {
    auto& state = m.State();
    SetExtensions(state, {".MID"});
    state.cursorColour = 14;
    state.currentDrive = drive;
    state.currentDir = dir;
    state.pathDepth = SplitPath(state, dir);
    return state;
  }
  // The main loop is left by the ScriptEnded exception once a key is wanted and none is queued. A
  // loop that returns by itself fails the test.
  void Run(SharedState& state) { EXPECT_THROW(MainLoop(state), ScriptEnded); }
  std::string Path(const SharedState& state) { return state.currentDrive + state.currentDir; }
  TestMachine m;
};

TEST_F(NavigationTest, RootAndParentKeys) {
  m.WriteFile("A/MUSIC/RCP/a.mid", "x");
  m.WriteFile("A/MUSIC/b.mid", "x");
  auto& state = Start("A:\\", "MUSIC\\RCP\\");
  // Backspace drops the last part, so the depth falls from 2 to 1 and the list is made anew with
  // b.mid, the one song directly in MUSIC.
  m.keys.Push(kKeyBs);
  Run(state);
  EXPECT_EQ(Path(state), "A:\\MUSIC\\");
  EXPECT_EQ(state.pathDepth, 1);
  EXPECT_EQ(state.viewTable[0].file.name, "B       .MID");
  m.keys.Push("\\");
  Run(state);
  EXPECT_EQ(Path(state), "A:\\");
  // At the root there is nothing left to drop, so both keys leave the path as it is.
  m.keys.Push("\\");
  m.keys.Push(kKeyBs);
  Run(state);
  EXPECT_EQ(Path(state), "A:\\");
}

TEST_F(NavigationTest, BackslashFromDeepDown) {
  m.MakeDir("A/MUSIC/RCP");
  auto& state = Start("A:\\", "MUSIC\\RCP\\");
  // One key press takes the depth from 2 straight to 0, without a stop at MUSIC.
  m.keys.Push("\\");
  Run(state);
  EXPECT_EQ(Path(state), "A:\\");
  EXPECT_EQ(state.pathDepth, 0);
}

TEST_F(NavigationTest, TheChooserOffersDrivesUpToTheFirstGapAndDigitsReachBeyond) {
  // With A:, B: and D: mapped, the chooser stops at the missing C: and shows two rows. The digit 4
  // stands for the fourth drive letter and still gets to D:.
  m.MapDrive('B', "bee");
  m.MapDrive('D', "dee");
  m.WriteFile("dee/d.mid", "x");
  auto& state = Start();
  m.keys.Push(FunctionKey(1));
  Run(state);  // the chooser waits on its first item
  EXPECT_EQ(m.Row(3), "  A:");
  EXPECT_EQ(m.Row(4), "  B:");
  EXPECT_EQ(m.Row(5), "");
  m.keys.Push("4");
  Run(state);
  EXPECT_EQ(Path(state), "D:\\");
  EXPECT_EQ(state.viewCount, 1);
}

TEST_F(NavigationTest, EachDriveKeepsTheDirectoryLastShownOnIt) {
  m.MapDrive('B', "bee");
  m.MakeDir("A/MUSIC");
  auto& state = Start("A:\\", "MUSIC\\");
  // The chooser starts on A:, so one step down selects B:, which has not been shown yet and opens
  // at its root. Coming back to A: by digit or by chooser restores MUSIC and its depth.
  m.keys.Push(FunctionKey(1));
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyReturn);  // B:
  Run(state);
  EXPECT_EQ(Path(state), "B:\\");
  m.keys.Push("1");
  Run(state);
  EXPECT_EQ(Path(state), "A:\\MUSIC\\");
  EXPECT_EQ(state.pathDepth, 1);
  m.keys.Push(kKeyLeft);  // the chooser again, from A:
  m.keys.Push(kKeyReturn);
  Run(state);
  EXPECT_EQ(Path(state), "A:\\MUSIC\\");
}

// B: has no disk: the not-ready notice until a key, then the chooser again, or the list where
// it was for the digit key.
TEST_F(NavigationTest, ARemovableDriveWithoutDiskSaysSoAndIsNotEntered) {
  m.MapDrive('B', "floppy", true);
  const std::vector<std::vector<std::string>> ways = {{FunctionKey(1), kKeyDown, kKeyReturn},
                                                      {"2"}};
  for (const auto& keys : ways) {
    SCOPED_TRACE(keys.size() > 1 ? "the chooser" : "the digit key");
    // Each half begins on a restarted machine. The first lets the keys run out while the notice is
    // up, to read its text; the second answers the notice and checks where the selector ends up.
    m.Restart();
    auto& state = Start();
    for (const auto& key : keys) m.keys.Push(key);
    Run(state);  // the keys run out while the notice waits
    EXPECT_EQ(m.Row(1).substr(44), "SCSI(MO,CD-ROM)が非準備状態です。");

    m.Restart();
    auto& again = Start();
    for (const auto& key : keys) m.keys.Push(key);
    m.keys.Push("x");                           // the key for the notice
    if (keys.size() > 1) m.keys.Push(kKeyEsc);  // the chooser came back
    Run(again);
    // Nothing may be left in the queue: the notice takes the x and, on the chooser's way, the
    // chooser that came back takes Esc.
    EXPECT_EQ(m.keys.pending(), 0u);
    EXPECT_EQ(Path(again), "A:\\");
    EXPECT_FALSE(again.errorFlag);
  }
}

TEST_F(NavigationTest, AFixedDriveWhoseFolderVanishedShowsTheNoticeAndStays) {
  m.MapDrive('B', "bee");
  auto& state = Start();
  // Dos() is called while the folder is still there and the folder is removed only afterwards, so
  // B: stays a mapped drive whose root is gone when the digit is read.
  m.Dos();
  std::filesystem::remove_all(m.Host("bee"));
  m.keys.Push("2");
  m.keys.Push("x");  // the key that the not-ready notice waits for
  Run(state);
  EXPECT_EQ(Path(state), "A:\\");
  EXPECT_FALSE(state.errorFlag);
}

TEST_F(NavigationTest, DirectMovesToAShortcutOrSaysItIsMissing) {
  m.WriteFile("A/MUSIC/MIDI/a.mid", "x");
  auto& state = Start();
  // The first shortcut exists, the second names a missing folder, and the third goes eleven
  // folders deep, one more than SplitPath keeps. Both bad ones give the same message and leave the
  // path at A:\.
  state.directTable[0] = DirectRow{"A:\\MUSIC\\MIDI\\", "MIDI songs"};
  state.directTable[1] = DirectRow{"A:\\GONE\\", "Gone"};
  state.directTable[2] = DirectRow{"A:\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11\\", "Too deep"};
  m.keys.Push(FunctionKey(3));
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyReturn);
  Run(state);  // waits on the error message
  EXPECT_EQ(m.Row(1).substr(44), "移動ディレクトリ指定エラー");
  EXPECT_EQ(Path(state), "A:\\");
  m.keys.Push(FunctionKey(3));
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyReturn);
  Run(state);
  EXPECT_EQ(m.Row(1).substr(44), "移動ディレクトリ指定エラー");
  m.keys.Push(FunctionKey(3));
  m.keys.Push(kKeyReturn);
  Run(state);
  EXPECT_EQ(Path(state), "A:\\MUSIC\\MIDI\\");
  EXPECT_EQ(state.pathDepth, 2);
  EXPECT_EQ(state.viewCount, 1);
}

TEST_F(NavigationTest, DirectOnADriveWithoutDiskSaysTheShortcutIsWrong) {
  m.MapDrive('B', "floppy", true);
  auto& state = Start();
  state.directTable[0] = DirectRow{"B:\\", "Floppy"};
  m.keys.Push(FunctionKey(3));
  m.keys.Push(kKeyReturn);
  Run(state);
  // A shortcut to a drive without a disk gets the shortcut's own message, not the not-ready notice
  // that the chooser and the digit keys give.
  EXPECT_EQ(m.Row(1).substr(44), "移動ディレクトリ指定エラー");
}

}  // namespace
}  // namespace kv
