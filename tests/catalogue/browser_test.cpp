#include "catalogue/browser.h"

#include <gtest/gtest.h>

#include "catalogue/navigation.h"
#include "frame/main_loop.h"
#include "platform/machine/key_codes.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::SetExtensions;
using test::TestMachine;

class BrowserTest : public ::testing::Test {
 protected:
  SharedState& Start(const std::string& dir = "") {
    auto& state = m.State();
    SetExtensions(state, {".MID"});
    state.cursorColour = 14;
    state.currentDrive = "A:\\";
    state.currentDir = dir;
    state.pathDepth = SplitPath(state, dir);
    return state;
  }
  void Run(SharedState& state) { EXPECT_THROW(MainLoop(state), ScriptEnded); }
  // The pane column of a screen row.
  std::string Pane(int row) {
    std::string text = m.Row(row);
    return text.size() > 67 ? text.substr(67) : "";
  }
  TestMachine m;
};

TEST_F(BrowserTest, ShowsTheActionEntryAndSubdirectoriesSortedAtTheRootAndBelow) {
  m.MakeDir("A/MUSIC/RCP");
  m.MakeDir("A/MUSIC/MID");
  m.MakeDir("A/DOCS");
  m.WriteFile("A/file.mid", "x");
  auto& state = Start();
  std::string path;
  m.keys.Push(kKeyDown);  // slot 1 at the root is a directory: the status area names it
  EXPECT_THROW(BrowseDirectories(state, "A:\\", path, BrowseMode::kSearch), ScriptEnded);
  EXPECT_EQ(Pane(3), " <Search>");
  EXPECT_EQ(Pane(4), "DOCS");
  EXPECT_EQ(Pane(5), "MUSIC");
  EXPECT_EQ(Pane(6), "");
  EXPECT_EQ(m.Row(1).substr(44), "A:\\DOCS");

  path = "MUSIC\\";
  m.keys.Push(kKeyDown);  // below the root slot 1 goes up: the status area shows the path only
  EXPECT_THROW(BrowseDirectories(state, "A:\\", path, BrowseMode::kExecute), ScriptEnded);
  EXPECT_EQ(Pane(3), " <Execute>");
  EXPECT_EQ(Pane(4), " <UpperDir>");
  EXPECT_EQ(Pane(5), "MID");
  EXPECT_EQ(Pane(6), "RCP");
  EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\");
}

TEST_F(BrowserTest, UpperDirThenSearchListsTheParent) {
  m.MakeDir("A/MUSIC");
  m.WriteFile("A/top.mid", "x");
  auto& state = Start("MUSIC\\");
  m.keys.Push(FunctionKey(2));
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyReturn);  // " <UpperDir>"
  m.keys.Push(kKeyReturn);  // " <Search>"
  Run(state);
  EXPECT_EQ(state.currentDrive + state.currentDir, "A:\\");
  EXPECT_EQ(state.pathDepth, 0);
  EXPECT_EQ(state.viewTable[0].file.name, "TOP     .MID");
}

TEST_F(BrowserTest, EscAndCursorRightLeaveTheDirectoryAsItWas) {
  m.MakeDir("A/MUSIC/DEEP");
  m.WriteFile("A/top.mid", "x");
  auto& state = Start();
  m.keys.Push(FunctionKey(2));
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyReturn);  // into MUSIC
  m.keys.Push(kKeyEsc);
  m.keys.Push("J");  // the list was not reloaded: nothing to queue
  Run(state);
  EXPECT_EQ(state.currentDir, "");
  EXPECT_EQ(state.viewCount, 0);
  EXPECT_EQ(m.Row(1).substr(44), "A:\\");
}

TEST_F(BrowserTest, CursorRightOnToTheDirectChooserAndBackLeavesEverythingAsItWas) {
  m.MakeDir("A/MUSIC/DEEP");
  m.MakeDir("A/OTHER");
  auto& state = Start("MUSIC\\DEEP\\");
  m.keys.Push(kKeyRight);  // the browser, by cursor right
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyReturn);  // up to MUSIC
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyReturn);  // up to the root
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyReturn);  // into OTHER
  m.keys.Push(kKeyRight);   // on to the Direct chooser
  m.keys.Push(kKeyEsc);     // and out of it
  m.keys.Push(kKeyBs);      // the parent of the directory shown, whatever the browser walked
  Run(state);
  EXPECT_EQ(state.currentDir, "MUSIC\\");
  EXPECT_EQ(state.pathDepth, 1);
}

TEST_F(BrowserTest, HoldsTheFirst99DirectoriesFoundSortedAndScrolls) {
  for (int i = 0; i < 150; ++i) m.MakeDir("A/TOP/D" + std::to_string(1000 + 149 - i));
  auto& state = Start("TOP\\");
  m.keys.Push(FunctionKey(2));
  m.keys.Push(kKeyDown, 200);  // SHIFT runs the highlight to the last slot
  Run(state);
  EXPECT_EQ(state.dirCount, 100);
  EXPECT_EQ(state.dirList[1], Fixed(" <UpperDir>", 12));
  EXPECT_EQ(state.dirList[2], Fixed("D1000", 12));  // host byte order finds D1000..D1097 first
  EXPECT_EQ(state.dirList[99], Fixed("D1097", 12));
  EXPECT_EQ(Pane(22), "D1097");
  EXPECT_EQ(m.screen.Cell(22, 68).colour, 14);
  EXPECT_EQ(Pane(3), "D1078");
}

TEST_F(BrowserTest, RefusesAnEleventhLevelWithANotice) {
  std::string deep;
  for (int i = 1; i <= 11; ++i) deep += "L" + std::to_string(i) + "/";
  m.MakeDir("A/" + deep);
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "L" + std::to_string(i) + "\\";
  auto& state = Start(ten);
  m.keys.Push(FunctionKey(2));
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyReturn);
  Run(state);
  EXPECT_EQ(m.Row(1).substr(44), "ディレクトリが深すぎます");
  EXPECT_EQ(state.currentDir, ten);
}

TEST_F(BrowserTest, ClosesWhenTheDriveIsNotReady) {
  m.MapDrive('B', "floppy", true);
  m.WriteFile("floppy/x.mid", "x");
  auto& state = m.State();
  SetExtensions(state, {".MID"});
  state.currentDrive = "B:\\";
  std::string path;
  std::filesystem::remove_all(m.Host("floppy"));
  EXPECT_EQ(BrowseDirectories(state, "B:\\", path, BrowseMode::kExecute), "");
}

}  // namespace
}  // namespace kv
