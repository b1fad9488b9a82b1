/*
 * Checks how ScanDirectory turns a folder into the file table: which files it lists, in what
 * order, with which companion marks and titles, and where its limits lie. Each test writes files,
 * sets the extension table, runs the scan and reads the table back. The scan reports through a
 * Progress object and asks it whether to stop. StatusProgress connects that to the status area and
 * the keyboard, while RecordedProgress only notes the calls.
 */
#include "catalogue/scan.h"

#include <gtest/gtest.h>

#include "frame/texts.h"
#include "launcher/demo_files.h"
#include "platform/dos/dos_names.h"
#include "platform/host/sjis_display.h"
#include "platform/machine/key_codes.h"
#include "screen/status_area.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::SetExtensions;
using test::TestMachine;

// Stops at fileCount because the table goes on with blank entries after the listed ones.
std::vector<std::string> Names(const SharedState& state) {
  std::vector<std::string> names;
  for (int i = 0; i < state.fileCount; ++i) names.push_back(state.fileTable[i].name);
  return names;
}

class ScanTest : public ::testing::Test {
 protected:
  SharedState& Start() { return m.MusicFolderState(); }
  TestMachine m;
};

// Four things stay out: the file without content, the one without an extension, the .doc that no
// table lists, and the directory, although its name ends in .MID. The dot-file is listed under the
// DOS name it is given.
TEST_F(ScanTest, ListsOnlyListedExtensionsOfFilesWithContent) {
  m.WriteFile("A/MUSIC/song.mid", MakeMidiFile("Intro"));
  m.WriteFile("A/MUSIC/empty.mid", "");
  m.WriteFile("A/MUSIC/.hidden.mid", "x");
  m.WriteFile("A/MUSIC/readme", "text");
  m.WriteFile("A/MUSIC/x.doc", "text");
  m.WriteFile("A/MUSIC/pic.pi", "x");
  m.WriteFile("A/MUSIC/b.mid", "x");  // hidden in DOS terms is a dot-file; this one is plain
  m.MakeDir("A/MUSIC/DIR.MID");
  auto& state = Start();
  SetExtensions(state, {".MID", ".PI "});
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  // The name is computed from the same eight names the folder holds instead of being spelled out;
  // index 2 picks .hidden.mid.
  std::string hidden = NameField(AssignDosNames({"song.mid", "empty.mid", ".hidden.mid", "readme",
                                                 "x.doc", "pic.pi", "b.mid", "DIR.MID"})[2]);
  EXPECT_EQ(Names(state),
            (std::vector<std::string>{"B       .MID", hidden, "PIC     .PI ", "SONG    .MID"}));
  EXPECT_EQ(state.fileTable[3].title, Fixed("Intro", 64));
  EXPECT_EQ(state.fileTable[0].title, Blanks(64));  // under 250 bytes
  // When the scan is over, the message part of the first row shows the folder again, not the last
  // stage text.
  EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\");
}

TEST_F(ScanTest, ATwoLetterExtensionMatchesOnlyWithItsBlank) {
  m.WriteFile("A/MUSIC/pic.pi", "x");
  auto& state = Start();
  // The name field is "PIC     .PI ", so its extension part has four characters with the blank. A
  // table entry of three does not equal it, while ".PI " in the test above does.
  SetExtensions(state, {".PI"});
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  EXPECT_EQ(state.fileCount, 0);
}

TEST_F(ScanTest, AnExtensionInBothTablesListsTheFileTwiceSideBySide) {
  m.WriteFile("A/MUSIC/song.mid", "x");
  m.WriteFile("A/MUSIC/a.rcp", "x");
  auto& state = Start();
  // The second list fills the other extension table. A file is added once for each table that has
  // its extension, and the two equal entries stay next to each other after sorting.
  SetExtensions(state, {".MID", ".RCP"}, {".MID"});
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  EXPECT_EQ(Names(state),
            (std::vector<std::string>{"A       .RCP", "SONG    .MID", "SONG    .MID"}));
}

