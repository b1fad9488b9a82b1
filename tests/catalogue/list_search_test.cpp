/*
 * Checks which typed texts find a list entry by its name or its title. Each row builds a ViewEntry
 * with a padded title, converts the typed Shift JIS to UTF-8, passes it through SearchForm and
 * hands the result to EntryHolds.
 */
#include "catalogue/list_search.h"

#include <gtest/gtest.h>

#include "platform/host/sjis_display.h"
#include "tests/support/case_name.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::Sjis;

struct HoldsCase {
  const char* what;
  std::string name;   // the 12-byte name field
  std::string title;  // the bytes of the title as the file had them
  std::string typed;  // Shift JIS, as the keyboard gives it
  bool holds;
};

void PrintTo(const HoldsCase& c, std::ostream* out) {
  *out << c.what;
}

class EntryHoldsTest : public ::testing::TestWithParam<HoldsCase> {};

TEST_P(EntryHoldsTest, MatchesTheNameOrTheTitleAsShown) {
  const HoldsCase& c = GetParam();
  ViewEntry entry;
  entry.file.name = c.name;
  entry.file.title = Fixed(c.title, kTitleWidth);
  EXPECT_EQ(EntryHolds(entry, SearchForm(SjisToUtf8(c.typed))), c.holds);
}

// The name is searched without its padding: "SONG    .MID" holds "song.m" but not "g .". Case is
// ignored for ASCII letters, while full-width ones must match exactly. The title may be Shift JIS,
// UTF-8 or Latin-1, though the typed text starts as Shift JIS in each row. An empty text finds
// nothing, although it is a substring of everything.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryHoldsTest,
    ::testing::Values(
        HoldsCase{"ascii title ignoring case", "A       .MID", "Blue Moon", "blue m", true},
        HoldsCase{"name with its dot", "SONG    .MID", "", "song.m", true},
        HoldsCase{"not the padding of the name", "SONG    .MID", "", "g .", false},
        HoldsCase{"shift jis title", "A       .RCP", Sjis("夜明けの歌"), Sjis("明け"), true},
        HoldsCase{"utf8 title", "A       .MID", "夜明けの歌", Sjis("明け"), true},
        HoldsCase{"latin1 title", "A       .MID", "Caf\xe9 au lait", "au l", true},
        HoldsCase{"japanese is not folded", "A       .MID", Sjis("ＡＢＣ"), Sjis("ａｂｃ"), false},
        HoldsCase{"no match", "A       .MID", "Blue Moon", "red", false},
        HoldsCase{"empty text matches nothing", "A       .MID", "Blue Moon", "", false}),
    test::NameOfRow());

}  // namespace
}  // namespace kv
