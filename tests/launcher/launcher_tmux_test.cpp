// The Launcher with the real selector in a private tmux server: a fresh configuration, the list
// of the start directory, ESC and yes, and the shell comes back with status 0; the shell behind
// the vertical bar, and the screen that comes back after it.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "launcher/demo_files.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

class LauncherTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(qrx_));
    fs::create_directories(music_);
    fs::create_directories(runtime_);
  }

  void Song(const std::string& name, const std::string& title) {
    std::ofstream(music_ / name, std::ios::binary) << MakeMidiFile(title);
  }

  // qrx in the music folder with a configuration of its own making; `variables` go in front,
  // `options` after the configuration's.
  void Start(const std::string& variables = "", const std::string& options = "") {
    ASSERT_TRUE(tmux_.StartShell(100, 30));
    tmux_.Type("cd " + TmuxSession::Quoted(music_.string()) + " && " + variables +
               " XDG_RUNTIME_DIR=" + TmuxSession::Quoted(runtime_.string()) + " " +
               TmuxSession::Quoted(qrx_.string()) + " --config " +
               TmuxSession::Quoted(config_.string()) + options + "; echo status=$?");
  }

  // QRX.CFG with this player for the MIDI types.
  void Configure(const fs::path& player, const std::string& script) {
    std::ofstream(player) << script;
    fs::permissions(player, fs::perms::owner_all);
    fs::create_directories(config_);
    SampleConfiguration configuration;
    configuration.players = {"1:PLAY =" + player.string() + "\t-"};
    configuration.exec = {".MID=1"};
    configuration.qrxOpt = {"G-"};
    std::ofstream(config_ / "QRX.CFG", std::ios::binary) << configuration.Text();
  }

  // The list of the music folder; the default configuration draws the frame as text rules.
  std::string Listed(const std::string& list, int count) {
    return TmuxSession::SelectorScreen(TmuxSession::ShownPath(music_), list, count);
  }

  TmuxSession tmux_;
  const fs::path qrx_ = fs::path(KV_BUILD_DIR) / "qrx";
  const fs::path music_ = tmux_.dir() / "music";
  const fs::path config_ = tmux_.dir() / "config";
  const fs::path runtime_ = tmux_.dir() / "run";
};

TEST_F(LauncherTmuxTest, TheRealSelectorQuitsThroughTheExitBatch) {
  Song("haru.mid", "Spring");
  Start();
  const std::string list = "  HARU    .MID Spring";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  EXPECT_TRUE(fs::exists(config_ / "QRX.CFG"));
  EXPECT_FALSE(fs::is_empty(runtime_));  // the machine directory
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", list, 1)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
  EXPECT_FALSE(fs::exists(config_ / "CHILD.BAT"));
  EXPECT_TRUE(fs::is_empty(runtime_));
}

// The vertical bar hands the terminal to the user's shell in its normal modes. A Ctrl+C typed
// there reaches every program of the terminal's process group, the selector among them, which
// stays: its screen comes back whole when the shell has ended, and it takes keys again.
TEST_F(LauncherTmuxTest, TheShellOfTheVerticalBarGetsTheTerminalAndGivesItBack) {
  Song("haru.mid", "Spring");
  Song("yoru.mid", "Night");
  // Without job control, so that the Ctrl+C goes to the whole process group.
  const fs::path shell = tmux_.dir() / "shell";
  std::ofstream(shell) << "#!/bin/sh\necho shell here\nread line\necho \"got $line\"\nsleep 30\n";
  fs::permissions(shell, fs::perms::owner_all);
  Start("SHELL=" + TmuxSession::Quoted(shell.string()));
  const std::string list = "  HARU    .MID Spring\n  YORU    .MID Night";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 2)));
  tmux_.Keys("Down '|'");
  ASSERT_TRUE(tmux_.WaitForText("shell here")) << tmux_.Screen();
  tmux_.Keys("hello Enter");  // echoed and read as a line: the terminal is in its normal modes
  ASSERT_TRUE(tmux_.WaitForText("got hello")) << tmux_.Screen();
  tmux_.Keys("C-c");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 2)));
  tmux_.Keys("Space");  // the cursor is still on the second file
  ASSERT_TRUE(
      tmux_.ExpectRows(1, TmuxSession::SelectorScreen(
                              "ファイルの指定", "  HARU    .MID Spring\n *YORU    .MID Night", 2)));
  tmux_.Keys("Escape Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", list, 2)));
  tmux_.Keys("y");
  // The script that started qrx had the Ctrl+C too and says nothing more; the launcher ends as
  // after any quit, removing its machine.
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return fs::is_empty(runtime_); })) << tmux_.Screen();
}

