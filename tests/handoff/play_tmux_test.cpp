// Playing files for real: qrx in a private tmux server runs the player that QRX.CFG names, in the
// file's directory, and the selector comes back on the same row; the jukebox plays its queue one
// file after another and stops at a Ctrl+C.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/scan.h"
#include "launcher/demo_files.h"
#include "platform/dos/dos_names.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

class PlayTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
    qrx_ = fs::path(KV_BUILD_DIR) / "qrx";
    ASSERT_TRUE(fs::exists(qrx_));
    music_ = tmux_.dir() / "music";
    config_ = tmux_.dir() / "config";
    fs::create_directories(music_);
    fs::create_directories(config_);
    fs::create_directories(tmux_.dir() / "run");
  }

  // QRX.CFG with player 1 for the MIDI types, or for the extensions given.
  void Configure(const std::string& playerCommand,
                 const std::vector<std::string>& exec = {".MID=1"}) {
    SampleConfiguration configuration;
    configuration.comment.clear();
    configuration.players = {"1:PLAY =" + playerCommand + "\t-"};
    configuration.exec = exec;
    configuration.qrxOpt = {"S1", "G-"};
    TmuxSession::WriteFile(config_ / "QRX.CFG", configuration.Text());
  }

  // The selector's screen while it lists the music folder.
  std::string Listed(const std::string& list, int count) {
    return TmuxSession::SelectorScreen(TmuxSession::ShownPath(music_), list, count);
  }

  // qrx started in a folder (the music folder unless given), with more options.
  void Start(const fs::path& where = {}, const std::string& options = "") {
    ASSERT_TRUE(tmux_.StartShell(100, 30));
    tmux_.Type("cd " + TmuxSession::Quoted((where.empty() ? music_ : where).string()) +
               " && XDG_RUNTIME_DIR=" + TmuxSession::Quoted((tmux_.dir() / "run").string()) + " " +
               TmuxSession::Quoted(qrx_.string()) + " " + options + " --config " +
               TmuxSession::Quoted(config_.string()) + "; echo status=$?");
  }

  void Quit(const std::string& list, int count) {
    tmux_.Keys("Escape");
    ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", list, count)));
    tmux_.Keys("y");
    ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
  }

  TmuxSession tmux_;
  fs::path qrx_, music_, config_;
};

// Records its working directory and its arguments, one a line.
const char* kRecorder =
    "#!/bin/sh\n{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> \"$0.log\"\n";

TEST_F(PlayTmuxTest, ReturnRunsThePlayerInTheFilesDirectoryAndComesBackOnTheSameRow) {
  const fs::path recorder = tmux_.dir() / "recorder";
  TmuxSession::WriteFile(recorder, kRecorder);
  fs::permissions(recorder, fs::perms::owner_all);
  Configure(recorder.string() + " -v");
  for (const char* name : {"a.mid", "b.mid", "c.mid", "d.mid"})
    TmuxSession::WriteFile(music_ / name, MakeMidiFile(name));
  Start();
  const std::string list = R"(
  A       .MID a.mid
  B       .MID b.mid
  C       .MID c.mid
  D       .MID d.mid)";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 4)));
  tmux_.Keys("Down Down Enter");
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return fs::exists(recorder.string() + ".log"); }))
      << tmux_.Screen();
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 4)));
  EXPECT_EQ(TmuxSession::FileLines(recorder.string() + ".log"),
            (std::vector<std::string>{fs::canonical(music_).string(), "-v",
                                      fs::canonical(music_ / "c.mid").string()}));
  // The cursor is where it was: SPACE marks the third file.
  tmux_.Keys("Space");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("ファイルの指定", R"(
  A       .MID a.mid
  B       .MID b.mid
 *C       .MID c.mid
  D       .MID d.mid)",
                                                              4)));
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 4)));
  Quit(list, 4);
}

TEST_F(PlayTmuxTest, AFileNamedWithShellMetacharactersIsPlayedAsAFile) {
  const fs::path recorder = tmux_.dir() / "recorder";
  TmuxSession::WriteFile(recorder, kRecorder);
  fs::permissions(recorder, fs::perms::owner_all);
  Configure(recorder.string());
  const std::string hostile = "-x;y $(touch PWNED) `touch TICK` |z\".mid";
  TmuxSession::WriteFile(music_ / hostile, MakeMidiFile("Hostile"));
  Start();
  const std::string list = "  " + NameField(AssignDosNames({hostile})[0]) + " Hostile";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  tmux_.Keys("Enter");
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return fs::exists(recorder.string() + ".log"); }))
      << tmux_.Screen();
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  auto lines = TmuxSession::FileLines(recorder.string() + ".log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], fs::canonical(music_ / hostile).string());
  EXPECT_FALSE(fs::exists(music_ / "PWNED"));
  EXPECT_FALSE(fs::exists(music_ / "TICK"));
  EXPECT_FALSE(fs::exists(config_ / "PWNED"));
  Quit(list, 1);
}

