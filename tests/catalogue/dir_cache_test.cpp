/*
 * Checks the text file QRXDIR.DAT that caches a folder's listing, and the resume file QRXSAVE.DAT
 * that stands in for it once. Each test calls Start() first for the shared state, puts bytes or
 * song files on the test machine, runs the read, write, scan or load functions, and compares the
 * state's tables with the files on disk. A scan takes its titles from the cache where one exists,
 * so several tests give cache and song file different titles to show which one was used. Where a
 * folder changes between two scans, ForgetListings() comes before the next scan.
 */
#include "catalogue/dir_cache.h"

#include <gtest/gtest.h>

#include "catalogue/scan.h"
#include "handoff/resume_state.h"
#include "launcher/demo_files.h"
#include "platform/machine/key_codes.h"
#include "screen/status_area.h"
#include "tests/support/case_name.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::SetExtensions;
using test::Sjis;
using test::TestMachine;

class DirCacheTest : public ::testing::Test {
 protected:
  // The extension ".PI " carries a trailing blank because names are matched in a fixed field with
  // three places after the dot. MUSIC is created here so that tests without song files still have
  // a folder to hold the cache.
  SharedState& Start() {
    auto& state = m.MusicFolderState();
    SetExtensions(state, {".MID", ".PI "});
    m.MakeDir("A/MUSIC");
    return state;
  }
  TestMachine m;
};

TEST_F(DirCacheTest, WritesEveryEntryAsTwoLinesAndReadsThemBack) {
  auto& state = Start();
  state.fileCount = 2;
  // A name field is 12 bytes: eight for the base, the dot, three for the extension. Titles are
  // padded to 64 bytes in the table.
  state.fileTable[0] = FileEntry{"PIC     .PI ", Fixed(Sjis("絵の題"), 64), ' ', "/X"};
  state.fileTable[1] = FileEntry{"SONG    .MID", Fixed("Hello", 64), '+', ""};
  WriteDirCache(state);
  // An entry's first line is the companion mark, the 12-byte name, one blank and the file command.
  // The two blanks before /X are therefore the padding of ".PI " and the separator. An empty
  // command still leaves the separator, as after .MID. The title line loses the padding it has in
  // the table.
  std::string expected =
      " 2\r\n"
      " PIC     .PI  /X\r\n" +
      Sjis("絵の題") +
      "\r\n"
      "+SONG    .MID \r\nHello\r\n";
  EXPECT_EQ(m.ReadFile("A/MUSIC/QRXDIR.DAT"), expected);

  // The table is wiped so that what is checked below can only have come from the file.
  state.fileCount = 0;
  for (auto& entry : state.fileTable) entry = FileEntry{};
  ReadDirCache(state);
  ASSERT_EQ(state.fileCount, 2);
  EXPECT_EQ(state.fileTable[0].name, "PIC     .PI ");
  EXPECT_EQ(state.fileTable[0].fileCommand, "/X");
  EXPECT_EQ(state.fileTable[0].title, Fixed(Sjis("絵の題"), 64));
  EXPECT_EQ(state.fileTable[1].companion, '+');
  EXPECT_EQ(state.fileTable[1].fileCommand, "");
}

TEST_F(DirCacheTest, AnEmptyTableWritesOneCountLine) {
  auto& state = Start();
  WriteDirCache(state);
  EXPECT_EQ(m.ReadFile("A/MUSIC/QRXDIR.DAT"), " 0\r\n");
}

// Reading goes by position, not by words. "*AB.MID" ends inside the name field, so the name is
// padded to 12 bytes and the command is empty. In the second entry the blank after .MID is the
// separator, and the blanks around "two words" belong to the command. A 70-byte title is cut to
// 64, and an empty title line becomes 64 blanks.
TEST_F(DirCacheTest, ReadsShortAndLongLinesByTheirColumns) {
  auto& state = Start();
  m.WriteFile("A/MUSIC/QRXDIR.DAT",
              " 2\r\n*AB.MID\r\n" + std::string(70, 'T') + "\r\n SONG    .MID  two words \r\n\r\n");
  ReadDirCache(state);
  ASSERT_EQ(state.fileCount, 2);
  EXPECT_EQ(state.fileTable[0].companion, '*');
  EXPECT_EQ(state.fileTable[0].name, Fixed("AB.MID", 12));
  EXPECT_EQ(state.fileTable[0].fileCommand, "");
  EXPECT_EQ(state.fileTable[0].title, std::string(64, 'T'));
  EXPECT_EQ(state.fileTable[1].fileCommand, " two words ");
  EXPECT_EQ(state.fileTable[1].title, Blanks(64));
}