// A tap of Shift+Down moves one row, as a plain Down does; shifted keys that keep coming (a
// held key's repeat) move one row each.
TEST_F(LauncherTmuxTest, ATapOfShiftDownMovesOneRow) {
  std::string list, marked;
  for (int i = 0; i < 30; ++i) {
    std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    Song("s" + n + ".mid", "Song " + n);
    if (i >= 20) continue;
    std::string row = "S" + n + "     .MID Song " + n;
    list += (i ? "\n  " : "  ") + row;
    marked += std::string(i ? "\n " : " ") + (i == 1 || i == 5 ? "*" : " ") + row;
  }
  Start();
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 30)));
  // Each Space comes after a pause, so that a run that went on by itself would show.
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
  tmux_.Keys("S-Down");
  pause();
  tmux_.Keys("Space");  // marks the entry under the cursor and steps on
  tmux_.Keys("S-Down S-Down S-Down");
  pause();
  tmux_.Keys("Space");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("ファイルの指定", marked, 30)));
  tmux_.Keys("Escape Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", list, 30)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
}

// The default configuration lists every type the selector reads titles from; one without a
// player says so on a clean page that names the file, and the list comes back after a key. The
// launcher's lines are in the language of the selector's texts: Japanese in the C locale.
struct NoPlayerCase {
  const char* what;
  const char* variables;
  const char* options;
  const char* playing;  // {file}: the file
  const char* noPlayer;
  const char* prompt;
  const char* quitQuestion;
};

class NoPlayerTmuxTest : public LauncherTmuxTest,
                         public ::testing::WithParamInterface<NoPlayerCase> {};

TEST_P(NoPlayerTmuxTest, ATypeWithoutAPlayerSaysSoAndComesBack) {
  const NoPlayerCase& c = GetParam();
  std::ofstream(music_ / "yoru.sng", std::ios::binary) << MakeSngFile("Night");
  Start(c.variables, c.options);
  const std::string list = "  YORU    .SNG Night";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  tmux_.Keys("Enter");
  // The file by its host path, as the player gets it.
  std::string playing = c.playing;
  playing.replace(playing.find("{file}"), 6, fs::canonical(music_ / "yoru.sng").string());
  ASSERT_TRUE(tmux_.ExpectRows(1, "qrx: " + playing + "\nqrx: " + c.noPlayer + "\n" + c.prompt));
  tmux_.Keys("x");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen(c.quitQuestion, list, 1)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, NoPlayerTmuxTest,
    ::testing::Values(
        NoPlayerCase{"Japanese", "LANG=C.UTF-8", "", "{file} を qrx-command で演奏します",
                     ".SNG のファイルのプレーヤーが設定されていません。QRX.CFG を見てください",
                     "何かキーを押すと Kotavine に戻ります。", "終了します(Y/N)"},
        NoPlayerCase{"English", "LANG=C.UTF-8 QRX_LANG=en", "", "playing {file} with qrx-command",
                     "no player for .SNG files is configured; see QRX.CFG",
                     "Press any key to return to Kotavine.", "Quit? (Y/N)"},
        // qrx, the selector and qrx-command (the no-player line) agree on the language of --lang.
        NoPlayerCase{"LangJaOverEnglish", "LANG=en_US.UTF-8", " --lang ja",
                     "{file} を qrx-command で演奏します",
                     ".SNG のファイルのプレーヤーが設定されていません。QRX.CFG を見てください",
                     "何かキーを押すと Kotavine に戻ります。", "終了します(Y/N)"}),
    [](const auto& info) { return std::string(info.param.what); });