TEST_F(PlayTmuxTest, TimidityRendersTheSongToAWaveFile) {
  if (std::system("command -v timidity >/dev/null 2>&1") != 0) GTEST_SKIP() << "no timidity";
  // The small instrument set that the test set-up installs; Debian's timidity is configured
  // for a larger one, which a test machine need not have.
  const char* small = "/etc/timidity/timgm6mb.cfg";
  Configure(fs::exists(small) ? "timidity -c " + std::string(small) + " -Ow -o OUT.WAV"
                              : "timidity -Ow -o OUT.WAV");
  TmuxSession::WriteFile(music_ / "song.mid", MakeMidiFile("Scale"));
  Start();
  const std::string list = "  SONG    .MID Scale";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  tmux_.Keys("Enter");
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return fs::exists(music_ / "OUT.WAV"); }, 60))
      << tmux_.Screen();
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1), 60));
  std::ifstream wave(music_ / "OUT.WAV", std::ios::binary);
  std::string header(12, '\0');
  wave.read(header.data(), 12);
  EXPECT_EQ(header.substr(0, 4), "RIFF");
  EXPECT_EQ(header.substr(8, 4), "WAVE");
  EXPECT_GT(fs::file_size(music_ / "OUT.WAV"), 100000u);
  Quit(list, 1);
}

// The jukebox through both forms of the Launcher: qrx, and qrx --bat with its QRX.BAT.
class JukeboxTmuxTest : public PlayTmuxTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // A recorder that plays its second file until it is stopped, for the songs of the music
  // folder and of its subfolder.
  void MakeFolders() {
    recorder_ = tmux_.dir() / "recorder";
    TmuxSession::WriteFile(
        recorder_, std::string(kRecorder) +
                       "echo x >> \"$0.count\"\n"
                       "if [ \"$(wc -l < \"$0.count\")\" -eq 2 ]; then exec sleep 60; fi\n");
    fs::permissions(recorder_, fs::perms::owner_all);
    Configure(recorder_.string(), {".MID=1", ".PI =1"});
    fs::create_directories(music_ / "sub");
    TmuxSession::WriteFile(music_ / "sub" / "c.mid", MakeMidiFile("Sea"));
    TmuxSession::WriteFile(music_ / "a.mid", MakeMidiFile("Hills"));
    TmuxSession::WriteFile(music_ / "moon.pi", MakePiFile("Moon"));
  }
  // C.MID from the start folder, then A.MID and MOON.PI from the one above; the cursor stays
  // on MOON.PI, and f7 shows the queue.
  void QueueThree() {
    Start(music_ / "sub", GetParam());
    ASSERT_TRUE(
        tmux_.ExpectRows(1, TmuxSession::SelectorScreen(TmuxSession::ShownPath(music_ / "sub"),
                                                        "  C       .MID Sea", 1)));
    tmux_.Keys("j y BSpace");
    ASSERT_TRUE(tmux_.ExpectRows(1, Listed(kList, 2)));
    tmux_.Keys("j y Down j y F7");
    const std::string dir = TmuxSession::ShownPath(music_);
    ASSERT_TRUE(tmux_.ExpectRows(
        1,
        TmuxSession::SelectorScreen(
            dir, SlotRows({dir + "SUB\\C       .MID", dir + "A       .MID", dir + "MOON    .PI"}),
            2)));
  }
  // The list area of the jukebox screen: the numbered slots and the key help beside them.
  static std::string SlotRows(const std::vector<std::string>& entries) {
    const std::map<int, std::string> help = {
        {1, "[C] Key = All Clear"},  {3, "[S] Key = Data Save"},   {5, "[L] Key = Data Load"},
        {7, "[P] Key = Play Start"}, {9, "[INS] Key = Pop Stack"}, {11, "[DEL] Key = Push Stack"}};
    std::string rows;
    for (std::size_t s = 0; s < kPageRows; ++s) {
      std::string number = std::to_string(s + 1);
      std::string row = std::string(5 - number.size(), ' ') + number + " " +
                        (s < entries.size() ? entries[s] : "");
      if (auto h = help.find(static_cast<int>(s)); h != help.end()) {
        row.resize(51, ' ');
        row += h->second;
      }
      rows += "\n" + row.substr(0, row.find_last_not_of(' ') + 1);
    }
    return rows;
  }
  std::vector<std::string> Played() { return TmuxSession::FileLines(recorder_.string() + ".log"); }
  // The list of the music folder, with the cursor on MOON.PI as the play key left it: SPACE
  // marks that file.
  void ExpectTheListBack() {
    ASSERT_TRUE(tmux_.ExpectRows(1, Listed(kList, 2)));
    tmux_.Keys("Space");
    ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("ファイルの指定", R"(
  A       .MID Hills
 *MOON    .PI  Moon)",
                                                                2)));
    tmux_.Keys("Escape");
  }

  static constexpr const char* kList = R"(
  A       .MID Hills
  MOON    .PI  Moon)";
  fs::path recorder_;
};

