/*
 * Follows a file from its name to the command line that plays it. ResolvePlayer picks a player or
 * a program template from the configuration tables, and BuildCommandLine joins that result with
 * the player's option arguments and the file name, or puts a per-file command in their place. The
 * last tests run the two screens on top of this: one rebinds extensions to players, the other
 * plays the selected file by writing CHILD.BAT and ending the program through an exception. The
 * fixture parses a small configuration first, as the tables stay without these rows until then.
 */
#include "config/player_choice.h"

#include <gtest/gtest.h>

#include "config/configuration.h"
#include "frame/error_trap.h"
#include "handoff/hand_off.h"
#include "platform/machine/key_codes.h"
#include "tests/support/case_name.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::TestMachine;

// Player 1 starts its arguments with "/" and has options; player 2 uses "-" and has none, so its
// lines show the command and file alone. Tests append further sections to this text, and a
// repeated section adds rows to its table.
const char* kWorkedExample =
    "; players: number, \":\", name in 5 columns, \"=\", command, TAB, switch\r\n"
    "*PLAYER\r\n1:MIDI =PLAYA.EXE\t/\r\n2:IMAGE=VIEWB.EXE\t-\r\n*PLAYER_END\r\n"
    "*EXEC\r\n.MID=1\r\n.MAG=2\r\n.PI =2\r\n*EXEC_END\r\n"
    "*SPEXEC\r\n.LYR=1 +\r\n*SPEXEC_END\r\n"
    "*PROGRAM\r\n.DOC=EDITC.EXE % /R\r\n*PROGRAM_END\r\n"
    "*OPTION1\r\n/T     +;Show the title while playing\r\n+V      \"080\";Start volume\r\n"
    "=M     +1;Output device\r\nM1    ;Internal sound source\r\nM2    ;External MIDI interface\r\n"
    "=\r\n*OPTION1_END\r\n";

class PlayerChoiceTest : public ::testing::Test {
 protected:
  SharedState& Start(const std::string& config = kWorkedExample) {
    auto& state = m.State();
    ParseConfiguration(state, config);
    state.currentDrive = "A:\\";
    state.currentDir = "MUSIC\\";
    m.MakeDir("A/MUSIC");
    return state;
  }
  TestMachine m;
};

TEST_F(PlayerChoiceTest, OptionArgumentsOfTheWorkedExample) {
  auto& state = Start();
  EXPECT_EQ(OptionArguments(state, 1), "/T /M1 ");
  EXPECT_EQ(OptionArguments(state, 2), "");
  // The first byte of a state is its on/off flag. V already holds "080" while off, so flipping
  // this byte is enough to bring "/V080 " into the arguments, in option order.
  state.menus.options[1][1].state[0] = kOptionOn;  // the string option V on
  EXPECT_EQ(OptionArguments(state, 1), "/T /V080 /M1 ");
}

struct ResolveCase {
  const char* what;
  std::string extraConfig;
  std::vector<std::string> files;  // present in the directory besides the one played
  std::string name;
  std::string command;
  int player;
  // "0" when the tables led to a player, "1" when a program template was used; a player passed in
  // by the caller leaves it empty.
  std::string kind;
  std::string line;  // the command line without a per-file command
};

void PrintTo(const ResolveCase& c, std::ostream* out) {
  *out << c.what;
}

class ResolveTest : public PlayerChoiceTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveTest, FindsThePlayerAndBuildsTheLine) {
  const auto& c = GetParam();
  auto& state = Start(std::string(kWorkedExample) + c.extraConfig);
  for (const auto& f : c.files) m.WriteFile("A/MUSIC/" + f, "x");
  // The empty command and player 0 ask for a lookup in the tables; passing a command and a player
  // instead settles the choice.
  Resolution r = ResolvePlayer(state, c.name, "", 0);
  EXPECT_EQ(r.command, c.command);
  EXPECT_EQ(r.player, c.player);
  EXPECT_EQ(r.kind, c.kind);
  auto line = BuildCommandLine(state, r, "");
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, c.line);
}

