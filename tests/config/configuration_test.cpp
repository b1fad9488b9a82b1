/*
 * Checks how configuration text becomes tables in the shared state, and how a fault in it is
 * reported. Cfg joins lines into a text, ParseConfiguration clears the tables and fills them
 * section by section, and a fault leaves it as a FatalError with a number and a line.
 * ReadConfiguration does the same from QRX.CFG on a test machine, and the later tests also look at
 * the cursor colour and at QRX.DEF, which is written only after a good load. Several tests parse
 * twice on one machine to show what carries over between sections and what is cleared between
 * texts.
 */
#include "config/configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/option_states.h"
#include "frame/error_trap.h"
#include "platform/dos/dos_errors.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::Sjis;
using test::TestMachine;
using Lines = std::vector<std::string>;

// Every entry gets CR LF, the last one too. Entry i of the list, counted from 0, is thus line i +
// 1 in a fault report, unless an earlier entry holds line ends of its own, as those of GroupLines
// do.
std::string Cfg(const Lines& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// `count` content lines made by `make` (given 1, 2, ...) inside a section.
Lines Section(const std::string& header, const std::string& end, int count,
              std::string (*make)(int)) {
  Lines lines{header};
  for (int i = 1; i <= count; ++i) lines.push_back(make(i));
  lines.push_back(end);
  return lines;
}

// Only the last digit of n is written, which keeps the colon in column 2. The tenth line starts
// with "0:"; with "10:" it would be refused for its form with 77 and never meet the full table,
// which gives 78.
std::string PlayerLine(int n) {
  return std::to_string(n % 10) + ":PLAY =P.EXE\t/";
}
// Adding 10 gives two digits for every n used here, so the extension has its four characters and
// "=" stays in column 5: n = 20 gives ".E30=1".
std::string ExecLine(int n) {
  return ".E" + std::to_string(10 + n) + "=1";
}
std::string DirectLine(int n) {
  return "A:\\D" + std::to_string(n) + ";label";
}
std::string SwitchLine(int n) {
  return "/S" + std::to_string(n) + ";switch";
}
// The semicolon ends the code of a choice, so "C20;choice" is stored with the code "C20   ".
std::string ChoiceLine(int n) {
  return "C" + std::to_string(n) + ";choice";
}
std::string GroupLines(int) {
  return "=G     +1;group\r\nG1;one\r\n=";
}

// A text that must be refused and the report it must give.
struct FaultCase {
  // The lambda at the end of the table makes this part of the test name, so it has to be unique
  // there and free of blanks and punctuation.
  const char* name;
  Lines lines;
  int number;
  // Counted from 1, comment lines included. It is 0 for the faults 5 and 62, which are reported
  // without a line.
  int line;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class ConfigurationFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ConfigurationFaultTest, ReportsNumberAndLine) {
  const FaultCase& c = GetParam();
  TestMachine machine;
  try {
    ParseConfiguration(machine.State(), Cfg(c.lines));
    // FAIL returns from the function, so a text that loads ends here. An exception of another type
    // is not caught and fails the row as well.
    FAIL() << "loaded without a fault";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number, c.number);
    EXPECT_EQ(error.line, c.line);
  }
}

// One character more than a label can hold. Behind "/" and without a semicolon the whole line is
// the label, which is then 66 characters long.
const std::string kLong65(65, 'x');

