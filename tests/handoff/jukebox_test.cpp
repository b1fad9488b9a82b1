/*
 * Tests the jukebox in three stages: reading queue files, the screen that edits the queue, and the
 * step that hands one entry after another to a batch file. Most tests fill a state, push keys,
 * call the code and then compare screen rows, files and the queue. The way a call ends is part of
 * the result: ScriptEnded when the pushed keys run out, ProgramEnd when an entry was handed off, a
 * normal return when the screen was left or the chain is over. Between two starts only files carry
 * the chain on, with QRXJUKE.BOX holding the queue and the position of the next entry.
 */
#include "handoff/jukebox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "frame/error_trap.h"
#include "frame/startup.h"
#include "graphics/screen_copy.h"
#include "platform/dos/dos_errors.h"
#include "platform/machine/key_codes.h"
#include "screen/status_area.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::ScopedVariable;
using test::TestMachine;

std::string Config(const std::vector<std::string>& moreOptions = {}) {
  SampleConfiguration configuration = test::TwoPlayers();
  // The numbers choose the players of test::TwoPlayers(): a .MID entry is expected to run as
  // playa, a .PI entry as viewb.
  configuration.exec = {".MID=1", ".PI =2"};
  // The shortcut that the whole-chain test reaches with f3.
  configuration.direct = {"A:\\MUSIC\\PICS;Pictures"};
  configuration.qrxOpt = {"C6", "S1", "G-"};
  configuration.qrxOpt.insert(configuration.qrxOpt.end(), moreOptions.begin(), moreOptions.end());
  return configuration.Text();
}

// QRXJUKE.BOX as the selector writes it.
std::string Box(int position, const std::vector<std::string>& entries) {
  // The position becomes a second line after the count. With kNoPosition there is no such line,
  // which is the form of the numbered slot files.
  return JukeboxFileText(entries, position);
}

// A:\MUSIC\ holds ONE.MID and TWO.MID, A:\MUSIC\PICS\ MOON.PI and STAR.PI; B: is a removable
// drive without its disk. HomeDir is A:\TMP\.
class JukeboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m.MapDrive('B', "B", true);
    m.MakeDir("A/TMP");
    // The .PI files get MIDI bytes too: the player follows from the extension, so the contents do
    // not matter here.
    for (const char* name : {"ONE.MID", "TWO.MID", "PICS/MOON.PI", "PICS/STAR.PI"})
      m.WriteFile(std::string("A/MUSIC/") + name, MakeMidiFile(name));
    m.WriteFile("config/QRX.CFG", Config());
    m.SetCurrentDir('A', "MUSIC");
  }

  SharedState& Start() {
    SharedState& state = m.State();
    ParseConfiguration(state, m.ReadFile("config/QRX.CFG"));
    state.launchKind = ".COM";
    state.homeDir = "A:\\TMP\\";
    state.currentDrive = "A:\\";
    state.currentDir = "MUSIC\\";
    // The colour that the tests look for later, both under the cursor and in the message lines on
    // row 12.
    state.cursorColour = 6;
    return state;
  }

  // The play batch of a play from a directory of drive A:, a jukebox play unless said.
  static std::string JukeboxBatch(const std::string& dir, const std::string& commandLine,
                                  const std::string& code = "3") {
    // The batch enters the entry's directory, runs the player, returns to A:\MUSIC and leaves the
    // code in QRX for the next start. Code 3 makes that start go on with the chain, 0 belongs to
    // an ordinary play.
    return "@ECHO OFF\r\nA:\r\nCD A:\\" + dir + "\r\n" + commandLine +
           "\r\nCD A:\\MUSIC\r\nA:\r\nSET QRX=" + code + "\r\n";
  }

  void Press(const std::vector<std::string>& keys) {
    for (const auto& key : keys) m.keys.Push(key);
  }

  // The status text starts at column 45 of row 1. A shorter row gives an empty text, because
  // substr would throw for a start beyond the end.
  std::string StatusText() const {
    std::string row = m.Row(1);
    return row.size() > 44 ? row.substr(44) : "";
  }

  TestMachine m;
};

