/*
 * Checks HandOff by the two files it leaves: config/CHILD.BAT, the batch that runs the chosen
 * program, and config/QRXSAVE.DAT, the record of the selector's place in its list. The fixture
 * parses a sample configuration into the machine's shared state, fills the file tables and calls
 * HandOff, which throws ProgramEnd on success and returns when it refuses. Values a test changes
 * by hand, such as a player's command, are set after the parsing that supplies them.
 */
#include "handoff/hand_off.h"

#include <gtest/gtest.h>

#include "config/configuration.h"
#include "frame/error_trap.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::TestMachine;

// The % of a program template takes the file name, so edit % -r becomes edit NOTE.DOC -r. Songs go
// to player 1, whose option line is the source of the /T in playa /T SONG.MID.
std::string Config() {
  SampleConfiguration configuration = test::TwoPlayers();
  configuration.exec = {".MID=1", ".PI =2"};
  configuration.programs = {".DOC=edit % -r"};
  configuration.playerOptions[1] = {"/T     +;title"};
  return configuration.Text();
}

class HandOffTest : public ::testing::Test {
 protected:
  SharedState& Start(const std::string& drive, const std::string& dir) {
    auto& state = m.State();
    ParseConfiguration(state, Config());
    state.launchKind = ".COM";
    state.currentDrive = drive;
    state.currentDir = dir;
    return state;
  }
  void List(SharedState& state, const std::vector<FileEntry>& entries) {
    state.fileCount = 0;
    for (const auto& e : entries) state.fileTable[state.fileCount++] = e;
    state.viewCount = 0;
    for (const auto& e : entries) state.viewTable[state.viewCount++].file = e;
  }
  // A hand-off that succeeds does not return, so the tests read its files after the exception has
  // been caught here.
  void Play(SharedState& state, const std::string& name) {
    int player = 0;
    EXPECT_THROW(HandOff(state, name, "", player, HandOffMode::kNormal), ProgramEnd);
  }
  TestMachine m;
};

TEST_F(HandOffTest, AFileInTheRootOfTheLaunchersDrive) {
  m.MakeDir("A/HOME");
  m.SetCurrentDir('A', "HOME");
  auto& state = Start("A:\\", "");
  List(state, {FileEntry{"SONG    .MID", Fixed("Title", 64), '+', ""}});
  Play(state, "SONG    .MID");
  EXPECT_EQ(
      m.ReadFile("config/CHILD.BAT"),
      "@ECHO OFF\r\nA:\r\nCD A:\\\r\nplaya /T SONG.MID\r\nCD A:\\HOME\r\nA:\r\nSET QRX=0\r\n");
  // After drive, directory, top index, cursor row and file count comes the entry: its mark, name
  // field and an empty command, then the trimmed title. The last line is the jukebox count.
  EXPECT_EQ(m.ReadFile("config/QRXSAVE.DAT"),
            "A:\\\r\n\r\n 0\r\n 0\r\n 1\r\n+SONG    .MID \r\nTitle\r\n 0\r\n");
}

TEST_F(HandOffTest, APictureInAnotherDriveKeepsItsNameFieldAndComesBackToTheLaunchersDirectory) {
  m.MapDrive('B', "bee");
  m.MakeDir("bee/PICS");
  m.MakeDir("A/HOME");
  m.SetCurrentDir('B', "PICS");
  m.SetCurrentDir('A', "HOME");
  auto& state = Start("B:\\", "PICS\\");
  state.launchKind = ".BAT";
  state.jukeboxCount = 1;
  state.jukebox[0] = "A:\\MUSIC\\SONG    .MID";
  // Top 3 plus row 2 gives index 5, the picture's place in the list.
  state.topIndex = 3;
  state.cursorRow = 2;
  std::vector<FileEntry> entries(6, FileEntry{"OTHER   .MID", Blanks(64), ' ', ""});
  entries[5] = FileEntry{"PIC     .PI ", Blanks(64), ' ', "viewb -x "};
  List(state, entries);
  Play(state, "PIC     .PI ");
  EXPECT_EQ(m.ReadFile("config/CHILD.BAT"),
            "@ECHO OFF\r\nB:\r\nCD B:\\PICS\r\nviewb -x PIC.PI \r\nCD B:\\PICS\r\nA:\r\n"
            "SET QRX=0\r\nQRX.BAT");
  std::string resume = m.ReadFile("config/QRXSAVE.DAT");
  EXPECT_EQ(resume.substr(0, 22), "B:\\\r\nPICS\\\r\n 3\r\n 2\r\n 6");
  EXPECT_NE(resume.find("\r\n PIC     .PI  viewb -x \r\n\r\n"), std::string::npos);
  EXPECT_EQ(resume.substr(resume.size() - 27), " 1\r\nA:\\MUSIC\\SONG    .MID\r\n");
}