// 77 stands for a line of the wrong form, 78 for a full table or, after content, the end line of
// another section, 79 for a QRXOPT letter or value, and 62 for a text that ends inside a section.
// "C=18" is refused like "C8", since the value comes from column 4. A string value of 256
// characters does not fit its length byte. A comment line is passed over even under a faulty
// OPTION header, so that fault is reported at the first content line.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigurationFaultTest,
    ::testing::Values(
        // Outer level.
        FaultCase{"TextOutsideSection", {"; comment", "hello"}, 77, 2},
        FaultCase{
            "EmptyLineBetweenSections", {"*EXEC", "*EXEC_END", "", "*EXEC", "*EXEC_END"}, 77, 3},
        FaultCase{"HeaderAfterBlank", {" *EXEC", "*EXEC_END"}, 77, 1},
        // Section level: running out, end lines.
        FaultCase{"EndsInsideSection", {"*EXEC", ".MID=1"}, 62, 0},
        FaultCase{"EndsRightAfterHeader", {"*ERRMES"}, 62, 0},
        FaultCase{"EndsInsideUnknownSection", {"*OTHER", "anything"}, 62, 0},
        FaultCase{"EndLineWithoutEnd", {"*EXEC", ".MID=1", "*EXEC_ENDS"}, 77, 3},
        FaultCase{"StarLineInUnknownSection", {"*OTHER", "*OTHER", "*OTHER_END"}, 77, 2},
        FaultCase{"EndLineOfAnotherSection", {"*EXEC", ".MID=1", "*PLAYER_END"}, 78, 3},
        FaultCase{"OptionEndWithOtherDigit", {"*OPTION1", "*OPTION2_END"}, 77, 2},
        FaultCase{"OptEndAfterHeaderOfOtherName", {"*PLAYER", "*OPTION1_END"}, 77, 2},
        // Empty content lines.
        FaultCase{"EmptyPlayerLine", {"*PLAYER", "", "*PLAYER_END"}, 77, 2},
        FaultCase{"EmptyExecLine", {"*EXEC", "", "*EXEC_END"}, 77, 2},
        FaultCase{"EmptySpexecLine", {"*SPEXEC", "", "*SPEXEC_END"}, 77, 2},
        FaultCase{"EmptyProgramLine", {"*PROGRAM", "", "*PROGRAM_END"}, 77, 2},
        FaultCase{"EmptyDirectLine", {"*DIRECT", "", "*DIRECT_END"}, 77, 2},
        FaultCase{"EmptyQrxoptLine", {"*QRXOPT", "", "*QRXOPT_END"}, 5, 0},
        // PLAYER.
        FaultCase{"PlayerWithoutColon", {"*PLAYER", "1;MIDI =X.EXE", "*PLAYER_END"}, 77, 2},
        FaultCase{"PlayerWithoutEquals", {"*PLAYER", "1:MIDI  X.EXE", "*PLAYER_END"}, 77, 2},
        FaultCase{"TenthPlayer", Section("*PLAYER", "*PLAYER_END", 10, PlayerLine), 78, 11},
        // EXEC, SPEXEC, PROGRA.
        FaultCase{"ExecWithoutDot", {"*EXEC", "MID=1", "*EXEC_END"}, 77, 2},
        FaultCase{"ExecWithoutEquals", {"*EXEC", ".MID 1", "*EXEC_END"}, 77, 2},
        FaultCase{"ShortExecLine", {"*EXEC", ".MID", "*EXEC_END"}, 77, 2},
        FaultCase{"TwentyFirstExec", Section("*EXEC", "*EXEC_END", 21, ExecLine), 78, 22},
        FaultCase{"SpexecWithoutEquals", {"*SPEXEC", ".LYR:1 +", "*SPEXEC_END"}, 77, 2},
        FaultCase{"EleventhSpexec", Section("*SPEXEC", "*SPEXEC_END", 11, ExecLine), 78, 12},
        FaultCase{"ProgramWithoutDot", {"*PROGRAM", "DOC=ED %", "*PROGRAM_END"}, 77, 2},
        FaultCase{"TwentyFirstProgram", Section("*PROGRAM", "*PROGRAM_END", 21, ExecLine), 78, 22},
        // DIRECT.
        FaultCase{"DirectWithoutSemicolon", {"*DIRECT", "A:\\MUSIC", "*DIRECT_END"}, 77, 2},
        FaultCase{"TwentySecondDirect", Section("*DIRECT", "*DIRECT_END", 22, DirectLine), 78, 23},
        // QRXOPT.
        FaultCase{"UnknownLetter", {"*QRXOPT", "A+", "*QRXOPT_END"}, 79, 2},
        FaultCase{"LowerCaseLetter", {"*QRXOPT", "s1", "*QRXOPT_END"}, 79, 2},
        FaultCase{"ColourEight", {"*QRXOPT", "C8", "*QRXOPT_END"}, 79, 2},
        FaultCase{"ColourZero", {"*QRXOPT", "C=0", "*QRXOPT_END"}, 79, 2},
        FaultCase{"ColourAlone", {"*QRXOPT", "C", "*QRXOPT_END"}, 79, 2},
        FaultCase{"ColourFromColumnFour", {"*QRXOPT", "C=18", "*QRXOPT_END"}, 79, 2},
        FaultCase{"SortThree", {"*QRXOPT", "S 3", "*QRXOPT_END"}, 79, 2},
        FaultCase{"FieldOnlyBlanks", {"*QRXOPT", "    C1", "*QRXOPT_END"}, 5, 0},
        FaultCase{"FieldCutAtLeadingTab", {"*QRXOPT", "\tC1", "*QRXOPT_END"}, 5, 0},
        // OPTION.
        FaultCase{"OptionHeaderZero", {"*OPTION0", "/T     ;t", "*OPTION0_END"}, 77, 2},
        FaultCase{
            "OptionHeaderWithoutDigit", {"*OPTION", "; c", "/T     ;t", "*OPTION_END"}, 77, 3},
        FaultCase{"OptionLineOfNoKind", {"*OPTION1", "T      +;t", "*OPTION1_END"}, 77, 2},
        FaultCase{"StringWithoutQuote", {"*OPTION1", "+V      080;v", "*OPTION1_END"}, 77, 2},
        FaultCase{"StringEmpty", {"*OPTION1", "+V      \"\";v", "*OPTION1_END"}, 77, 2},
        FaultCase{"StringUnclosed", {"*OPTION1", "+V      \"080;v", "*OPTION1_END"}, 5, 0},
        FaultCase{"StringLongerThanItsByte",
                  {"*OPTION1", "+V      \"" + std::string(256, '9') + "\";v", "*OPTION1_END"},
                  5,
                  0},
        FaultCase{"OptionLabelTooLong", {"*OPTION1", "/T     +;" + kLong65, "*OPTION1_END"}, 5, 0},
        FaultCase{
            "OptionWithoutSemicolonTooLong", {"*OPTION1", "/" + kLong65, "*OPTION1_END"}, 5, 0},
        FaultCase{"FiftySecondOption", Section("*OPTION1", "*OPTION1_END", 52, SwitchLine), 78, 53},
        FaultCase{"EmptyChoiceGroup", {"*OPTION1", "=M     +1;m", "=", "*OPTION1_END"}, 77, 3},
        FaultCase{"ChoiceWithoutSemicolon", {"*OPTION1", "=M     +1;m", "M1", "="}, 5, 0},
        FaultCase{"EmptyChoiceLine", {"*OPTION1", "=M     +1;m", "", "="}, 5, 0},
        FaultCase{"ChoiceLabelTooLong", {"*OPTION1", "=M     +1;m", "M1;" + kLong65, "="}, 5, 0},
        FaultCase{"TwentyFirstChoice",
                  [] {
                    Lines lines = Section("*OPTION1", "=", 21, ChoiceLine);
                    lines.insert(lines.begin() + 1, "=M     +1;m");
                    return lines;
                  }(),
                  78, 23},
        FaultCase{"EleventhGroup",
                  [] {
                    Lines lines = Section("*OPTION1", "*OPTION1_END", 10, GroupLines);
                    lines.insert(lines.end() - 1, "=G     +1;group");
                    return lines;
                  }(),
                  78, 32},
        // A group left open into another player's section is closed there, and still has to
        // have choices.
        FaultCase{"OpenGroupClosedEmptyElsewhere",
                  {"*OPTION1", "=M     +1;m", "*OPTION1_END", "*OPTION2", "/T     ;t"},
                  77,
                  5}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

class ConfigurationTest : public ::testing::Test {
 protected:
  // Returns the live state and not a copy, so a test that parses again sees the new tables through
  // the reference it already holds.
  SharedState& Parse(const Lines& lines) {
    ParseConfiguration(machine_.State(), Cfg(lines));
    return machine_.State();
  }
  TestMachine machine_;
};

TEST_F(ConfigurationTest, FileMayEndRightAfterAnEndLine) {
  // No CR LF follows the end line; the end of the text closes it as well. Only an end inside a
  // section is a fault.
  ParseConfiguration(machine_.State(), "*EXEC\r\n.MID=1\r\n*EXEC_END");
  EXPECT_EQ(machine_.State().execCount, 1);
  // An empty text is valid and still clears what the text before it had filled.
  ParseConfiguration(machine_.State(), "");
  EXPECT_EQ(machine_.State().execCount, 0);
}

TEST_F(ConfigurationTest, SectionsOfOtherNamesAreIgnored) {
  // Only columns 2..7 name a section: "*EXEC " is not EXEC, "*PROGRAMS" is PROGRA, and an
  // OPTION header that ends in 0 passes while it has no content.
  SharedState& s = Parse({"*EXEC ", "anything at all", "", "*EXEC_END", "*PROGRAMS", ".DOC=ED %",
                          "*PROGRAMS_END", "*OPTION0", "; only a comment", "*OPTION0_END", "*NOTES",
                          "free text", "*NOTES_END"});
  // The content under "*EXEC " is skipped without a check: the empty line there is no fault,
  // though it is one in a real EXEC section.
  EXPECT_EQ(s.execCount, 0);
  EXPECT_EQ(s.programCount, 1);
  EXPECT_EQ(s.programTable[0].commandTemplate, "ED %");
}

TEST_F(ConfigurationTest, PlayerFields) {
  SharedState& s = Parse({"*PLAYER", "x:MIDI =PLAYA.EXE  \t  /", "9:AB   =" + std::string(85, 'c'),
                          "1:IMAGE=VIEW.EXE -R", "*PLAYER_END"});
  // Players are numbered by the order of their lines, not by column 1: the lines that start with
  // x, 9 and 1 become players 1, 2 and 3.
  ASSERT_EQ(s.playerCount, 3);
  // Slot 0 is no player and has a blank name, which fits the player number 0 of an extension row
  // without a digit.
  EXPECT_EQ(s.players[0].name, "     ");
  EXPECT_EQ(s.players[1].name, "MIDI ");
  // The command ends at the TAB and loses the blanks before it, while the switch is the last
  // character of the whole line.
  EXPECT_EQ(s.players[1].command, "PLAYA.EXE");
  EXPECT_EQ(s.players[1].optionSwitch, '/');
  EXPECT_EQ(s.players[2].name, "AB   ");
  EXPECT_EQ(s.players[2].command, std::string(80, 'c'));  // columns 9..88
  // The switch comes from the end of the line, beyond the 80 characters that the command keeps.
  EXPECT_EQ(s.players[2].optionSwitch, 'c');
  // Without a TAB the switch is still the last character, and the command keeps it.
  EXPECT_EQ(s.players[3].command, "VIEW.EXE -R");
  EXPECT_EQ(s.players[3].optionSwitch, 'R');
}

TEST_F(ConfigurationTest, NinePlayersAndTwentyExtensionsFit) {
  Lines lines = Section("*PLAYER", "*PLAYER_END", 9, PlayerLine);
  Lines exec = Section("*EXEC", "*EXEC_END", 20, ExecLine);
  lines.insert(lines.end(), exec.begin(), exec.end());
  SharedState& s = Parse(lines);
  // Nine and twenty are the limits; the tenth player and the 21st extension are faults in the
  // table above.
  EXPECT_EQ(s.playerCount, 9);
  EXPECT_EQ(s.execCount, 20);
  EXPECT_EQ(s.execTable[19].extension, ".E30");
  EXPECT_EQ(s.showFlags[19][0], kShown);
}

TEST_F(ConfigurationTest, ExtensionRows) {
  SharedState& s = Parse({"*EXEC", ".PI =2", ".MID=x", ".MID=3", "*EXEC_END", "*SPEXEC", ".LYR=1 +",
                          ".TXT=", "*SPEXEC_END", "*PROGRA", ".DOC=ED.EXE\t%  ", "*PROGRA_END"});
  ASSERT_EQ(s.execCount, 3);
  EXPECT_EQ(s.execTable[0].extension, ".PI ");
  EXPECT_EQ(s.execTable[0].player, 2);
  EXPECT_EQ(s.execTable[1].player, 0);          // not a digit: no player
  EXPECT_EQ(s.execTable[2].extension, ".MID");  // given twice: both rows stay
  // The show flags run beside the tables: second index 0 follows the EXEC rows and 1 the PROGRAM
  // rows. Only rows in use are shown.
  EXPECT_EQ(s.showFlags[2][0], kShown);
  EXPECT_EQ(s.showFlags[3][0], kHidden);
  ASSERT_EQ(s.companionCount, 2);
  EXPECT_EQ(s.companionTable[0].mark, '+');
  EXPECT_EQ(s.companionTable[1].player, 0);
  // The mark is the last character of the line, so when nothing follows the "=" it becomes the
  // mark itself.
  EXPECT_EQ(s.companionTable[1].mark, '=');
  ASSERT_EQ(s.programCount, 1);
  // Unlike a player's command, this one is not cut at the TAB and keeps its trailing blanks.
  EXPECT_EQ(s.programTable[0].commandTemplate, "ED.EXE\t%  ");  // as written
  EXPECT_EQ(s.showFlags[0][1], kShown);
  EXPECT_EQ(s.showFlags[1][1], kHidden);
}

TEST_F(ConfigurationTest, DirectPaths) {
  // ツ ends in the byte of "c" and ソ in that of a backslash: neither is touched or taken for
  // a separator.
  SharedState& s = Parse({"*DIRECT", Sjis(u8"a:\\ツ;Japanese"), Sjis(u8"A:\\ソ;so"),
                          "c:\\music\\  \tx;" + std::string(25, 'L'), " ;blank", "*DIRECT_END"});
  // In Shift_JIS ツ is 83h 63h; upper-casing byte by byte would make it 83h 43h, another character.
  // The path also gains a closing backslash, and so does the one with ソ, although its last byte is
  // already 5Ch.
  EXPECT_EQ(s.directTable[0].path, Sjis(u8"A:\\ツ\\"));
  EXPECT_EQ(s.directTable[0].label, "Japanese");
  EXPECT_EQ(s.directTable[1].path, Sjis(u8"A:\\ソ\\"));
  // The path is cut at the TAB and loses its trailing blanks. What is left ends in a backslash, so
  // no second one is added.
  EXPECT_EQ(s.directTable[2].path, "C:\\MUSIC\\");
  // A label of 25 characters is cut to 20 without a fault, whereas an option label that is too
  // long is refused.
  EXPECT_EQ(s.directTable[2].label, std::string(20, 'L'));
  // The blank path shrinks to nothing and then gets its closing backslash. The next row was never
  // filled and has no path at all.
  EXPECT_EQ(s.directTable[3].path, "\\");
  EXPECT_EQ(s.directTable[4].path, "");
}

TEST_F(ConfigurationTest, ProgramOptions) {
  // The value is the last character left after the first four columns are cut at a TAB and
  // stripped of trailing blanks. "U=12" gives 2, "C=6" gives 6, "G+" before a TAB gives +, and a
  // letter alone gives itself.
  SharedState& s = Parse({"*QRXOPT", "C=6", "C 7", "D", "S", "B?", "E+", "V=-", "G+\tjunk", "O   ",
                          "R+ 9", "U=12", "*QRXOPT_END"});
  EXPECT_EQ(QrxOpt(s, 'C'), '7');  // a later line replaces
  EXPECT_EQ(QrxOpt(s, 'D'), 'D');  // alone: numeric value 0
  EXPECT_EQ(QrxOpt(s, 'S'), 'S');
  EXPECT_EQ(QrxOpt(s, 'B'), '?');
  EXPECT_EQ(QrxOpt(s, 'E'), '+');
  EXPECT_EQ(QrxOpt(s, 'V'), '-');
  EXPECT_EQ(QrxOpt(s, 'G'), '+');
  EXPECT_EQ(QrxOpt(s, 'O'), 'O');
  EXPECT_EQ(QrxOpt(s, 'R'), '9');  // only column 4 counts
  EXPECT_EQ(QrxOpt(s, 'U'), '2');
  // A letter that has no line reads as NUL, which keeps it apart from one given alone.
  EXPECT_EQ(QrxOpt(s, 'A'), '\0');
}

TEST_F(ConfigurationTest, ErrorTexts) {
  // The number stands in columns 6 and 7, with the blank on either side, and the text starts in
  // column 9. This is why "ERROR 7 " and "ERROR5  " both work.
  SharedState& s =
      Parse({"*ERRMES", "ERROR53 File not found", "ERROR 7 Out of memory", "ERROR5  Illegal",
             "ERROR53 Replaced", "ERROR99 Ignored", "ERROR-1 Ignored", "ERROR77", "*ERRMES_END"});
  // A second line for the same number replaces the first.
  EXPECT_EQ(s.errorTexts[53], "Replaced");
  EXPECT_EQ(s.errorTexts[7], "Out of memory");
  EXPECT_EQ(s.errorTexts[5], "Illegal");
  EXPECT_EQ(s.errorTexts[77], "");
  // 99 and -1 are passed over without a fault, and -1 must not land in row 1 by losing its sign.
  EXPECT_EQ(s.errorTexts[1], "");
}

TEST_F(ConfigurationTest, OptionKinds) {
  SharedState& s = Parse({"*OPTION2", "/T     +;Title", "+V      \"0;8\";Volume", "/Q",
                          "+W     +\"" + std::string(255, 'w') + "\";w", "*OPTION2_END"});
  // The digit in the section header is the first index of the menus; the options behind it count
  // from 0.
  const auto& o = s.menus.options[2];
  EXPECT_EQ(s.menus.optionCount[2], 4);
  EXPECT_EQ(o[0].code, "T     ");
  EXPECT_EQ(o[0].text, Fixed("Title", 64));
  // A state is a string of bytes: on or off, then the kind, then what the kind needs. A switch
  // needs nothing more. A string adds a length byte and its characters, so 0;8 is stored behind a
  // 3. In column 8 of the line "+" means on and a blank means off.
  EXPECT_EQ(o[0].state, std::string({kOptionOn, kKindSwitch}));
  // The label follows the first ";", even one inside the value.
  EXPECT_EQ(o[1].state, std::string({kOptionOff, kKindString, 3}) + "0;8");
  EXPECT_EQ(o[1].text, Fixed("8\";Volume", 64));
  EXPECT_EQ(o[2].code, "Q     ");
  EXPECT_EQ(o[2].text, Fixed("/Q", 64));  // no ";": the whole line
  EXPECT_EQ(o[2].state, std::string({kOptionOff, kKindSwitch}));
  // 255 characters are the most that the one length byte can count.
  EXPECT_EQ(o[3].state, std::string({kOptionOn, kKindString, '\xff'}) + std::string(255, 'w'));
}

TEST_F(ConfigurationTest, ChoiceGroups) {
  SharedState& s = Parse({"*OPTION1",
                          "=A     +2;first",
                          "A1;one",
                          "A2\tx;two",
                          "/NEXT  +;closes, is not defined",
                          "=B      0;none",
                          "B1;one",
                          "=",
                          "=C      3\t9;beyond",
                          "C1;one",
                          "C2;two",
                          "=",
                          "=D     +21;above twenty",
                          "D1;one",
                          "=",
                          "=E     +1.6;rounded",
                          "E1;one",
                          "E2;two",
                          "=",
                          "*OPTION1_END"});
  const auto& o = s.menus.options[1];
  // The /NEXT line closes group A as "=" would and is used up by that, so there are five options
  // and not six.
  EXPECT_EQ(s.menus.optionCount[1], 5);
  // A choice option stores on or off, the kind, the number of its group and the code of the
  // selected choice in six columns. "+2" selects the second choice, A2.
  EXPECT_EQ(o[0].state, std::string({kOptionOn, kKindChoice, 1}) + "A2    ");
  // The code is cut at the TAB before it is padded to six columns.
  EXPECT_EQ(s.menus.choices[1][2].code, "A2    ");
  EXPECT_EQ(s.menus.choices[1][2].text, Fixed("two", 64));
  // Six blanks mean that nothing is selected. The number 0 gives that, and so do 3 in a group of
  // two choices and 21.
  EXPECT_EQ(o[1].state, std::string({kOptionOff, kKindChoice, 2}) + "      ");
  EXPECT_EQ(o[2].state, std::string({kOptionOff, kKindChoice, 3}) + "      ");
  EXPECT_EQ(o[3].state, std::string({kOptionOn, kKindChoice, 4}) + "      ");
  // 1.6 is rounded to 2 and not cut to 1, so the second choice is selected.
  EXPECT_EQ(o[4].state, std::string({kOptionOn, kKindChoice, 5}) + "E2    ");
  EXPECT_EQ(o[5].state, "");
}

TEST_F(ConfigurationTest, TwentyChoicesAndTenGroupsFit) {
  Lines lines = Section("*OPTION1", "=", 20, ChoiceLine);
  // The "=" that Section adds closes this group of twenty, so nine complete groups and the real
  // end line can follow it.
  lines.insert(lines.begin() + 1, "=M     +20;m");
  for (int g = 2; g <= 10; ++g) lines.push_back(GroupLines(g));
  lines.push_back("*OPTION1_END");
  SharedState& s = Parse(lines);
  EXPECT_EQ(s.menus.optionCount[1], 10);
  // Number 20 selects the last choice that fits, and the tenth group below still gets its own
  // number, 10.
  EXPECT_EQ(s.menus.options[1][0].state, std::string({kOptionOn, kKindChoice, 1}) + "C20   ");
  EXPECT_EQ(s.menus.options[1][9].state, std::string({kOptionOn, kKindChoice, 10}) + "G1    ");
}

TEST_F(ConfigurationTest, GroupOpenAcrossSectionEnds) {
  // Same player: the next section's first option line closes the group.
  SharedState& s = Parse({"*OPTION1", "/T     ;t", "=M     +1;m", "M1;one", "*OPTION1_END",
                          "*OPTION1", "/", "/U     ;u", "*OPTION1_END"});
  // The lone "/" only closes the group and is no option itself, so T, M and U are the three
  // counted.
  EXPECT_EQ(s.menus.optionCount[1], 3);
  EXPECT_EQ(s.menus.options[1][1].state, std::string({kOptionOn, kKindChoice, 1}) + "M1    ");
  EXPECT_EQ(s.menus.options[1][2].code, "U     ");

  // Another player: the group is closed for that player's current slot, and the choice option
  // of player 1 keeps the two bytes of a group that never closed.
  Parse({"*OPTION1", "=M     +1;m", "M1;one", "*OPTION1_END", "*OPTION2", "/", "/U     ;u",
         "*OPTION2_END"});
  // The choice option was written to slot 0 but is not counted, since its group was never closed
  // under player 1.
  EXPECT_EQ(s.menus.optionCount[1], 0);
  EXPECT_EQ(s.menus.options[1][0].state, std::string({kOptionOn, kKindChoice}));
  // Closing writes the group number and the selected code into slot 0 of player 2. No option line
  // had filled that slot, so it has 7 bytes and lacks the two for on or off and the kind. It still
  // uses up the slot, which puts U in slot 1.
  EXPECT_EQ(s.menus.options[2][0].state, std::string(1, '\x01') + "M1    ");
  EXPECT_EQ(s.menus.options[2][1].code, "U     ");
  EXPECT_EQ(s.menus.optionCount[2], 2);
}

TEST_F(ConfigurationTest, SecondSectionOfAPlayer) {
  // Straight after its first section it continues the list ...
  SharedState& s = Parse({"*OPTION1", "/A     ;a", "/B     ;b", "*OPTION1_END", "*OPTION1",
                          "/C     ;c", "*OPTION1_END"});
  EXPECT_EQ(s.menus.optionCount[1], 3);
  EXPECT_EQ(s.menus.options[1][2].code, "C     ");
  // ... after another player's section it starts again from option 0.
  Parse({"*OPTION1", "/A     ;a", "/B     ;b", "*OPTION1_END", "*OPTION2", "/X     ;x",
         "*OPTION2_END", "*OPTION1", "/C     ;c", "*OPTION1_END"});
  EXPECT_EQ(s.menus.optionCount[1], 1);
  EXPECT_EQ(s.menus.options[1][0].code, "C     ");
  // Slot 1 still holds the B of the first section: starting again resets the count but not the
  // slots. Only slots below optionCount belong to the list.
  EXPECT_EQ(s.menus.options[1][1].code, "B     ");
  EXPECT_EQ(s.menus.optionCount[2], 1);
}

TEST_F(ConfigurationTest, ParsingAgainStartsFromEmptyTables) {
  SharedState& s = Parse({"*EXEC", ".MID=1", "*EXEC_END", "*QRXOPT", "C1", "*QRXOPT_END",
                          "*OPTION1", "/A     ;a", "*OPTION1_END"});
  // The second text has only a PLAYER section, so the checks below show that tables are cleared
  // even when the text does not mention them. They read the new state through s.
  Parse({"*PLAYER", "1:MIDI =P", "*PLAYER_END"});
  EXPECT_EQ(s.execCount, 0);
  EXPECT_EQ(s.showFlags[0][0], kHidden);
  EXPECT_EQ(QrxOpt(s, 'C'), '\0');
  EXPECT_EQ(s.menus.optionCount[1], 0);
  EXPECT_EQ(s.menus.options[1][0].state, "");
  EXPECT_EQ(s.playerCount, 1);
}

// One section of each kind, without a fault. In the second DIRECT line the C++ escape \t is a TAB
// and not a backslash with a t, so the path is cut after "pictures" and "old" is dropped.
const Lines kWorkedExample = {
    "; players: number, \":\", name in 5 columns, \"=\", command, TAB, switch",
    "*PLAYER",
    "1:MIDI =PLAYA.EXE\t/",
    "2:IMAGE=VIEWB.EXE\t-",
    "*PLAYER_END",
    "*EXEC",
    ".MID=1",
    ".MAG=2",
    ".PI =2",
    "*EXEC_END",
    "*SPEXEC",
    ".LYR=1 +",
    "*SPEXEC_END",
    "*PROGRAM",
    ".DOC=EDITC.EXE % /R",
    "*PROGRAM_END",
    "*DIRECT",
    "A:\\MUSIC\\MIDI;MIDI songs",
    "b:\\pictures\told;Pictures",
    "*DIRECT_END",
    "*QRXOPT",
    "C=6",
    "R+",
    "S1",
    "D1",
    "G+",
    "*QRXOPT_END",
    "*OPTION1",
    "/T     +;Show the title while playing",
    "+V      \"080\";Start volume",
    "=M     +1;Output device",
    "M1    ;Internal sound source",
    "M2    ;External MIDI interface",
    "=",
    "*OPTION1_END",
    "*ERRMES",
    "ERROR53 File not found",
    "*ERRMES_END",
};

TEST(ReadConfiguration, WorkedExample) {
  TestMachine machine;
  machine.WriteFile("config/QRX.CFG", Cfg(kWorkedExample));
  SharedState& s = machine.State();
  ReadConfiguration(s);

  using Rows = std::vector<std::vector<std::string>>;
  // Rows are collected as strings so that one comparison covers their number, order and fields,
  // and a failure prints the whole table.
  Rows players, exec, companions, programs, directs;
  for (int p = 1; p <= s.playerCount; ++p)
    players.push_back(
        {s.players[p].name, s.players[p].command, std::string(1, s.players[p].optionSwitch)});
  for (int n = 0; n < s.execCount; ++n)
    exec.push_back({s.execTable[n].extension, std::to_string(s.execTable[n].player)});
  for (int n = 0; n < s.companionCount; ++n)
    companions.push_back({s.companionTable[n].extension, std::to_string(s.companionTable[n].player),
                          std::string(1, s.companionTable[n].mark)});
  for (int n = 0; n < s.programCount; ++n)
    programs.push_back({s.programTable[n].extension, s.programTable[n].commandTemplate});
  // No count is used for DIRECT, so three rows are read: the two given and one that must have an
  // empty path.
  for (int n = 0; n < 3; ++n) directs.push_back({s.directTable[n].path, s.directTable[n].label});
  EXPECT_EQ(players, (Rows{{"MIDI ", "PLAYA.EXE", "/"}, {"IMAGE", "VIEWB.EXE", "-"}}));
  EXPECT_EQ(exec, (Rows{{".MID", "1"}, {".MAG", "2"}, {".PI ", "2"}}));
  EXPECT_EQ(companions, (Rows{{".LYR", "1", "+"}}));
  EXPECT_EQ(programs, (Rows{{".DOC", "EDITC.EXE % /R"}}));
  EXPECT_EQ(directs, (Rows{{"A:\\MUSIC\\MIDI\\", "MIDI songs"},
                           {"B:\\PICTURES\\", "Pictures"},
                           {"", s.directTable[2].label}}));

  // With R+ the colour 6 of "C=6" becomes 14, which is 6 + 8. With R- the number stays as given,
  // as the last test shows.
  EXPECT_EQ(s.cursorColour, 14);
  EXPECT_EQ(QrxOpt(s, 'S'), '1');
  EXPECT_EQ(QrxOpt(s, 'D'), '1');
  EXPECT_EQ(QrxOpt(s, 'G'), '+');

  const auto& o = s.menus.options[1];
  EXPECT_EQ(s.menus.optionCount[1], 3);
  EXPECT_EQ(o[0].code, "T     ");
  EXPECT_EQ(o[0].text, Fixed("Show the title while playing", 64));
  // The state bytes are given as plain numbers here, which pins the stored values: 1 is on and 2
  // is off, and the kinds are 1 for a switch, 2 for a string and 3 for a choice.
  EXPECT_EQ(o[0].state, std::string({1, 1}));
  EXPECT_EQ(o[1].code, "V     ");
  EXPECT_EQ(o[1].state, std::string({2, 2, 3}) + "080");
  EXPECT_EQ(o[2].code, "M     ");
  EXPECT_EQ(o[2].state, std::string({1, 3, 1}) + "M1    ");
  EXPECT_EQ(s.menus.choices[1][1].code, "M1    ");
  EXPECT_EQ(s.menus.choices[1][2].text, Fixed("External MIDI interface", 64));
  EXPECT_EQ(s.menus.optionCount[2], 0);
  EXPECT_EQ(s.errorTexts[53], "File not found");

  // The first start writes QRX.DEF from these states.
  std::string saved = machine.ReadFile("config/QRX.DEF");
  EXPECT_EQ(saved, EncodeOptionStates(s));
  // Each state is followed by CR LF. The switch takes 2 + 2 bytes, the string 3 + 3 + 2 and the
  // choice 3 + 6 + 2, which makes 4 + 8 + 11 = 23.
  EXPECT_EQ(saved.substr(0, 23), std::string({1, 1, '\r', '\n', 2, 2, 3}) + "080\r\n" +
                                     std::string({1, 3, 1}) + "M1    \r\n");
}

TEST(ReadConfiguration, MissingFileIsError81) {
  TestMachine machine;
  // A good configuration under another name must not be read in place of the missing file.
  machine.WriteFile("config/qrx.cfg.bak", Cfg(kWorkedExample));
  try {
    ReadConfiguration(machine.State());
    FAIL() << "read a missing file";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number, kErrCfgMissing);
    // No line was read, so the line is 0.
    EXPECT_EQ(error.line, 0);
  }
  EXPECT_FALSE(machine.Exists("config/QRX.DEF"));
}

TEST(ReadConfiguration, FaultReachesTheTrapWithItsLine) {
  TestMachine machine;
  Lines lines(11, "; comment");
  lines.push_back("stray");
  machine.WriteFile("config/QRX.CFG", Cfg(lines));
  SharedState& s = machine.State();
  try {
    ReadConfiguration(s);
    FAIL() << "loaded a faulty file";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number, kErrCfgMalformed);
    EXPECT_EQ(error.line, 12);
    // The screen text is built from the number and line that were thrown, so the 12 has to reach
    // the first row.
    ErrorScreen(s, error.number, error.line);
  }
  EXPECT_EQ(machine.Row(1), "QRX.CFGの 12 行目に誤りがあります。");
  // Nothing of a faulty configuration is saved.
  EXPECT_FALSE(machine.Exists("config/QRX.DEF"));
}

TEST(ReadConfiguration, CursorColourWithoutReverse) {
  TestMachine machine;
  machine.WriteFile("config/QRX.CFG", Cfg({"*QRXOPT", "C3", "R-", "*QRXOPT_END"}));
  ReadConfiguration(machine.State());
  EXPECT_EQ(machine.State().cursorColour, 3);
}

}  // namespace
}  // namespace kv
