// Writes into real folders that are cut short or fail: the command interpreter copies a song
// and is killed halfway, or copies it under a file size limit, which makes the write fail.
#include "platform/host/host_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_services.h"
#include "platform/host/host_process.h"
#include "platform/machine/machine_state.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

class CutShortWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    do {
      root_ = fs::temp_directory_path() / ("kvw" + std::to_string(10000 + random() % 90000));
    } while (!fs::create_directory(root_));
    fs::create_directories(root_ / "A/OUT");
    fs::create_directories(root_ / "machine");
    std::ofstream(root_ / "A/BIG.MID", std::ios::binary) << std::string(64 * 1024, 'x');
    MachineState machine;
    machine.drives[0] = DriveMapping{(root_ / "A").string(), false};
    std::string message;
    ASSERT_TRUE(SaveMachineState((root_ / "machine").string(), machine, message)) << message;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // COPY A:\BIG.MID A:\OUT by the interpreter, under a file size limit of a few kilobytes
  // unless `limited` is false, with its signal ignored by the shell when signalIgnored.
  ProgramOutcome Copy(bool limited, bool signalIgnored) {
    std::string script = limited ? "ulimit -f 8; " : "";
    if (signalIgnored) script += "trap '' XFSZ; ";
    script += "exec \"$0\" /C COPY A:\\\\BIG.MID A:\\\\OUT";
    return RunScript(script);
  }

  // A shell script in the test's folder, with qrx-command as its $0 and our machine folder.
  ProgramOutcome RunScript(const std::string& script) {
    ProgramCall call;
    call.path = "/bin/sh";
    call.arguments = {"sh", "-c", script, std::string(KV_BUILD_DIR) + "/qrx-command"};
    call.environment = {"PATH=/usr/bin:/bin", "QRX_MACHINE=" + (root_ / "machine").string()};
    call.workingDir = root_.string();
    call.inputPath = "/dev/null";
    call.outputPath = (root_ / "out.txt").string();
    call.errorPath = (root_ / "err.txt").string();
    return RunProgram(call);
  }

  std::vector<std::string> HostNames(const std::string& relative) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root_ / relative))
      names.push_back(e.path().filename().string());
    return names;
  }

  std::string Read(const std::string& relative) {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root_;
};

// A kill during a copy leaves its temporary file, which no listing shows: a listing while its
// writer lives (and holds its lock) leaves it alone; the next listing after the writer is gone
// removes it, and the next copy makes the whole file.
TEST_F(CutShortWriteTest, AKilledCopyLeavesATemporaryThatTheNextListingRemoves) {
  // Larger than one piece of a copy, so that the copy waits halfway.
  fs::resize_file(root_ / "A/BIG.MID", 20u << 20);
  const std::string script =
      "mkfifo pause; "
      "QRX_TEST_COPY_PAUSE=pause \"$0\" /C COPY A:\\\\BIG.MID A:\\\\OUT & pid=$!; "
      // Open once the copy has written its first piece and waits for a byte.
      "exec 3>pause; "
      "\"$0\" /C DEL A:\\\\OUT\\\\NOSUCH.MID; ls -A A/OUT > during.txt; "
      "kill -9 $pid; wait $pid; exit 0";
  ASSERT_EQ(RunScript(script).code, 0) << Read("err.txt");
  auto names = HostNames("A/OUT");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(IsTemporaryName(names[0])) << names[0];
  EXPECT_EQ(Read("during.txt"), names[0] + "\n");

  MachineState machine;
  machine.drives[0] = DriveMapping{(root_ / "A").string(), false};
  DosServices dos(machine, "", root_.string());
  SearchArea area{};
  dos.SetDiskTransferArea(&area);
  std::vector<std::string> listed;
  for (int rc = dos.FindFirst("A:\\OUT\\*.*", 0xFF); rc == 0; rc = dos.FindNext())
    listed.emplace_back(reinterpret_cast<const char*>(area.data() + 30));
  EXPECT_EQ(listed, (std::vector<std::string>{".", ".."}));
  EXPECT_TRUE(HostNames("A/OUT").empty());

  ProgramOutcome outcome = Copy(false, false);
  EXPECT_EQ(outcome.code, 0) << Read("out.txt") << Read("err.txt");
  EXPECT_EQ(HostNames("A/OUT"), std::vector<std::string>{"BIG.MID"});
  EXPECT_EQ(Read("A/OUT/BIG.MID"), Read("A/BIG.MID"));
}

