// The whole selector on the in-memory screen: start-up with a configuration, the listing of a
// fixture directory, and a few keys, compared as the user sees the screen.
#include <gtest/gtest.h>

#include "catalogue/scan.h"
#include "frame/error_trap.h"
#include "frame/startup.h"
#include "launcher/demo_files.h"
#include "platform/dos/dos_names.h"
#include "platform/machine/key_codes.h"
#include "platform/machine/selector_end.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::Sjis;
using test::TestMachine;

// The configuration of the scenarios, with further QRXOPT letters.
std::string Config(const std::vector<std::string>& moreOptions = {}) {
  SampleConfiguration configuration;
  configuration.comment.clear();
  configuration.players = {"1:MIDI =timidity\t-"};
  // The mask test steps down once to reach .RCP, so that row has to stay second. There is no row
  // for .TXT, which keeps notes.txt out of the list.
  configuration.exec = {".MID=1", ".RCP=1", ".PI =1"};
  // A song with a .LYR file beside it gets "+" in front of its name, as HARU does in the listing.
  configuration.companions = {".LYR=1 +"};
  // SetUp creates the first target and leaves the second one missing. The tests refer to them by
  // position, as D1 and D2 and as the first entry under F3.
  configuration.direct = {"A:\\MUSIC\\MORE;More songs", "A:\\NOWHERE;Missing"};
  configuration.qrxOpt = {"C6", "S1", "G-"};
  configuration.qrxOpt.insert(configuration.qrxOpt.end(), moreOptions.begin(), moreOptions.end());
  return configuration.Text();
}

class SelectorScenario : public ::testing::Test {
 protected:
  // The list row name of "a long name.mid" among the files of the directory.
  static std::string LongNameField() {
    // The short names are worked out from the whole set and come back in the order given, so index
    // 3 is the long one. Keep this list in step with the files of SetUp.
    auto names = AssignDosNames(
        {"haru.mid", "haru.lyr", "fuji.rcp", "a long name.mid", "moon.pi", "notes.txt", "MORE"});
    return NameField(names[3]);
  }

  void SetUp() override {
    m.WriteFile("config/QRX.CFG", Config());
    m.WriteFile("A/MUSIC/haru.mid", MakeMidiFile(Sjis("春の海")));
    m.WriteFile("A/MUSIC/haru.lyr", "words");
    m.WriteFile("A/MUSIC/fuji.rcp", MakeRcpFile(Sjis("富士山")));
    m.WriteFile("A/MUSIC/a long name.mid", MakeMidiFile("Long"));
    m.WriteFile("A/MUSIC/moon.pi", MakePiFile("by User"));
    m.WriteFile("A/MUSIC/notes.txt", "not listed");
    m.WriteFile("A/MUSIC/MORE/encore.mid", MakeMidiFile("Encore"));
    m.SetCurrentDir('A', "MUSIC");
  }
  // Starts the selector and runs it until the key script runs out.
  void Run() {
    // The platform holds pointers into the fixture, so the screen and the files can still be
    // examined after the selector is gone. ScriptEnded is thrown when the selector asks for a key
    // and the script is empty.
    EXPECT_THROW(RunSelector(Platform{&m.screen, &m.keys, &m.Dos(), &m.graphics}, "/PKV98 /C"),
                 ScriptEnded);
  }
  TestMachine m;
};

TEST_F(SelectorScenario, ListsTheStartDirectoryWithTitlesSorted) {
  Run();
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "━";
  // Row 1 holds the title and, from column 45, the directory. The list starts at row 3, sorted by
  // short name and not by title, and the second rule at row 23 closes it off.
  EXPECT_EQ(m.Row(1), "  Kotavine Ver 1.20                         A:\\MUSIC\\");
  EXPECT_EQ(m.Row(2), rule);
  EXPECT_EQ(m.Row(3), "  " + LongNameField() + " Long");
  EXPECT_EQ(m.Row(4), "  FUJI    .RCP 富士山");
  EXPECT_EQ(m.Row(5), " +HARU    .MID 春の海");
  EXPECT_EQ(m.Row(6), "  MOON    .PI  by PC98");
  EXPECT_EQ(m.Row(7), "");
  EXPECT_EQ(m.Row(23), rule);
  EXPECT_EQ(m.Row(24),
            " Logdsk Chgdir Direct Select  Play   Mask  JukeBx Option  Load   Save    4FILES");
  EXPECT_EQ(m.screen.Cell(3, 3).colour, 6);  // the cursor row
  EXPECT_EQ(m.screen.Cell(4, 3).colour, 7);
  EXPECT_TRUE(m.Exists("config/QRX.DEF"));
  // The batch is written on leaving, and here the selector is still waiting for a key.
  EXPECT_FALSE(m.Exists("config/CHILD.BAT"));
}