// Entries have a fixed form: the base name padded to eight characters, a dot, and the extension
// padded to three. The blank at the end of kMoon is therefore part of the entry. No file is made
// for kGone, and kOnB lies on the drive without a disk.
const std::string kOne = "A:\\MUSIC\\ONE     .MID";
const std::string kTwo = "A:\\MUSIC\\TWO     .MID";
const std::string kMoon = "A:\\MUSIC\\PICS\\MOON    .PI ";
const std::string kGone = "A:\\MUSIC\\GONE    .MID";
const std::string kOnB = "B:\\SONG    .MID";

// The bytes go in; entries and position are what must come out. withPosition says whether the
// second line is to be read as the position or already as an entry.
struct ReadCase {
  const char* what;
  std::string bytes;
  bool withPosition;
  std::vector<std::string> entries;
  int position;
};

// Bad counts, positions and lines are dropped or limited, not reported. A dropped line also moves
// the position: with position 2 and the first two of four lines rejected, kOne had index 2 in the
// file and has index 0 in the table, so 0 is expected.
TEST(JukeboxFileTest, ReadsWhatAFileHoldsWithinTheTable) {
  // Count 25 and position 21 both lie beyond the table. Twenty entries are kept and the position
  // becomes 20, equal to the count, which a step takes as the end of the chain.
  std::string twentyFive = " 25\r\n 21\r\n";
  for (int i = 0; i < 25; ++i) twentyFive += kOne + "\r\n";
  // A well-formed name in a directory of 200 characters, which the reader must leave out.
  const std::string longDir = "A:\\" + std::string(200, 'X') + "\\ONE     .MID";
  const ReadCase cases[] = {
      {"A slot file", " 2\r\n" + kOne + "\r\n" + kMoon + "\r\n", false, {kOne, kMoon}, kNoPosition},
      {"QRXJUKE.BOX", Box(1, {kOne, kTwo}), true, {kOne, kTwo}, 1},
      {"An empty file", "", true, {}, kNoPosition},
      {"A count line alone", " 2\r\n", true, {}, kNoPosition},
      {"A count above 20 keeps 20, its position beyond them ends the chain", twentyFive, true,
       std::vector<std::string>(20, kOne), 20},
      {"A negative count", "-3\r\n 0\r\n" + kOne + "\r\n", true, {}, kNoPosition},
      {"A position above the count", Box(3, {kOne, kTwo}), true, {kOne, kTwo}, kNoPosition},
      {"A negative position", " 1\r\n-1\r\n" + kOne + "\r\n", true, {kOne}, kNoPosition},
      {"Missing lines", " 5\r\n 1\r\n" + kOne + "\r\n" + kTwo + "\r\n", true, {kOne, kTwo}, 1},
      {"Lines beyond the count",
       " 1\r\n" + kOne + "\r\n" + kTwo + "\r\n",
       false,
       {kOne},
       kNoPosition},
      {"A position counts only the entries kept",
       " 4\r\n 2\r\nA:\\SONG.MID\r\n" + longDir + "\r\n" + kOne + "\r\n" + kTwo + "\r\n",
       true,
       {kOne, kTwo},
       0},
      {"Names that no listing gives are left out",
       " 5\r\n" + std::string("A:\\MUSIC\\*       .MID\r\nA:\\MUSIC\\one     .MID\r\n") +
           "A:\\MUSIC\\ONE.MID     \r\nA:\\..\\ETC\\ONE     .MID\r\nA:\\MUSIC\\ONE     .MI D\r\n",
       false,
       {},
       kNoPosition},
      {"A lone CR or LF ends a line, 1Ah the file",
       " 3\n 0\r" + kOne + "\n" + kTwo + "\x1a" + kMoon + "\r\n",
       true,
       {kOne, kTwo},
       0},
  };
  TestMachine m;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    JukeboxFile file = ReadJukeboxFile(m.State(), c.bytes, c.withPosition);
    // The table has a fixed size, so only its first count elements are compared.
    EXPECT_EQ(std::vector<std::string>(file.entries.begin(), file.entries.begin() + file.count),
              c.entries);
    EXPECT_EQ(file.position, c.position);
  }
}