// The two tables settle duplicates in opposite ways: the last matching ExecTable row wins, but the
// first matching ProgramTable row does. For the companion row, SONG.MID is bound to player 1, but
// SONG.KAR exists and .KAR is listed for player 3, so LYRPLAY is started, still with SONG.MID as
// its file. A template already contains the file, so just a blank is added at its end. The binding
// "x" is no number and counts as player 0, whose empty command leaves the line starting with a
// blank.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveTest,
    ::testing::Values(
        ResolveCase{"the player of the extension",
                    "",
                    {},
                    "SONG    .MID",
                    "PLAYA.EXE",
                    1,
                    "0",
                    "PLAYA.EXE /T /M1 SONG.MID"},
        // A two-letter extension keeps its blank inside the line.
        ResolveCase{"a two letter extension",
                    "",
                    {},
                    "PIC     .PI ",
                    "VIEWB.EXE",
                    2,
                    "0",
                    "VIEWB.EXE PIC.PI "},
        // The later of two ExecTable rows wins.
        ResolveCase{"the later exec row wins",
                    "*EXEC\r\n.MID=2\r\n*EXEC_END\r\n",
                    {},
                    "SONG    .MID",
                    "VIEWB.EXE",
                    2,
                    "0",
                    "VIEWB.EXE SONG.MID"},
        // A companion file overrides the ExecTable.
        ResolveCase{"a companion file overrides",
                    "*PLAYER\r\n3:LYRIC=LYRPLAY\t/\r\n*PLAYER_END\r\n"
                    "*SPEXEC\r\n.KAR=3 *\r\n*SPEXEC_END\r\n",
                    {"SONG.KAR"},
                    "SONG    .MID",
                    "LYRPLAY",
                    3,
                    "0",
                    "LYRPLAY SONG.MID"},
        // A program template: the file in place of the first "%", the second kept.
        ResolveCase{"a program template",
                    "*PROGRAM\r\n.TXT=VIEW % %OPT\r\n*PROGRAM_END\r\n",
                    {},
                    "README  .TXT",
                    "VIEW README.TXT %OPT",
                    0,
                    "1",
                    "VIEW README.TXT %OPT "},
        // The ProgramTable wins over the ExecTable, its first matching row over later ones.
        ResolveCase{"the first program row wins over exec",
                    "*PROGRAM\r\n.MID=FIRST %\r\n.MID=SECOND %\r\n*PROGRAM_END\r\n",
                    {},
                    "SONG    .MID",
                    "FIRST SONG.MID",
                    0,
                    "1",
                    "FIRST SONG.MID "},
        // A template without "%" gets the file after a blank.
        ResolveCase{"a template without a percent sign",
                    "*PROGRAM\r\n.ABC=RUNIT\r\n*PROGRAM_END\r\n",
                    {},
                    "X       .ABC",
                    "RUNIT X.ABC",
                    0,
                    "1",
                    "RUNIT X.ABC "},
        // An extension of player 0 runs the file itself.
        ResolveCase{"player 0 runs the file itself",
                    "*EXEC\r\n.XYZ=x\r\n*EXEC_END\r\n",
                    {},
                    "TOOL    .XYZ",
                    "",
                    0,
                    "0",
                    " TOOL.XYZ"}),
    test::NameOfRow());

TEST_F(PlayerChoiceTest, APerFileCommandComesFirstAndNamesTheFileAfterATemplateToo) {
  auto& state = Start();
  Resolution r = ResolvePlayer(state, "SONG    .MID", "", 0);
  // The per-file command brings its own trailing blank, so the file name is appended directly, and
  // the player's /T and /M1 are left out. For the .DOC file it also displaces the filled-in
  // template, including its /R.
  EXPECT_EQ(*BuildCommandLine(state, r, "OTHER -x "), "OTHER -x SONG.MID");
  Resolution program = ResolvePlayer(state, "NOTE    .DOC", "", 0);
  EXPECT_EQ(program.command, "EDITC.EXE NOTE.DOC /R");
  EXPECT_EQ(*BuildCommandLine(state, program, "OTHER -x "), "OTHER -x NOTE.DOC");
  Resolution chosen = ResolvePlayer(state, "SONG    .MID", "VIEWB.EXE", 2);
  EXPECT_EQ(chosen.kind, "");
  EXPECT_EQ(*BuildCommandLine(state, chosen, ""), "VIEWB.EXE SONG.MID");
}

