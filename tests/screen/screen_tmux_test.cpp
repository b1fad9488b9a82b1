// The screens drawn over the list, as the real terminal shows them: each leaves the rules above
// and below the list as they are, and gives back a whole list screen when it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frame/texts.h"
#include "launcher/demo_files.h"
#include "platform/machine/graphics_memory.h"
#include "platform/machine/text_screen.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

class ScreenTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
    TmuxSession::WriteFile(music_ / "haru.mid", MakeMidiFile("Spring"));
    fs::create_directories(tmux_.dir() / "run");
  }

  // qrx on the music folder, with the default configuration unless one is written first.
  void Start() {
    ASSERT_TRUE(tmux_.StartShell(80, 25));
    tmux_.Type("cd " + TmuxSession::Quoted(music_.string()) +
               " && XDG_RUNTIME_DIR=" + TmuxSession::Quoted((tmux_.dir() / "run").string()) + " " +
               TmuxSession::Quoted((fs::path(KV_BUILD_DIR) / "qrx").string()) + " --config " +
               TmuxSession::Quoted(config_.string()) + "; echo status=$?");
    ASSERT_TRUE(tmux_.ExpectRows(1, List()));
  }
  std::string List() const {
    return TmuxSession::SelectorScreen(TmuxSession::ShownPath(music_), kSong, 1);
  }
  void Quit() {
    tmux_.Keys("Escape");
    ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("終了します(Y/N)", kSong, 1)));
    tmux_.Keys("y");
    ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.Screen();
  }

  static constexpr const char* kSong = "  HARU    .MID Spring";
  TmuxSession tmux_;
  const fs::path music_ = tmux_.dir() / "music";
  const fs::path config_ = tmux_.dir() / "config";
};

// f8, the player, and a choice option: its choices stand below the upper rule, and the option
// list and then the file list come back whole.
TEST_F(ScreenTmuxTest, AChoiceListLeavesTheRules) {
  Start();
  tmux_.Keys("F8 Enter");
  std::string options;
  const char* rows[][2] = {{"A", "Volume in percent (-A)"},
                           {"i", "Display while playing (-i)"},
                           {"O", "Sound output (-O)"},
                           {"a", "Antialiasing filter (-a)"}};
  for (int r = 0; r < 20; ++r) {
    std::string row = " " + std::string(r < 4 ? rows[r][0] : "");
    row.resize(10, ' ');
    row += "×";
    if (r < 4) row += std::string("    ") + rows[r][1];
    options += "\n" + row;
  }
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("A100", options, 1)));
  tmux_.Keys("Down Down Enter");
  ASSERT_TRUE(tmux_.ExpectRows(
      1, TmuxSession::SelectorScreen(
             "Os", "\n Os     ALSA\n Od     Default audio device\n Oj     JACK", 1)));
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen("A100", options, 1)));
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, List()));
  Quit();
}

// The help lines from `first` on, 20 of them, as the list rows show them.
std::string HelpRows(int first) {
  GraphicsMemory graphics;
  TextScreen screen(graphics);
  std::string rows;
  for (int line = first; line < first + 20; ++line) {
    screen.Locate(3, 1);
    screen.Print(std::string(80, ' '));
    screen.Locate(3, 2);
    screen.Print(kHelpLines[line]);
    rows += "\n" + screen.RowText(3);
  }
  return rows;
}

// The help scrolls its own rows only: the lower rule stays while it scrolls, no piece of it is
// carried up, and the list comes back whole.
TEST_F(ScreenTmuxTest, TheHelpScrollsBetweenTheRules) {
  Start();
  const std::string path = TmuxSession::ShownPath(music_);
  tmux_.Keys("End");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen(path, HelpRows(0), 1)));
  tmux_.Keys("Down");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen(path, HelpRows(1), 1)));
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, List()));
  tmux_.Keys("End Down Down Down Down Down Down Down Down");
  ASSERT_TRUE(tmux_.ExpectRows(1, TmuxSession::SelectorScreen(path, HelpRows(8), 1)));
  tmux_.Keys("Enter");
  ASSERT_TRUE(tmux_.ExpectRows(1, List()));
  Quit();
}

// f4 with twenty extensions: the twentieth stands on the lower rule, whose pieces show around
// its text, each half that is left as one cell of the rule; leaving puts the rule back whole.
TEST_F(ScreenTmuxTest, TextOverTheRuleLeavesItsPiecesAndTheListGetsItBack) {
  const char* extensions[] = {".MID", ".STD", ".MFF", ".KAR", ".RMI", ".RCP", ".R36",
                              ".G36", ".MCP", ".SNG", ".MM2", ".SSW", ".SEQ", ".MAG",
                              ".PI ", ".HG ", ".ABC", ".DEF", ".GHI", ".JKL"};
  SampleConfiguration configuration;
  configuration.players = {"1:MIDI =true\t-"};
  configuration.exec.clear();
  for (const char* e : extensions) configuration.exec.push_back(std::string(e) + "=1");
  TmuxSession::WriteFile(config_ / "QRX.CFG", configuration.Text());
  Start();
  tmux_.Keys("F4");
  std::string rows = "\n プレイヤー選択";
  for (int i = 0; i < 19; ++i) rows += "\n " + std::string(extensions[i]) + "  MIDI";
  std::string rule;
  for (int i = 0; i < 40; ++i) rule += "━━";
  const std::string piece = "━";
  std::string last = piece + ".JKL" + piece + piece + "MIDI " + piece;
  for (int player = 2; player <= 8; ++player) last += "     " + piece;
  last += "     " + rule.substr(0, 20 * piece.size());
  std::string expected = TmuxSession::SelectorScreen(TmuxSession::ShownPath(music_), rows, 1);
  const std::size_t lower = expected.rfind(rule);
  expected.replace(lower, rule.size(), last);
  ASSERT_TRUE(tmux_.ExpectRows(1, expected));
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.ExpectRows(1, List()));
  Quit();
}

}  // namespace
}  // namespace kv