// The slot rows of the jukebox screen from key presses.
struct ScreenCase {
  const char* what;
  int queued;  // entries 0 .. queued - 1
  std::vector<std::string> keys;
  std::vector<int> shown;  // which entries the slot rows show, from slot 0
  // The slot row of the cursor, counted from 0. It may lie below the last entry.
  int cursor;
  const char* status = "";  // the StatusArea afterwards, when it matters
};

// Entry(0) is SONG0 padded to the base width, so that it passes for a name from a listing.
std::string Entry(int i) {
  return "A:\\MUSIC\\" + Fixed("SONG" + std::to_string(i), kBaseWidth) + ".MID";
}

// DEL takes an entry out and INS puts it back at the cursor. In the longest case nine steps down
// reach entry 9, DEL takes it and the cursor goes up to row 8. Loading slot 5 then leaves three
// entries with the cursor still on row 8, so INS has no entry there to push down and appends: 20,
// 21, 22, 9.
TEST_F(JukeboxTest, ScreenKeysAgainstTheSlotRows) {
  const ScreenCase cases[] = {
      {"DEL on the last of three", 3, {kKeyDown, kKeyDown, kKeyDel}, {0, 1}, 1},
      {"INS puts it back at the cursor", 3, {kKeyDown, kKeyDown, kKeyDel, kKeyIns}, {0, 2, 1}, 1},
      {"INS at the top", 3, {kKeyDown, kKeyDel, kKeyUp, kKeyIns}, {1, 0, 2}, 0},
      {"INS below the last entry appends",
       10,
       {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown,
        kKeyDel, "l", "5", kKeyReturn, kKeyIns},
       {20, 21, 22, 9},
       8},
      {"INS with nothing taken", 2, {kKeyIns}, {0, 1}, 0},
      {"DEL on an empty queue", 0, {kKeyDown, kKeyDel}, {}, 1},
      {"Cursor down stops on the last entry",
       3,
       {kKeyDown, kKeyDown, kKeyDown, kKeyDown},
       {0, 1, 2},
       2},
      {"Cursor down walks an empty queue", 0, {kKeyDown, kKeyDown}, {}, 2},
      {"C and Y", 3, {"c", "y"}, {}, 0, "A:\\MUSIC\\"},
      {"C and N", 3, {"C", "n"}, {0, 1, 2}, 0, "A:\\MUSIC\\"},
      {"C waits for its answer", 3, {"C"}, {0, 1, 2}, 0, "All Clear OK?(Y/N)"},
      {"L of a slot of three into a queue of ten", 10, {"l", "5", kKeyReturn}, {20, 21, 22}, 0},
      {"L of a missing slot", 3, {"L", "7", kKeyReturn}, {0, 1, 2}, 0, "ファイルが見つかりません"},
      {"L of a missing slot asks again",
       3,
       {"L", "7", kKeyReturn, "x"},
       {0, 1, 2},
       0,
       "Load File Number?(0-9)"},
      {"L answered with a letter asks again",
       3,
       {"l", "a", kKeyReturn},
       {0, 1, 2},
       0,
       "Load File Number?(0-9)"},
      {"L answered with ESC", 3, {"l", kKeyEsc}, {0, 1, 2}, 0, "A:\\MUSIC\\"},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new machine for each case, so that neither the queue nor an entry taken with DEL reaches
    // the next one.
    TestMachine fresh;
    const std::vector<std::string> slotFive = {Entry(20), Entry(21), Entry(22)};
    fresh.WriteFile("config/QRXJUKE5.BOX", JukeboxFileText(slotFive, kNoPosition));
    SharedState& state = fresh.State();
    ParseConfiguration(state, Config());
    state.currentDrive = "A:\\";
    state.currentDir = "MUSIC\\";
    state.cursorColour = 6;
    for (int i = 0; i < c.queued; ++i) state.jukebox[state.jukeboxCount++] = Entry(i);
    for (const auto& key : c.keys) fresh.keys.Push(key);
    // No case leaves the screen itself; the keys run out while it waits for the next one. The
    // checks below see the screen as it stood at that moment.
    EXPECT_THROW(JukeboxScreen(state), ScriptEnded);

    EXPECT_EQ(state.jukeboxCount, static_cast<int>(c.shown.size()));
    // All rows of the page are compared, so an entry left behind below a shortened queue is
    // noticed too. The cut at 48 columns keeps the key help on the right out of the comparison.
    for (int s = 0; s < kPageRows; ++s) {
      std::string expected = " " + CountField(s + 1) + " ";
      if (s < static_cast<int>(c.shown.size())) expected += Entry(c.shown[s]);
      EXPECT_EQ(TrimRight(fresh.Row(s + 3).substr(0, 48)), TrimRight(expected)) << "slot " << s;
    }
    // Slot 0 is on row 3, and the number field fills six columns, so column 7 holds the first
    // character of the entry.
    EXPECT_EQ(fresh.screen.Cell(c.cursor + 3, 7).colour, 6);
    if (*c.status) {
      EXPECT_EQ(fresh.Row(1).substr(44), c.status);
    }
  }
}

