/*
 * Drives copy, move and delete from the key press to the batch that would carry them out. Most of
 * the work goes through the main loop: a test lists A:\MUSIC\, feeds keys for marks, destination
 * and questions, and lets the loop run until the script is empty. The operation writes CHILD.BAT
 * and passes it to the command interpreter, whose place BatchRunner takes, so the batch text is
 * compared and no file is really copied or deleted. Leaving out the last key stops a run at a
 * question or message, which can then be read from the screen.
 */
#include "handoff/file_operation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "catalogue/scan.h"
#include "frame/main_loop.h"
#include "platform/machine/key_codes.h"
#include "screen/list_view.h"
#include "screen/status_area.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::SetExtensions;
using test::TestMachine;

// Compared with the first argument of the run and never started, so nothing has to exist at this
// path.
constexpr const char* kComspec = "/opt/kv/qrx-command";

// Stands in for the command interpreter: keeps the batch it was given and answers a status.
class BatchRunner : public ProgramRunner {
 public:
  explicit BatchRunner(TestMachine& machine) : machine_(machine) {}
  // A run by this way is refused and not recorded; the tests expect the batch to go through
  // RunSilently.
  bool Run(const std::vector<std::string>&, std::string&) override { return false; }
  bool RunSilently(const std::vector<std::string>& arguments, int& status, std::string&) override {
    calls.push_back(arguments);
    // The batch has to be read during the call, because the file is gone again once the operation
    // is over.
    batch = machine_.ReadFile("config/CHILD.BAT");
    status = answer;
    // The result is true even for a nonzero status, so a failing batch is reported through status
    // alone.
    return true;
  }
  // One runner serves all the cases of a test, so the calls and text of the case before must be
  // dropped, or the count of one call would fail.
  void Reset(int status = 0) {
    answer = status;
    batch.clear();
    calls.clear();
  }
  int answer = 0;
  std::string batch;
  std::vector<std::vector<std::string>> calls;

 private:
  TestMachine& machine_;
};

// A:\MUSIC\ lists A1..A5, SOLO.MID, SONG.MID and SONG.RCP (rows 0..7); the LYR files are
// companions, DOC is a ProgramTable extension. Drive B: has DEST\SUB\.
class FileOperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set in the environment of the whole test process, hence the removal in TearDown.
    setenv("COMSPEC", kComspec, 1);
    m.MapDrive('B', "B");
    m.MakeDir("B/DEST/SUB");
    m.WriteFile("B/DEST/KEEP.MID", "keep");
    for (const char* name : {"A1.MID", "A2.MID", "A3.MID", "A4.MID", "A5.MID", "SOLO.MID",
                             "SOLO.LYR", "SONG.MID", "SONG.RCP", "SONG.LYR"})
      m.WriteFile(std::string("A/MUSIC/") + name, name);
  }
  void TearDown() override { unsetenv("COMSPEC"); }

  SharedState& Start(int cursor) {
    auto& state = m.State();
    // The extensions must be registered before the scan, which lists files by them, and the view
    // is built from what the scan found.
    SetExtensions(state, {".MID", ".RCP"}, {".DOC"});
    state.platform.runner = &runner;
    state.cursorColour = 14;
    state.currentDrive = "A:\\";
    state.currentDir = "MUSIC\\";
    // One level, to agree with the single directory in currentDir.
    state.pathDepth = 1;
    ScanDirectory(state, "A:\\MUSIC\\", StatusProgress(state));
    BuildView(state);
    // Ten files were written; the two .LYR companions are not listed.
    EXPECT_EQ(state.viewCount, 8);
    state.cursorRow = cursor;
    return state;
  }
  // The main loop over the keys until they run out; first SPACE on each of the rows, in order,
  // from the cursor on row 0.
  void Run(SharedState& state, const std::vector<std::string>& keys,
           const std::vector<int>& marked = {}) {
    // SPACE marks a row and moves the cursor on by one, hence the extra step of row. For {5, 7}
    // this gives five DOWN, SPACE, one DOWN, SPACE. The rows must be in ascending order, since the
    // cursor is never moved up.
    int row = 0;
    for (int r : marked) {
      for (; row < r; ++row) m.keys.Push(kKeyDown);
      m.keys.Push(kKeySpace);
      ++row;
    }
    for (const auto& k : keys) m.keys.Push(k);
    // Running out of keys is the expected end: it shows that the operation came back to a loop
    // still asking for input. A normal return of MainLoop fails the test.
    EXPECT_THROW(MainLoop(state), ScriptEnded);
  }

  // Declared before the runner, which keeps a reference to it: members are built in this order and
  // destroyed in reverse.
  TestMachine m;
  BatchRunner runner{m};
};

