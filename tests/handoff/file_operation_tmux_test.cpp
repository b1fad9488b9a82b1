// Copy, move and delete for real: qrx in a private tmux server, the keys a user types, the files
// on disk and the list the selector shows afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/demo_files.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

constexpr const char* kFailed = "ファイル操作に失敗しました。";
constexpr const char* kDeleteQuestion = "消去してよろしいですか？(Y/N)";
constexpr const char* kChooseDestination = "移動先の指定";
constexpr const char* kList = R"(
  OTHER   .MID Other
  SOLO    .RCP Solo
  SONG    .MID Song)";
const std::string kDrives = "  A:\n  B:";

// The rows of the destination browser, at the right of the list area.
std::string Browsed(const std::string& second) {
  return std::string(68, ' ') + "<Execute>\n" + second;
}

std::string Shown(const std::string& status, const std::string& list, int count) {
  return TmuxSession::SelectorScreen(status, list, count);
}

// Drive A: is the folder a (the list starts in A:\MUSIC\), drive B: the folder b.
class FileOperationTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
    qrx_ = fs::path(KV_BUILD_DIR) / "qrx";
    ASSERT_TRUE(fs::exists(qrx_));
    root_ = tmux_.dir();
    TmuxSession::WriteFile(
        root_ / "config/QRX.CFG",
        "*PLAYER\r\n1:MIDI =true\t-\r\n*PLAYER_END\r\n*EXEC\r\n.MID=1\r\n.RCP=1\r\n*EXEC_END\r\n"
        "*QRXOPT\r\nS1\r\nG-\r\nC6\r\n*QRXOPT_END\r\n");
    TmuxSession::WriteFile(music() / "other.mid", MakeMidiFile("Other"));
    TmuxSession::WriteFile(music() / "solo.rcp", MakeRcpFile("Solo"));
    TmuxSession::WriteFile(music() / "solo.lyr", "solo words");
    TmuxSession::WriteFile(music() / "song.mid", MakeMidiFile("Song"));
    TmuxSession::WriteFile(music() / "song.lyr", "song words");
    fs::create_directories(root_ / "b/dest");
    fs::create_directories(root_ / "run");
  }
  void TearDown() override {
    if (!unmount_.empty()) std::system(("umount -l " + TmuxSession::Quoted(unmount_)).c_str());
  }

  fs::path music() const { return root_ / "a/music"; }
  std::vector<std::string> Sources() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(music()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // qrx on the list of A:\MUSIC\, after the shell lines of prefix.
  void Start(const std::string& prefix = "", const std::string& list = kList, int count = 3) {
    ASSERT_TRUE(tmux_.StartShell(100, 30));
    auto q = [](const fs::path& p) { return TmuxSession::Quoted(p.string()); };
    tmux_.Type(prefix + "cd " + q(music()) + " && XDG_RUNTIME_DIR=" + q(root_ / "run") + " " +
               q(qrx_) + " --config " + q(root_ / "config") + " --drive A=" + q(root_ / "a") +
               " --drive B=" + q(root_ / "b") + " " + q(music()) + "; echo status=$?");
    ASSERT_TRUE(tmux_.ExpectRows(1, Shown("A:\\MUSIC\\", list, count)));
  }
  void Quit(const std::string& list, int count) {
    tmux_.Keys("Escape");
    ASSERT_TRUE(tmux_.ExpectRows(1, Shown("終了します(Y/N)", list, count)));
    tmux_.Keys("y");
    ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
  }
  // The drive chooser for the command key, left with ESC for the typed destination.
  void TypeDestination(const std::string& command, const std::string& destination) {
    tmux_.Keys(command);
    ASSERT_TRUE(tmux_.ExpectRows(1, Shown(kChooseDestination, kDrives, 3)));
    tmux_.Keys("Escape");
    ASSERT_TRUE(tmux_.ExpectRows(1, Shown("?", kList, 3)));
    tmux_.Keys("-l " + TmuxSession::Quoted(destination));
    tmux_.Keys("Enter");
  }

  // The cursor song SONG.MID (third row) moved to a destination where its copy fails.
  void MoveFailsAndKeepsEverySource(const std::string& destination,
                                    const std::string& prefix = "") {
    const std::vector<std::string> before = Sources();
    Start(prefix);
    tmux_.Keys("Down Down");
    TypeDestination("m", destination);
    ASSERT_TRUE(tmux_.ExpectRows(1, Shown(kDeleteQuestion, kList, 3)));
    tmux_.Keys("y");
    ASSERT_TRUE(tmux_.ExpectRows(1, Shown(kFailed, kList, 3)));
    EXPECT_EQ(Sources(), before);
    tmux_.Keys("Space");
    ASSERT_TRUE(tmux_.ExpectRows(1, Shown("A:\\MUSIC\\", kList, 3)));
    Quit(kList, 3);
    EXPECT_EQ(Sources(), before);
  }

  TmuxSession tmux_;
  fs::path qrx_, root_;
  std::string unmount_;
};