// The terminal as the shell had it: the normal screen, the cursor shown, the keypad in its normal
// mode, and lines read with echo.
void ExpectTerminalBack(TmuxSession& tmux) {
  EXPECT_EQ(tmux.Format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}"),
            "0 1 0 0");
  const fs::path modes = tmux.dir() / "stty.txt";
  tmux.Type("stty -a >" + TmuxSession::Quoted(modes.string()));
  ASSERT_TRUE(tmux.WaitFor([&](const auto&) { return fs::exists(modes) && fs::file_size(modes); }));
  std::ifstream in(modes);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(" icanon "), std::string::npos) << text;
  EXPECT_NE(text.find(" echo "), std::string::npos) << text;
}

// A selector killed with -9 cannot put the terminal back: the launcher does, before it says so.
TEST_F(LauncherTmuxTest, AKilledSelectorLeavesTheTerminalAsTheShellHadIt) {
  Song("haru.mid", "Spring");
  Start("QRX_LANG=en");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed("  HARU    .MID Spring", 1)));
  int selector = tmux_.ProcessOf("qrx-select");
  ASSERT_GT(selector, 0);
  ASSERT_EQ(std::system(("kill -9 " + std::to_string(selector)).c_str()), 0);
  ASSERT_TRUE(tmux_.WaitForText("status=1")) << tmux_.Screen();
  EXPECT_TRUE(tmux_.ExpectRows(2,
                               "qrx: the selector was stopped by signal 9 (Killed) and left no "
                               "CHILD.BAT; stopping.\n"
                               "status=1\n"
                               "$"));
  ExpectTerminalBack(tmux_);
  EXPECT_TRUE(fs::is_empty(runtime_));
}

// The selector draws on /dev/tty whatever qrx reads: the modes are saved from and put back to
// that terminal, also when qrx reads nothing.
TEST_F(LauncherTmuxTest, AKilledSelectorLeavesTheTerminalBackWhenQrxReadsNoTerminal) {
  Song("haru.mid", "Spring");
  Start("", " </dev/null");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed("  HARU    .MID Spring", 1)));
  int selector = tmux_.ProcessOf("qrx-select");
  ASSERT_GT(selector, 0);
  ASSERT_EQ(std::system(("kill -9 " + std::to_string(selector)).c_str()), 0);
  ASSERT_TRUE(tmux_.WaitForText("status=1")) << tmux_.Screen();
  ExpectTerminalBack(tmux_);
}

// A killed qrx cannot pass anything on: the keeper of the player's group ends the player and
// whatever the player started (here a child that would go on for a minute), then goes itself.
TEST_F(LauncherTmuxTest, AKilledLauncherTakesThePlayersChildrenWithIt) {
  Song("haru.mid", "Spring");
  const fs::path child = tmux_.dir() / "child.pid";
  Configure(tmux_.dir() / "player", "#!/bin/sh\nsleep 60 &\necho $! > " +
                                        TmuxSession::Quoted(child.string()) +
                                        "\necho playing\nwait\n");
  Start();
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed("  HARU    .MID Spring", 1)));
  tmux_.Keys("Enter");
  ASSERT_TRUE(tmux_.WaitForText("playing")) << tmux_.Screen();
  ASSERT_TRUE(
      tmux_.WaitFor([&](const auto&) { return fs::exists(child) && fs::file_size(child); }));
  int sleeper = 0;
  std::ifstream(child) >> sleeper;
  ASSERT_GT(sleeper, 0);
  const int launcher = tmux_.ProcessOf("qrx");
  ASSERT_GT(launcher, 0);
  ASSERT_EQ(std::system(("kill -9 " + std::to_string(launcher)).c_str()), 0);
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return !TmuxSession::Running(sleeper); }))
      << "the player's child " << sleeper << " still runs";
  ASSERT_TRUE(tmux_.WaitForText("status=137")) << tmux_.Screen();
  ExpectTerminalBack(tmux_);
}

