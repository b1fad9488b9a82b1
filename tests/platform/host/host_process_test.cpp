/*
 * Runs small shell scripts as real child processes through RunProgram and checks what they are
 * given, how they end and which signals reach whom; it also tests the search for programs and the
 * making and removing of private folders. A typical test writes a script with Script, wraps it
 * with Call, sets a role or paths, runs it and compares the outcome and the files left under root.
 * The pending end signal is read and cleared through free functions, not through a watch, so a
 * test that provokes one clears it before going on.
 */
#include "platform/host/host_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace kv {
namespace {

namespace fs = std::filesystem;

// A program runs under a keeper of its process group: our own process is the keeper's parent.
constexpr const char* kLauncher = "$(ps -o ppid= -p $PPID)";

class HostProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // create_directory returns false for a folder that already exists, so a name in use is skipped
    // and another one drawn.
    do {
      root = fs::temp_directory_path() / ("kotavine-process-" + std::to_string(random()));
    } while (!fs::create_directory(root));
    // Links are resolved here because a test compares root with what pwd -P prints; a temporary
    // folder reached through a link would not match.
    root = fs::canonical(root);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Writes over a script of the same name, so a loop can reuse one. The stream is a temporary that
  // closes at the end of its statement, before the mode is set and the script can run.
  std::string Script(const std::string& name, const std::string& text, bool executable = true) {
    fs::path path = root / name;
    std::ofstream(path) << text;
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read);
    return path.string();
  }

  // A missing file reads as an empty string, so a script that wrote nothing fails the comparison
  // instead of throwing.
  std::string Read(const std::string& name) {
    std::ifstream in(root / name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The given arguments follow "prog", which is argument 0, so a script sees them from $1 onwards.
  // PWD starts out wrong: a program must not be left believing it.
  ProgramCall Call(const std::string& path, std::vector<std::string> arguments = {}) {
    ProgramCall call;
    call.path = path;
    call.arguments = {"prog"};
    call.arguments.insert(call.arguments.end(), arguments.begin(), arguments.end());
    call.environment = {"PATH=/usr/bin:/bin", "OUT=" + (root / "out.txt").string(), "PWD=/stale"};
    return call;
  }

  fs::path root;
};

TEST_F(HostProcessTest, AProgramGetsItsArgumentsEnvironmentAndFolder) {
  std::string script =
      Script("show",
             "#!/bin/sh\n"
             "{ pwd -P; echo \"$PWD\"; echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; "
             "done; echo \"${EXTRA-none}\"; } > \"$OUT\"\n");
  fs::create_directory(root / "work dir");
  // Four arguments, hence the 4 in the expected text: a blank does not split one, $(x) is not
  // expanded, and the empty one still arrives, as [].
  ProgramCall call = Call(script, {"two words", "$(x)", "-n", ""});
  call.workingDir = (root / "work dir").string();
  call.environment.push_back("EXTRA=yes");
  ProgramOutcome outcome = RunProgram(call);
  EXPECT_EQ(outcome.how, ProgramOutcome::How::kExited);
  EXPECT_EQ(outcome.code, 0);
  std::string folder = (root / "work dir").string();
  EXPECT_EQ(Read("out.txt"), folder + "\n" + folder + "\n4\n[two words]\n[$(x)]\n[-n]\n[]\nyes\n");
}

TEST_F(HostProcessTest, OutcomesSayHowTheProgramEnded) {
  // The meaning of code depends on how: the exit status, the signal number or, for a program that
  // was not started, the errno value.
  struct Case {
    std::string script;
    bool executable;
    ProgramOutcome::How how;
    int code;
    const char* described;
  };
  const std::vector<Case> cases = {
      {"#!/bin/sh\nexit 3\n", true, ProgramOutcome::How::kExited, 3, "exited with status 3"},
      {"#!/bin/sh\nkill -TERM $$\nsleep 5\n", true, ProgramOutcome::How::kSignalled, SIGTERM,
       "was stopped by signal 15"},
      // No "#!" line: run by /bin/sh, as execvp would.
      {"exit 4\n", true, ProgramOutcome::How::kExited, 4, "exited with status 4"},
      {"#!/bin/sh\nexit 0\n", false, ProgramOutcome::How::kNotStarted, EACCES,
       "could not be started: Permission denied"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::string path = Script("case" + std::to_string(n++), c.script, c.executable);
    ProgramOutcome outcome = RunProgram(Call(path));
    EXPECT_EQ(outcome.how, c.how);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_NE(DescribeOutcome(outcome).find(c.described), std::string::npos)
        << DescribeOutcome(outcome);
  }
  for (const auto& path : {root / "none", root}) {
    ProgramOutcome outcome = RunProgram(Call(path.string()));
    EXPECT_EQ(outcome.how, ProgramOutcome::How::kNotStarted);
    EXPECT_EQ(outcome.code, path == root ? EACCES : ENOENT);
  }
}

TEST_F(HostProcessTest, OutputCanGoToAFile) {
  std::string script = Script("talk", "#!/bin/sh\necho said\necho complained >&2\n");
  ProgramCall call = Call(script);
  call.outputPath = (root / "stdout.txt").string();
  call.errorPath = "/dev/null";
  RunProgram(call);
  EXPECT_EQ(Read("stdout.txt"), "said\n");
}

TEST_F(HostProcessTest, FindProgramSearchesOnlyAbsoluteFolders) {
  fs::create_directory(root / "bin");
  std::string player = Script("bin/player", "#!/bin/sh\n");
  Script("bin/notes", "text", false);
  std::string bin = (root / "bin").string();
  EXPECT_EQ(FindProgram("player", "/nonexistent:" + bin), player);
  EXPECT_EQ(FindProgram("player", bin + "/"), player);
  EXPECT_EQ(FindProgram(player, ""), player);
  EXPECT_EQ(FindProgram("player", ""), "");
  EXPECT_EQ(FindProgram("bin", root.string()), "");  // a folder is not a program
  // Relative and empty entries would search the working directory: they are skipped.
  fs::path before = fs::current_path();
  // Inside bin, "." and the empty entry would both lead to player. The working directory belongs
  // to the whole process, so it is put back before the next check.
  fs::current_path(root / "bin");
  EXPECT_EQ(FindProgram("player", ".::bin"), "");
  fs::current_path(before);
  EXPECT_EQ(FindProgram("notes", bin), "");
}

TEST_F(HostProcessTest, PrivateDirectoriesArePrivateAndGoWithoutFollowingLinks) {
  std::string path, message;
  ASSERT_TRUE(MakePrivateDirectory(root.string(), "kv", path, message)) << message;
  EXPECT_EQ(fs::path(path).parent_path(), root);
  EXPECT_EQ(fs::path(path).filename().string().size(), 8u);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
  std::ofstream(root / "keep.txt") << "keep";
  // The link points back to root: a removal that followed it would take keep.txt along.
  fs::create_directory_symlink(root, fs::path(path) / "link");
  fs::create_directories(fs::path(path) / "state/deeper");
  RemoveTree(path);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(root / "keep.txt"));
  EXPECT_FALSE(MakePrivateDirectory((root / "none").string(), "kv", path, message));
  EXPECT_NE(message.find("cannot create"), std::string::npos);
}

TEST_F(HostProcessTest, AWatchInsideAnotherLeavesTheOuterOneWatchingAndTheLastPutsBackTheAction) {
  // With a null new action sigaction only reads, so taking the handler for the comparison changes
  // nothing.
  struct sigaction before {};
  sigaction(SIGHUP, nullptr, &before);
  {
    EndSignalWatch outer;
    { EndSignalWatch inner; }
    std::raise(SIGHUP);  // would end the test program if the outer watch had gone with the inner
    EXPECT_EQ(PendingEndSignal(), SIGHUP);
    ClearPendingEndSignal();
  }
  struct sigaction after {};
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(HostProcessTest, ACtrlBreakDuringAPlayerIsNotedNotObeyed) {
  EndSignalWatch watch;
  // $PPID is the keeper, not this process. The sleep keeps the player alive while the signal is
  // dealt with, and the normal exit shows that it did not end the player.
  ProgramCall call = Call(Script("player", "#!/bin/sh\nkill -INT $PPID\nsleep 0.2\nexit 0\n"));
  call.role = ChildRole::kPlayer;
  ProgramOutcome outcome = RunProgram(call);
  EXPECT_TRUE(outcome.ctrlBreak);
  EXPECT_EQ(outcome.how, ProgramOutcome::How::kExited);
  EXPECT_EQ(PendingEndSignal(), 0);
}

TEST_F(HostProcessTest, AnEndSignalIsPassedToTheChildAndKeptForUs) {
  EndSignalWatch watch;
  // exec puts sleep in the place of the shell, so the process that the signal ends is the one
  // reported. Each pass clears the signal: one left by the selector would satisfy the player's
  // check without a new one.
  for (ChildRole role : {ChildRole::kSelector, ChildRole::kPlayer}) {
    ProgramCall call = Call(
        Script("selector", std::string("#!/bin/sh\nkill -TERM ") + kLauncher + "\nexec sleep 5\n"));
    call.role = role;
    ProgramOutcome outcome = RunProgram(call);
    EXPECT_EQ(outcome.how, ProgramOutcome::How::kSignalled);
    EXPECT_EQ(outcome.code, SIGTERM);
    EXPECT_EQ(PendingEndSignal(), SIGTERM);
    ClearPendingEndSignal();
  }
  // A Ctrl+C while the selector runs ends us as well.
  ProgramCall call = Call(
      Script("selector", std::string("#!/bin/sh\nkill -INT ") + kLauncher + "\nexec sleep 5\n"));
  call.role = ChildRole::kSelector;
  ProgramOutcome outcome = RunProgram(call);
  EXPECT_EQ(outcome.how, ProgramOutcome::How::kSignalled);
  EXPECT_EQ(PendingEndSignal(), SIGINT);
  EXPECT_FALSE(outcome.ctrlBreak);
  ClearPendingEndSignal();
}

// A player's own children go with it, and a player that ignores the signal is ended after a
// short grace time: the signal goes to the player's whole process group, then KILL.
TEST_F(HostProcessTest, AnEndSignalEndsThePlayersWholeGroupAtLastWithKill) {
  EndSignalWatch watch;
  struct Case {
    const char* what;
    const char* trap;
    int endedBy;
  };
  // In the second case the background sleep inherits the ignored TERM from its shell, so TERM sent
  // to the group ends neither of them and only KILL can.
  const Case cases[] = {
      {"a player whose child stays", "", SIGTERM},
      {"a player that ignores the signal", "trap '' TERM HUP\n", SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root / "child.pid");
    ProgramCall call = Call(Script("player", std::string("#!/bin/sh\n") + c.trap +
                                                 "sleep 20 &\n"
                                                 "echo $! > \"$OUT\"\n"
                                                 "kill -TERM " +
                                                 kLauncher +
                                                 "\n"
                                                 "wait\n"));
    call.role = ChildRole::kPlayer;
    auto started = std::chrono::steady_clock::now();
    ProgramOutcome outcome = RunProgram(call);
    // The child sleeps for 20 seconds, so a run of less than 10 cannot be one that simply waited
    // for it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(outcome.how, ProgramOutcome::How::kSignalled);
    EXPECT_EQ(outcome.code, c.endedBy);
    EXPECT_EQ(PendingEndSignal(), SIGTERM);
    ClearPendingEndSignal();
    // The player's child is gone too.
    std::string child = Read("out.txt");
    while (!child.empty() && child.back() == '\n') child.pop_back();
    // With an empty number ps would print no state, and the probe would take that for a dead child
    // and pass.
    ASSERT_FALSE(child.empty());
    // Gone, or dead and waiting for the host to reap it.
    ProgramCall probe = Call("/bin/sh", {"-c",
                                         "for i in 1 2 3 4 5 6 7 8 9 10; do "
                                         "case $(ps -o stat= -p " +
                                             child + ") in ''|Z*) exit 1;; esac; sleep 0.2; done"});
    // The probe exits with 1 as soon as ps shows no state or one beginning with Z. A child that
    // lives through ten rounds of 0.2 seconds, about 2 seconds in all, lets the loop end with 0.
    EXPECT_EQ(RunProgram(probe).code, 1) << "the child " << child << " still runs";
  }
}

// The terminal sends a Ctrl+C to the program that has it, in a process group of its own: a
// player that ends by it counts as stopped by the user.
TEST_F(HostProcessTest, APlayerEndedByCtrlBreakIsACtrlBreak) {
  // kill -INT 0 signals the script's own process group, while 130 is how a shell reports an end by
  // signal 2 (128 + 2).
  for (const char* script : {"#!/bin/sh\nkill -INT 0\nsleep 1\n", "#!/bin/sh\nexit 130\n"}) {
    SCOPED_TRACE(script);
    ProgramCall call = Call(Script("player", script));
    call.role = ChildRole::kPlayer;
    EXPECT_TRUE(RunProgram(call).ctrlBreak);
  }
  ProgramCall call = Call(Script("player", "#!/bin/sh\nexit 1\n"));
  call.role = ChildRole::kPlayer;
  EXPECT_FALSE(RunProgram(call).ctrlBreak);
}

}  // namespace
}  // namespace kv