TEST_F(SelectorScenario, MasksAnExtensionAndGoesIntoAShortcut) {
  // F6 opens the mask screen, Down goes from .MID to .RCP, Space hides it and Esc returns to the
  // list.
  m.keys.Push(FunctionKey(6));
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeySpace);  // hide .RCP
  m.keys.Push(kKeyEsc);
  Run();
  EXPECT_EQ(m.Row(3), "  " + LongNameField() + " Long");
  EXPECT_EQ(m.Row(4), " +HARU    .MID 春の海");
  // Ten labels of 7 columns fill the first 70, and the file count stands right-aligned in the next
  // 4.
  EXPECT_EQ(m.Row(24).substr(70, 4), "   3");

  m.Restart();
  // F3 opens the shortcuts, and Return takes the first one, A:\MUSIC\MORE.
  m.keys.Push(FunctionKey(3));
  m.keys.Push(kKeyReturn);
  Run();
  EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\MORE\\");
  EXPECT_EQ(m.Row(3), "  ENCORE  .MID Encore");
}

TEST_F(SelectorScenario, ASavedCacheIsListedWithoutScanningUnderOptionUMinus) {
  // F10 saves the list as QRXDIR.DAT. The file is then removed from the directory behind the
  // cache's back, so a row for FUJI can come from nowhere else.
  m.keys.Push(FunctionKey(10));
  Run();
  ASSERT_TRUE(m.Exists("A/MUSIC/QRXDIR.DAT"));
  m.WriteFile("config/QRX.CFG", Config({"U-"}));
  std::filesystem::remove(m.Host("A/MUSIC/fuji.rcp"));
  m.Restart();
  Run();
  EXPECT_EQ(m.Row(4), "  FUJI    .RCP 富士山");  // still listed: the cache was not checked
  // F9 reads the directory again; FUJI drops out and HARU moves up to row 4.
  m.keys.Push(FunctionKey(9));
  Run();
  EXPECT_EQ(m.Row(4), " +HARU    .MID 春の海");
}

// A folder from an archive may hold a QRXDIR.DAT that is a link to a file of the user's: the
// refresh at start-up (the cache lacks a name) and F10 replace the link, never what it points at.
TEST_F(SelectorScenario, AQrxdirDatThatIsALinkIsReplacedNotWrittenThrough) {
  const std::string bashrc = "export PS1='$ '\n";
  // A cache with one entry: the count, then the name and the title on lines of their own. HARU and
  // the others are missing from it, which forces the refresh.
  const std::string staleCache = " 1\r\n FUJI    .RCP \r\nFuji\r\n";
  for (bool f10 : {false, true}) {
    SCOPED_TRACE(f10 ? "F10" : "the refresh at start-up");
    m.WriteFile("home/.bashrc", f10 ? bashrc : staleCache);
    // The round before leaves a regular file here, and create_symlink fails on an existing path.
    // In the first round there is nothing to remove, which is no error.
    std::filesystem::remove(m.Host("A/MUSIC/QRXDIR.DAT"));
    std::filesystem::create_symlink(m.Host("home/.bashrc"), m.Host("A/MUSIC/QRXDIR.DAT"));
    m.Restart();
    if (f10) m.keys.Push(FunctionKey(10));
    Run();
    EXPECT_EQ(m.ReadFile("home/.bashrc"), f10 ? bashrc : staleCache);
    EXPECT_FALSE(std::filesystem::is_symlink(m.Host("A/MUSIC/QRXDIR.DAT")));
    // Shows that a new cache was really written; without this check a skipped write would pass as
    // well.
    EXPECT_NE(m.ReadFile("A/MUSIC/QRXDIR.DAT").find("HARU    .MID"), std::string::npos);
  }
}