// A slot of that name that is no file holds no queue: it is not found, and the session goes on.
TEST_F(JukeboxTest, ASlotThatIsNoRegularFileIsNotFound) {
  for (const std::string kind : {"folder", "fifo", "device link"}) {
    SCOPED_TRACE(kind);
    TestMachine fresh;
    const std::string slot = fresh.Host("config/QRXJUKE6.BOX").string();
    if (kind == "folder") {
      std::filesystem::create_directory(slot);
    } else if (kind == "fifo") {
      // Opening a fifo for reading blocks until a writer comes, and none does here: code that
      // simply opened the slot would hang.
      ASSERT_EQ(std::system(("mkfifo '" + slot + "'").c_str()), 0);
    } else {
      // Reading /dev/zero never reaches an end, so the kind of file must be judged behind the
      // link, not by the link itself.
      std::filesystem::create_symlink("/dev/zero", slot);
    }
    SharedState& state = fresh.State();
    ParseConfiguration(state, Config());
    state.currentDrive = "A:\\";
    state.currentDir = "MUSIC\\";
    state.jukebox[state.jukeboxCount++] = Entry(0);
    for (const std::string& key : std::vector<std::string>{"l", "6", kKeyReturn})
      fresh.keys.Push(key);
    EXPECT_THROW(JukeboxScreen(state), ScriptEnded);
    EXPECT_EQ(fresh.Row(1).substr(44), "ファイルが見つかりません");
    // The failed load must leave the queue as it was, not empty it first.
    EXPECT_EQ(state.jukeboxCount, 1);
    EXPECT_FALSE(state.errorFlag);
  }
}

TEST_F(JukeboxTest, TheScreenShowsItsKeysAndGivesTheListBack) {
  SharedState& state = Start();
  state.jukebox[state.jukeboxCount++] = kMoon;
  m.keys.Push(kKeyDown);
  EXPECT_THROW(JukeboxScreen(state), ScriptEnded);
  EXPECT_EQ(m.Row(3), "    1 A:\\MUSIC\\PICS\\MOON    .PI");
  EXPECT_EQ(m.Row(4), "    2                                              [C] Key = All Clear");
  EXPECT_EQ(m.Row(14), "   12                                              [DEL] Key = Push Stack");
  EXPECT_EQ(m.Row(22), "   20");

  // The same state enters the screen a second time. ESC leaves it, so this call returns without an
  // exception and the file list, here with no files, is drawn again.
  m.keys.Push(kKeyEsc);
  JukeboxScreen(state);
  EXPECT_EQ(m.Row(3), "");
  EXPECT_EQ(m.Row(24).substr(70), "   0");
}

