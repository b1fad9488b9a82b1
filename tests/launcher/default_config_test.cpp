#include "launcher/default_config.h"

#include <gtest/gtest.h>

#include "config/configuration.h"
#include "config/player_choice.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

TEST(DefaultConfigTest, LoadsInTheSelectorAndBindsTheMidiTypesToTimidity) {
  test::TestMachine machine;
  SharedState& state = machine.State();
  std::string text = DefaultConfiguration();
  ASSERT_NO_THROW(ParseConfiguration(state, text));

  // Shift JIS (here plain ASCII) with CR LF line ends and no empty line, which the reader refuses.
  for (unsigned char c : text) EXPECT_LT(c, 0x80);
  EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::size_t lines = 0, crlf = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ++lines;
    if (i > 0 && text[i - 1] == '\r') ++crlf;
  }
  EXPECT_EQ(lines, crlf);

  EXPECT_EQ(state.players[1].command, "timidity");
  EXPECT_EQ(state.players[1].optionSwitch, '-');
  // Every type the selector reads a title from is listed, and karaoke MIDI; the pictures go to
  // our viewer, those without a Linux player to the entry that says so.
  const std::vector<std::pair<std::string, int>> types = {
      {".MID", 1}, {".STD", 1}, {".MFF", 1}, {".KAR", 1}, {".RMI", 1}, {".RCP", 1},
      {".R36", 1}, {".G36", 1}, {".MCP", 2}, {".SNG", 2}, {".MM2", 2}, {".SSW", 2},
      {".SEQ", 2}, {".MAG", 3}, {".PI ", 3}, {".HG ", 2}};
  ASSERT_EQ(state.execCount, static_cast<int>(types.size()));
  for (std::size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(state.execTable[i].extension, types[i].first);
    EXPECT_EQ(state.execTable[i].player, types[i].second) << types[i].first;
  }
  EXPECT_EQ(state.players[2].command, "qrx-command --no-player");
  EXPECT_EQ(state.players[3].command, "qrx-view");
  // A picture stays behind the list while songs play.
  EXPECT_EQ(QrxOpt(state, 'E'), '+');
  EXPECT_EQ(QrxOpt(state, 'V'), '+');
  EXPECT_EQ(QrxOpt(state, 'C'), '6');
  EXPECT_EQ(QrxOpt(state, 'S'), '1');
  EXPECT_EQ(QrxOpt(state, 'G'), '-');
  for (int number : {53, 57, 61, 62, 70, 71, 75, 76, 77})
    EXPECT_FALSE(state.errorTexts[number].empty()) << number;
  EXPECT_EQ(state.errorTexts[77], "Unexpected error");

  // Every option starts off, so timidity runs with its own defaults; turned on, each becomes one
  // word of timidity's own syntax.
  EXPECT_EQ(OptionArguments(state, 1), "");
  auto& options = state.menus.options[1];
  for (int i = 0; i < state.menus.optionCount[1]; ++i) options[i].state[0] = kOptionOn;
  EXPECT_EQ(OptionArguments(state, 1), "-A100 -id -Os -a ");
}

}  // namespace
}  // namespace kv