TEST_F(FileOperationTmuxTest, CopyMoveAndDeleteTakeTheCompanionsAlong) {
  Start();
  // Copy SONG.MID into B:\DEST through the drive chooser and the browser: its files arrive
  // under their own host names.
  tmux_.Keys("Down Down c");
  ASSERT_TRUE(tmux_.ExpectRows(1, Shown(kChooseDestination, kDrives, 3)));
  tmux_.Keys("Down Enter");
  ASSERT_TRUE(tmux_.ExpectRows(1, Shown("B:\\", Browsed(std::string(67, ' ') + "DEST"), 3)));
  tmux_.Keys("Down Enter");
  const std::string dest = Browsed(std::string(68, ' ') + "<UpperDir>");
  ASSERT_TRUE(tmux_.ExpectRows(1, Shown("B:\\DEST\\", dest, 3)));
  tmux_.Keys("Enter");
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return fs::exists(root_ / "b/dest/song.lyr"); }))
      << tmux_.Screen();
  ASSERT_TRUE(tmux_.ExpectRows(1, Shown("A:\\MUSIC\\", kList, 3)));
  EXPECT_EQ(Sources(), (std::vector<std::string>{"other.mid", "solo.lyr", "solo.rcp", "song.lyr",
                                                 "song.mid"}));
  EXPECT_EQ(MakeMidiFile("Song"), [&] {
    std::ifstream in(root_ / "b/dest/song.mid", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }());

  // Move SOLO.RCP: the browser opens where the last destination on B: was.
  tmux_.Keys("Up m");
  ASSERT_TRUE(tmux_.ExpectRows(1, Shown(kChooseDestination, kDrives, 3)));
  tmux_.Keys("Down Enter");
  ASSERT_TRUE(tmux_.ExpectRows(1, Shown("B:\\DEST\\", dest, 3)));
  tmux_.Keys("Enter");
  // The browser is gone while the source waits for its deletion.
  ASSERT_TRUE(tmux_.ExpectRows(1, Shown(kDeleteQuestion, "", 3)));
  tmux_.Keys("y");
  const std::string two = "  OTHER   .MID Other\n  SONG    .MID Song";
  ASSERT_TRUE(tmux_.ExpectRows(1, Shown("A:\\MUSIC\\", two, 2)));
  EXPECT_TRUE(fs::exists(root_ / "b/dest/solo.rcp"));
  EXPECT_TRUE(fs::exists(root_ / "b/dest/solo.lyr"));
  EXPECT_EQ(Sources(), (std::vector<std::string>{"other.mid", "song.lyr", "song.mid"}));

  // Delete OTHER.MID, on the first row of the list scanned again.
  tmux_.Keys("d");
  ASSERT_TRUE(tmux_.ExpectRows(1, Shown(kDeleteQuestion, two, 2)));
  tmux_.Keys("y");
  const std::string one = "  SONG    .MID Song";
  ASSERT_TRUE(tmux_.ExpectRows(1, Shown("A:\\MUSIC\\", one, 1)));
  EXPECT_EQ(Sources(), (std::vector<std::string>{"song.lyr", "song.mid"}));
  Quit(one, 1);
}