// A slot file is read as far as its count line and that many entries, whatever follows them.
TEST_F(JukeboxTest, LReadsTheEntriesOfASlotFileOfAnySize) {
  SharedState& state = Start();
  // Two entries followed by 17 MiB on one line. A limit on the size of the whole file would reject
  // this slot, although the part that counts is short.
  m.WriteFile("config/QRXJUKE4.BOX",
              " 2\r\n" + kOne + "\r\n" + kMoon + "\r\n" + std::string(17 << 20, 'x') + "\r\n");
  Press({"l", "4", kKeyReturn});
  EXPECT_THROW(JukeboxScreen(state), ScriptEnded);
  EXPECT_EQ(state.jukeboxCount, 2);
  EXPECT_EQ(state.jukebox[0], kOne);
  EXPECT_EQ(state.jukebox[1], kMoon);
  EXPECT_FALSE(state.errorFlag);
}

TEST_F(JukeboxTest, SWritesTheSlotFileInTheCurrentDirectoryAfterY) {
  SharedState& state = Start();
  state.jukebox[state.jukeboxCount++] = kOne;
  state.jukebox[state.jukeboxCount++] = kMoon;
  // The x is no slot number, so the question stays open and takes the 5. The n then refuses the
  // writing.
  Press({"s", "x", kKeyReturn, "5", kKeyReturn, "n"});
  EXPECT_THROW(JukeboxScreen(state), ScriptEnded);
  EXPECT_FALSE(m.Exists("config/QRXJUKE5.BOX"));
  EXPECT_EQ(StatusText(), "A:\\MUSIC\\");

  // The queue is still in the state, so the second visit to the screen can save it without filling
  // it again.
  Press({"S", "5", kKeyReturn, "y"});
  EXPECT_THROW(JukeboxScreen(state), ScriptEnded);
  EXPECT_EQ(m.ReadFile("config/QRXJUKE5.BOX"), " 2\r\n" + kOne + "\r\n" + kMoon + "\r\n");
  // Slot files lie beside QRX.CFG; the running file QRXJUKE.BOX is the one kept in HomeDir.
  EXPECT_FALSE(m.Exists("A/TMP/QRXJUKE5.BOX"));
}

// One step: box is the running file before it, boxAfter the same file with the position moved
// behind the entry played.
struct PlayCase {
  const char* what;
  std::string box;
  std::string dir;  // where the batch goes
  std::string commandLine;
  std::string boxAfter;
  int missing = 0;  // entries named as missing, each until a key
};

// A start with QRX=3: the entry at the position is handed off at once.
TEST_F(JukeboxTest, AStepPlaysTheNextEntryThatCanBePlayed) {
  // The new position counts the entries passed over as well. From position 0 with GONE.MID first,
  // the step skips index 0, plays TWO.MID at index 1 and writes 2.
  const PlayCase cases[] = {
      {"The entry at the position", Box(1, {kOne, kTwo, kMoon}), "MUSIC", "playa TWO.MID",
       Box(2, {kOne, kTwo, kMoon})},
      {"A picture in another directory keeps its blank", Box(2, {kOne, kTwo, kMoon}), "MUSIC\\PICS",
       "viewb MOON.PI ", Box(3, {kOne, kTwo, kMoon})},
      {"A file that is gone is passed over", Box(0, {kGone, kTwo, kMoon}), "MUSIC", "playa TWO.MID",
       Box(2, {kGone, kTwo, kMoon}), 1},
      {"A drive that is not ready is passed over", Box(0, {kOnB, kOne}), "MUSIC", "playa ONE.MID",
       Box(2, {kOnB, kOne}), 1},
      {"Lines that are not entries do not count",
       " 3\r\n 1\r\nrubbish\r\n" + kOne + "\r\n" + kTwo + "\r\n", "MUSIC", "playa ONE.MID",
       Box(1, {kOne, kTwo})},
  };
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(c.what);
    m.Restart();
    SharedState& state = Start();
    m.WriteFile("A/TMP/QRXJUKE.BOX", c.box);
    // One key for each missing entry. With too few the step would end in ScriptEnded; a key too
    // many would show in pending() below.
    for (int i = 0; i < c.missing; ++i) m.keys.Push("x");
    EXPECT_THROW(JukeboxStep(state, JukeboxCaller::kStartUp), ProgramEnd);
    EXPECT_EQ(m.keys.pending(), 0u);
    EXPECT_EQ(m.ReadFile("config/CHILD.BAT"), JukeboxBatch(c.dir, c.commandLine));
    EXPECT_EQ(m.ReadFile("A/TMP/QRXJUKE.BOX"), c.boxAfter);
    // A step at start-up saves no list. That is done by the play key, before the first entry.
    EXPECT_FALSE(m.Exists("A/TMP/QRXSAVE.DAT"));
  }
}