TEST_P(JukeboxTmuxTest, PlaysTheQueueOneFileAfterAnotherAndGivesTheListBack) {
  MakeFolders();
  TmuxSession::WriteFile(recorder_.string() + ".count", "x\nx\n");  // none of the plays waits
  QueueThree();
  tmux_.Keys("p");
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return Played().size() == 6; })) << tmux_.Screen();
  const std::string music = fs::canonical(music_).string();
  EXPECT_EQ(Played(), (std::vector<std::string>{music + "/sub", music + "/sub/c.mid", music,
                                                music + "/a.mid", music, music + "/moon.pi"}));
  ExpectTheListBack();
  // The queue is kept.
  tmux_.Keys("F7");
  const std::string dir = TmuxSession::ShownPath(music_);
  ASSERT_TRUE(tmux_.ExpectRows(
      1, TmuxSession::SelectorScreen(
             dir, SlotRows({dir + "SUB\\C       .MID", dir + "A       .MID", dir + "MOON    .PI"}),
             2)));
  tmux_.Keys("Escape");
  Quit(kList, 2);
}

TEST_P(JukeboxTmuxTest, CtrlCDuringTheSecondPlayStopsTheChainAfterY) {
  MakeFolders();
  QueueThree();
  tmux_.Keys("p");
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return Played().size() == 4; })) << tmux_.Screen();
  tmux_.Keys("C-c");
  const std::string question =
      "\n\n\n\n\n\n\n\n\n\n\n\n" + std::string(29, ' ') + "演奏を停止しますか？(Y/N)\n\n";
  ASSERT_TRUE(tmux_.ExpectRows(1, question));
  tmux_.Keys("x");  // neither Y nor N: asked again
  ASSERT_TRUE(tmux_.ExpectRows(1, question));
  tmux_.Keys("y");
  ExpectTheListBack();
  EXPECT_EQ(Played().size(), 4u);  // MOON.PI was not played
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", kList, 2)));
  tmux_.Keys("y");
  // The script that started qrx had the Ctrl+C too and says nothing more; qrx ends as after any
  // quit, removing its machine.
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return fs::is_empty(tmux_.dir() / "run"); }))
      << tmux_.Screen();
}

// N goes on with the next entry, and the Ctrl+C that asked does not ask again at the start after
// it.
TEST_P(JukeboxTmuxTest, CtrlCDuringTheSecondPlayAndNGoesOn) {
  MakeFolders();
  QueueThree();
  tmux_.Keys("p");
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return Played().size() == 4; })) << tmux_.Screen();
  tmux_.Keys("C-c");
  ASSERT_TRUE(tmux_.WaitForText("演奏を停止しますか？(Y/N)")) << tmux_.Screen();
  tmux_.Keys("n");
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return Played().size() == 6; })) << tmux_.Screen();
  EXPECT_EQ(Played().back(), fs::canonical(music_).string() + "/moon.pi");
  ExpectTheListBack();
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", kList, 2)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return fs::is_empty(tmux_.dir() / "run"); }))
      << tmux_.Screen();
}

INSTANTIATE_TEST_SUITE_P(Launchers, JukeboxTmuxTest, ::testing::Values("", "--bat"),
                         [](const auto& info) {
                           return std::string(*info.param ? "Batch" : "Program");
                         });

}  // namespace
}  // namespace kv