// The walk looks at the first 1024 entries of the search, "." and ".." and the files that no
// table lists among them.
TEST_F(ScanTest, LooksAtTheFirst1024EntriesOfTheFolderListedOrNot) {
  m.WriteFile("A/MUSIC/b.mid", "x");  // after "." and "..": the third
  // These fill places 4 to 1023, after ".", ".." and b.mid. That makes d.mid the 1024th entry, the
  // last one looked at, and e.mid the 1025th, which is not seen.
  for (int i = 0; i < 1020; ++i) m.WriteFile("A/MUSIC/c" + std::to_string(1000 + i) + ".jpg", "x");
  m.WriteFile("A/MUSIC/d.mid", "x");  // the 1024th
  m.WriteFile("A/MUSIC/e.mid", "x");
  auto& state = Start();
  SetExtensions(state, {".MID"});
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  EXPECT_EQ(Names(state), (std::vector<std::string>{"B       .MID", "D       .MID"}));
}

TEST_F(ScanTest, StopsAt500ListedFilesInDosOrder) {
  for (int i = 0; i < 600; ++i) m.WriteFile("A/MUSIC/f" + std::to_string(1000 + i) + ".mid", "x");
  auto& state = Start();
  SetExtensions(state, {".MID"});
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  // The table is full with F1499 at index 499, and the entry behind it has to stay blank. The walk
  // still counts the matching files it cannot store, which is how the notice gets its 600.
  ASSERT_EQ(state.fileCount, 500);
  EXPECT_EQ(state.fileTable[0].name, "F1000   .MID");
  EXPECT_EQ(state.fileTable[499].name, "F1499   .MID");
  EXPECT_EQ(state.fileTable[500].name, Blanks(12));
  // For when the command is done: how many the list could not hold.
  EXPECT_EQ(SjisToUtf8(state.pendingNotice), "ファイル 600 個中 500 個を表示");
}

TEST_F(ScanTest, AFullListWithNothingLeftOverNeedsNoNotice) {
  // Exactly 500 files is the boundary: the list is full but nothing was left out, so no notice is
  // due.
  for (int i = 0; i < 500; ++i) m.WriteFile("A/MUSIC/f" + std::to_string(1000 + i) + ".mid", "x");
  auto& state = Start();
  SetExtensions(state, {".MID"});
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  EXPECT_EQ(state.fileCount, 500);
  EXPECT_EQ(state.pendingNotice, "");
}

TEST_F(ScanTest, ExaminesOnly1024EntriesOfAnyKind) {
  // With "." and ".." these make 1032 entries ahead of zz.mid, so the walk ends before it although
  // not one file has been listed.
  for (int i = 0; i < 1030; ++i) m.WriteFile("A/MUSIC/f" + std::to_string(1000 + i) + ".txt", "x");
  m.WriteFile("A/MUSIC/zz.mid", "x");  // after 1030 others in byte order
  auto& state = Start();
  SetExtensions(state, {".MID"});
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  EXPECT_EQ(state.fileCount, 0);
}

TEST_F(ScanTest, TheLastExistingCompanionGivesTheMark) {
  m.WriteFile("A/MUSIC/song.mid", "x");
  m.WriteFile("A/MUSIC/song.pcm", "x");
  m.WriteFile("A/MUSIC/song.pvi", "x");
  m.WriteFile("A/MUSIC/solo.mid", "x");
  m.WriteFile("A/MUSIC/solo.pc", "x");
  auto& state = Start();
  SetExtensions(state, {".MID"});
  // The rows are tried in order and a later hit replaces an earlier one: song has both .PCM and
  // .PVI and ends up with '#'. The file solo.pc exists too, yet solo keeps the blank mark.
  state.companionTable[0] = CompanionRow{".PCM", 2, '*'};
  state.companionTable[1] = CompanionRow{".PVI", 3, '#'};
  state.companionTable[2] = CompanionRow{".PC ", 3, '!'};  // too short ever to match
  state.companionCount = 3;
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  ASSERT_EQ(Names(state), (std::vector<std::string>{"SOLO    .MID", "SONG    .MID"}));
  EXPECT_EQ(state.fileTable[0].companion, ' ');
  EXPECT_EQ(state.fileTable[1].companion, '#');
}