// The drive chooser starts on A:; B: is the next row. The browser lists <Execute> and then the
// subdirectories, DEST first on B:.
const std::vector<std::string> kToDest = {kKeyDown, kKeyReturn, kKeyDown, kKeyReturn, kKeyReturn};
// The last RETURN takes <Execute> without entering a subdirectory, so the destination is the root
// of B: itself.
const std::vector<std::string> kToRootOfB = {kKeyDown, kKeyReturn, kKeyReturn};

std::vector<std::string> Keys(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

std::vector<std::string> Typed(const std::string& text) {
  std::vector<std::string> keys = {kKeyEsc};  // out of the drive chooser
  // One key for each byte, so the text has to be ASCII; a longer UTF-8 character would arrive in
  // pieces.
  for (char c : text) keys.push_back(std::string(1, c));
  keys.push_back(kKeyReturn);
  return keys;
}

// A row with marks needs cursor 0, because Run counts its DOWN keys from there.
struct BatchCase {
  const char* what;
  int cursor;
  std::vector<int> marked;  // from a cursor on row 0
  std::vector<std::string> keys;
  const char* lines;  // after "@ECHO OFF"
};

// The rows pin two rules that are easy to break. COPY takes the base name with .*, so companions
// go along, while DEL does so only if no other listed song shares the base name: SOLO.* also
// removes SOLO.LYR, but SONG.MID is named in full because SONG.RCP lies beside it. A single cursor
// entry has a blank before >NUL in its COPY line, marked entries have none.
TEST_F(FileOperationTest, BatchTexts) {
  const std::string home = m.Host("B").string();
  // The home folder is the host directory of B:, so that ~/DEST/SUB comes out as B:\DEST\SUB.
  test::ScopedVariable homeVariable("HOME", home.c_str());
  const BatchCase cases[] = {
      {"copy of the cursor entry",
       7,
       {},
       Keys({{"c"}, kToDest}),
       "COPY A:\\MUSIC\\SONG.* B:\\DEST >NUL\r\n"},
      {"copy of five marked entries",
       0,
       {0, 1, 2, 3, 4},
       Keys({{"C"}, kToDest}),
       "COPY A:\\MUSIC\\A1.* B:\\DEST>NUL\r\nCOPY A:\\MUSIC\\A2.* B:\\DEST>NUL\r\n"
       "COPY A:\\MUSIC\\A3.* B:\\DEST>NUL\r\nCOPY A:\\MUSIC\\A4.* B:\\DEST>NUL\r\n"
       "COPY A:\\MUSIC\\A5.* B:\\DEST>NUL\r\n"},
      {"RETURN in mark mode copies",
       0,
       {5},
       Keys({{kKeyReturn}, kToDest}),
       "COPY A:\\MUSIC\\SOLO.* B:\\DEST>NUL\r\n"},
      {"move answered yes",
       5,
       {},
       Keys({{"m"}, kToDest, {"y"}}),
       "COPY A:\\MUSIC\\SOLO.* B:\\DEST >NUL\r\nDEL A:\\MUSIC\\SOLO.*>NUL\r\n"},
      {"move answered no copies only",
       5,
       {},
       Keys({{"M"}, kToDest, {"n"}}),
       "COPY A:\\MUSIC\\SOLO.* B:\\DEST >NUL\r\n"},
      {"delete beside another song of the name",
       6,
       {},
       {"d", "Y"},
       "DEL A:\\MUSIC\\SONG.MID>NUL\r\n"},
      {"delete of a song alone with its companions",
       5,
       {},
       {"D", "y"},
       "DEL A:\\MUSIC\\SOLO.*>NUL\r\n"},
      {"delete of marked entries",
       0,
       {5, 7},
       {"d", "y"},
       "DEL A:\\MUSIC\\SOLO.*>NUL\r\nDEL A:\\MUSIC\\SONG.RCP>NUL\r\n"},
      {"drive root keeps its backslash",
       7,
       {},
       Keys({{"c"}, kToRootOfB}),
       "COPY A:\\MUSIC\\SONG.* B:\\ >NUL\r\n"},
      {"drive root for marked entries",
       0,
       {5, 6},
       Keys({{"c"}, kToRootOfB}),
       "COPY A:\\MUSIC\\SOLO.* B:\\>NUL\r\nCOPY A:\\MUSIC\\SONG.* B:\\>NUL\r\n"},
      {"deeper destination loses its final backslash",
       7,
       {},
       Keys({{"c"}, Typed("B:\\DEST\\SUB\\")}),
       "COPY A:\\MUSIC\\SONG.* B:\\DEST\\SUB >NUL\r\n"},
      {"typed in lower case",
       7,
       {},
       Keys({{"c"}, Typed("b:\\dest")}),
       "COPY A:\\MUSIC\\SONG.* B:\\DEST >NUL\r\n"},
      // A host path of a mapped drive stands for its DOS path.
      {"a typed host path",
       7,
       {},
       Keys({{"c"}, Typed(home + "/DEST")}),
       "COPY A:\\MUSIC\\SONG.* B:\\DEST >NUL\r\n"},
      {"a typed host path in the home folder",
       7,
       {},
       Keys({{"c"}, Typed("~/DEST/SUB")}),
       "COPY A:\\MUSIC\\SONG.* B:\\DEST\\SUB >NUL\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m.Restart();
    runner.Reset();
    auto& state = Start(c.cursor);
    Run(state, c.keys, c.marked);
    // An assertion, not an expectation, because the next line indexes the first call.
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0], (std::vector<std::string>{kComspec, "CHILD.BAT"}));
    EXPECT_EQ(runner.batch, std::string("@ECHO OFF\r\n") + c.lines);
    // Nothing is left for a later start to take for the selector's answer.
    EXPECT_FALSE(m.Exists("config/CHILD.BAT"));
    EXPECT_EQ(state.markMode, 0);
    EXPECT_EQ(state.markCount, 0);
    // The loop goes one past the last listed row, so the entry behind the list is checked for a
    // stray mark as well.
    for (int i = 0; i <= state.viewCount; ++i) EXPECT_EQ(state.viewTable[i].mark, ' ');
    // The path is back in the place where questions and messages are shown.
    EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\");
  }
}

