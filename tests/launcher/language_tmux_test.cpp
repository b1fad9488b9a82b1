// The real programs in English and with the mouse, in a private tmux server: the list, the help
// page, a question and the error screen whole under an English locale; clicks on the function-key
// bar and on the list through the terminal, and none with --no-mouse.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/demo_files.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

// Each test has its own tmux session, and its folders lie under that session's directory, so no
// configuration or song carries over from one test to the next. A test writes its songs first,
// then calls Start, compares whole screens, and ends by waiting for the exit status that the shell
// prints.
class LanguageTmuxTest : public ::testing::Test {
 protected:
  // The configuration folder is left out here: qrx writes its default configuration on first use,
  // and the error test puts its own obstacle there. A skip or a failed assertion in SetUp keeps
  // the test body from running.
  void SetUp() override {
    if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(qrx_));
    fs::create_directories(music_);
    fs::create_directories(runtime_);
  }

  // qrx in the music folder under `locale`, with `options`.
  void Start(const std::string& locale, const std::string& options = "") {
    // A failure here returns from Start only; the calling test goes on and fails at its next
    // screen check.
    ASSERT_TRUE(tmux_.StartShell(100, 30));
    // The options go in unquoted, so they must begin with a space and may hold several words. The
    // typed line itself shows "status=$?", so a wait for "status=0" can match only what echo
    // prints once qrx has ended.
    tmux_.Type("cd " + TmuxSession::Quoted(music_.string()) + " && LANG=" + locale +
               " XDG_RUNTIME_DIR=" + TmuxSession::Quoted(runtime_.string()) + " " +
               TmuxSession::Quoted(qrx_.string()) + " --config " +
               TmuxSession::Quoted(config_.string()) + options + "; echo status=$?");
  }

  std::string Listed(const std::string& status, const std::string& list, int count) {
    return TmuxSession::SelectorScreen(status, list, count);
  }

  // An SGR mouse report as the terminal sends it, at a 1-based cell.
  void Mouse(int button, int row, int column) {
    // The report gives the column before the row: Mouse(0, 24, 45) sends ESC [<0;45;24M. The final
    // M is a press, and no release follows. With -l tmux passes the characters on as they are
    // instead of looking them up as key names.
    tmux_.Tmux("send-keys -t kv -l " +
               TmuxSession::Quoted("\x1b[<" + std::to_string(button) + ";" +
                                   std::to_string(column) + ";" + std::to_string(row) + "M"));
  }

  // Must stay ahead of the paths below: members are initialised in the order of declaration, and
  // three of them call tmux_.dir().
  TmuxSession tmux_;
  const fs::path qrx_ = fs::path(KV_BUILD_DIR) / "qrx";
  const fs::path music_ = tmux_.dir() / "music";
  const fs::path config_ = tmux_.dir() / "config";
  const fs::path runtime_ = tmux_.dir() / "run";
};

// The raw string starts with a line break, so the expected page begins with an empty line.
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

TEST_F(LanguageTmuxTest, AnEnglishLocaleShowsTheListHelpAndQuestionInEnglish) {
  std::ofstream(music_ / "haru.mid", std::ios::binary) << MakeMidiFile("Spring");
  Start("en_US.UTF-8");
  const std::string path = TmuxSession::ShownPath(music_);
  const std::string list = "  HARU    .MID Spring";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(path, list, 1)));
  tmux_.Keys("End");  // HELP
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(path, kEnglishHelp, 1)));
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(path, list, 1)));
  tmux_.Keys("q");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed("Quit? (Y/N)", list, 1)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
}

TEST_F(LanguageTmuxTest, TheErrorScreenInEnglishSaysWhichKeyLeavesIt) {
  // A folder where the configuration should be: an error of the file itself.
  fs::create_directories(config_ / "QRX.CFG");
  Start("en_US.UTF-8");
  // Three lines of text and 27 more line breaks make 30 rows, the full height of the terminal, so
  // nothing else may be left on the screen.
  ASSERT_TRUE(tmux_.ExpectRows(1,
                               "Error in QRX!\n"
                               "ERROR No. 75 ().\n"
                               "Emergency stop. Press any key to leave." +
                                   std::string(27, '\n')));
  tmux_.Keys("x");
  ASSERT_TRUE(tmux_.WaitForText("status=1")) << tmux_.Screen();
}