// At the question after a failed player, Ctrl+C is a key like any other: the session goes on.
TEST_F(LauncherTmuxTest, CtrlCAtTheQuestionAfterAFailedPlayerIsAKey) {
  Song("haru.mid", "Spring");
  // Each play says which it is, so that the question of the one before is never taken for its.
  Configure(tmux_.dir() / "player",
            "#!/bin/sh\necho x >> \"$0.count\"\necho \"play $(wc -l < \"$0.count\")\"\nexit 3\n");
  Start("QRX_LANG=en");
  const std::string list = "  HARU    .MID Spring";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
    tmux_.Keys("Enter");
    ASSERT_TRUE(tmux_.WaitFor([&](const auto& rows) {
      return TmuxSession::Contains(rows, "play " + std::to_string(round + 1)) &&
             TmuxSession::Contains(rows, "Press any key to return to Kotavine.");
    })) << tmux_.Screen();
    tmux_.Keys("C-c");
  }
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1))) << tmux_.Screen();
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("Quit? (Y/N)", list, 1)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
}

// Without its launcher the selector cannot get keys: it ends, and puts the terminal back.
TEST_F(LauncherTmuxTest, AKilledLauncherTakesTheSelectorWithIt) {
  Song("haru.mid", "Spring");
  Start();
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed("  HARU    .MID Spring", 1)));
  int launcher = tmux_.ProcessOf("qrx");
  int selector = tmux_.ProcessOf("qrx-select");
  ASSERT_GT(launcher, 0);
  ASSERT_GT(selector, 0);
  ASSERT_EQ(std::system(("kill -9 " + std::to_string(launcher)).c_str()), 0);
  // (What the shell printed meanwhile may have gone with the selector's screen.)
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return !TmuxSession::Running(selector); }))
      << "the selector " << selector << " still runs";
  ASSERT_TRUE(tmux_.WaitFor([&](const auto&) { return tmux_.Format("#{alternate_on}") == "0"; }));
  ExpectTerminalBack(tmux_);
}

// After the error screen, the shell gets one line that names the error, and status 1: the
// selector's text in the launcher's line, both in Japanese in the C locale.
TEST_F(LauncherTmuxTest, AnErrorScreenEndsWithTheErrorOnTheShellsScreen) {
  Song("haru.mid", "Spring");
  fs::create_directories(config_);
  std::ofstream(config_ / "QRX.CFG", std::ios::binary) << "*EXEC\r\n.MID=1\r\n\r\n*EXEC_END\r\n";
  Start();
  // The message alone on a page of its own.
  ASSERT_TRUE(tmux_.ExpectRows(1, "QRX.CFGの 3 行目に誤りがあります。" + std::string(29, '\n')));
  tmux_.Keys("x");
  ASSERT_TRUE(tmux_.WaitForText("status=1")) << tmux_.Screen();
  EXPECT_TRUE(tmux_.ExpectRows(2, "qrx: エラー 77: QRX.CFGの 3 行目に誤りがあります。 (" +
                                      (config_ / "QRX.CFG").string() +
                                      ")\n"
                                      "status=1\n"
                                      "$"));
  ExpectTerminalBack(tmux_);
  EXPECT_TRUE(fs::is_empty(runtime_));
}

// A Ctrl+C during a play goes to the player, which ends; the selector comes back without a word
// about the player's status, since the user stopped it.
TEST_F(LauncherTmuxTest, ACtrlBreakStopsThePlayerAndTheSelectorComesBack) {
  Song("haru.mid", "Spring");
  const fs::path player = tmux_.dir() / "player";
  // Like timidity: it ends with status 1 on a Ctrl+C.
  Configure(player, "#!/bin/sh\ntrap 'exit 1' INT\necho playing\nwhile :; do sleep 1; done\n");
  Start("QRX_LANG=en");
  const std::string list = "  HARU    .MID Spring";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  tmux_.Keys("Enter");
  const std::string played = fs::canonical(music_ / "haru.mid").string();
  ASSERT_TRUE(
      tmux_.ExpectRows(1, "qrx: playing " + played + " with " + player.string() + "\nplaying"));
  tmux_.Keys("C-c");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1))) << tmux_.Screen();
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("Quit? (Y/N)", list, 1)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
  EXPECT_FALSE(TmuxSession::Contains(tmux_.Rows(), "ended with status")) << tmux_.Screen();
}

