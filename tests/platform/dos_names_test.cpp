#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::Sjis;

struct NameCase {
  std::vector<std::string> hostNames;
  std::vector<std::string> dosNames;  // UTF-8, in the order of hostNames
};

class AssignDosNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(AssignDosNamesTest, GivesEachHostNameItsDosName) {
  const NameCase& c = GetParam();
  std::vector<std::string> expected;
  for (const auto& name : c.dosNames) expected.push_back(Sjis(name));
  EXPECT_EQ(AssignDosNames(c.hostNames), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AssignDosNamesTest,
    ::testing::Values(
        // Valid 8.3 names keep their form, upper-cased.
        NameCase{{"song.mid", "README", "PIC.PI", "a1-b_c.rcp"},
                 {"SONG.MID", "README", "PIC.PI", "A1-B_C.RCP"}},
        // Too long, several dots, a leading dot, blanks, a forbidden character, a long extension.
        NameCase{
            {"longfilename.mid", "archive.tar.gz", ".hidden", "my song.mid", "a+b.mid",
             "data.json"},
            {"LONGFI~1.MID", "ARCHIV~1.GZ", "HIDDEN~1", "MYSONG~1.MID", "A_B~1.MID", "DATA~1.JSO"}},
        // A collision: the first in byte order keeps the name, the other gets an alias.
        NameCase{{"song.mid", "SONG.MID"}, {"SONG~1.MID", "SONG.MID"}},
        // Aliases count up past names already taken, including real names that look like them.
        NameCase{{"longname1.mid", "longname2.mid", "LONGNA~1.MID"},
                 {"LONGNA~2.MID", "LONGNA~3.MID", "LONGNA~1.MID"}},
        // Japanese names: valid ones stay (the trail byte 5Ch of ソ is not a separator), long
        // ones are cut at a character boundary, characters without Shift JIS become "_".
        NameCase{{"ソング.mid", "日本語の長い名前.mid", "caf\xc3\xa9\xe2\x82\xac.mid"},
                 {"ソング.MID", "日本語~1.MID", "CAF__~1.MID"}},
        // Bytes that are not UTF-8 at all.
        NameCase{{"bad\xff\xfe.mid"}, {"BAD__~1.MID"}}));

TEST(AssignDosNames, DoesNotDependOnListingOrder) {
  std::vector<std::string> names = {
      "zeta long name.mid", "alpha long name.mid", "Song.mid", "song.MID", "x.y.z", "ソング.mid"};
  auto first = AssignDosNames(names);
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  auto second = AssignDosNames(reversed);
  std::reverse(second.begin(), second.end());
  EXPECT_EQ(first, second);
}

TEST(IsValidDosName, AcceptsOnlyUpperCase83Names) {
  EXPECT_TRUE(IsValidDosName("SONG.MID"));
  EXPECT_TRUE(IsValidDosName("A"));
  EXPECT_TRUE(IsValidDosName("SONG~1.MI"));
  EXPECT_TRUE(IsValidDosName(Sjis("表.MID")));  // 95 5C: a trail byte, not a backslash
  EXPECT_FALSE(IsValidDosName("song.mid"));
  EXPECT_FALSE(IsValidDosName("NINECHARS.MID"));
  EXPECT_FALSE(IsValidDosName("A.MIDI"));
  EXPECT_FALSE(IsValidDosName("A."));
  EXPECT_FALSE(IsValidDosName(".A"));
  EXPECT_FALSE(IsValidDosName("A B.MID"));
  EXPECT_FALSE(IsValidDosName("A.B.C"));
  EXPECT_FALSE(IsValidDosName("\x82"));  // a lead byte without its trail byte
}

}  // namespace
}  // namespace kv