TEST_F(LanguageTmuxTest, LangOutranksTheLocale) {
  std::ofstream(music_ / "haru.mid", std::ios::binary) << MakeMidiFile("Spring");
  Start("en_US.UTF-8", " --lang ja");
  const std::string list = "  HARU    .MID Spring";
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(TmuxSession::ShownPath(music_), list, 1)));
  tmux_.Keys("q");
  // The list looks the same in both languages; this question is what shows that --lang won over
  // LANG.
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed("終了します(Y/N)", list, 1)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
}

// A click on a label runs its command; a click on a row moves the cursor there, and a second one
// plays it, as RETURN does.
TEST_F(LanguageTmuxTest, ClicksRunALabelAndPlayTheRowUnderTheCursor) {
  // The default configuration gives .SNG to qrx-command --no-player, so this test needs no real
  // player installed.
  std::ofstream(music_ / "aki.sng", std::ios::binary) << MakeSngFile("Autumn");
  std::ofstream(music_ / "yoru.sng", std::ios::binary) << MakeSngFile("Night");
  Start("C.UTF-8");
  const std::string list = "  AKI     .SNG Autumn\n  YORU    .SNG Night";
  const std::string path = TmuxSession::ShownPath(music_);
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(path, list, 2)));
  // tmux reports the mouse modes that the program in the pane has turned on.
  EXPECT_EQ(tmux_.Format("#{mouse_standard_flag} #{mouse_sgr_flag}"), "1 1");
  Mouse(0, 24, 45);  // JukeBx
  ASSERT_TRUE(tmux_.WaitForText("[C] Key = All Clear")) << tmux_.Screen();
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(path, list, 2)));
  // The cursor starts on AKI, so the first click only moves it to YORU and the second one plays
  // that song.
  Mouse(0, 4, 10);  // the second row
  Mouse(0, 4, 10);
  const std::string played = fs::canonical(music_ / "yoru.sng").string();
  ASSERT_TRUE(tmux_.WaitForText("qrx: playing " + played + " with qrx-command")) << tmux_.Screen();
  // Has to be read while the player's message is still up, before the key that brings the list and
  // its mouse back.
  EXPECT_EQ(tmux_.Format("#{mouse_standard_flag} #{mouse_sgr_flag}"), "0 0")
      << "the player gets the terminal without the mouse";
  tmux_.Keys("x");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(path, list, 2)));
  tmux_.Keys("q");
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
  // The shell has the terminal again here, so qrx must have turned both modes off on its way out.
  EXPECT_EQ(tmux_.Format("#{mouse_standard_flag} #{mouse_sgr_flag}"), "0 0");
}

TEST_F(LanguageTmuxTest, NoMouseLeavesClicksToTheTerminal) {
  std::ofstream(music_ / "aki.sng", std::ios::binary) << MakeSngFile("Autumn");
  Start("C.UTF-8", " --no-mouse");
  const std::string list = "  AKI     .SNG Autumn";
  const std::string path = TmuxSession::ShownPath(music_);
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed(path, list, 1)));
  EXPECT_EQ(tmux_.Format("#{mouse_standard_flag} #{mouse_sgr_flag}"), "0 0");
  // The bytes reach qrx even with the mouse off, since they are sent straight to the pane. The
  // quit question over an unchanged list then shows that they opened no jukebox.
  Mouse(0, 24, 45);  // JukeBx, were the mouse on
  tmux_.Keys("q");
  ASSERT_TRUE(tmux_.ExpectRows(1, Listed("終了します(Y/N)", list, 1)));
  tmux_.Keys("y");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
}

}  // namespace
}  // namespace kv