// A copy onto a folder that holds another file of the same name asks first: N leaves both
// folders byte for byte, Y replaces it.
TEST_F(FileOperationTmuxTest, ACopyAsksBeforeItReplacesAFileOfTheSameName) {
  TmuxSession::WriteFile(root_ / "b/dest/song.lyr", "old words");
  auto contents = [&](const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      files.emplace_back(entry.path().filename().string(),
                         std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  const auto music = contents(this->music()), dest = contents(root_ / "b/dest");
  Start();
  for (const char* answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    tmux_.Keys("Down Down c");
    ASSERT_TRUE(tmux_.ExpectRows(1, Shown(kChooseDestination, kDrives, 3)));
    tmux_.Keys("Down Enter");
    // The second time the browser opens where the first one ended.
    if (*answer == 'n') {
      ASSERT_TRUE(tmux_.ExpectRows(1, Shown("B:\\", Browsed(std::string(67, ' ') + "DEST"), 3)));
      tmux_.Keys("Down Enter");
    }
    ASSERT_TRUE(
        tmux_.ExpectRows(1, Shown("B:\\DEST\\", Browsed(std::string(68, ' ') + "<UpperDir>"), 3)));
    tmux_.Keys("Enter");
    ASSERT_TRUE(tmux_.WaitForText("1個の同名ファイルを上書き？(Y/N)")) << tmux_.Screen();
    tmux_.Keys(answer);
    ASSERT_TRUE(tmux_.ExpectRows(1, Shown("A:\\MUSIC\\", kList, 3)));
    tmux_.Keys("Up Up");
  }
  EXPECT_EQ(contents(this->music()), music);
  EXPECT_NE(contents(root_ / "b/dest"), dest);
  std::ifstream lyrics(root_ / "b/dest/song.lyr", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(lyrics), {}), "song words");
  EXPECT_TRUE(fs::exists(root_ / "b/dest/song.mid"));
  Quit(kList, 3);
}

// A large copy shows its progress in the status area while it runs: the name, the megabytes done
// and in all, and the rate. The copy waits after its first piece until the test has seen that.
TEST_F(FileOperationTmuxTest, ALargeCopyShowsItsProgressInTheStatusArea) {
  const fs::path big = music() / "big.mid";
  TmuxSession::WriteFile(big, MakeMidiFile("Big"));
  fs::resize_file(big, 200u << 20);
  const fs::path pause = root_ / "pause";
  ASSERT_EQ(std::system(("mkfifo " + TmuxSession::Quoted(pause.string())).c_str()), 0);
  const std::string list = "\n  BIG     .MID Big" + std::string(kList);
  Start("export QRX_TEST_COPY_PAUSE=" + TmuxSession::Quoted(pause.string()) + "; ", list, 4);
  tmux_.Keys("c");
  ASSERT_TRUE(tmux_.ExpectRows(1, Shown(kChooseDestination, kDrives, 4)));
  tmux_.Keys("Down Enter");
  ASSERT_TRUE(tmux_.ExpectRows(1, Shown("B:\\", Browsed(std::string(67, ' ') + "DEST"), 4)));
  tmux_.Keys("Down Enter");
  ASSERT_TRUE(
      tmux_.ExpectRows(1, Shown("B:\\DEST\\", Browsed(std::string(68, ' ') + "<UpperDir>"), 4)));
  tmux_.Keys("Enter");
  ASSERT_TRUE(tmux_.WaitFor([](const std::vector<std::string>& rows) {
    return !rows.empty() && rows[0].find("BIG.MID 8/200MB ") != std::string::npos &&
           rows[0].find("MB/s") != std::string::npos;
  })) << tmux_.Screen();
  std::ofstream(pause) << 'x';
  ASSERT_TRUE(tmux_.WaitFor(
      [&](const auto&) {
        std::error_code error;
        return fs::file_size(root_ / "b/dest/big.mid", error) == (200u << 20);
      },
      60))
      << tmux_.Screen();
  // The selector's own status area again, the progress gone.
  ASSERT_TRUE(tmux_.ExpectRows(1, Shown("A:\\MUSIC\\", list, 4)));
  Quit(list, 4);
}

TEST_F(FileOperationTmuxTest, AMoveOntoTheSourceUnderAnotherNameKeepsEverySource) {
  // B:\LINK is A:\MUSIC: the texts differ, the host files are the same.
  fs::create_directory_symlink(music(), root_ / "b/link");
  MoveFailsAndKeepsEverySource("B:\\LINK");
}

TEST_F(FileOperationTmuxTest, AMoveToAFullDiskKeepsEverySource) {
  // A companion larger than any file may grow: its copy fails as on a full disk.
  TmuxSession::WriteFile(music() / "song.lyr", std::string(256 * 1024, 'w'));
  MoveFailsAndKeepsEverySource("B:\\DEST", "trap '' XFSZ; ulimit -f 64; ");
  EXPECT_TRUE(fs::is_empty(root_ / "b/dest"));  // no copy, torn or whole, and no temporary file
}

TEST_F(FileOperationTmuxTest, AMoveToAReadOnlyFolderKeepsEverySource) {
  const fs::path folder = root_ / "b/ro";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  if (std::ofstream(folder / "probe")) {
    // This user writes anywhere: a read-only file system instead, where one can be mounted.
    fs::remove(folder / "probe");
    std::string command = "mount -t tmpfs -o ro,size=64k tmpfs " +
                          TmuxSession::Quoted(folder.string()) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no read-only folder can be made";
    unmount_ = folder.string();
  }
  MoveFailsAndKeepsEverySource("B:\\RO");
}

}  // namespace
}  // namespace kv