TEST_F(FileOperationTest, AMoveOfEveryListedFileHasACopyAndADeleteLineForEach) {
  auto& state = m.State();
  state.platform.runner = &runner;
  state.currentDrive = "A:\\";
  state.currentDir = "MANY\\";
  // The table is filled by hand, without a scan or files behind it: what counts here is a batch
  // for a full list.
  state.viewCount = kMaxFiles;
  for (int i = 0; i < kMaxFiles; ++i) {
    // The base name is padded to its fixed width as in a scanned entry; the batch must come out
    // without those blanks.
    state.viewTable[i].file.name = Fixed("F" + std::to_string(i), kBaseWidth) + ".MID";
  }
  // HOME CLR marks the whole list, and the final y agrees to the deletion.
  Run(state, Keys({{kKeyHomeClr, "m"}, Typed("B:\\DEST"), {"y"}}));
  const std::string& batch = runner.batch;
  // One line for @ECHO OFF, then a COPY and a DEL for each file.
  EXPECT_EQ(std::count(batch.begin(), batch.end(), '\n'), 1 + 2 * kMaxFiles);
  // The last COPY stands directly before the first DEL, so no source is deleted until the copies
  // have all had their turn.
  EXPECT_NE(batch.find("\r\nCOPY A:\\MANY\\F499.* B:\\DEST>NUL\r\nDEL A:\\MANY\\F0.*>NUL\r\n"),
            std::string::npos);
  // The expected line has 24 characters with its line end; taking exactly the tail shows that
  // nothing was cut off or added.
  EXPECT_EQ(batch.substr(batch.size() - 24), "DEL A:\\MANY\\F499.*>NUL\r\n");
}

struct RefusalCase {
  const char* what;
  std::vector<std::string> keys;  // up to the message, which waits for a key
  const char* message;            // empty: cancelled without one
};

