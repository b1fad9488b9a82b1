#include "launcher/launcher.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "handoff/hand_off.h"
#include "launcher/batch_interpreter.h"
#include "launcher/default_config.h"
#include "platform/dos/dos_services.h"
#include "platform/host/host_process.h"
#include "platform/machine/selector_end.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A stand-in for qrx-select, driven by the files of $PLAN: start n records what it sees into
// start<n>.txt, its process number into pid<n> and its keeper's into keeper<n>, then kills itself
// with the signal in <n>.kill, signals the launcher (the parent of the keeper of its process
// group) with the one in <n>.parent, leaves <n>.bat as CHILD.BAT and <n>.end as its report to the
// launcher (default.bat and default.end for a start without its own), and exits with the status
// in <n>.status.
constexpr const char* kFakeSelector =
    "#!/bin/sh\n"
    "n=$(( $(cat \"$PLAN/count\" 2>/dev/null || echo 0) + 1 ))\n"
    "echo $n > \"$PLAN/count\"\n"
    "echo $$ > \"$PLAN/pid$n\"\n"
    "echo $PPID > \"$PLAN/keeper$n\"\n"
    "{ echo \"PWD=$(pwd -P)\"; echo \"ARGS=$*\"; echo \"QRX=${QRX-unset}\"; echo \"TMP=$TMP\";\n"
    "  echo \"TEMP=${TEMP-unset}\"; echo \"COMSPEC=$COMSPEC\"; echo \"MACHINE=$QRX_MACHINE\";\n"
    "  echo \"FOO=${FOO-unset}\"; echo \"PATH=$PATH\";\n"
    "  sed 's/^/M:/' \"$QRX_MACHINE/MACHINE\"; } > \"$PLAN/start$n.txt\"\n"
    "if [ -f \"$PLAN/$n.parent\" ]; then kill -$(cat \"$PLAN/$n.parent\") $(ps -o ppid= -p $PPID); "
    "exec sleep 5; fi\n"
    "if [ -f \"$PLAN/$n.kill\" ]; then kill -$(cat \"$PLAN/$n.kill\") $$; fi\n"
    "b=\"$PLAN/$n.bat\"; [ -f \"$b\" ] || b=\"$PLAN/default.bat\"\n"
    "if [ -f \"$b\" ]; then cp \"$b\" CHILD.BAT; fi\n"
    "e=\"$PLAN/$n.end\"; [ -f \"$e\" ] || e=\"$PLAN/default.end\"\n"
    "if [ -f \"$e\" ]; then cp \"$e\" \"$QRX_MACHINE/SELECTOR\"; fi\n"
    "exit $(cat \"$PLAN/$n.status\" 2>/dev/null || echo 0)\n";

// A player that records its folder and arguments into $RECORD.
constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$RECORD\"\n";

// A player that the user stops with Ctrl+C (the terminal sends it to the keeper of its process
// group too).
constexpr const char* kInterrupted = "#!/bin/sh\nkill -INT $PPID\nsleep 0.2\nexit 130\n";

// Goes to the song's folder, plays it with the recorder and sets two variables for the next start
// to show. The last line ends with CR LF, so a test of the batch form can append QRX.BAT and get
// it as a line of its own.
constexpr const char* kPlayBatch =
    "@ECHO OFF\r\nA:\r\nCD A:\\MUSIC\r\nrecord SONG.MID\r\nCD A:\\MUSIC\r\nA:\r\nSET FOO=bar\r\n"
    "SET QRX=0\r\n";