TEST_F(JukeboxTest, AStepWithNothingToPlayEndsTheChain) {
  std::string twentyFive = " 25\r\n 21\r\n";
  for (int i = 0; i < 25; ++i) twentyFive += kOne + "\r\n";
  // A position equal to the count is the regular end, reached after the last entry was played. The
  // other cases must end in the same way, without a batch and without the running file.
  const std::pair<const char*, std::string> cases[] = {
      {"The position at the count", Box(2, {kOne, kTwo})},
      {"A position above the count", Box(5, {kOne, kTwo})},
      {"A negative position", " 2\r\n-1\r\n" + kOne + "\r\n" + kTwo + "\r\n"},
      {"No position line", " 2\r\n"},
      {"An empty file", ""},
      {"Beyond the twenty entries read", twentyFive},
      {"Nothing left that can be played", Box(0, {kGone, kOnB})},
  };
  for (const auto& [what, box] : cases) {
    SCOPED_TRACE(what);
    m.Restart();
    SharedState& state = Start();
    m.WriteFile("A/TMP/QRXJUKE.BOX", box);
    if (box == Box(0, {kGone, kOnB})) {
      m.keys.Push("x");  // a key for each of the two that are missing
      m.keys.Push("x");
    }
    // Returns normally, so that the caller can go on to the list.
    JukeboxStep(state, JukeboxCaller::kStartUp);
    EXPECT_EQ(m.keys.pending(), 0u);
    EXPECT_FALSE(m.Exists("A/TMP/QRXJUKE.BOX"));
    EXPECT_FALSE(m.Exists("config/CHILD.BAT"));
    EXPECT_EQ(state.currentDir, "MUSIC\\");
  }
}

// The line that names a missing entry's file, in the colour of messages, waits for its key.
TEST_F(JukeboxTest, AnEntryThatCannotBePlayedIsNamedUntilAKey) {
  // The message shows the name without the padding of the entry: GONE    .MID becomes GONE.MID.
  const std::pair<std::string, std::string> cases[] = {
      {kGone, "ファイルが見つかりません  A:\\MUSIC\\GONE.MID"},
      {kOnB, "ファイルが見つかりません  B:\\SONG.MID"},
  };
  for (const auto& [entry, line] : cases) {
    SCOPED_TRACE(entry);
    m.Restart();
    SharedState& state = Start();
    m.WriteFile("A/TMP/QRXJUKE.BOX", Box(0, {entry, kTwo}));
    // No key is pushed, so the step stops at the message. ProgramEnd here would mean that it went
    // on to TWO.MID without waiting.
    EXPECT_THROW(JukeboxStep(state, JukeboxCaller::kStartUp), ScriptEnded);
    EXPECT_EQ(m.Row(12), line);
    EXPECT_EQ(m.screen.Cell(12, 1).colour, 6);
  }
}

TEST_F(JukeboxTest, AMissingRunningFileGoesToTheErrorTrap) {
  SharedState& state = Start();
  // Caught by hand because the error number has to be compared as well as the type.
  try {
    JukeboxStep(state, JukeboxCaller::kStartUp);
    ADD_FAILURE() << "the step went on without its file";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number, kErrFileNotFound);
  }
}

