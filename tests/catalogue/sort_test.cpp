/*
 * Checks the order in which SortCatalogue leaves the file table for the settings of option S, and
 * that its status message appears only when it really sorts. The rows give plain DOS names, and
 * NameField turns both input and expectation into the 12-byte fields that are compared.
 */
#include "catalogue/sort.h"

#include <gtest/gtest.h>

#include "catalogue/scan.h"
#include "screen/status_area.h"
#include "tests/support/case_name.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::Sjis;
using test::TestMachine;

struct SortCase {
  const char* what;
  char option;
  std::vector<std::string> dosNames;
  std::vector<std::string> sorted;
};

void PrintTo(const SortCase& c, std::ostream* out) {
  *out << c.what;
}

class SortCatalogueTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortCatalogueTest, OrdersTheNameFields) {
  TestMachine m;
  auto& state = m.State();
  // Options are stored by letter, so S is at index 18.
  state.qrxOpt['S' - 'A'] = GetParam().option;
  for (const auto& name : GetParam().dosNames)
    state.fileTable[state.fileCount++].name = NameField(name);
  StatusProgress progress(state);
  SortCatalogue(state, progress);
  std::vector<std::string> got;
  for (int i = 0; i < state.fileCount; ++i) got.push_back(state.fileTable[i].name);
  std::vector<std::string> expected;
  for (const auto& name : GetParam().sorted) expected.push_back(NameField(name));
  EXPECT_EQ(got, expected);
}

// The fields are compared byte by byte. A shorter name comes first because its padding blank, 20h,
// is below any letter: "SONG " precedes "SONGS", and ".PI " precedes ".PIC". Bytes have to count
// as unsigned: 曲 starts with 8Bh, which is above Z at 5Ah but would be negative as a signed char
// and move to the front. Equal names are both kept.
INSTANTIATE_TEST_SUITE_P(
    Table, SortCatalogueTest,
    ::testing::Values(
        SortCase{"S0 keeps the order", '0', {"B.RCP", "A.MID"}, {"B.RCP", "A.MID"}},
        SortCase{"S1 by name", '1', {"A.MID", "B.RCP", "AB.MID"}, {"A.MID", "AB.MID", "B.RCP"}},
        SortCase{
            "S1 a shorter name first", '1', {"SONGS.MID", "SONG.MID"}, {"SONG.MID", "SONGS.MID"}},
        SortCase{"S2 by extension", '2', {"A.RCP", "B.MID", "C.MID"}, {"B.MID", "C.MID", "A.RCP"}},
        SortCase{"S2 a shorter extension first", '2', {"X.PIC", "PIC.PI"}, {"PIC.PI", "X.PIC"}},
        SortCase{"S1 equal names",
                 '1',
                 {"SONG.MID", "SONG.MID", "A.MID"},
                 {"A.MID", "SONG.MID", "SONG.MID"}},
        SortCase{"S1 Shift JIS after ASCII",
                 '1',
                 {Sjis("曲.MID"), "Z.MID", "A.MID"},
                 {"A.MID", "Z.MID", Sjis("曲.MID")}},
        // S given without a digit has the numeric value 0: no sorting.
        SortCase{"S without a digit keeps the order", 'S', {"B.MID", "A.MID"}, {"B.MID", "A.MID"}}),
    test::NameOfRow());

TEST(SortCatalogue, ShowsItsMessageOnlyWhenItSorts) {
  TestMachine m;
  auto& state = m.State();
  state.fileTable[state.fileCount++].name = NameField("A.MID");
  // One entry is enough: the option decides about the message, not the number of files. With '0'
  // the row must still be empty, which is checked before the second call writes to it.
  state.qrxOpt['S' - 'A'] = '0';
  StatusProgress progress(state);
  SortCatalogue(state, progress);
  EXPECT_EQ(m.Row(1), "");
  state.qrxOpt['S' - 'A'] = '1';
  SortCatalogue(state, progress);
  EXPECT_EQ(m.Row(1).substr(44), "ファイルをソート中です");
  // Column 45, counted from 1, is where the message starts, the same place as offset 44 in the
  // row's text.
  EXPECT_EQ(m.screen.Cell(1, 45).colour, 6);
}

}  // namespace
}  // namespace kv
