#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/support/case_name.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::Sjis;

struct NameCase {
  const char* what;
  std::vector<std::string> hostNames;
  // UTF-8, in the order of hostNames; "#" stands for the number of an alias (1..99).
  std::vector<std::string> dosNames;
};

bool MatchesName(const std::string& sjis, const std::string& pattern) {
  std::size_t hash = pattern.find('#');
  if (hash == std::string::npos) return sjis == pattern;
  std::string head = pattern.substr(0, hash), tail = pattern.substr(hash + 1);
  if (sjis.size() < head.size() + tail.size() + 1 || sjis.compare(0, head.size(), head) != 0 ||
      sjis.compare(sjis.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  std::string digits = sjis.substr(head.size(), sjis.size() - head.size() - tail.size());
  return digits.size() <= 2 && digits[0] != '0' &&
         digits.find_first_not_of("0123456789") == std::string::npos;
}

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.what;
}

class AssignDosNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(AssignDosNamesTest, GivesEachHostNameItsDosName) {
  const NameCase& c = GetParam();
  auto names = AssignDosNames(c.hostNames);
  ASSERT_EQ(names.size(), c.dosNames.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(MatchesName(names[i], Sjis(c.dosNames[i])))
        << c.hostNames[i] << " got " << names[i];
    EXPECT_TRUE(IsValidDosName(names[i])) << names[i];
    for (std::size_t k = 0; k < i; ++k) EXPECT_NE(names[i], names[k]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AssignDosNamesTest,
    ::testing::Values(
        // Valid 8.3 names keep their form, upper-cased.
        NameCase{"valid names",
                 {"song.mid", "README", "PIC.PI", "a1-b_c.rcp"},
                 {"SONG.MID", "README", "PIC.PI", "A1-B_C.RCP"}},
        // Too long, several dots, a leading dot, blanks, a forbidden character, a long extension.
        NameCase{
            "names that do not fit",
            {"longfilename.mid", "archive.tar.gz", ".hidden", "my song.mid", "a+b.mid",
             "data.json"},
            {"LONGF~#.MID", "ARCHI~#.GZ", "HIDDE~#", "MYSON~#.MID", "A_B~#.MID", "DATA~#.JSO"}},
        // A collision: the first in byte order keeps the name, the other gets an alias.
        NameCase{"a collision", {"song.mid", "SONG.MID"}, {"SONG~#.MID", "SONG.MID"}},
        // Aliases never take a name that a real entry has, however alike they look.
        NameCase{"an alias never takes a real name",
                 {"longname1.mid", "longname2.mid", "LONGN~53.MID"},
                 {"LONGN~#.MID", "LONGN~#.MID", "LONGN~53.MID"}},
        // Japanese names: valid ones stay (the trail byte 5Ch of ソ is not a separator), long
        // ones are cut at a character boundary, characters without Shift JIS become "_".
        NameCase{"Japanese names",
                 {"ソング.mid", "日本語の長い名前.mid", "caf\xc3\xa9\xe2\x82\xac.mid"},
                 {"ソング.MID", "日本~#.MID", "CAF__~#.MID"}},
        // Bytes that are not UTF-8 at all.
        NameCase{"bytes that are not UTF-8", {"bad\xff\xfe.mid"}, {"BAD__~#.MID"}}),
    test::NameOfRow());

TEST(AssignDosNames, AnAliasStaysWhenOtherNamesComeAndGo) {
  auto alone = AssignDosNames({"a long name.mid"});
  auto crowded = AssignDosNames(
      {"a long name 2.mid", "a long name.mid", "a long namesake.mid", "zz top.mid", "song.mid"});
  EXPECT_EQ(crowded[1], alone[0]);
}

TEST(AssignDosNames, DoesNotDependOnListingOrder) {
  std::vector<std::string> names = {
      "zeta long name.mid", "alpha long name.mid", "Song.mid", "song.MID", "x.y.z", "ソング.mid"};
  auto first = AssignDosNames(names);
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  auto second = AssignDosNames(reversed);
  std::reverse(second.begin(), second.end());
  EXPECT_EQ(first, second);
}

// 150 names of one alias base: the first 99 in byte order take the numbers 1..99, the others go
// on from 100 in their order, every name valid and its own.
TEST(AssignDosNames, ABaseWithMoreNamesThanNumbersGoesOnPast99) {
  std::vector<std::string> hostNames;
  for (int i = 0; i < 150; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "zz-scan-%03d.jpg", i);
    hostNames.push_back(name);
  }
  auto names = AssignDosNames(hostNames);
  std::vector<int> numbers;
  for (const auto& name : names) {
    EXPECT_TRUE(IsValidDosName(name)) << name;
    std::size_t tilde = name.find('~'), dot = name.find('.');
    ASSERT_NE(tilde, std::string::npos) << name;
    numbers.push_back(std::stoi(name.substr(tilde + 1, dot - tilde - 1)));
  }
  std::vector<int> first(numbers.begin(), numbers.begin() + 99);
  std::sort(first.begin(), first.end());
  for (int i = 0; i < 99; ++i) EXPECT_EQ(first[i], i + 1);
  for (int i = 99; i < 150; ++i) EXPECT_EQ(numbers[i], i + 1) << names[i];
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