// CTRL at a restart asks whether to stop: Y stops the chain, N and ESC go on with the next entry
// (and the CTRL that asked is dropped, so that the next start does not ask again), any other key
// asks again.
TEST_F(JukeboxTest, CtrlAsksWhetherToStopTheChain) {
  {
    SharedState& state = Start();
    m.WriteFile("A/TMP/QRXJUKE.BOX", Box(1, {kOne, kTwo}));
    m.keys.SetCtrlHeld(true);
    // RETURN is no answer to the question, so it is asked again and the keys run out with the
    // question still on the screen.
    m.keys.Push(kKeyReturn);
    EXPECT_THROW(JukeboxStep(state, JukeboxCaller::kStartUp), ScriptEnded);
    EXPECT_EQ(m.Row(12), std::string(29, ' ') + "演奏を停止しますか？(Y/N)");
    EXPECT_EQ(m.screen.Cell(12, 30).colour, 6);
    // Without an answer the chain is neither stopped nor moved on.
    EXPECT_TRUE(m.Exists("A/TMP/QRXJUKE.BOX"));
  }
  // The keys pressed at the question, and whether they stop the chain.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"y"}, true}, {{"x", "Y"}, true}, {{"n"}, false}, {{"N"}, false}, {{kKeyEsc}, false}};
  for (const auto& [keys, stops] : cases) {
    SCOPED_TRACE(keys.back());
    m.Restart();
    SharedState& state = Start();
    m.WriteFile("A/TMP/QRXJUKE.BOX", Box(1, {kOne, kTwo}));
    m.keys.SetCtrlHeld(true);
    Press(keys);
    // Taken before the step, so that exactly one reset can be expected of it.
    const int resets = m.keys.resets();
    if (stops) {
      JukeboxStep(state, JukeboxCaller::kStartUp);
      EXPECT_FALSE(m.Exists("A/TMP/QRXJUKE.BOX"));
      EXPECT_FALSE(m.Exists("config/CHILD.BAT"));
    } else {
      EXPECT_THROW(JukeboxStep(state, JukeboxCaller::kStartUp), ProgramEnd);
      EXPECT_EQ(m.ReadFile("config/CHILD.BAT"), JukeboxBatch("MUSIC", "playa TWO.MID"));
      EXPECT_EQ(m.ReadFile("A/TMP/QRXJUKE.BOX"), Box(2, {kOne, kTwo}));
      EXPECT_EQ(m.keys.resets(), resets + 1);
    }
    EXPECT_EQ(m.keys.pending(), 0u);
    m.keys.SetCtrlHeld(false);
  }
}

// The players chosen with f4 before the play key stay in force for the whole chain, and the
// record stays for the chain's last start.
TEST_F(JukeboxTest, TheChainPlaysWithThePlayersOfTheSettingsRecord) {
  m.WriteFile("config/QRX.CFG", Config({"E+"}));
  SharedState& before = Start();
  // Changed in the state only; the configuration file still names player 1.
  before.execTable[0].player = 2;  // .MID
  SaveSettings(before);

  // The new start parses player 1 for .MID again, so viewb in the batch can only come from the
  // settings record.
  m.Restart();
  SharedState& state = Start();
  m.WriteFile("A/TMP/QRXJUKE.BOX", Box(0, {kOne}));
  EXPECT_THROW(JukeboxStep(state, JukeboxCaller::kStartUp), ProgramEnd);
  EXPECT_EQ(m.ReadFile("config/CHILD.BAT"), JukeboxBatch("MUSIC", "viewb ONE.MID"));
  // The one handle is still allocated, which shows that the step did not release the record.
  EXPECT_EQ(m.ems.image().handles.size(), 1u);
}