TEST_F(FileOperationTest, RefusedDestinationsRunNothingAndKeepTheMarks) {
  const RefusalCase cases[] = {
      {"the listed directory from the browser",
       {"c", kKeyReturn, kKeyReturn},
       "複写元と複写先が同じです。"},
      {"the listed directory typed without its backslash", Keys({{"m"}, Typed("A:\\MUSIC")}),
       "複写元と複写先が同じです。"},
      {"a drive that does not exist", Keys({{"c"}, Typed("Q:\\SONGS")}),
       "ドライブが非準備状態です。"},
      {"characters DOS forbids", Keys({{"m"}, Typed("B:\\DEST >NUL")}),
       "ファイル操作に失敗しました。"},
      {"no drive", Keys({{"c"}, Typed("DEST")}), "ファイル操作に失敗しました。"},
      {"deeper than the browser goes",
       Keys({{"c"}, Typed("B:\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11")}), "ディレクトリが深すぎます"},
      // A copy onto a file would replace it, and a move then delete its source.
      {"a typed destination that names a file", Keys({{"m"}, Typed("B:\\DEST\\KEEP.MID")}),
       "複写先のディレクトリがありません。"},
      {"a typed folder that is not there", Keys({{"c"}, Typed("B:\\NOWHERE")}),
       "複写先のディレクトリがありません。"},
      {"a host path on no drive", Keys({{"c"}, Typed("/proc/self")}),
       "ドライブ上のパスではありません。"},
      {"a host path that is not there", Keys({{"c"}, Typed("/no/such/folder")}),
       "ドライブ上のパスではありません。"},
      {"the typed destination left as it was", {"c", kKeyEsc, kKeyReturn}, ""},
      {"delete answered no", {"d", "n"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // First up to the message, then with a key for it.
    for (bool answered : {false, true}) {
      m.Restart();
      runner.Reset();
      auto& state = Start(0);
      // The directory remembered for A:, where the browser opens. In the first row, two RETURN
      // keys thus choose A: and then <Execute> on MUSIC itself, the directory being listed.
      state.savedDirs[0] = "MUSIC\\";
      std::vector<std::string> keys = c.keys;
      // Rows without a message get no extra key, so both passes are the same for them.
      if (answered && *c.message) keys.push_back(" ");
      Run(state, keys, {5, 7});
      EXPECT_TRUE(runner.calls.empty());
      EXPECT_EQ(state.markCount, 2);
      EXPECT_EQ(state.viewTable[5].mark, '*');
      EXPECT_EQ(state.viewTable[7].mark, '*');
      // Without its key the message still stands in row 1 when the script ends.
      if (!answered && *c.message) {
        EXPECT_EQ(m.Row(1).substr(44), c.message);
      } else {
        // A message leaves mark mode; a cancel keeps it.
        EXPECT_EQ(state.markMode, *c.message ? 0 : 1);
        EXPECT_EQ(m.Row(1).substr(44), *c.message ? "A:\\MUSIC\\" : "ファイルの指定");
      }
    }
  }
}

// A copy or move onto a folder that holds other files of the same host names asks first, naming
// how many; only Y or y goes on, anything else runs nothing and keeps the marks.
TEST_F(FileOperationTest, ACopyOntoFilesOfTheSameNamesAsksWhetherToReplaceThem) {
  // Rows 5 and 6 stand for SOLO.* and SONG.*. Of their files, SOLO.MID and SONG.LYR have a
  // namesake in DEST, which makes the 2 of the question; SONG.LYR counts although it is a
  // companion and not listed.
  m.WriteFile("B/DEST/SONG.LYR", "other lyrics");
  m.WriteFile("B/DEST/SOLO.MID", "other solo");
  // Another host name: a file of its own, replaced by nothing.
  m.WriteFile("B/DEST/song.rcp", "other song");
  // The empty answer leaves the question standing, and "\r" shows that RETURN is not taken for a
  // yes.
  for (const char* answer : {"", "Y", "n", "\r"}) {
    for (const char* key : {"c", "m"}) {
      SCOPED_TRACE(std::string(key) + " answered " + answer);
      m.Restart();
      runner.Reset();
      auto& state = Start(0);
      std::vector<std::string> keys = Keys({{key}, kToDest});
      if (*answer) keys.push_back(answer);
      // A move has a second question, about deleting the sources. After a refusal this key reaches
      // the main loop instead, where it must leave the marks alone.
      if (*answer && std::string(key) == "m") keys.push_back("y");
      Run(state, keys, {5, 6});
      if (!*answer) {
        EXPECT_EQ(m.Row(1).substr(44), "2個の同名ファイルを上書き？(Y/N)");
        EXPECT_TRUE(runner.calls.empty());
      } else if (std::string(answer) == "Y") {
        ASSERT_EQ(runner.calls.size(), 1u);
        // Searched for, not compared whole, since a move has DEL lines after the copies.
        EXPECT_NE(runner.batch.find("COPY A:\\MUSIC\\SONG.* B:\\DEST>NUL"), std::string::npos);
      } else {
        EXPECT_TRUE(runner.calls.empty());
        // As a cancel: the marks and mark mode stay.
        EXPECT_EQ(state.markCount, 2);
        EXPECT_EQ(m.Row(1).substr(44), "ファイルの指定");
      }
    }
  }
  EXPECT_EQ(m.ReadFile("B/DEST/SONG.LYR"), "other lyrics");
}

TEST_F(FileOperationTest, AFailedBatchIsReportedAndTheListScannedAgain) {
  for (bool answered : {false, true}) {
    m.Restart();
    // Status 1 makes the batch count as failed.
    runner.Reset(1);
    // The cursor starts on the last row, so that its return to row 0 below is visible.
    auto& state = Start(7);
    state.topIndex = 0;
    std::vector<std::string> keys = Keys({{"m"}, kToDest, {"y"}});
    if (answered) keys.push_back(" ");
    Run(state, keys);
    ASSERT_EQ(runner.calls.size(), 1u);
    if (!answered) {
      EXPECT_EQ(m.Row(1).substr(44), "ファイル操作に失敗しました。");
    } else {
      EXPECT_EQ(m.Row(1).substr(44), "A:\\MUSIC\\");
      EXPECT_EQ(state.cursorRow, 0);
      // Still eight files, because the runner moved nothing and the list is read anew from the
      // disk.
      EXPECT_EQ(state.viewCount, 8);
      EXPECT_EQ(m.Row(3), "  A1      .MID");
    }
  }
}

TEST_F(FileOperationTest, ASourceDriveThatGoesNotReadyDuringTheQuestionAnswersNo) {
  // R: holds a single file, so removing it leaves the drive empty; that is how this test takes the
  // disk out.
  m.MapDrive('R', "R", true);
  m.WriteFile("R/SONG.MID", "song");
  auto& state = m.State();
  SetExtensions(state, {".MID"});
  state.platform.runner = &runner;
  state.currentDrive = "R:\\";
  ScanDirectory(state, "R:\\", StatusProgress(state));
  BuildView(state);
  ASSERT_EQ(state.viewCount, 1);
  // The disk is taken out while the question waits.
  std::filesystem::remove(m.Host("R/SONG.MID"));
  // With the disk in place this key would agree to the deletion.
  m.keys.Push("y");
  // Called directly, without the main loop, so it has to return by itself once the question is
  // settled.
  FileOperation(state, FileOpMode::kDelete);
  EXPECT_TRUE(runner.calls.empty());
}

TEST_F(FileOperationTest, NothingToWorkOnDoesNothing) {
  auto& state = Start(0);
  state.viewCount = 0;
  // The row under the cursor is blanked too, so neither the count nor a leftover name offers a
  // file to work on.
  state.viewTable[0].file.name = Blanks(kNameWidth);
  // No keys are scripted: a mode that asked for a destination or an answer would end in
  // ScriptEnded and fail the test.
  for (auto mode : {FileOpMode::kCopy, FileOpMode::kMove, FileOpMode::kDelete})
    FileOperation(state, mode);
  EXPECT_TRUE(runner.calls.empty());
  EXPECT_EQ(m.keys.pending(), 0u);
}

struct SiblingCase {
  const char* what;
  std::vector<const char*> files;
  const char* extension;
  bool expected;
};

// A sibling is another file with the same base name and a registered extension, shown or hidden.
// Companions do not count, and the answer is no when the named file itself is not there, even if
// SONG.RCP is.
TEST(HasSiblingFile, AnotherRegisteredExtensionOfTheBaseName) {
  const SiblingCase cases[] = {
      {"another ExecTable extension", {"SONG.MID", "SONG.RCP"}, ".MID", true},
      {"a ProgramTable extension", {"SONG.MID", "SONG.DOC"}, ".MID", true},
      {"a hidden extension counts", {"SONG.MID", "SONG.PI"}, ".MID", true},
      {"the blank of .PI  is no part of the name", {"SONG.PI", "SONG.MID"}, ".PI ", true},
      {"only a companion", {"SONG.MID", "SONG.LYR"}, ".MID", false},
      {"the file itself is missing", {"SONG.RCP"}, ".MID", false},
      {"another base name", {"SONG.MID", "SONGS.RCP"}, ".MID", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine m;
    for (const char* file : c.files) m.WriteFile(std::string("A/DIR/") + file, "x");
    auto& state = m.State();
    SetExtensions(state, {".MID", ".RCP", ".PI "}, {".DOC"});
    // Index 2 is .PI in the list above; hiding it must not keep SONG.PI from counting.
    state.showFlags[2][0] = kHidden;
    // The base name is passed padded to eight characters, as the view table holds it, and must
    // match SONG but not SONGS.
    EXPECT_EQ(HasSiblingFile(state, "A:\\", "DIR\\", "SONG    ", c.extension), c.expected);
  }
}

}  // namespace
}  // namespace kv