TEST_F(ScanTest, EscWhileReadingTitlesLeavesQuestionMarksFromThatEntryOn) {
  for (int i = 0; i < 8; ++i)
    m.WriteFile("A/MUSIC/s" + std::to_string(i) + ".mid", MakeMidiFile("T" + std::to_string(i)));
  auto& state = Start();
  SetExtensions(state, {".MID"});
  state.companionTable[0] = CompanionRow{".MID", 1, '+'};  // every file is its own companion
  state.companionCount = 1;
  for (int i = 0; i < 5; ++i) m.keys.PushTypeAhead("x");  // read and dropped after entries 0..4
  // Esc is the sixth key, so it is read at entry 5. That entry gets "?" and a blank mark along
  // with those after it, unlike a refresh from the cache, where the entry at which Esc is read
  // keeps its title.
  m.keys.PushTypeAhead(kKeyEsc);
  ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
  ASSERT_EQ(state.fileCount, 8);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(state.fileTable[i].title, Fixed("T" + std::to_string(i), 64)) << i;
    EXPECT_EQ(state.fileTable[i].companion, '+') << i;
  }
  for (int i = 5; i < 8; ++i) {
    EXPECT_EQ(state.fileTable[i].title, Fixed("?", 64)) << i;
    EXPECT_EQ(state.fileTable[i].companion, ' ') << i;
  }
  // A scan that was broken off leaves no cache behind, so the question marks cannot come back as
  // cached titles.
  EXPECT_FALSE(m.Exists("A/MUSIC/QRXDIR.DAT"));
  EXPECT_EQ(m.keys.pending(), 0u);
}

// What the scan has to say goes to the progress handed in, and only there: it neither draws nor
// reads a key of its own.
class RecordedProgress final : public Progress {
 public:
  explicit RecordedProgress(int stopAfter) : stopAfter_(stopAfter) {}
  // The text is copied into a string because a string_view does not own its characters and may not
  // outlive the call.
  void Stage(std::string_view text) override { said.push_back(std::string(text)); }
  void Count(int done) override { counts.push_back(done); }
  // Answers no for the first stopAfter_ questions and yes from then on: with 2, the third call is
  // the first to return true.
  bool StopAsked() override { return ++asked > stopAfter_; }
  void Done() override { said.push_back("done"); }
  std::vector<std::string> said;
  std::vector<int> counts;
  int asked = 0;

 private:
  int stopAfter_;
};

TEST_F(ScanTest, ReportsToTheProgressHandedInAndStopsWhenItAsks) {
  for (int i = 0; i < 4; ++i)
    m.WriteFile("A/MUSIC/s" + std::to_string(i) + ".mid", MakeMidiFile("T" + std::to_string(i)));
  auto& state = Start();
  SetExtensions(state, {".MID"});
  // StatusProgress would take this key. With the recorder it must still be waiting after the scan,
  // and the first screen row must be unchanged.
  m.keys.PushTypeAhead(kKeyEsc);  // not the scan's to read
  const std::string before = m.Row(1);
  RecordedProgress progress(2);
  ScanDirectory(state, "A:\\MUSIC\\", progress);
  EXPECT_EQ(progress.said, (std::vector<std::string>{std::string(kTextSearchingFiles),
                                                     std::string(kTextSortingFiles),
                                                     std::string(kTextReadingTitles), "done"}));
  // Count comes before the question for the same entry, so both have reached 3 when the scan
  // stops. Entries 0 and 1 keep their titles, entry 3 is never reached, and Done is still called.
  EXPECT_EQ(progress.counts.back(), 3);
  EXPECT_EQ(progress.asked, 3);
  EXPECT_EQ(state.fileTable[1].title, Fixed("T1", 64));
  EXPECT_EQ(state.fileTable[3].title, Fixed("?", 64));
  EXPECT_EQ(m.keys.pending(), 1u);
  EXPECT_EQ(m.Row(1), before);
}

TEST_F(ScanTest, AnUnreadableDirectoryGivesAnEmptyTable) {
  auto& state = Start();
  SetExtensions(state, {".MID"});
  // Leftovers of an earlier listing are planted so that the test notices if the table is not
  // cleared when the folder cannot be read.
  state.fileCount = 3;
  state.fileTable[0].name = "OLD     .MID";
  ScanDirectory(state, "A:\\NOWHERE\\", StatusProgress(state));
  EXPECT_EQ(state.fileCount, 0);
  EXPECT_EQ(state.fileTable[0].name, Blanks(12));
}

// The base is padded to eight bytes and the extension to three after the dot. A name without an
// extension gets blanks instead of a dot, and ".." is kept whole and not split at its dots.
TEST(NameField, LaysOutBaseAndExtension) {
  EXPECT_EQ(NameField("SONG.MID"), "SONG    .MID");
  EXPECT_EQ(NameField("PIC.PI"), "PIC     .PI ");
  EXPECT_EQ(NameField("README"), "README      ");
  EXPECT_EQ(NameField(".."), "..          ");
}

}  // namespace
}  // namespace kv