// Many terminals open at 80 x 24, one line short: the request to enlarge it says how to leave,
// and each of those keys quits as after the quit question, through the exit batch.
class SmallTerminalTmuxTest : public LauncherTmuxTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(SmallTerminalTmuxTest, AKeyOfTheRequestQuits) {
  Song("haru.mid", "Spring");
  ASSERT_TRUE(tmux_.StartShell(80, 24));
  tmux_.Type("cd " + TmuxSession::Quoted(music_.string()) + " && XDG_RUNTIME_DIR=" +
             TmuxSession::Quoted(runtime_.string()) + " " + TmuxSession::Quoted(qrx_.string()) +
             " --config " + TmuxSession::Quoted(config_.string()) + "; echo status=$?");
  ASSERT_TRUE(
      tmux_.ExpectRows(1,
                       "Kotavine needs a terminal of at least 80 x 25; this one is 80 x 24. "
                       "Please\n"
                       "enlarge it, or press q, Esc or Ctrl+C to quit.\n"
                       "端末の大きさを 80 x 25 以上に広げてください。\n"
                       "q、Esc、Ctrl+C で終了します。"));
  tmux_.Keys(GetParam());
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
  EXPECT_TRUE(fs::is_empty(runtime_));  // the exit batch ran and the launcher ended
  ExpectTerminalBack(tmux_);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SmallTerminalTmuxTest, ::testing::Values("q", "Escape", "C-c"), [](const auto& info) {
      return std::string(info.param[0] == 'q' ? "Q" : info.param[0] == 'E' ? "Esc" : "CtrlC");
    });

// The list, the help page, a question and the error screen whole under an English locale; clicks
// on the function-key bar and on the list through the terminal, and none with --no-mouse.
// An SGR mouse report as the terminal sends it, at a 1-based cell.
void Mouse(TmuxSession& tmux, int button, int row, int column) {
  tmux.Tmux("send-keys -t kv -l " +
            TmuxSession::Quoted("\x1b[<" + std::to_string(button) + ";" + std::to_string(column) +
                                ";" + std::to_string(row) + "M"));
}

const char* const kEnglishHelp = R"(
   [↑ ][↓ ]     Move the cursor up and down
   [ROLLUP]     Move the cursor down by ten
   [ROLLDOWN]   Move the cursor up by ten
   [f1][← ]     Change the drive to search
   [f2][→ ]     Change the directory to search
   [f3]         Jump to a directory of the list
   [f4]         Set the player for each extension
   [f5]         Play with a player you choose
   [f6]         Change the file mask
   [f7]         Jukebox
   [f8]         Change each player's options
   [f9]         Read the buffer again from disk
   [f10]        Save the buffer to disk
   [C]          Copy the marked files / the file at the cursor
   [M]          Move the marked files / the file at the cursor
   [D]          Delete the marked files / the file at the cursor
   [J]          Queue the marked files / the file at the cursor
   [P]          Clear the graphics, set the default palette
   [F]          Special options for the file at the cursor
   [K]          Delete this directory's QRXDIR.DAT)";

TEST_F(LauncherTmuxTest, AnEnglishLocaleShowsTheListHelpAndQuestionInEnglish) {
  std::ofstream(music_ / "haru.mid", std::ios::binary) << MakeMidiFile("Spring");
  Start("LANG=en_US.UTF-8");
  const std::string path = TmuxSession::ShownPath(music_);
  const std::string list = "  HARU    .MID Spring";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  tmux_.Keys("End");  // HELP
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen(path, kEnglishHelp, 1)));
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  tmux_.Keys("q");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("Quit? (Y/N)", list, 1)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
}

