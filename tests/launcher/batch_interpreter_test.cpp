/*
 * Runs small DOS batch texts through the batch interpreter on a test machine with drives A: and
 * B:, then checks files, variables, messages and result flags. Drives and directories live in the
 * machine's DOS object, while environment, working directory and output streams belong to the
 * interpreter and outlast a single run. Tests that loop over cases therefore restart the machine
 * and clear streams or variables themselves. Programs are real: a small shell script on the test's
 * PATH writes its directory and arguments to a file that the test reads back. The later tests
 * cover the launcher's quiet and announcing modes.
 */
#include "launcher/batch_interpreter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "handoff/hand_off.h"
#include "platform/dos/dos_names.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Records its working directory and its arguments, one a line, into $RECORD; ends with $STATUS.
constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$RECORD\"\n"
    "exit ${STATUS:-0}\n";

// Holds the machine, the interpreter and its captured output. The host folder config is the
// interpreter's working directory, apart from A: and B:, so a test can tell a lookup there from
// one in a DOS current directory.
class BatchInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.MapDrive('B', "B");
    machine.MakeDir("A/MUSIC/DEEP");
    machine.MakeDir("B/DEST");
    machine.WriteFile("A/MUSIC/SONG.MID", "song");
    machine.WriteFile("A/MUSIC/SONG.LYR", "lyrics");
    machine.WriteFile("A/MUSIC/SONG2.MID", "song two");
    machine.WriteFile("bin/record", kRecorder);
    fs::permissions(machine.Host("bin/record"), fs::perms::owner_all);
    record = machine.Host("record.txt").string();
    // The test's own bin comes first, so record is found there, and /usr/bin:/bin supplies what
    // the script itself needs. KEEP is there for a test to remove.
    interpreter.environment = {"PATH=" + machine.Host("bin").string() + ":/usr/bin:/bin",
                               "RECORD=" + record, "KEEP=1"};
    interpreter.workingDir = machine.Host("config").string();
    interpreter.out = &out;
    interpreter.err = &err;
  }

  BatchResult Run(const std::string& text) {
    // Fetched on each run because tests call Restart() in between; a pointer taken once in SetUp
    // would depend on the DOS object staying in place.
    interpreter.dos = &machine.Dos();
    return RunBatchText(interpreter, text);
  }

  // The marker keeps an unset variable apart from one that is set to an empty value.
  std::string Variable(const std::string& name) {
    std::string value;
    return FindVariable(interpreter.environment, name, value) ? value : "<unset>";
  }

  // DOS counts drives from 1 here, as 0 means the default drive: 'B' gives 2. The result has
  // neither drive nor leading backslash, so the root is an empty string.
  std::string CurrentDir(char letter) {
    std::string dir;
    machine.Dos().GetCurrentDirectory(letter - 'A' + 1, dir);
    return dir;
  }

  std::vector<std::string> Recorded() {
    std::vector<std::string> lines;
    std::istringstream in(machine.ReadFile("record.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The recorder prints pwd -P, which resolves links, so expected paths must be resolved too. The
  // path has to exist, or fs::canonical throws.
  std::string Canonical(const std::string& relative) {
    return fs::canonical(machine.Host(relative)).string();
  }

  test::TestMachine machine;
  Interpreter interpreter;
  std::ostringstream out, err;
  std::string record;
};

// Each drive keeps its own current directory, and CD with a drive letter does not change the
// default drive. A line that fails prints its message and the following lines still run: after the
// bad Q: the CD \MUSIC acts on A:.
TEST_F(BatchInterpreterTest, DriveAndDirectoryLinesChangeOnlyWhatTheyName) {
  struct Case {
    const char* batch;
    char defaultDrive;
    const char* dirA;
    const char* dirB;
    const char* message;  // expected in the output, or empty
  };
  const Case cases[] = {
      {"CD B:\\DEST", 'A', "", "DEST", ""},
      {"B:\r\nCD DEST", 'B', "", "DEST", ""},
      {"CD \\MUSIC\r\nCD DEEP", 'A', "MUSIC\\DEEP", "", ""},
      {"CD A:\\MUSIC\\DEEP\r\nCD ..", 'A', "MUSIC", "", ""},
      {"CD\\MUSIC", 'A', "MUSIC", "", ""},
      {"Q:\r\nCD \\MUSIC", 'A', "MUSIC", "", "Invalid drive"},
      {"CD \\NOWHERE\r\nCD B:\\DEST", 'A', "", "DEST", "Invalid directory"},
      {"CD Q:\\MUSIC", 'A', "", "", "Invalid drive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.batch);
    // Puts the default drive and the current directories back; the second case ends on B:, yet the
    // third expects to start on A:.
    machine.Restart();
    out.str("");
    BatchResult result = Run(std::string("@ECHO OFF\r\n") + c.batch);
    EXPECT_FALSE(result.programFailed);
    EXPECT_EQ(machine.Dos().GetDefaultDrive(), c.defaultDrive - 'A');
    EXPECT_EQ(CurrentDir('A'), c.dirA);
    EXPECT_EQ(CurrentDir('B'), c.dirB);
    if (*c.message) {
      EXPECT_NE(out.str().find(c.message), std::string::npos) << out.str();
    } else {
      EXPECT_EQ(out.str(), "");
    }
  }
}

// The prompt shows the directory before the line takes effect, so CD \MUSIC appears after A:\> and
// the next echoed line after A:\MUSIC>. ECHO OFF is itself still echoed; @ hides just its own
// line.
TEST_F(BatchInterpreterTest, EchoShowsThePromptAndTheLineUnlessSuppressed) {
  Run("CD \\MUSIC\r\n@SET HIDDEN=1\r\nECHO OFF\r\nSET SILENT=1\r\nECHO done");
  EXPECT_EQ(out.str(), "A:\\>CD \\MUSIC\nA:\\MUSIC>ECHO OFF\ndone\n");
  // The next batch starts with echo on again, as at the DOS prompt.
  out.str("");
  Run("SET AGAIN=1");
  EXPECT_EQ(out.str(), "A:\\MUSIC>SET AGAIN=1\n");
}

TEST_F(BatchInterpreterTest, CopyToADriveCopiesIntoItsCurrentDirectory) {
  machine.SetCurrentDir('B', "DEST");
  // The cursor entry's form has a blank before >NUL, the selected entries' form none.
  BatchResult result =
      Run("@ECHO OFF\r\nCOPY A:\\MUSIC\\SONG.* B: >NUL\r\nCOPY A:\\MUSIC\\SONG2.* B:>NUL");
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(machine.ReadFile("B/DEST/SONG.MID"), "song");
  EXPECT_EQ(machine.ReadFile("B/DEST/SONG.LYR"), "lyrics");
  EXPECT_EQ(machine.ReadFile("B/DEST/SONG2.MID"), "song two");
  // B: without a backslash means the drive's current directory, here DEST, and not its root.
  EXPECT_FALSE(machine.Exists("B/SONG.MID"));
  EXPECT_EQ(out.str(), "");
  // The copy keeps the date and time of its source, as DOS does.
  EXPECT_EQ(fs::last_write_time(machine.Host("B/DEST/SONG.MID")),
            fs::last_write_time(machine.Host("A/MUSIC/SONG.MID")));
}

TEST_F(BatchInterpreterTest, CopyDestinations) {
  struct Case {
    const char* line;
    std::vector<const char*> created;
  };
  const Case cases[] = {
      {"COPY A:\\MUSIC\\*.MID B:\\>NUL", {"B/SONG.MID", "B/SONG2.MID"}},
      {"COPY A:\\MUSIC\\*.MID B:\\DEST>NUL", {"B/DEST/SONG.MID", "B/DEST/SONG2.MID"}},
      {"COPY A:\\MUSIC\\SONG?.MID B:\\DEST\\", {"B/DEST/SONG.MID", "B/DEST/SONG2.MID"}},
      {"COPY A:\\MUSIC\\SONG.MID B:\\DEST\\NEW.MID", {"B/DEST/NEW.MID"}},
      {"COPY A:\\MUSIC\\*.MID B:\\*.BAK", {"B/SONG.BAK", "B/SONG2.BAK"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Starts from an empty destination, or a file left by an earlier case would satisfy the checks
    // of a later one.
    fs::remove_all(machine.Host("B"));
    machine.MakeDir("B/DEST");
    machine.Restart();
    BatchResult result = Run(std::string("@ECHO OFF\r\n") + c.line);
    EXPECT_FALSE(result.stopped) << err.str();
    for (const char* path : c.created) EXPECT_TRUE(machine.Exists(path)) << path;
  }
  // The output is not cleared between cases, so this finds the count printed by the copy to
  // NEW.MID, which takes one file and has no >NUL.
  EXPECT_NE(out.str().find("1 file(s) copied"), std::string::npos);
}

// A move is a COPY followed by a DEL, so going on after a failed COPY would delete the only copy
// of the song. Each line here must set stopped, leave the sources intact and keep both the DEL and
// the SET from running.
TEST_F(BatchInterpreterTest, AFailedCopyStopsTheBatchBeforeItsDeletes) {
  // The song's folder under other names: a host link to it, and the alias of a link whose host
  // name is no DOS name.
  fs::create_directory_symlink(machine.Host("A/MUSIC"), machine.Host("A/LINK"));
  fs::create_directory_symlink(machine.Host("A/MUSIC"), machine.Host("A/music link"));
  const std::string alias = AssignDosNames({"LINK", "MUSIC", "music link"})[2];
  const std::string failures[] = {
      "COPY A:\\MUSIC\\NONE.* B:\\DEST>NUL",           // copies nothing
      "COPY A:\\MUSIC\\SONG.* B:\\NOWHERE\\>NUL",      // the destination is missing
      "COPY A:\\MUSIC\\SONG2.* B:\\NOWHERE>NUL",       // one file, and no folder of that name
      "COPY A:\\MUSIC\\SONG.MID A:\\MUSIC>NUL",        // onto itself
      "COPY A:\\MUSIC\\SONG.* a:\\music\\>NUL",        // onto itself, in other letters
      "COPY A:\\MUSIC\\SONG.* A:\\LINK>NUL",           // onto itself through a link
      "COPY A:\\MUSIC\\SONG.* A:\\" + alias + ">NUL",  // onto itself through an alias
      "COPY A:\\MUSIC\\*.MID B:\\DEST\\ONE.MID>NUL",   // several files into one
      "COPY A:\\MUSIC\\SONG.* B:\\DEST>B:\\LOG.TXT",   // a redirection it cannot follow
  };
  for (const auto& line : failures) {
    SCOPED_TRACE(line);
    // Sources, B/NOWHERE and AFTER are put back for every case, so that one failing line cannot
    // spoil or hide the result of the next.
    machine.WriteFile("A/MUSIC/SONG.MID", "song");
    machine.WriteFile("A/MUSIC/SONG.LYR", "lyrics");
    fs::remove_all(machine.Host("B/NOWHERE"));
    RemoveVariable(interpreter.environment, "AFTER");
    err.str("");
    machine.Restart();
    BatchResult result =
        Run(std::string("@ECHO OFF\r\n") + line + "\r\nDEL A:\\MUSIC\\SONG.*>NUL\r\nSET AFTER=1");
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(machine.ReadFile("A/MUSIC/SONG.MID"), "song");
    EXPECT_EQ(machine.ReadFile("A/MUSIC/SONG.LYR"), "lyrics");
    // A single file sent to a missing folder must not be written as a file with the folder's name.
    EXPECT_FALSE(machine.Exists("B/NOWHERE"));
    EXPECT_EQ(Variable("AFTER"), "<unset>");
    EXPECT_NE(err.str().find("COPY failed"), std::string::npos);
  }
}

TEST_F(BatchInterpreterTest, NamesWithoutADriveAreInTheDefaultDrivesCurrentDirectory) {
  machine.WriteFile("config/OLD.LYR", "the configuration's own");
  machine.WriteFile("config/CHILD.BAT", "batch");
  BatchResult result =
      Run("@ECHO OFF\r\nCD \\MUSIC\r\nCOPY SONG.MID B:\\DEST\r\nCOPY SONG2.MID COPY.MID\r\n"
          "DEL *.LYR\r\nDEL CHILD.BAT");
  EXPECT_FALSE(result.stopped || result.deleteFailed) << err.str();
  EXPECT_EQ(machine.ReadFile("B/DEST/SONG.MID"), "song");
  EXPECT_EQ(machine.ReadFile("A/MUSIC/COPY.MID"), "song two");
  EXPECT_FALSE(machine.Exists("A/MUSIC/SONG.LYR"));
  EXPECT_TRUE(machine.Exists("config/OLD.LYR"));
  // The selector's batch keeps its place in the working directory.
  EXPECT_FALSE(machine.Exists("config/CHILD.BAT"));
}

// The destination already holds a link under the name to be copied. Opening it for writing would
// change outside.txt, which lies outside both drives, so the link itself has to give way to a
// regular file.
TEST_F(BatchInterpreterTest, ACopyReplacesALinkInTheDestinationInsteadOfWritingThroughIt) {
  machine.WriteFile("outside.txt", "keep me");
  fs::create_symlink(machine.Host("outside.txt"), machine.Host("B/DEST/SONG.MID"));
  BatchResult result = Run("@ECHO OFF\r\nCOPY A:\\MUSIC\\SONG.* B:\\DEST>NUL");
  EXPECT_FALSE(result.stopped) << err.str();
  EXPECT_EQ(machine.ReadFile("outside.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink(machine.Host("B/DEST/SONG.MID")));
  EXPECT_EQ(machine.ReadFile("B/DEST/SONG.MID"), "song");
}

TEST_F(BatchInterpreterTest, AMoveCopiesThenDeletes) {
  BatchResult result =
      Run("@ECHO OFF\r\nCOPY A:\\MUSIC\\SONG.* B:\\DEST >NUL\r\nDEL A:\\MUSIC\\SONG.*>NUL");
  EXPECT_FALSE(result.stopped);
  EXPECT_TRUE(machine.Exists("B/DEST/SONG.MID"));
  EXPECT_TRUE(machine.Exists("B/DEST/SONG.LYR"));
  EXPECT_FALSE(machine.Exists("A/MUSIC/SONG.MID"));
  EXPECT_FALSE(machine.Exists("A/MUSIC/SONG.LYR"));
  // SONG.* matches the whole stem, so SONG2.MID is not part of the move.
  EXPECT_TRUE(machine.Exists("A/MUSIC/SONG2.MID"));
}

// Unlike a failed COPY, a DEL that finds nothing does not end the batch. It is noted in
// deleteFailed, and the later DEL and SET still take effect.
TEST_F(BatchInterpreterTest, DelOfNothingSaysSoAndGoesOn) {
  BatchResult result =
      Run("@ECHO OFF\r\nDEL A:\\MUSIC\\NONE.*\r\nDEL A:\\MUSIC\\*.LYR\r\nSET AFTER=1");
  EXPECT_FALSE(result.stopped);
  EXPECT_TRUE(result.deleteFailed);
  EXPECT_NE(out.str().find("File not found"), std::string::npos);
  EXPECT_FALSE(machine.Exists("A/MUSIC/SONG.LYR"));
  EXPECT_TRUE(machine.Exists("A/MUSIC/SONG.MID"));
  EXPECT_EQ(Variable("AFTER"), "1");
}

// The empty word is tried alone, first and last. DEL SONG.LYR "" must not remove SONG.LYR either,
// so the words have to be checked before the first file is touched.
TEST_F(BatchInterpreterTest, AnEmptyFileWordFailsTheLineAndTouchesNothing) {
  // An empty word would otherwise stand for every file of the current directory.
  const std::string lines[] = {
      "DEL \"\"",           "DEL \"",    "DEL \"\" NOSUCH.TXT",
      "DEL SONG.LYR \"\"",  "COPY \"\"", "COPY \"\" B:\\DEST",
      "COPY SONG.MID \"\"",
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line);
    out.str("");
    err.str("");
    RemoveVariable(interpreter.environment, "AFTER");
    machine.Restart();
    // Makes A:\MUSIC current, so that an empty word read as "every file here" would have songs to
    // delete or copy.
    BatchResult result = Run("@ECHO OFF\r\nCD A:\\MUSIC\r\n" + line + "\r\nSET AFTER=1");
    // A failed DEL shows in deleteFailed and a failed COPY in stopped; one check serves both kinds
    // of line.
    EXPECT_TRUE(result.deleteFailed || result.stopped);
    EXPECT_NE(out.str().find("Invalid file name"), std::string::npos) << out.str();
    EXPECT_EQ(machine.ReadFile("A/MUSIC/SONG.MID"), "song");
    EXPECT_EQ(machine.ReadFile("A/MUSIC/SONG.LYR"), "lyrics");
    EXPECT_EQ(machine.ReadFile("A/MUSIC/SONG2.MID"), "song two");
    EXPECT_TRUE(fs::is_empty(machine.Host("B/DEST")));
    EXPECT_FALSE(machine.Exists("A/SONG.MID"));
  }
}

// Names are stored in upper case, values keep their runs of blanks, an empty value removes the
// variable, and SET alone lists what is left.
TEST_F(BatchInterpreterTest, SetChangesTheEnvironment) {
  Run("@ECHO OFF\r\nSET qrx=2\r\nSET WORDS=a b  c\r\nSET KEEP=\r\nSET");
  EXPECT_EQ(Variable("QRX"), "2");
  EXPECT_EQ(Variable("WORDS"), "a b  c");
  EXPECT_EQ(Variable("KEEP"), "<unset>");
  EXPECT_NE(out.str().find("QRX=2\n"), std::string::npos);
  EXPECT_EQ(out.str().find("KEEP="), std::string::npos);
}

// Naming a batch hands control over for good, as in DOS without CALL. FIRST is set, other.bat sets
// FROM=other, then NEXT.BAT sets FROM=next; the SET NOT lines after each hand-over are not
// reached. The lower-case other.bat still finds OTHER.BAT.
TEST_F(BatchInterpreterTest, ANamedBatchTakesOverAndDoesNotComeBack) {
  machine.WriteFile("config/OTHER.BAT", "SET FROM=other\r\nNEXT.BAT\r\nSET NOT=reached");
  // Not in the working directory: found in the current directory of the default drive.
  machine.WriteFile("A/MUSIC/NEXT.BAT", "SET FROM=next");
  machine.SetCurrentDir('A', "MUSIC");
  BatchResult result = Run("@ECHO OFF\r\nSET FIRST=1\r\nother.bat\r\nSET NOT=reached");
  EXPECT_FALSE(result.programFailed);
  EXPECT_EQ(Variable("FIRST"), "1");
  EXPECT_EQ(Variable("FROM"), "next");
  EXPECT_EQ(Variable("NOT"), "<unset>");

  result = Run("@ECHO OFF\r\nMISSING.BAT");
  EXPECT_TRUE(result.programFailed);
  EXPECT_NE(err.str().find("MISSING.BAT: batch file not found"), std::string::npos);
}

TEST_F(BatchInterpreterTest, TheExitBatchClearsTheVariablesAndDeletesItself) {
  machine.WriteFile("config/CHILD.BAT", ExitBatch());
  interpreter.environment.push_back("QRX=0");
  interpreter.environment.push_back("QBGRPNEC=1");
  // RunBatchFile is called directly here, without the fixture's Run, so the DOS object must be set
  // by hand.
  interpreter.dos = &machine.Dos();
  BatchResult result = RunBatchFile(interpreter, kChildBatch);
  EXPECT_TRUE(result.read);
  EXPECT_FALSE(result.programFailed);
  EXPECT_FALSE(machine.Exists("config/CHILD.BAT"));
  EXPECT_EQ(Variable("QRX"), "<unset>");
  EXPECT_EQ(Variable("QBGRPNEC"), "<unset>");
  EXPECT_NE(out.str().find("\x1b[2J"), std::string::npos);

  // The batch deleted itself in the first run, so there is nothing left to read; read tells this
  // case from a batch that ran.
  EXPECT_FALSE(RunBatchFile(interpreter, kChildBatch).read);
}

TEST_F(BatchInterpreterTest, TheLaunchersOwnBatchesLeaveTheTerminalAlone) {
  machine.WriteFile("config/CHILD.BAT", ExitBatch());
  interpreter.quiet = true;
  interpreter.dos = &machine.Dos();
  BatchResult result = RunBatchFile(interpreter, kChildBatch);
  EXPECT_FALSE(result.programFailed);
  EXPECT_FALSE(machine.Exists("config/CHILD.BAT"));
  EXPECT_EQ(out.str(), "");  // nothing echoed, and the screen not cleared
}

// A word that names an existing file or folder in the current directory, in either case, reaches
// the program as its full host path. Others, such as -x and NONE.MID, pass unchanged, and quotes
// keep two blanks inside one word. The closing CD shows that the batch continues after the
// program.
TEST_F(BatchInterpreterTest, AProgramGetsItsWordsAndRunsInTheCurrentDirectory) {
  BatchResult result =
      Run("@ECHO OFF\r\nA:\r\nCD A:\\MUSIC\r\nrecord -x song.mid SONG2.MID NONE.MID \"two  words\" "
          "DEEP\r\nCD A:\\");
  EXPECT_FALSE(result.programFailed) << err.str();
  std::vector<std::string> expected = {
      Canonical("A/MUSIC"),           "-x",       Canonical("A/MUSIC/SONG.MID"),
      Canonical("A/MUSIC/SONG2.MID"), "NONE.MID", "two  words",
      Canonical("A/MUSIC/DEEP")};
  EXPECT_EQ(Recorded(), expected);
  EXPECT_EQ(CurrentDir('A'), "");
}

// A host program cannot use a DOS path, so TMP is translated in what the program receives, while
// the batch's variable keeps its DOS form.
TEST_F(BatchInterpreterTest, AProgramSeesTheTemporaryFolderAsAHostPath) {
  machine.MakeDir("A/STATE");
  machine.WriteFile("bin/record", "#!/bin/sh\nprintf '%s\\n' \"$TMP\" > \"$RECORD\"\n");
  BatchResult result = Run("@ECHO OFF\r\nSET TMP=A:\\STATE\\\r\nrecord\r\n");
  EXPECT_FALSE(result.programFailed) << err.str();
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(fs::path(Recorded()[0]), machine.Host("A/STATE"));
  EXPECT_EQ(Variable("TMP"), "A:\\STATE\\");  // the batch's own value is left as it was
}

// The batch holds just the DOS alias, and the program must get the exact host name as one
// argument. A name such as -rf.mid arrives as a full path, so it starts with a slash and is not
// taken for an option.
TEST_F(BatchInterpreterTest, HostileNamesReachTheProgramAsOneFile) {
  const std::vector<std::string> names = {"a;b $(touch PWNED).mid", "-rf.mid", "x`id`|y.mid",
                                          "\xff\xfe.mid", "\"q\" 'r'.mid"};
  for (const auto& name : names) machine.WriteFile("A/MUSIC/" + name, "x");
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    machine.Restart();
    // The DOS name that the selector would write into the batch.
    std::string dosName;
    SearchArea area{};
    machine.Dos().SetDiskTransferArea(&area);
    // Walks the folder as a DOS program does. Each hit leaves its name, ended by a zero byte, at
    // offset 30 of the transfer area; HostPath then tells which host file the alias stands for.
    for (int s = machine.Dos().FindFirst("A:\\MUSIC\\*.*", 0); s == 0;
         s = machine.Dos().FindNext()) {
      std::string host;
      std::string candidate(reinterpret_cast<const char*>(area.data() + 30));
      machine.Dos().HostPath("A:\\MUSIC\\" + candidate, host);
      if (fs::path(host).filename() == name) dosName = candidate;
    }
    // The area is a local of this loop, so DOS must let go of it before it goes out of scope.
    machine.Dos().SetDiskTransferArea(nullptr);
    ASSERT_FALSE(dosName.empty());
    BatchResult result = Run("@ECHO OFF\r\nCD \\MUSIC\r\nrecord " + dosName);
    EXPECT_FALSE(result.programFailed) << err.str();
    std::vector<std::string> expected = {Canonical("A/MUSIC"), Canonical("A/MUSIC") + "/" + name};
    EXPECT_EQ(Recorded(), expected);
  }
  EXPECT_FALSE(machine.Exists("A/MUSIC/PWNED"));
}

// Words are split at blanks and nothing else is interpreted, so $(touch PWNED) becomes the two
// plain arguments $(touch and PWNED).
TEST_F(BatchInterpreterTest, NoShellEverSeesALine) {
  BatchResult result = Run("@ECHO OFF\r\nCD \\MUSIC\r\nrecord $(touch PWNED) `touch X` ;touch &");
  EXPECT_FALSE(result.programFailed) << err.str();
  std::vector<std::string> expected = {
      Canonical("A/MUSIC"), "$(touch", "PWNED)", "`touch", "X`", ";touch", "&"};
  EXPECT_EQ(Recorded(), expected);
  EXPECT_FALSE(machine.Exists("A/MUSIC/PWNED"));

  // Pipes and output files are not carried out, and the run counts as failed. A:\MUSIC is still
  // current from the first run, so that is where PIPED or OUT.TXT would appear.
  result = Run("@ECHO OFF\r\nrecord a | touch PIPED\r\nrecord b > OUT.TXT");
  EXPECT_TRUE(result.programFailed);
  EXPECT_FALSE(machine.Exists("A/MUSIC/PIPED"));
  EXPECT_FALSE(machine.Exists("A/MUSIC/OUT.TXT"));
}

// Neither a missing program nor a non-zero exit status ends the batch: AFTER is still set.
// STATUS=3, set by the batch itself, reaches the recorder through the environment and becomes its
// exit status.
TEST_F(BatchInterpreterTest, MissingAndFailingProgramsAreReportedAndTheBatchGoesOn) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"NOSUCHPLAYER x.mid", "Kotavine: NOSUCHPLAYER: program not found"},
      {"SET STATUS=3\r\nrecord x", "Kotavine: record ended with status 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    err.str("");
    BatchResult result = Run(std::string("@ECHO OFF\r\n") + c.line + "\r\nSET AFTER=1");
    EXPECT_TRUE(result.programFailed);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_EQ(Variable("AFTER"), "1");
    // The environment outlasts the run; with STATUS=3 left in it, the last run below would fail
    // too.
    RemoveVariable(interpreter.environment, "STATUS");
  }
  // DOS names are upper case: the lower-case host program is found for them.
  EXPECT_FALSE(Run("@ECHO OFF\r\nRECORD y").programFailed);
}

// The pending flag lives in the interpreter alone. RecordCtrlBreak moves it into the saved machine
// state and clears it, so a state has to be saved first, and the check reads it back from disk.
TEST_F(BatchInterpreterTest, ACtrlBreakIsWrittenToTheMachineFile) {
  std::string machineDir = machine.Host("machine").string();
  machine.MakeDir("machine");
  MachineState state;
  state.drives[0] = DriveMapping{machine.Host("A").string(), false};
  std::string message;
  ASSERT_TRUE(SaveMachineState(machineDir, state, message));
  interpreter.machineDir = machineDir;
  interpreter.ctrlBreakPending = true;
  RecordCtrlBreak(interpreter);
  EXPECT_FALSE(interpreter.ctrlBreakPending);
  ASSERT_TRUE(LoadMachineState(machineDir, state, message));
  EXPECT_TRUE(state.ctrlBreak);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The launcher's play batches: a clean page and one line naming the song before the player's
// own output, whatever the terminal showed before; nothing of the kind for a batch of the user.
TEST_F(BatchInterpreterTest, APlayStartsOnACleanPageThatNamesTheSong) {
  // Quiet mode suppresses the usual echo, while announcePrograms adds the clean page: cursor home,
  // clear screen, then one line.
  interpreter.quiet = true;
  interpreter.announcePrograms = true;
  ASSERT_FALSE(Run("A:\r\nCD A:\\MUSIC\r\nrecord SONG.MID\r\n").programFailed) << err.str();
  EXPECT_EQ(out.str(), "\x1b[H\x1b[2Jqrx: playing " + machine.Host("A/MUSIC/SONG.MID").string() +
                           " with record\n");
  out.str("");
  // With no file among the arguments there is no song to name, so the line says "running" and
  // gives just the program.
  ASSERT_FALSE(Run("record -x\r\n").programFailed) << err.str();
  EXPECT_EQ(out.str(), "\x1b[H\x1b[2Jqrx: running record\n");

  interpreter.announcePrograms = false;
  out.str("");
  // The song is found without another CD because A:\MUSIC is still current. Quiet stays on, so
  // without announcements the output is empty.
  Run("record SONG.MID\r\n");
  EXPECT_EQ(out.str(), "");
}

// A file under an alias is named by its host name, the name the user gave it; what a name holds
// that a terminal would take as a control shows as a replacement character.
TEST_F(BatchInterpreterTest, ThePlayLineNamesTheFileByItsHostName) {
  interpreter.quiet = true;
  interpreter.announcePrograms = true;
  // In the second name the escape byte becomes U+FFFD and leaves [2J as harmless text. The lone
  // bytes 9B and FF are not valid UTF-8 and give one U+FFFD each, and so does the three-byte
  // right-to-left override, E2 80 AE.
  const std::pair<std::string, std::string> cases[] = {
      {"Für Elise (Beethoven).mid", "Für Elise (Beethoven).mid"},
      {"evil\x1b[2J\x9b"
       "1m\xff\xe2\x80\xae"
       "name.mid",
       "evil\uFFFD[2J\uFFFD1m\uFFFD\uFFFDname.mid"},
  };
  for (const auto& c : cases) machine.WriteFile("A/MUSIC/" + c.first, "song");
  for (const auto& [name, shown] : cases) {
    SCOPED_TRACE(shown);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(machine.Host("A/MUSIC")))
      names.push_back(entry.path().filename().string());
    // Aliases come back in the order of the names passed in, so the position of the host name in
    // the list is also that of its alias.
    const auto aliases = AssignDosNames(names);
    const std::string alias = aliases[std::find(names.begin(), names.end(), name) - names.begin()];
    // Makes sure that the batch really uses an alias; otherwise the shown name would not prove the
    // way back to the host name.
    ASSERT_NE(alias, name);
    out.str("");
    ASSERT_FALSE(Run("A:\r\nCD A:\\MUSIC\r\nrecord " + alias + "\r\n").programFailed) << err.str();
    EXPECT_EQ(out.str(), "\x1b[H\x1b[2Jqrx: playing " + machine.Host("A/MUSIC").string() + "/" +
                             shown + " with record\n");
  }
}

}  // namespace
}  // namespace kv