struct DamagedCase {
  const char* what;
  std::string bytes;
  int expectedCount;
};

// GoogleTest picks this up when it prints a parameter, so a failure shows the short description
// instead of the struct's raw contents.
void PrintTo(const DamagedCase& c, std::ostream* out) {
  *out << c.what;
}

class DamagedCacheTest : public DirCacheTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedCacheTest, NeverFillsMoreThanTheFileHoldsOrTheTableTakes) {
  auto& state = Start();
  m.WriteFile("A/MUSIC/QRXDIR.DAT", GetParam().bytes);
  ReadDirCache(state);
  EXPECT_EQ(state.fileCount, GetParam().expectedCount);
  EXPECT_LE(state.fileCount, kMaxFiles);
}

// The count line and the number of entries written are independent, which lets a row claim more
// than it holds: ManyEntries(3, 1) says three and supplies one. Numbering from 1000 keeps each
// base at five characters, so three blanks fill it to eight.
std::string ManyEntries(int count, int written) {
  std::string text = NumberText(count) + "\r\n";
  for (int i = 0; i < written; ++i) text += " F" + std::to_string(1000 + i) + "   .MID \r\nt\r\n";
  return text;
}

// The result is the smallest of the claimed count, the entries present and the 500 the table
// takes: 900 claimed with 600 written gives 500. A count that is negative, not a number or too
// large for a number gives 0. An entry whose title line is missing still counts.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedCacheTest,
    ::testing::Values(DamagedCase{"an empty file", "", 0},
                      DamagedCase{"a negative count", "-5\r\n", 0},
                      DamagedCase{"a count that is no number", "abc\r\n", 0},
                      DamagedCase{"fewer entries than the count", ManyEntries(3, 1), 1},
                      DamagedCase{"more entries than the table", ManyEntries(900, 600), 500},
                      DamagedCase{"an entry without its title line", " 1\r\n SONG    .MID", 1},
                      DamagedCase{"a count past every number", " 99999999999999999999\r\n", 0}),
    test::NameOfRow());

TEST_F(DirCacheTest, ACachedTitleWinsOverTheFileUntilTheCacheIsDeleted) {
  auto& state = Start();
  m.WriteFile("A/MUSIC/song.mid", MakeMidiFile("Hello"));
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  WriteDirCache(state);
  // The file now says "Other" while the cache still says "Hello", so the title after the second
  // scan tells which source was read.
  m.WriteFile("A/MUSIC/song.mid", MakeMidiFile("Other"));
  m.Dos().ForgetListings();
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  EXPECT_EQ(state.fileTable[0].title, Fixed("Hello", 64));
  DeleteDirCache(state);
  EXPECT_FALSE(m.Exists("A/MUSIC/QRXDIR.DAT"));
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  EXPECT_EQ(state.fileTable[0].title, Fixed("Other", 64));
}

TEST_F(DirCacheTest, AScanRewritesTheCacheOnlyWhenNewNamesAppeared) {
  auto& state = Start();
  m.WriteFile("A/MUSIC/a.mid", MakeMidiFile("A"));
  m.WriteFile("A/MUSIC/b.mid", MakeMidiFile("B"));
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  WriteDirCache(state);
  std::string written = m.ReadFile("A/MUSIC/QRXDIR.DAT");

  // Removing a file shortens the table to one entry but introduces no new name, so the cache keeps
  // its two entries, B among them.
  std::filesystem::remove(m.Host("A/MUSIC/b.mid"));
  m.Dos().ForgetListings();
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  EXPECT_EQ(state.fileCount, 1);
  EXPECT_EQ(m.ReadFile("A/MUSIC/QRXDIR.DAT"), written);

  // C is not in the cache, which triggers the rewrite. The new file is made from the current
  // table, so the stale B entry disappears at the same time.
  m.WriteFile("A/MUSIC/c.mid", MakeMidiFile("C"));
  m.Dos().ForgetListings();
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  EXPECT_EQ(m.ReadFile("A/MUSIC/QRXDIR.DAT"),
            " 2\r\n A       .MID \r\nA\r\n C       .MID \r\nC\r\n");
}