// The play key when nothing gets played: CTRL held and Y, or no entry whose file is there. The
// list saved by the key comes back and nothing of the play is left.
TEST_F(JukeboxTest, APlayKeyThatPlaysNothingGivesTheListBack) {
  for (bool ctrl : {true, false}) {
    SCOPED_TRACE(ctrl ? "CTRL" : "files gone");
    m.Restart();
    SharedState& state = Start();
    // A list with one file, so that its return on row 3 can be seen.
    state.fileTable[0].name = "ONE     .MID";
    state.fileTable[0].title = Fixed("First", kTitleWidth);
    state.fileCount = 1;
    state.jukebox[state.jukeboxCount++] = ctrl ? kOne : kGone;
    m.keys.SetCtrlHeld(ctrl);
    m.keys.Push("p");
    m.keys.Push(ctrl ? "y" : "x");  // the answer to the question, or the key after the line
    JukeboxScreen(state);
    EXPECT_EQ(m.keys.pending(), 0u);
    EXPECT_EQ(m.Row(3), "  ONE     .MID First");
    EXPECT_EQ(state.jukeboxCount, 1);
    // The play key has to take back what it wrote: a leftover QRXJUKE.BOX or QRXSAVE.DAT would
    // look like a chain still under way.
    for (const char* file : {"config/CHILD.BAT", "A/TMP/QRXJUKE.BOX", "A/TMP/QRXSAVE.DAT"})
      EXPECT_FALSE(m.Exists(file)) << file;
  }
}

// Three entries from two directories, queued with J, played one start after another through the
// real start-up; the list of the play key's moment comes back after the last.
TEST_F(JukeboxTest, TheChainRunsThroughStartUpAndGivesTheListBack) {
  ScopedVariable home("TMP", "A:\\TMP");
  // One start of the program. Keys are pushed before run(), so they have to outlive the Restart()
  // in it, as do the files. The -1 turns keys that ran out into a failed comparison with 0.
  auto run = [&] {
    m.Restart();
    try {
      return RunSelector(m.FullPlatform(), "/PKV98 /C");
    } catch (const ScriptEnded&) {
      return -1;
    }
  };
  // A:\\MUSIC\\PICS\\ comes from the shortcut of f3.
  Press({"j", "y", kKeyDown, "j", "y", FunctionKey(3), kKeyReturn, kKeyDown, "j", "y",
         FunctionKey(7), "p"});
  // The first start has no QRX set: it queues the three files, and p hands off the first of them.
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(m.ReadFile("config/CHILD.BAT"), JukeboxBatch("MUSIC", "playa ONE.MID"));
  EXPECT_TRUE(m.Exists("A/TMP/QRXSAVE.DAT"));

  {
    // Stands for the SET QRX=3 at the end of the batch and holds for the three starts in this
    // block.
    ScopedVariable restarted("QRX", "3");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(m.ReadFile("config/CHILD.BAT"), JukeboxBatch("MUSIC", "playa TWO.MID"));
    // Played before the frame and the list are drawn.
    for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(m.Row(row), "") << "row " << row;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(m.ReadFile("config/CHILD.BAT"), JukeboxBatch("MUSIC\\PICS", "viewb STAR.PI "));
    // The last start: the list of the play key's moment, on which RETURN plays the file
    // under the cursor there, and the queue kept.
    Press({FunctionKey(7), kKeyEsc, kKeyReturn});
    // The position now equals the count, so this start ends the chain and takes its keys: f7 and
    // ESC visit the jukebox, RETURN plays from the list.
    EXPECT_EQ(run(), 0);
  }
  EXPECT_FALSE(m.Exists("A/TMP/QRXJUKE.BOX"));
  // The same file as in the last step of the chain, but with code 0, since this was an ordinary
  // play.
  EXPECT_EQ(m.ReadFile("config/CHILD.BAT"), JukeboxBatch("MUSIC\\PICS", "viewb STAR.PI ", "0"));
  const std::string resume = m.ReadFile("A/TMP/QRXSAVE.DAT");
  const std::string queue =
      " 3\r\n" + kOne + "\r\n" + kTwo + "\r\nA:\\MUSIC\\PICS\\STAR    .PI \r\n";
  // The queue stands at the end of the saved file in the form of a slot file, without a position
  // line.
  EXPECT_EQ(resume.substr(resume.size() - queue.size()), queue);
}

}  // namespace
}  // namespace kv