// Gives each test its own folder tree, scripts, options and context, so that tests can run side by
// side without sharing a configuration or a start counter.
class LauncherTest : public ::testing::Test {
 protected:
  // The paths in the context are taken from root, so root must have its final form before anything
  // below is filled in.
  void SetUp() override {
    // create_directory returns false for a name that already exists, and then another number is
    // drawn. When the loop ends, the folder was made by this test and TearDown may delete it
    // whole.
    std::random_device random;
    do {
      root = fs::temp_directory_path() / ("kotavine-launcher-" + std::to_string(random()));
    } while (!fs::create_directory(root));
    // The scripts report their folder with pwd -P, which resolves symbolic links. Without the
    // canonical form, the text comparisons would fail where the temporary folder is reached
    // through a link. The folder has to exist for this call.
    root = fs::canonical(root);
    // The config folder is not among these: the launcher has to create it, or a test that needs an
    // old file in it makes it first.
    for (const char* dir : {"bin", "plan", "music", "run", "home"})
      fs::create_directory(root / dir);
    // RunLauncher looks for the selector in programDir, so the script under this name is started
    // in place of the real one.
    Write("bin/qrx-select", kFakeSelector, true);
    // Does nothing and succeeds. The tests compare its path with the COMSPEC that the selector
    // gets.
    Write("bin/qrx-command", "#!/bin/sh\n", true);
    Write("bin/record", kRecorder, true);
    Write("bin/interrupted", kInterrupted, true);
    Write("music/SONG.MID", "song");
    context.programDir = (root / "bin").string();
    // The bin folder comes first in PATH so that batches find the players there, and the system
    // folders follow because the scripts use cat, sed and ps. TEMP and QRX are set here so that a
    // test can see them gone at the first start.
    context.environment = {"PATH=" + (root / "bin").string() + ":/usr/bin:/bin",
                           "PLAN=" + (root / "plan").string(),
                           "RECORD=" + (root / "record.txt").string(),
                           "HOME=" + (root / "home").string(),
                           "XDG_RUNTIME_DIR=" + (root / "run").string(),
                           "TEMP=/tmp",
                           "QRX=9"};
    // With no directory option this is the start directory. As drive A: is root, it becomes the
    // default drive A: with the current directory MUSIC.
    context.workingDir = (root / "music").string();
    // The context keeps pointers to these two streams, which live as long as the fixture.
    context.out = &out;
    context.err = &err;
    options.configDir = (root / "config").string();
    // Drive A: covers the whole tree, so the run folder with the session's state can be named by a
    // DOS path as well. A test that narrows the drive loses that.
    options.drives = {DriveOption{'A', root.string(), false}};
  }
  // The error code overload reports a failed removal without throwing, and the result is dropped,
  // so a leftover file does not turn a passed test into a failure.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Replaces the file if it exists; its folder must be there already. The stream is a temporary
  // that closes at the end of its statement, so a script is complete and no longer open for
  // writing when it is run.
  void Write(const std::string& relative, const std::string& text, bool executable = false) {
    std::ofstream(root / relative, std::ios::binary) << text;
    if (executable) fs::permissions(root / relative, fs::perms::owner_all);
  }
  // A file that is missing yields an empty text, not an error, so a check on a trace that was
  // never written fails by its content.
  std::string Read(const std::string& relative) {
    std::ifstream in(root / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Plan(2, "bat", text) writes plan/2.bat, which the second start of the selector copies to
  // CHILD.BAT. The number counts starts within the test, not within one launch.
  void Plan(int start, const std::string& what, const std::string& text) {
    Write("plan/" + std::to_string(start) + "." + what, text);
  }
  // The counter file appears with the first start, so its absence means 0. stoi stops at the
  // newline that echo adds.
  int Starts() { return fs::exists(root / "plan/count") ? std::stoi(Read("plan/count")) : 0; }
  // What start n of the selector saw, by name; "M:" keys are lines of the machine file.
  std::map<std::string, std::string> Seen(int start) {
    // A line such as QRX=0 becomes the key QRX with the value 0, while M:cwd A MUSIC becomes a key
    // as a whole, to be tested with count. Asking the map for a name that was not recorded gives
    // an empty text.
    std::map<std::string, std::string> seen;
    std::istringstream in(Read("plan/start" + std::to_string(start) + ".txt"));
    for (std::string line; std::getline(in, line);) {
      // Tested before the search for an equals sign, so that a machine line holding one in a path
      // is not cut in two.
      if (line.rfind("M:", 0) == 0) {
        seen[line] = "yes";
        continue;
      }
      // The first equals sign divides name and value, so a value may contain further ones.
      auto equals = line.find('=');
      if (equals != std::string::npos) seen[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return seen;
  }

  // Canonical path of this test's tree; the relative names of Write and Read start here.
  fs::path root;
  LaunchOptions options;
  LauncherContext context;
  // Text gathers over several launches in one test, so a loop that looks for one message clears
  // err before each launch.
  std::ostringstream out, err;
};

TEST(LauncherArgumentsTest, ParsesTheCommandLine) {
  // The expected option values are compared for kRun, and message for kBadArguments. In the other
  // rows they are only placeholders.
  struct Case {
    std::vector<std::string> arguments;
    LaunchRequest request;
    std::string configDir;
    std::string directory;
    std::string drives;  // letter, path and "r" for removable, per drive
    bool batchForm;
    std::string message;
  };
  // The drive b=/mnt/fd,removable is expected as B/mnt/fdr: the letter in upper case, the path,
  // then r. After -- the word --bat is a directory. Arguments are judged from left to right:
  // --help before --bogus gives help, and --bogus before --help is refused.
  const std::vector<Case> cases = {
      {{}, LaunchRequest::kRun, "", "", "", false, ""},
      {{"--config", "/c", "--bat", "music"}, LaunchRequest::kRun, "/c", "music", "", true, ""},
      {{"--config=/c", "--drive", "b=/mnt/fd,removable", "--drive=A=/"},
       LaunchRequest::kRun,
       "/c",
       "",
       "B/mnt/fdr A/",
       false,
       ""},
      {{"--", "--bat"}, LaunchRequest::kRun, "", "--bat", "", false, ""},
      {{"-"}, LaunchRequest::kRun, "", "-", "", false, ""},
      {{"--help", "--bogus"}, LaunchRequest::kHelp, "", "", "", false, ""},
      {{"-h"}, LaunchRequest::kHelp, "", "", "", false, ""},
      {{"--version"}, LaunchRequest::kVersion, "", "", "", false, ""},
      {{"--bogus", "--help"},
       LaunchRequest::kBadArguments,
       "",
       "",
       "",
       false,
       "unrecognized option '--bogus'"},
      {{"-x"}, LaunchRequest::kBadArguments, "", "", "", false, "invalid option -- 'x'"},
      {{"a", "b"}, LaunchRequest::kBadArguments, "", "", "", false, "extra operand 'b'"},
      {{"--config"}, LaunchRequest::kBadArguments, "", "", "", false, "requires an argument"},
      {{"--config="}, LaunchRequest::kBadArguments, "", "", "", false, "needs a directory"},
      {{"--drive", "A"}, LaunchRequest::kBadArguments, "", "", "", false, "invalid drive 'A'"},
      {{"--drive", "1=/x"}, LaunchRequest::kBadArguments, "", "", "", false, "invalid drive"},
      {{"--drive", "A=,removable"},
       LaunchRequest::kBadArguments,
       "",
       "",
       "",
       false,
       "no folder given"},
      {{"--drive", "A=/x", "--drive", "a=/y"},
       LaunchRequest::kBadArguments,
       "",
       "",
       "",
       false,
       "drive A: is given twice"},
  };
  for (const auto& c : cases) {
    std::string joined;
    // The joined arguments name the table row in a failure message.
    for (const auto& a : c.arguments) joined += a + " ";
    SCOPED_TRACE(joined);
    LaunchOptions options;
    std::string message;
    EXPECT_EQ(ParseLauncherArguments(c.arguments, options, message), c.request);
    // A refusal is judged by a part of its message, and the options are left uncompared because
    // parsing did not run to its end.
    if (c.request == LaunchRequest::kBadArguments) {
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      continue;
    }
    if (c.request != LaunchRequest::kRun) continue;
    EXPECT_EQ(options.configDir, c.configDir);
    EXPECT_EQ(options.directory, c.directory);
    EXPECT_EQ(options.batchForm, c.batchForm);
    // Flattens the list into one text so that a single comparison covers the number, order,
    // letters, paths and flags of the drives.
    std::string drives;
    for (const auto& d : options.drives)
      drives += (drives.empty() ? "" : " ") + std::string(1, d.letter) + d.path +
                (d.removable ? "r" : "");
    EXPECT_EQ(drives, c.drives);
  }
}

TEST(LauncherArgumentsTest, ParsesTheMachineOptions) {
  struct Case {
    std::vector<std::string> arguments;
    int emsPages;  // -1: refused
    bool paletteDriver;
  };
  // The range is 0 to 2048, with both ends accepted. 2049 and -1 fall just outside it, and 8x
  // shows that trailing characters are refused, not cut off. An empty value is no zero.
  const std::vector<Case> cases = {
      {{}, kDefaultEmsPages, true},
      {{"--ems-pages", "9"}, 9, true},
      {{"--ems-pages=0", "--no-palette-driver"}, 0, false},
      {{"--ems-pages", "2048"}, 2048, true},
      {{"--ems-pages", "2049"}, -1, true},
      {{"--ems-pages", "-1"}, -1, true},
      {{"--ems-pages", "8x"}, -1, true},
      {{"--ems-pages="}, -1, true},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.arguments) joined += a + " ";
    SCOPED_TRACE(joined);
    LaunchOptions options;
    std::string message;
    LaunchRequest request = ParseLauncherArguments(c.arguments, options, message);
    // The -1 of the table is a mark for a refused row, not a page count to compare.
    if (c.emsPages < 0) {
      EXPECT_EQ(request, LaunchRequest::kBadArguments);
      EXPECT_NE(message.find("expanded-memory pages"), std::string::npos) << message;
      continue;
    }
    EXPECT_EQ(request, LaunchRequest::kRun) << message;
    EXPECT_EQ(options.machine.emsPages, c.emsPages);
    EXPECT_EQ(options.machine.paletteDriver, c.paletteDriver);
  }
}

TEST(LauncherArgumentsTest, ParsesTheLanguageAndTheMouse) {
  struct Case {
    std::vector<std::string> arguments;
    const char* language;  // nullptr: refused
    bool mouse;
  };
  const std::vector<Case> cases = {
      {{}, "", true},
      {{"--lang", "en"}, "en", true},
      {{"--lang=ja", "--no-mouse"}, "ja", false},
      {{"--lang", "de"}, nullptr, true},
      {{"--lang"}, nullptr, true},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.arguments) joined += a + " ";
    SCOPED_TRACE(joined);
    LaunchOptions options;
    std::string message;
    LaunchRequest request = ParseLauncherArguments(c.arguments, options, message);
    if (c.language == nullptr) {
      EXPECT_EQ(request, LaunchRequest::kBadArguments);
      EXPECT_NE(message.find("--lang"), std::string::npos) << message;
      continue;
    }
    EXPECT_EQ(request, LaunchRequest::kRun) << message;
    EXPECT_EQ(options.language, c.language);
    EXPECT_EQ(options.mouse, c.mouse);
  }
}

TEST(LauncherArgumentsTest, TheConfigurationDirectoryComesFromOptionThenEnvironment) {
  struct Case {
    std::string option;
    std::vector<std::string> environment;
    std::string expected;
  };
  // Each row drops the source that won before. A relative option is resolved against the working
  // directory, so cfg becomes /work/cfg. QRX_CONFIG is the folder itself and loses its trailing
  // slash, while XDG_CONFIG_HOME gets qrx appended and is passed over when relative.
  const std::vector<Case> cases = {
      {"cfg", {"QRX_CONFIG=/q", "HOME=/h"}, "/work/cfg"},
      {"", {"QRX_CONFIG=/q/", "XDG_CONFIG_HOME=/x", "HOME=/h"}, "/q"},
      {"", {"XDG_CONFIG_HOME=/x", "HOME=/h"}, "/x/qrx"},
      {"", {"XDG_CONFIG_HOME=relative", "HOME=/h"}, "/h/.config/qrx"},
      {"", {"HOME=/h"}, "/h/.config/qrx"},
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    LaunchOptions options;
    options.configDir = c.option;
    LauncherContext context;
    context.environment = c.environment;
    context.workingDir = "/work";
    std::string message;
    EXPECT_EQ(ConfigurationDirectory(options, context, message), c.expected);
    // An empty result stands for failure, and the message then has to name the variable that would
    // have helped.
    if (c.expected.empty()) {
      EXPECT_NE(message.find("HOME"), std::string::npos);
    }
  }
}

TEST_F(LauncherTest, APlayBatchRestartsTheSelectorAndTheExitBatchEndsIt) {
  // Start 1 answers with a song and start 2 with the end, so exactly two starts are expected. A
  // third would find no answer and make the launch fail.
  Plan(1, "bat", kPlayBatch);
  Plan(2, "bat", ExitBatch());
  EXPECT_EQ(RunLauncher(options, context), 0) << err.str();
  EXPECT_EQ(Starts(), 2);

  auto first = Seen(1);
  // The context carries QRX=9 and TEMP=/tmp, yet the first start must see neither: values from the
  // user's environment must not pass for the state of this session.
  EXPECT_EQ(first["ARGS"], "/PKV98 /C");
  EXPECT_EQ(first["QRX"], "unset");
  EXPECT_EQ(first["TEMP"], "unset");
  EXPECT_EQ(first["COMSPEC"], (root / "bin/qrx-command").string());
  // A copy, because the folder itself is gone after the launch and its name is needed for the
  // later checks.
  std::string machineDir = first["MACHINE"];
  ASSERT_FALSE(machineDir.empty());
  EXPECT_EQ(fs::path(machineDir).parent_path(), root / "run");
  // The selector works in the session's own folder and finds its configuration files where
  // the machine says.
  EXPECT_EQ(first["PWD"], machineDir + "/state");
  EXPECT_EQ(first.count("M:config " + (root / "config").string()), 1u);
  // The start directory is the default drive and its current directory.
  EXPECT_EQ(first.count("M:default A"), 1u);
  EXPECT_EQ(first.count("M:cwd A MUSIC"), 1u);
  EXPECT_EQ(first.count("M:drive A fixed " + root.string()), 1u);
  // The state folder is reached through drive A:, under its own name.
  std::string folder = fs::path(machineDir).filename().string();
  // The DOS path is expected in upper case: a folder kvab12 below run gives A:\RUN\KVAB12\STATE.
  // The cast keeps negative char values away from toupper, where they are undefined.
  for (auto& c : folder) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(first["TMP"], "A:\\RUN\\" + folder + "\\STATE");

  // The player ran in the file's folder with the file's host path.
  EXPECT_EQ(Read("record.txt"),
            (root / "music").string() + "\n" + (root / "music/SONG.MID").string() + "\n");
  // What the batch set with SET reaches the next start, and both starts share one machine folder.
  // QRX is now 0, where the first start had it unset.
  auto second = Seen(2);
  EXPECT_EQ(second["QRX"], "0");
  EXPECT_EQ(second["FOO"], "bar");
  EXPECT_EQ(second["MACHINE"], machineDir);

  // The session's folder is removed at the end, and the batch never passed through the
  // configuration folder that other sessions may share.
  EXPECT_FALSE(fs::exists(machineDir));
  EXPECT_FALSE(fs::exists(root / "config/CHILD.BAT"));
}

TEST_F(LauncherTest, TheStateFolderGetsDriveZWhenNoDriveReachesIt) {
  // The run folder lies beside music and not below it, so drive A: cannot name the state folder.
  // The extra drive has that folder as its root, which makes TMP just Z:\, and the default drive
  // stays A:.
  options.drives = {DriveOption{'A', (root / "music").string(), false}};
  Plan(1, "bat", ExitBatch());
  EXPECT_EQ(RunLauncher(options, context), 0) << err.str();
  auto seen = Seen(1);
  EXPECT_EQ(seen["TMP"], "Z:\\");
  EXPECT_EQ(seen.count("M:drive Z fixed " + seen["MACHINE"] + "/state"), 1u);
  EXPECT_EQ(seen.count("M:default A"), 1u);
}

// Drives given without A: keep A: for the whole file system, so that the drive chooser, which
// counts from A:, offers them.
TEST_F(LauncherTest, DrivesGivenWithoutAKeepTheDefaultA) {
  options.drives = {DriveOption{'B', (root / "music").string(), false}};
  options.directory = (root / "music").string();
  Plan(1, "bat", ExitBatch());
  EXPECT_EQ(RunLauncher(options, context), 0) << err.str();
  auto seen = Seen(1);
  EXPECT_EQ(seen.count("M:drive A fixed /"), 1u);
  EXPECT_EQ(seen.count("M:drive B fixed " + (root / "music").string()), 1u);
  EXPECT_EQ(seen.count("M:default B"), 1u);
}

TEST_F(LauncherTest, ASelectorThatLeavesNoBatchStopsTheLauncher) {
  // The first two fields are handed to Plan as they are: status with 3 writes plan/1.status.
  struct Case {
    const char* what;
    const char* value;
    const char* message;
  };
  // Even status 0 is a failure here, since without a batch the launcher does not know what to do
  // next.
  const Case cases[] = {
      {"status", "3", "the selector exited with status 3 and left no CHILD.BAT"},
      {"status", "0", "exited with status 0 and left no CHILD.BAT"},
      {"kill", "SEGV", "was stopped by signal 11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Emptying the folder removes the old answers and the counter, so each round begins at start 1
    // again.
    fs::remove_all(root / "plan");
    fs::create_directory(root / "plan");
    err.str("");
    // A play batch of an earlier run must not be taken for this start's answer.
    fs::create_directories(root / "config");
    Write("config/CHILD.BAT", kPlayBatch);
    Plan(1, c.what, c.value);
    EXPECT_EQ(RunLauncher(options, context), 1);
    EXPECT_EQ(Starts(), 1);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    // The machine folder has to go on the failure path too.
    EXPECT_FALSE(fs::exists(Seen(1)["MACHINE"]));
  }
  // A selector that cannot be run at all gets a message of its own, distinct from one that ran and
  // left no batch.
  fs::remove(root / "bin/qrx-select");
  err.str("");
  EXPECT_EQ(RunLauncher(options, context), 1);
  EXPECT_NE(err.str().find("could not be started"), std::string::npos) << err.str();
}

// After the error screen the selector ends as a failure, with the exit batch written: the batch
// runs, and the launcher says which error it was and ends with status 1.
TEST_F(LauncherTest, AnErrorScreenEndsTheLauncherWithTheErrorOnStandardError) {
  for (bool batchForm : {false, true}) {
    SCOPED_TRACE(batchForm ? "QRX.BAT" : "the loop");
    fs::remove_all(root / "plan");
    fs::create_directory(root / "plan");
    err.str("");
    options.batchForm = batchForm;
    Plan(1, "bat", ExitBatch());
    Plan(1, "status", "3");
    // The report carries the number 77, the text and the file. They come back on standard error as
    // number, text and the file in parentheses.
    Plan(1, "end",
         SelectorEndText(SelectorEnd{true, 77, "QRX.CFGの 3 行目に誤りがあります。",
                                     "/home/ann/.config/qrx/QRX.CFG"}));
    EXPECT_EQ(RunLauncher(options, context), 1);
    EXPECT_EQ(Starts(), 1);
    EXPECT_EQ(err.str(),
              "qrx: error 77: QRX.CFGの 3 行目に誤りがあります。 "
              "(/home/ann/.config/qrx/QRX.CFG)\n");
    EXPECT_FALSE(fs::exists(Seen(1)["MACHINE"]));
  }
}

// A configuration without error texts leaves the report without one: the launcher's own stands in.
TEST_F(LauncherTest, AnErrorWithoutATextGetsTheBuiltInOne) {
  Plan(1, "bat", ExitBatch());
  Plan(1, "status", "3");
  Plan(1, "end", SelectorEndText(SelectorEnd{true, 75, "", ""}));
  EXPECT_EQ(RunLauncher(options, context), 1);
  EXPECT_EQ(err.str(), "qrx: error 75: Path/file access error\n");
}

// A selector that ends at once, again and again, without reading a key, is a loop: it stops.
// Starts that read keys go on.
TEST_F(LauncherTest, ASelectorThatEndsAtOnceWithoutAKeyAgainAndAgainIsStopped) {
  // This answers every start without its own batch and never ends the session. With no end report
  // in the folder, no start claims to have read a key.
  Write("plan/default.bat", "@ECHO OFF\r\nSET QRX=0\r\n");
  EXPECT_EQ(RunLauncher(options, context), 1);
  EXPECT_NE(err.str().find("without reading a key"), std::string::npos) << err.str();
  // The limit is left open between the two bounds, so it can be tuned without touching this test.
  EXPECT_GT(Starts(), 20);  // more than a jukebox of 20 makes
  EXPECT_LT(Starts(), 100);

  fs::remove_all(root / "plan");
  fs::create_directory(root / "plan");
  err.str("");
  Write("plan/default.bat", "@ECHO OFF\r\nSET QRX=0\r\n");
  // The report says that a key was read, with error number 0. It is the one difference from the
  // first half, so it alone lets the loop go on.
  Write("plan/default.end", SelectorEndText(SelectorEnd{true, 0, "", ""}));
  // Start 150 lies beyond the bound of 100 that stopped the first half. Starts 1 to 149 take the
  // default batch, and this one quits.
  Plan(150, "bat", ExitBatch());
  EXPECT_EQ(RunLauncher(options, context), 0) << err.str();
  EXPECT_EQ(Starts(), 150);
}

TEST_F(LauncherTest, AFailedPlayerIsReportedAndTheSelectorComesBack) {
  // The unknown program does not end the batch or the session, and the launch still ends with 0: a
  // failed player is reported, but it is no failure of the launcher.
  Plan(1, "bat", "@ECHO OFF\r\nNOSUCHPLAYER SONG.MID\r\nSET QRX=0\r\n");
  Plan(2, "bat", ExitBatch());
  EXPECT_EQ(RunLauncher(options, context), 0);
  EXPECT_EQ(Starts(), 2);
  EXPECT_NE(err.str().find("NOSUCHPLAYER: program not found"), std::string::npos);
}

TEST_F(LauncherTest, ACtrlBreakDuringAPlayReachesTheNextStart) {
  // The player sends an interrupt to its parent and exits with 130, as after a real Ctrl+C. The
  // launcher must survive it and pass the break on in the machine file of the next start.
  Plan(1, "bat", "@ECHO OFF\r\ninterrupted SONG.MID\r\nCD A:\\MUSIC\r\nSET QRX=3\r\n");
  Plan(2, "bat", ExitBatch());
  EXPECT_EQ(RunLauncher(options, context), 0) << err.str();
  EXPECT_EQ(Seen(1).count("M:ctrlbreak 0"), 1u);
  EXPECT_EQ(Seen(2).count("M:ctrlbreak 1"), 1u);
  // Stopped by the user: not a failure to report.
  EXPECT_EQ(err.str(), "");
  // The interrupt belonged to the player, so no signal may stay pending that would end the
  // launcher afterwards.
  EXPECT_EQ(PendingEndSignal(), 0);
}

TEST_F(LauncherTest, TheBatchFormChainsThroughQrxBat) {
  options.batchForm = true;
  // The appended name hands control to QRX.BAT, which starts the selector again: here the batches
  // chain and there is no loop in the launcher. The second batch shows that a failed player does
  // not break the chain.
  Plan(1, "bat", std::string(kPlayBatch) + "QRX.BAT");
  Plan(2, "bat", "@ECHO OFF\r\nNOSUCHPLAYER SONG.MID\r\nSET QRX=1\r\nQRX.BAT");
  Plan(3, "bat", ExitBatch());
  EXPECT_EQ(RunLauncher(options, context), 0) << err.str();
  EXPECT_EQ(Starts(), 3);
  EXPECT_EQ(Read("config/QRX.BAT"), LauncherBatch());
  auto first = Seen(1);
  // The batch form passes /B where the loop passes /C.
  EXPECT_EQ(first["ARGS"], "/PKV98 /B");
  EXPECT_EQ(first["PWD"], first["MACHINE"] + "/state");
  // rfind with position 0 tests for a prefix: the program folder has to be searched first, because
  // QRX.BAT finds the selector through PATH.
  EXPECT_EQ(first["PATH"].rfind((root / "bin").string() + ":", 0), 0u);
  EXPECT_EQ(Seen(2)["FOO"], "bar");
  EXPECT_EQ(Seen(3)["QRX"], "1");
  EXPECT_NE(err.str().find("NOSUCHPLAYER: program not found"), std::string::npos);
  EXPECT_FALSE(fs::exists(first["MACHINE"]));
}

TEST_F(LauncherTest, TheBatchFormNeverLoopsOnASelectorThatLeavesNoBatch) {
  options.batchForm = true;
  fs::create_directories(root / "config");
  // This old batch ends with QRX.BAT, so running it would start the selector again and again. One
  // start and status 1 show that it was not used.
  Write("config/CHILD.BAT", std::string(kPlayBatch) + "QRX.BAT");
  Plan(1, "status", "0");
  EXPECT_EQ(RunLauncher(options, context), 1);
  EXPECT_EQ(Starts(), 1);
  EXPECT_NE(err.str().find("left no CHILD.BAT"), std::string::npos) << err.str();
}

// QRX.BAT that cannot start the selector ends with a clear message and status 1.
TEST_F(LauncherTest, TheBatchFormSaysWhenTheSelectorCannotStart) {
  options.batchForm = true;
  fs::remove(root / "bin/qrx-select");
  EXPECT_EQ(RunLauncher(options, context), 1);
  // Two messages are expected: the interpreter names the program it did not find, and the launcher
  // then says what that meant for the session.
  EXPECT_NE(err.str().find("qrx-select: program not found"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("qrx: QRX.BAT did not start the selector"), std::string::npos)
      << err.str();
}

TEST_F(LauncherTest, FirstUseCreatesTheConfigurationAndLaterRunsKeepIt) {
  Plan(1, "bat", ExitBatch());
  EXPECT_EQ(RunLauncher(options, context), 0);
  EXPECT_EQ(Read("config/QRX.CFG"), DefaultConfiguration());
  // The mask leaves the permission bits of owner, group and others, which must equal full access
  // for the owner and none for anybody else.
  EXPECT_EQ(fs::status(root / "config").permissions() & fs::perms::all, fs::perms::owner_all);
  // The loop form has no use for QRX.BAT and does not write it.
  EXPECT_FALSE(fs::exists(root / "config/QRX.BAT"));

  Write("config/QRX.CFG", "mine");
  // The counter is kept between these launches, so the second one begins with start 2 and the
  // third with start 3.
  Plan(2, "bat", ExitBatch());
  EXPECT_EQ(RunLauncher(options, context), 0);
  EXPECT_EQ(Read("config/QRX.CFG"), "mine");

  // A file the selector finds under another case counts as there.
  fs::remove(root / "config/QRX.CFG");
  // With this file in place, writing QRX.CFG would leave two configurations whose names differ
  // only in case.
  Write("config/qrx.cfg", "lower");
  Plan(3, "bat", ExitBatch());
  EXPECT_EQ(RunLauncher(options, context), 0);
  EXPECT_FALSE(fs::exists(root / "config/QRX.CFG"));
}

TEST_F(LauncherTest, BadValuesStopBeforeAnythingStarts) {
  struct Case {
    std::vector<DriveOption> drives;
    std::string directory;
    const char* message;
  };
  // Longer than the host's limit of 4096 bytes for a path.
  std::string deep = (root / "music").string();
  for (int i = 0; i < 20; ++i) deep += "/" + std::string(250, 'd');
  const std::vector<Case> cases = {
      {{DriveOption{'A', (root / "none").string(), false}}, "", "is not a folder"},
      {{DriveOption{'A', (root / "music").string(), false}},
       (root / "home").string(),
       "is on none of the drives"},
      {{DriveOption{'A', root.string(), false}}, "nowhere", "is not a directory"},
      {{DriveOption{'A', root.string(), false}}, deep, "File name too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    err.str("");
    options.drives = c.drives;
    options.directory = c.directory;
    EXPECT_EQ(RunLauncher(options, context), 2);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
  EXPECT_EQ(Starts(), 0);

  // A removable drive may be missing its folder, as a floppy drive its disk.
  options.drives = {DriveOption{'A', root.string(), false},
                    DriveOption{'B', (root / "none").string(), true}};
  options.directory = "";
  Plan(1, "bat", ExitBatch());
  EXPECT_EQ(RunLauncher(options, context), 0) << err.str();
  EXPECT_EQ(Seen(1).count("M:drive B removable " + (root / "none").string()), 1u);
}

// The programs themselves, as a user runs them.
class LauncherProgramTest : public LauncherTest {
 protected:
  ProgramOutcome RunQrx(const std::string& qrx, std::vector<std::string> arguments) {
    ProgramCall call;
    call.path = qrx;
    call.arguments = {"qrx"};
    call.arguments.insert(call.arguments.end(), arguments.begin(), arguments.end());
    call.environment = context.environment;
    // Without a locale the programs speak Japanese; the lines compared here are the English ones.
    call.environment.push_back("QRX_LANG=en");
    call.workingDir = (root / "music").string();
    call.inputPath = "/dev/null";
    call.outputPath = (root / "stdout.txt").string();
    call.errorPath = (root / "stderr.txt").string();
    return RunProgram(call);
  }
};

// A second session on the same configuration, started while the first one plays (here: by its
// player), keeps to its own batch: the first one comes back when its player has ended.
TEST_F(LauncherProgramTest, TwoSessionsOnOneConfigurationKeepTheirOwnBatches) {
  // The copy stands beside the scripted selector and so starts that one, where the program in the
  // build directory would find its own neighbours.
  fs::copy_file(std::string(KV_BUILD_DIR) + "/qrx", root / "bin/qrx");
  // The player becomes the second launcher by exec. Its paths come through the environment because
  // the batch line passes no arguments.
  Write("bin/second",
        "#!/bin/sh\nexec \"$QRX_BIN\" --config \"$CONFIG\" --drive \"A=$ROOT\" </dev/null\n", true);
  context.environment.push_back("QRX_BIN=" + (root / "bin/qrx").string());
  context.environment.push_back("CONFIG=" + (root / "config").string());
  context.environment.push_back("ROOT=" + root.string());
  // Both sessions count in the same plan folder: start 1 is the first session, start 2 runs inside
  // its player, and start 3 is the first session again.
  Plan(1, "bat", "@ECHO OFF\r\nsecond\r\nSET QRX=0\r\n");
  Plan(2, "bat", ExitBatch());  // the second session quits
  Plan(3, "bat", ExitBatch());  // the first one, back after its player
  EXPECT_EQ(RunLauncher(options, context), 0) << err.str();
  EXPECT_EQ(Starts(), 3);
  // Different folders for starts 1 and 2 show that each session has its own state; the same folder
  // for 1 and 3 shows that the first returned to its own.
  EXPECT_NE(Seen(1)["PWD"], Seen(2)["PWD"]);
  EXPECT_EQ(Seen(1)["PWD"], Seen(3)["PWD"]);
  EXPECT_EQ(Seen(3)["QRX"], "0");
}

TEST_F(LauncherProgramTest, HelpVersionAndBadOptions) {
  const std::string qrx = std::string(KV_BUILD_DIR) + "/qrx";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* out;
    const char* err;
  };
  // The texts are the expected beginnings of the two streams, so a longer help text needs no
  // change here. An empty text leaves its stream unchecked.
  const std::vector<Case> cases = {
      {{"--help"}, 0, "Usage: qrx [OPTION]... [DIRECTORY]", ""},
      {{"--version"}, 0, "qrx (Kotavine) 1.20\n", ""},
      {{"--frobnicate"}, 2, "", "qrx: unrecognized option '--frobnicate'\nTry 'qrx --help'"},
      {{"--drive", "A"}, 2, "", "qrx: invalid drive 'A'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ProgramOutcome outcome = RunQrx(qrx, c.arguments);
    EXPECT_EQ(outcome.how, ProgramOutcome::How::kExited);
    EXPECT_EQ(outcome.code, c.status);
    EXPECT_EQ(Read("stdout.txt").rfind(c.out, 0), 0u) << Read("stdout.txt");
    EXPECT_EQ(Read("stderr.txt").rfind(c.err, 0), 0u) << Read("stderr.txt");
  }
}

// The first write of QRX.CFG that fails (here: the file size limit) says what the host said and
// leaves nothing behind.
TEST_F(LauncherProgramTest, AFailedFirstWriteOfTheConfigurationSaysWhyAndLeavesNothing) {
  // The limit is far below the size of the configuration, so its write fails. Exceeding it would
  // normally kill the process with a signal; an ignored signal stays ignored over exec, and the
  // write returns an error instead. After -c and the script, the next two arguments become $0 and
  // $1, which spares quoting the paths. exec makes the outcome that of qrx, not of the shell.
  ProgramOutcome outcome =
      RunQrx("/bin/sh", {"-c", "ulimit -f 1; trap '' XFSZ; exec \"$0\" --config \"$1\"",
                         std::string(KV_BUILD_DIR) + "/qrx", (root / "config").string()});
  EXPECT_EQ(outcome.how, ProgramOutcome::How::kExited);
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(Read("stderr.txt"),
            "qrx: cannot write " + (root / "config/QRX.CFG").string() + ": File too large\n");
  EXPECT_TRUE(fs::is_empty(root / "config"));
}

TEST_F(LauncherProgramTest, TheCommandInterpreterRunsBatchesAndTheShell) {
  const std::string command = std::string(KV_BUILD_DIR) + "/qrx-command";
  Write("music/OK.BAT", "@ECHO OFF\r\nSET X=1\r\nECHO fine\r\n");
  Write("music/FAIL.BAT", "@ECHO OFF\r\nNOSUCHPLAYER SONG.MID\r\nECHO went on\r\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* out;
  };
  // Relative names are looked up in music, where RunQrx starts the program. FAIL.BAT goes on after
  // the unknown program and prints its last line, but the status 1 remembers the failure. A batch
  // that does not exist gives 2.
  const std::vector<Case> cases = {
      {{"OK.BAT"}, 0, "fine\n"},
      {{"/C", "OK.BAT"}, 0, "fine\n"},
      {{(root / "music/OK.BAT").string()}, 0, "fine\n"},
      {{"/C", "ECHO", "one", "line"}, 0, "one line\n"},
      {{"FAIL.BAT"}, 1, "went on\n"},
      {{"MISSING.BAT"}, 2, ""},
  };
  std::vector<std::string> environment = context.environment;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    ProgramOutcome outcome = RunQrx(command, c.arguments);
    EXPECT_EQ(outcome.how, ProgramOutcome::How::kExited);
    EXPECT_EQ(outcome.code, c.status) << Read("stderr.txt");
    EXPECT_EQ(Read("stdout.txt").rfind(c.out, 0), 0u) << Read("stdout.txt");
  }

  // Without a batch: the user's shell, in the current directory of the default drive.
  fs::create_directory(root / "machine");
  // Index 0 is drive A:. Its current directory HOME in the DOS spelling has to lead to the host
  // folder home.
  MachineState machine;
  machine.drives[0] = DriveMapping{root.string(), false};
  machine.currentDirs[0] = "HOME";
  std::string message;
  ASSERT_TRUE(SaveMachineState((root / "machine").string(), machine, message));
  context.environment.push_back("QRX_MACHINE=" + (root / "machine").string());
  // The recorder serves as the shell: it writes its folder and then one line for each argument.
  // The single line expected below therefore also shows that the shell gets no arguments.
  context.environment.push_back("SHELL=" + (root / "bin/record").string());
  ProgramOutcome outcome = RunQrx(command, {});
  EXPECT_EQ(outcome.code, 0) << Read("stderr.txt");
  EXPECT_EQ(Read("record.txt"), (root / "home").string() + "\n");
}

// Without its launcher the selector cannot get keys: it ends too. The machine folder that the
// killed launcher left is removed by the next start of qrx.
TEST_F(LauncherProgramTest, ASelectorEndsWithItsKilledLauncherAndTheNextStartClearsUp) {
  fs::copy_file(std::string(KV_BUILD_DIR) + "/qrx", root / "bin/qrx");
  const std::vector<std::string> arguments = {"--config", (root / "config").string(), "--drive",
                                              "A=" + root.string()};
  Plan(1, "parent", "KILL");
  ProgramOutcome outcome = RunQrx((root / "bin/qrx").string(), arguments);
  EXPECT_EQ(outcome.how, ProgramOutcome::How::kSignalled);
  EXPECT_EQ(outcome.code, SIGKILL);
  // The selector ends, and then its keeper, which holds the machine's lock until its group is
  // gone.
  for (const char* which : {"pid1", "keeper1"}) {
    std::string pid = Read(std::string("plan/") + which);
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    ProgramCall probe;
    probe.path = "/bin/sh";
    probe.arguments = {"sh", "-c",
                       "for i in 1 2 3 4 5 6 7 8 9 10; do case $(ps -o stat= -p " + pid +
                           ") in ''|Z*) exit 1;; esac; sleep 0.2; done"};
    EXPECT_EQ(RunProgram(probe).code, 1) << which << " " << pid << " still runs";
  }
  std::string left = Seen(1)["MACHINE"];
  ASSERT_TRUE(fs::exists(left));

  // A folder of a launcher that still runs stays, and so does anything not ours.
  fs::create_directory(root / "run/kvLIVE01");
  FolderLock live;
  std::string message;
  ASSERT_TRUE(live.Take((root / "run/kvLIVE01").string(), message)) << message;
  fs::create_directory(root / "run/other");
  Plan(2, "bat", ExitBatch());
  outcome = RunQrx((root / "bin/qrx").string(), arguments);
  EXPECT_EQ(outcome.code, 0) << Read("stderr.txt");
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(root / "run/kvLIVE01"));
  EXPECT_TRUE(fs::exists(root / "run/other"));
}

// The shell of the vertical bar is a host program like any player: TMP and TEMP name the host
// folder, not the DOS path the selector works with.
TEST_F(LauncherProgramTest, TheShellSeesTheTemporaryFolderAsAHostPath) {
  fs::create_directory(root / "machine");
  MachineState machine;
  machine.drives[0] = DriveMapping{root.string(), false};
  std::string message;
  ASSERT_TRUE(SaveMachineState((root / "machine").string(), machine, message));
  // Stands in for the user's shell and records both variables on one line.
  Write("bin/shell", "#!/bin/sh\necho \"$TMP $TEMP\" > \"$RECORD\"\n", true);
  context.environment.push_back("QRX_MACHINE=" + (root / "machine").string());
  context.environment.push_back("SHELL=" + (root / "bin/shell").string());
  // With drive A: mapped to root, A:\HOME must reach the shell as the host folder home below root.
  SetVariable(context.environment, "TMP", "A:\\HOME");
  SetVariable(context.environment, "TEMP", "A:\\HOME");
  ProgramOutcome outcome = RunQrx(std::string(KV_BUILD_DIR) + "/qrx-command", {});
  EXPECT_EQ(outcome.code, 0) << Read("stderr.txt");
  EXPECT_EQ(Read("record.txt"), (root / "home").string() + " " + (root / "home").string() + "\n");
}

TEST_F(LauncherProgramTest, ATerminationSignalRemovesTheMachineDirectory) {
  // qrx finds its selector next to itself.
  fs::copy_file(std::string(KV_BUILD_DIR) + "/qrx", root / "bin/qrx");
  // Unlike a kill, this signal can be handled, so the launcher gets the chance to remove its
  // folder.
  Plan(1, "parent", "TERM");
  ProgramOutcome outcome =
      RunQrx((root / "bin/qrx").string(),
             {"--config", (root / "config").string(), "--drive", "A=" + root.string()});
  // After cleaning up, the launcher still dies by the signal and does not exit with a status, so
  // its caller can see why it ended.
  EXPECT_EQ(outcome.how, ProgramOutcome::How::kSignalled);
  EXPECT_EQ(outcome.code, SIGTERM);
  std::string machineDir = Seen(1)["MACHINE"];
  ASSERT_FALSE(machineDir.empty());
  EXPECT_FALSE(fs::exists(machineDir));
  // The selector must not be started again once the launcher has been told to end.
  EXPECT_EQ(Starts(), 1);
}

}  // namespace
}  // namespace kv
