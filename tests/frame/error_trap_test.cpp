/*
 * Checks what an error number turns into on the screen. ErrorScreen is called directly for the
 * rows it draws, and RaiseError for the step before it: kErrNotReady shows a notice, waits for a
 * key and returns, while kErrDiskFull leaves as a FatalError. The tests set up a TestMachine, let
 * the code work on its state, screen and scripted keys, and read the result back with Row and
 * Cell, which count from 1.
 */
#include "frame/error_trap.h"

#include <gtest/gtest.h>

#include "frame/texts.h"
#include "platform/dos/dos_errors.h"
#include "tests/support/case_name.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::Sjis;
using test::TestMachine;

TEST(ErrorScreen, ConventionalNumbersShowTheConfiguredText) {
  TestMachine m;
  auto& state = m.State();
  state.errorTexts[57] = Sjis("デバイスエラー");
  // Text left in row 5 shows whether the screen is cleared: row 5 must be blank after this error,
  // whereas the configuration errors below leave old rows standing.
  m.screen.Locate(5, 5);
  m.screen.Print("old text");
  ErrorScreen(state, 57, 0);
  EXPECT_EQ(m.Row(1), "ＱＲＸでエラー発生！");
  EXPECT_EQ(m.screen.Cell(1, 1).colour, 2);
  EXPECT_EQ(m.Row(2), "ERROR No. 57 （デバイスエラー）。");
  EXPECT_EQ(m.Row(3), "緊急終了します。何かキーを押してください。");
  EXPECT_EQ(m.Row(5), "");
}

TEST(ErrorScreen, AnErrorWithoutTextShowsEmptyBrackets) {
  TestMachine m;
  ErrorScreen(m.State(), kErrFileNotFound, 0);
  EXPECT_EQ(m.Row(2), "ERROR No. 53 （）。");
}

// A host failure has words of its own for what went wrong, shown where the configuration gives
// the number none.
TEST(ErrorScreen, AHostErrorWithoutTextShowsTheHostsReason) {
  TestMachine m;
  auto& state = m.State();
  ErrorScreen(state, kErrPermissionDenied, 0, "Permission denied");
  EXPECT_EQ(m.Row(2), "ERROR No. 70 （Permission denied）。");
  // The same call now finds a configured text, which wins over the host's reason.
  state.errorTexts[kErrPermissionDenied] = Sjis("書き込み禁止");
  ErrorScreen(state, kErrPermissionDenied, 0, "Permission denied");
  EXPECT_EQ(m.Row(2), "ERROR No. 70 （書き込み禁止）。");
}

struct ConfigCase {
  const char* what;
  int number;
  int line;
  const char* row1;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConfigCase.
void PrintTo(const ConfigCase& c, std::ostream* out) {
  *out << c.what;
}

class ConfigErrorScreenTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigErrorScreenTest, NamesTheLineOverTheScreen) {
  TestMachine m;
  m.screen.Locate(3, 1);
  m.screen.Print("kept");
  ErrorScreen(m.State(), GetParam().number, GetParam().line);
  EXPECT_EQ(m.Row(1), GetParam().row1);
  EXPECT_EQ(m.Row(3), "kept");
}

// The line number carries a leading blank, so the row for 78, which begins with the number, begins
// with that blank.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigErrorScreenTest,
    ::testing::Values(ConfigCase{"77 a faulty line", 77, 12, "QRX.CFGの 12 行目に誤りがあります。"},
                      ConfigCase{"78 too many rows", 78, 3,
                                 " 3 行目がQRX.CFGの登録数制限を越えています。"},
                      ConfigCase{"79 an invalid option", 79, 40,
                                 "QRX.CFGの 40 行目に無効なオプションが指定されています。"},
                      ConfigCase{"80 an extension twice", 80, 0, "拡張子の指定が重複しています。"},
                      ConfigCase{"81 no configuration", 81, 0, "QRX.CFGが見つかりません。"}),
    test::NameOfRow());

TEST(ErrorScreen, NumbersWithoutAMessageShowText77) {
  for (int number : {0, -1, 82, 255}) {
    TestMachine m;
    auto& state = m.State();
    state.errorTexts[77] = "general failure";
    m.screen.Print("old");
    ErrorScreen(state, number, 0);
    EXPECT_EQ(m.Row(1), "general failure") << number;
    EXPECT_EQ(m.Row(2), "") << number;
  }
}

TEST(RaiseError, NotReadyShowsItsNoticeInTheStatusAreaAndReturns) {
  TestMachine m;
  auto& state = m.State();
  m.screen.Locate(1, 1);
  m.screen.Print("  Kotavine Ver 1.20");
  m.screen.Locate(1, kStatusColumn);
  m.screen.Print("A:\\MUSIC\\");
  m.screen.Locate(10, 3);
  m.screen.Print("LIST");
  // This key ends the wait for the notice; without it the call would end in ScriptEnded, as in the
  // next test.
  m.keys.Push("x");
  RaiseError(state, kErrNotReady);
  EXPECT_TRUE(state.errorFlag);
  EXPECT_EQ(m.Row(1), "  Kotavine Ver 1.20");
  EXPECT_EQ(m.Row(10), "  LIST");
  EXPECT_EQ(m.keys.pending(), 0u);
}

TEST(RaiseError, NotReadyNoticeIsShownWhileTheKeyIsAwaited) {
  TestMachine m;
  auto& state = m.State();
  // No key: the wait for it ends the script, with the notice on the screen.
  EXPECT_THROW(RaiseError(state, kErrNotReady), ScriptEnded);
  // The 44 blanks put the notice at column 45, leaving the title's part of the row alone.
  EXPECT_EQ(m.Row(1), std::string(44, ' ') + "SCSI(MO,CD-ROM)が非準備状態です。");
  EXPECT_EQ(m.screen.Cell(1, kStatusColumn).colour, 6);
}

TEST(RaiseError, OtherNumbersUnwindToTheTrap) {
  TestMachine m;
  auto& state = m.State();
  try {
    RaiseError(state, kErrDiskFull);
    // FAIL returns from the test at once, so the flag below is checked only after a throw.
    FAIL() << "no FatalError";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number, kErrDiskFull);
  }
  EXPECT_TRUE(state.errorFlag);
}

}  // namespace
}  // namespace kv