TEST_F(PlayerChoiceTest, AShortCompanionExtensionNeverMatches) {
  // The table keeps the extension padded as ".PC ", and the file SONG.PC does not count as a match
  // for it, so the lookup falls back to player 1 of the ExecTable.
  auto& state = Start(std::string(kWorkedExample) + "*SPEXEC\r\n.PC =2 #\r\n*SPEXEC_END\r\n");
  m.WriteFile("A/MUSIC/SONG.PC", "x");
  EXPECT_EQ(ResolvePlayer(state, "SONG    .MID", "", 0).player, 1);
}

TEST_F(PlayerChoiceTest, ALineOf128CharactersIsAcceptedAnd129Refused) {
  auto& state = Start();
  Resolution r;
  r.command = std::string(127 - 8, 'P');  // + " " + "SONG.MID" = 128
  r.base = "SONG";
  r.extension = ".MID";
  ASSERT_TRUE(BuildCommandLine(state, r, "").has_value());
  EXPECT_EQ(BuildCommandLine(state, r, "")->size(), 128u);
  r.command += "P";
  // A refused line waits for a key before returning, so one is queued here; the empty queue
  // afterwards proves that it was read.
  m.keys.Push("x");
  EXPECT_FALSE(BuildCommandLine(state, r, "").has_value());
  EXPECT_EQ(m.keys.pending(), 0u);
}

TEST_F(PlayerChoiceTest, TheSelectScreenBindsWithinTheDefinedPlayers) {
  auto& state = Start();
  // The second Right and the second Left are the presses that must have no effect, as only players
  // 1 and 2 are defined.
  for (const auto& k : {kKeyRight, kKeyRight, kKeyDown, kKeyLeft, kKeyLeft, kKeyEsc})
    m.keys.Push(k);
  ChooseExtensionPlayers(state);
  EXPECT_EQ(state.execTable[0].player, 2);  // .MID: from 1 to 2, and 2 is the last player
  EXPECT_EQ(state.execTable[1].player, 1);  // .MAG: from 2 down to 1, and no further
  EXPECT_EQ(m.Row(3), "");
}

TEST_F(PlayerChoiceTest, ThePlayScreenOpensOnlyForExecTableExtensions) {
  auto& state = Start();
  state.viewCount = 1;
  // .DOC has a ProgramTable row but no ExecTable row, so there is no player binding to choose from
  // and the queued key must stay unread.
  state.viewTable[0].file.name = "NOTE    .DOC";
  m.keys.Push(kKeyReturn);  // would play if the screen opened
  PlayWithChosenPlayer(state);
  EXPECT_EQ(m.keys.pending(), 1u);
  EXPECT_FALSE(m.Exists("config/CHILD.BAT"));
}

TEST_F(PlayerChoiceTest, ThePlayScreenPlaysWithTheChosenPlayer) {
  auto& state = Start();
  state.viewCount = 1;
  state.viewTable[0].file.name = "SONG    .MID";
  state.fileCount = 1;
  state.fileTable[0].name = "SONG    .MID";
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyReturn);
  // Playing does not return: the batch file is written first, then ProgramEnd unwinds out of the
  // screen. Down has moved from player 1, bound to .MID, to player 2. Searching with the line ends
  // on both sides makes sure that nothing else, such as options of player 1, is on that line.
  EXPECT_THROW(PlayWithChosenPlayer(state), ProgramEnd);
  std::string batch = m.ReadFile("config/CHILD.BAT");
  EXPECT_NE(batch.find("\r\nVIEWB.EXE SONG.MID\r\n"), std::string::npos) << batch;
  EXPECT_NE(batch.find("SET QRX=\r\n"), std::string::npos);
}

TEST_F(PlayerChoiceTest, APerFileCommandReplacesTheChosenPlayer) {
  auto& state = Start();
  state.viewCount = 1;
  // The entry carries its own command, which must win even though the keys below pick player 2 on
  // the screen.
  state.viewTable[0].file = FileEntry{"SONG    .MID", Blanks(64), ' ', "MINE -q "};
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyReturn);
  EXPECT_THROW(PlayWithChosenPlayer(state), ProgramEnd);
  EXPECT_NE(m.ReadFile("config/CHILD.BAT").find("\r\nMINE -q SONG.MID\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kv