TEST_F(SelectorScenario, AResumeFileRestoresDirectoryListAndCursor) {
  // ONE and TWO do not exist on disk, so seeing them proves that the list came from this file and
  // not from a scan. The cursor colour is on row 4, the second entry. The file is deleted once
  // used, so it does not affect a later start.
  m.WriteFile("config/QRXSAVE.DAT",
              "A:\\\r\nMUSIC\\MORE\\\r\n 0\r\n 1\r\n 2\r\n"
              " ONE     .MID \r\nfirst\r\n TWO     .MID \r\nsecond\r\n 0\r\n");
  Run();
  EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\MORE\\");
  EXPECT_EQ(m.Row(3), "  ONE     .MID first");
  EXPECT_EQ(m.Row(4), "  TWO     .MID second");
  EXPECT_EQ(m.screen.Cell(4, 3).colour, 6);
  EXPECT_FALSE(m.Exists("config/QRXSAVE.DAT"));
}

TEST_F(SelectorScenario, AResumeFileWithADamagedHeaderIsDroppedForAFreshListing) {
  // The first line is not a drive, so the entry ONE is ignored as well and the current directory
  // is scanned.
  m.WriteFile("config/QRXSAVE.DAT",
              "garbage\r\nMUSIC\\\r\n 0\r\n 1\r\n 1\r\n ONE     .MID \r\nx\r\n");
  Run();
  EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\");
  EXPECT_EQ(m.Row(4), "  FUJI    .RCP 富士山");
  EXPECT_FALSE(m.Exists("config/QRXSAVE.DAT"));
}

TEST_F(SelectorScenario, AStartShortcutThatIsMissingSaysSoTwice) {
  // D2 picks the second shortcut, which does not exist. The three runs have no key, one key and
  // two keys, so they stop at the first notice, at the second, and at the list of the current
  // directory.
  m.WriteFile("config/QRX.CFG", Config({"D2"}));
  Run();
  EXPECT_EQ(m.Row(1).substr(44), "起動ディレクトリ指定エラー");
  m.Restart();
  m.keys.Push("x");
  Run();
  EXPECT_EQ(m.Row(1).substr(44), "カレントディレクトリから起動します");
  m.Restart();
  m.keys.Push("x");
  m.keys.Push("x");
  Run();
  EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\");

  m.WriteFile("config/QRX.CFG", Config({"D1"}));
  m.Restart();
  Run();
  EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\MORE\\");
}

TEST_F(SelectorScenario, AnErrorInTheConfigurationNamesItsLineAndQuits) {
  m.WriteFile("config/QRX.CFG", "*EXEC\r\n.MID=1\r\n\r\n*EXEC_END\r\n");
  m.keys.Push("x");
  SelectorEnd end;
  EXPECT_EQ(RunSelector(Platform{&m.screen, &m.keys, &m.Dos(), &m.graphics}, "/PKV98 /C", &end),
            kStatusFatalError);
  EXPECT_EQ(m.Row(1), "QRX.CFGの 3 行目に誤りがあります。");
  EXPECT_EQ(end, (SelectorEnd{false, 77, "QRX.CFGの 3 行目に誤りがあります。",
                              m.Host("config/QRX.CFG").string()}));
  EXPECT_EQ(m.ReadFile("config/CHILD.BAT"), "SET QBGRPNEC=\r\nSET QRX=\r\nCLS\r\nDEL CHILD.BAT");
}

// A directory of more files than the list holds says so once the list is drawn, until a key.
TEST_F(SelectorScenario, MoreFilesThanTheListHoldsAreCountedOnceAfterTheScan) {
  for (int i = 0; i < 520; ++i) m.WriteFile("A/MUSIC/f" + std::to_string(1000 + i) + ".mid", "x");
  Run();
  EXPECT_EQ(m.Row(1).substr(44), "ファイル 524 個中 500 個を表示");
  m.keys.Push(kKeyDown);  // a start again, and a key after the notice
  Run();
  EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\");
}

}  // namespace
}  // namespace kv