TEST_F(DirCacheTest, EscDuringTheRefreshKeepsTheOldCacheAndBlankLaterEntries) {
  auto& state = Start();
  for (const char* name : {"a", "b", "c", "d", "e", "f"})
    m.WriteFile(std::string("A/MUSIC/") + name + ".mid", MakeMidiFile(name));
  m.WriteFile("A/MUSIC/QRXDIR.DAT",
              " 6\r\n A       .MID \r\nca\r\n B       .MID \r\ncb\r\n"
              " C       .MID \r\ncc\r\n D       .MID \r\ncd\r\n"
              " E       .MID \r\nce\r\n F       .MID \r\ncf\r\n");
  std::string before = m.ReadFile("A/MUSIC/QRXDIR.DAT");
  // One key is read per entry: the three x go with entries 0 to 2 and Esc with entry 3. That entry
  // keeps its cached title "cd", while entries 4 and 5 are left blank. The cache titles start with
  // "c" to tell them from those in the song files.
  for (int i = 0; i < 3; ++i) m.keys.PushTypeAhead("x");
  m.keys.PushTypeAhead(kKeyEsc);  // read right after entry 3
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  EXPECT_EQ(state.fileTable[3].title, Fixed("cd", 64));
  EXPECT_EQ(state.fileTable[4].title, Blanks(64));
  EXPECT_EQ(state.fileTable[5].fileCommand, "");
  EXPECT_EQ(m.ReadFile("A/MUSIC/QRXDIR.DAT"), before);
}

TEST_F(DirCacheTest, TheResumedListingTakesTheResumeFileFirstAndDeletesIt) {
  auto& state = Start();
  state.qrxOpt['U' - 'A'] = '-';
  m.WriteFile("A/MUSIC/song.mid", "x");
  m.WriteFile("A/MUSIC/QRXDIR.DAT", " 1\r\n SONG    .MID \r\nfrom cache\r\n");
  // Drive and folder come first, then top index, cursor row and entry count, then the entries in
  // the cache's two-line form, and last the jukebox count with its paths. The state is given the
  // same top index and cursor row below.
  m.WriteFile("config/QRXSAVE.DAT",
              "A:\\\r\nMUSIC\\\r\n 0\r\n 1\r\n 2\r\n"
              " A       .MID \r\nfirst\r\n*B       .MID /T \r\nsecond\r\n"
              " 1\r\nA:\\MUSIC\\B       .MID\r\n");
  state.topIndex = 0;
  state.cursorRow = 1;
  LoadResumedListing(state);
  EXPECT_EQ(state.fileCount, 2);
  EXPECT_EQ(state.viewCount, 2);
  EXPECT_EQ(state.viewTable[1].file.fileCommand, "/T ");
  EXPECT_EQ(state.cursorRow, 1);
  EXPECT_EQ(state.jukeboxCount, 1);
  EXPECT_EQ(state.jukebox[0], "A:\\MUSIC\\B       .MID");
  EXPECT_FALSE(m.Exists("config/QRXSAVE.DAT"));
  EXPECT_EQ(m.Row(3), "  A       .MID first");

  // Without the resume file, option U "-" lists the cache as it is.
  LoadListing(state);
  EXPECT_EQ(state.fileCount, 1);
  EXPECT_EQ(state.fileTable[0].title, Fixed("from cache", 64));
  EXPECT_EQ(state.cursorRow, 0);
}

TEST_F(DirCacheTest, ADamagedResumeFileGivesWhatItHoldsInRange) {
  auto& state = Start();
  // The file claims 700 entries but holds one, so one is listed, and a top index of 400 and a
  // cursor row of 77 fall back to 0. It ends before the jukebox part, which leaves the jukebox
  // empty. The file is deleted all the same.
  m.WriteFile("config/QRXSAVE.DAT",
              "A:\\\r\nMUSIC\\\r\n 400\r\n 77\r\n 700\r\n"
              " A       .MID \r\nfirst\r\n");
  state.topIndex = 400;
  state.cursorRow = 77;
  LoadResumedListing(state);
  EXPECT_EQ(state.fileCount, 1);
  EXPECT_EQ(state.topIndex, 0);
  EXPECT_EQ(state.cursorRow, 0);
  EXPECT_EQ(state.jukeboxCount, 0);
  EXPECT_FALSE(m.Exists("config/QRXSAVE.DAT"));
}

}  // namespace
}  // namespace kv