TEST_F(LauncherTmuxTest, TheErrorScreenInEnglishSaysWhichKeyLeavesIt) {
  // A folder where the configuration should be: an error of the file itself.
  fs::create_directories(config_ / "QRX.CFG");
  Start("LANG=en_US.UTF-8");
  ASSERT_TRUE(tmux_.ExpectRows(1,
                               "Error in QRX!\n"
                               "ERROR No. 75 ().\n"
                               "Emergency stop. Press any key to leave." +
                                   std::string(27, '\n')));
  tmux_.Keys("x");
  ASSERT_TRUE(tmux_.WaitForText("status=1")) << tmux_.Screen();
}

// A Japanese locale, installed or not, and --lang ja over an English one keep the own texts.
class JapaneseTmuxTest : public LauncherTmuxTest,
                         public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
};

TEST_P(JapaneseTmuxTest, KeepsTheOwnTexts) {
  std::ofstream(music_ / "haru.mid", std::ios::binary) << MakeMidiFile("Spring");
  Start(std::string("LANG=") + GetParam().first, GetParam().second);
  const std::string list = "  HARU    .MID Spring";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  tmux_.Keys("q");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", list, 1)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
}

INSTANTIATE_TEST_SUITE_P(Locales, JapaneseTmuxTest,
                         ::testing::Values(std::pair{"ja_JP.UTF-8", ""},
                                           std::pair{"en_US.UTF-8", " --lang ja"}),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "JapaneseLocale" : "LangJa");
                         });

// A click on a label runs its command; a click on a row moves the cursor there, and a second one
// plays it, as RETURN does.
TEST_F(LauncherTmuxTest, ClicksRunALabelAndPlayTheRowUnderTheCursor) {
  std::ofstream(music_ / "aki.sng", std::ios::binary) << MakeSngFile("Autumn");
  std::ofstream(music_ / "yoru.sng", std::ios::binary) << MakeSngFile("Night");
  Start("LANG=C.UTF-8 QRX_LANG=en");
  const std::string list = "  AKI     .SNG Autumn\n  YORU    .SNG Night";
  const std::string path = TmuxSession::ShownPath(music_);
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 2)));
  EXPECT_EQ(tmux_.Format("#{mouse_standard_flag} #{mouse_sgr_flag}"), "1 1");
  Mouse(tmux_, 0, 24, 45);  // JukeBx
  ASSERT_TRUE(tmux_.WaitForText("[C] Key = All Clear")) << tmux_.Screen();
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 2)));
  Mouse(tmux_, 0, 4, 10);  // the second row
  Mouse(tmux_, 0, 4, 10);
  const std::string played = fs::canonical(music_ / "yoru.sng").string();
  ASSERT_TRUE(tmux_.WaitForText("qrx: playing " + played + " with qrx-command")) << tmux_.Screen();
  EXPECT_EQ(tmux_.Format("#{mouse_standard_flag} #{mouse_sgr_flag}"), "0 0")
      << "the player gets the terminal without the mouse";
  tmux_.Keys("x");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 2)));
  tmux_.Keys("q");
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
  EXPECT_EQ(tmux_.Format("#{mouse_standard_flag} #{mouse_sgr_flag}"), "0 0");
}

TEST_F(LauncherTmuxTest, NoMouseLeavesClicksToTheTerminal) {
  std::ofstream(music_ / "aki.sng", std::ios::binary) << MakeSngFile("Autumn");
  Start("LANG=C.UTF-8", " --no-mouse");
  const std::string list = "  AKI     .SNG Autumn";
  const std::string path = TmuxSession::ShownPath(music_);
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(list, 1)));
  EXPECT_EQ(tmux_.Format("#{mouse_standard_flag} #{mouse_sgr_flag}"), "0 0");
  Mouse(tmux_, 0, 24, 45);  // JukeBx, were the mouse on
  tmux_.Keys("q");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", list, 1)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
}

}  // namespace
}  // namespace kv