// A write past the file size limit does not end the interpreter: the copy fails, says what the
// host said, and leaves nothing of itself.
TEST_F(CutShortWriteTest, AWritePastTheSizeLimitFailsTheCopyAndLeavesNothing) {
  for (bool signalIgnored : {false, true}) {
    ProgramOutcome outcome = Copy(true, signalIgnored);
    EXPECT_EQ(outcome.how, ProgramOutcome::How::kExited);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_TRUE(HostNames("A/OUT").empty());
    EXPECT_NE(Read("out.txt").find("File too large"), std::string::npos) << Read("out.txt");
  }
}

// A temporary file left by a writer that is gone (no lock on it) goes at the next listing; a
// file of that form that is not a plain file is left alone.
TEST_F(CutShortWriteTest, AListingRemovesTemporariesWhoseWriterIsGone) {
  std::ofstream(root_ / "A/OUT/.kotavine-QRXSAVE.DAT.tmp") << "half";
  fs::create_directory(root_ / "A/OUT/.kotavine-FOLDER.tmp");
  std::vector<HostFolderEntry> entries;
  ASSERT_EQ(RealHostFiles().List((root_ / "A/OUT").string(), entries), 0);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(HostNames("A/OUT"), std::vector<std::string>{".kotavine-FOLDER.tmp"});
}

// A listing of kinds only looks at no entry that the folder tells the kind of, but at a link.
TEST_F(CutShortWriteTest, AListingOfKindsOnlyLooksOnlyAtLinks) {
  fs::create_symlink(root_ / "A/BIG.MID", root_ / "A/LINK.MID");
  std::vector<HostFolderEntry> entries;
  ASSERT_EQ(RealHostFiles().List((root_ / "A").string(), entries, true), 0);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "BIG.MID");
  EXPECT_FALSE(entries[0].stated);
  EXPECT_EQ(entries[0].stat.kind, HostStat::Kind::kRegular);
  EXPECT_EQ(entries[1].name, "LINK.MID");
  EXPECT_TRUE(entries[1].stated);
  EXPECT_EQ(entries[1].stat.size, 64u * 1024);
  EXPECT_EQ(entries[2].name, "OUT");
  EXPECT_FALSE(entries[2].stated);
  EXPECT_EQ(entries[2].stat.kind, HostStat::Kind::kDirectory);
}

// The folder listed last is kept open and its entries are looked at and read relative to it:
// every other path, a sibling whose name begins with the folder's included, goes the whole way.
TEST_F(CutShortWriteTest, EntriesOfTheListedFolderAreReadThroughItAndOthersByTheirPath) {
  for (const char* dir : {"S", "S/sub", "SX"}) fs::create_directories(root_ / dir);
  std::ofstream(root_ / "S/a.mid") << "in S";
  std::ofstream(root_ / "S/sub/a.mid") << "in sub";
  std::ofstream(root_ / "SX/a.mid") << "in SX";
  fs::create_symlink(root_ / "S/a.mid", root_ / "S/link.mid");
  HostFiles& files = RealHostFiles();
  const std::string s = (root_ / "S").string();
  for (const std::string& listed : {s, s + "/"}) {
    std::vector<HostFolderEntry> entries;
    ASSERT_EQ(files.List(listed, entries, true), 0);
    const std::pair<std::string, std::string> reads[] = {
        {s + "/a.mid", "in S"},
        {s + "/sub/a.mid", "in sub"},
        {(root_ / "SX/a.mid").string(), "in SX"},
        {s + "/link.mid", "in S"},
    };
    for (const auto& [path, bytes] : reads) {
      std::string got;
      EXPECT_EQ(files.Read(path, 100, 100, got), 0) << path;
      EXPECT_EQ(got, bytes) << path << " after listing " << listed;
    }
    HostStat st;
    ASSERT_EQ(files.LinkStat(s + "/link.mid", st), 0);
    EXPECT_EQ(st.kind, HostStat::Kind::kLink);
    ASSERT_EQ(files.Stat(s + "/link.mid", st), 0);
    EXPECT_EQ(st.kind, HostStat::Kind::kRegular);
    EXPECT_EQ(files.Stat(s + "/gone.mid", st), ENOENT);
  }
  // A folder put in the place of the listed one is read once it is listed.
  fs::rename(root_ / "S", root_ / "OLD");
  fs::create_directories(root_ / "S");
  std::ofstream(root_ / "S/a.mid") << "new S";
  std::vector<HostFolderEntry> entries;
  ASSERT_EQ(files.List(s, entries, true), 0);
  std::string got;
  EXPECT_EQ(files.Read(s + "/a.mid", 100, 100, got), 0);
  EXPECT_EQ(got, "new S");
}

}  // namespace
}  // namespace kv