// Top plus row is the file's index. From 0 and 5 the cursor moves to row 6. From 4 and 19, the
// bottom row, the list scrolls to top 5 instead. 10 and 19 is index 29, the last of 30, so nothing
// moves.
TEST_F(HandOffTest, AProgramTemplateAdvancesTheSavedCursor) {
  struct Case {
    int top, row, count, savedTop, savedRow;
  };
  for (const auto& c :
       std::vector<Case>{{0, 5, 30, 0, 6}, {4, 19, 30, 5, 19}, {10, 19, 30, 10, 19}}) {
    TestMachine fresh;
    auto& state = fresh.State();
    ParseConfiguration(state, Config());
    state.launchKind = ".COM";
    state.currentDrive = "A:\\";
    state.fileCount = state.viewCount = c.count;
    for (int i = 0; i < c.count; ++i) state.viewTable[i].file.name = "NOTE    .DOC";
    state.topIndex = c.top;
    state.cursorRow = c.row;
    int player = 0;
    EXPECT_THROW(HandOff(state, "NOTE    .DOC", "", player, HandOffMode::kNormal), ProgramEnd);
    std::string resume = fresh.ReadFile("config/QRXSAVE.DAT");
    EXPECT_EQ(resume.substr(0, 7), "A:\\\r\n\r\n");
    EXPECT_EQ(
        resume.substr(7).find(NumberText(c.savedTop) + "\r\n" + NumberText(c.savedRow) + "\r\n"),
        0u)
        << c.top << "," << c.row;
    EXPECT_NE(fresh.ReadFile("config/CHILD.BAT").find("\r\nedit NOTE.DOC -r \r\n"),
              std::string::npos);
    // A program template restarts the selector with code 1, where a plain player has 0.
    EXPECT_NE(fresh.ReadFile("config/CHILD.BAT").find("SET QRX=1\r\n"), std::string::npos);
  }
}

TEST_F(HandOffTest, ATooLongLineIsRefusedAndTheSelectorGoesOn) {
  auto& state = Start("A:\\", "");
  // With a blank and SONG.MID the line reaches at least 129 characters, more than HandOff accepts.
  state.players[1].command = std::string(120, 'p');
  List(state, {FileEntry{"SONG    .MID", Blanks(64), ' ', ""}});
  m.WriteFile("config/CHILD.BAT", "old");
  m.keys.Push("x");
  int player = 0;
  // The refusal returns instead of throwing, and the batch that was there before is deleted, so it
  // cannot run in place of the refused one.
  HandOff(state, "SONG    .MID", "", player, HandOffMode::kNormal);
  EXPECT_EQ(m.Row(1).substr(44), "A:\\");
  EXPECT_FALSE(m.Exists("config/QRXSAVE.DAT"));
  EXPECT_FALSE(m.Exists("config/CHILD.BAT"));
}

TEST_F(HandOffTest, OptionsEAndVAskForTheGraphicsScreenBack) {
  auto& state = Start("A:\\", "");
  state.qrxOpt['E' - 'A'] = '+';
  state.qrxOpt['V' - 'A'] = '+';
  List(state, {FileEntry{"SONG    .MID", Blanks(64), ' ', ""}});
  Play(state, "SONG    .MID");
  EXPECT_NE(m.ReadFile("config/CHILD.BAT").find("SET QRX=2\r\n"), std::string::npos);
}

// An empty name means quit: the batch clears the variables and deletes itself, and no list
// position is saved.
TEST_F(HandOffTest, QuittingWritesTheExitBatchOnly) {
  auto& state = Start("A:\\", "");
  int player = 0;
  EXPECT_THROW(HandOff(state, "", "", player, HandOffMode::kNormal), ProgramEnd);
  EXPECT_EQ(m.ReadFile("config/CHILD.BAT"), "SET QBGRPNEC=\r\nSET QRX=\r\nCLS\r\nDEL CHILD.BAT");
  EXPECT_FALSE(m.Exists("config/QRXSAVE.DAT"));
}

}  // namespace
}  // namespace kv
