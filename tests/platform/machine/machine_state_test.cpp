/*
 * Checks that a machine's drive table, current directories, default drive, break flag and config
 * folder survive a trip through the state file. The round trips save into the test machine's
 * folder, load into a new MachineState and compare the two whole, so a field lost on either side
 * shows as a difference. The refusals cover both directions: saving rejects a path with a NUL, and
 * parsing rejects malformed text with a message, leaving the caller's state as it was.
 */
#include "platform/machine/machine_state.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::Sjis;
using test::TestMachine;

struct PathCase {
  const char* what;
  std::string root;
  std::string dir;
};

// Labels a failing case by its description, as the paths hold control bytes that would garble the
// output.
void PrintTo(const PathCase& c, std::ostream* out) {
  *out << c.what;
}

class MachineStatePathTest : public ::testing::TestWithParam<PathCase> {};

// Whatever bytes a folder name holds, the drive table comes back as it was written, and no
// other drive appears.
TEST_P(MachineStatePathTest, ComesBackByteForByte) {
  TestMachine m;
  MachineState state;
  state.drives[0] = DriveMapping{GetParam().root, true};
  state.currentDirs[0] = GetParam().dir;
  state.configDir = GetParam().root;
  std::string message;
  ASSERT_TRUE(SaveMachineState(m.Host("config").string(), state, message)) << message;
  MachineState loaded;
  ASSERT_TRUE(LoadMachineState(m.Host("config").string(), loaded, message)) << message;
  EXPECT_EQ(loaded, state);
}

// Written raw, the line feed in the first case would end its line and leave text shaped like
// another drive entry.
INSTANTIATE_TEST_SUITE_P(
    Paths, MachineStatePathTest,
    ::testing::Values(PathCase{"LineFeedInjectsNoDrive", "/x\ndrive B fixed /etc", "A\ncwd B X"},
                      PathCase{"TrailingCarriageReturnStays", "/music\r", "SONGS\r"},
                      PathCase{"BlanksAndPercentSigns", "/media/with space/100% ", " A%20B"},
                      PathCase{"TabsAndControlBytes", "/a\tb\x01\x7f", "C\x1b[2J"},
                      PathCase{"ShiftJisAndHighBytes", Sjis("/ソング") + "/\xff\x80",
                               Sjis("HOME\\ソング")}),
    test::NameOfRow());

TEST(MachineStateFile, SavesAndLoadsEveryField) {
  TestMachine m;
  MachineState state;
  state.drives[0] = DriveMapping{"/", false};
  state.drives[1] = DriveMapping{"/media/with space", true};
  state.currentDirs[1] = "MUSIC\\RCP";
  state.defaultDrive = 1;
  state.ctrlBreak = true;
  state.configDir = "/home/ann/.config/qrx files";
  std::string message;
  ASSERT_TRUE(SaveMachineState(m.Host("config").string(), state, message)) << message;
  MachineState loaded;
  ASSERT_TRUE(LoadMachineState(m.Host("config").string(), loaded, message)) << message;
  EXPECT_EQ(loaded, state);
  EXPECT_FALSE(loaded.drives[2].has_value());
}

TEST(MachineStateFile, APathWithANulByteIsRefused) {
  TestMachine m;
  MachineState state;
  // The length is given because a plain literal would stop at the NUL: 6 + 1 + 4 = 11 bytes.
  state.drives[0] = DriveMapping{std::string("/music\0/etc", 11), false};
  std::string message;
  EXPECT_FALSE(SaveMachineState(m.Host("config").string(), state, message));
  EXPECT_NE(message.find("NUL"), std::string::npos) << message;
  EXPECT_FALSE(m.Exists("config/MACHINE"));

  // Drive A gets a good root again, so that the second refusal can come only from the current
  // directory.
  state.drives[0] = DriveMapping{"/", false};
  state.currentDirs[0] = std::string("A\0B", 3);
  EXPECT_FALSE(SaveMachineState(m.Host("config").string(), state, message));
}

TEST(MachineStateFile, AFileWeDidNotWriteIsRefusedWithAReason) {
  const char* damaged[] = {
      "something else\n",
      "KOTAVINE-MACHINE 2\ndrive A fixed /x\ndrive B fixed /etc",  // no line end
      "KOTAVINE-MACHINE 2\ndrive A fixed relative\n",
      "KOTAVINE-MACHINE 2\ndrive A fixed /a b\n",  // an unescaped blank splits the field
      "KOTAVINE-MACHINE 2\ncwd A X%00Y\n",
      "KOTAVINE-MACHINE 2\ncwd A X%4\n",
      "KOTAVINE-MACHINE 2\ncwd A X%41\n",  // an escape nobody writes
      "KOTAVINE-MACHINE 1\ndefault A\n",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    MachineState state;
    // A marker value: a parser that filled in the state as it read, before finding the damage,
    // could overwrite it.
    state.defaultDrive = 3;
    std::string message;
    EXPECT_FALSE(ParseMachineState(text, state, message));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(state.defaultDrive, 3);  // untouched
  }
}

}  // namespace
}  // namespace kv
