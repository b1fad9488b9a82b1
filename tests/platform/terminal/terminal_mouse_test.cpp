/*
 * Checks how mouse reports from a terminal become key strings and how those strings are read back.
 * Raw bytes go through DecodeInputBytes, and the result is compared with what MouseKey builds for
 * the same action, row and column. Reports cut short and keys that are not mouse keys are covered
 * too.
 */
#include "platform/terminal/terminal_mouse.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/machine/key_codes.h"
#include "platform/terminal/terminal_keys.h"
#include "tests/support/case_name.h"

namespace kv {
namespace {

struct MouseCase {
  const char* what;
  std::string bytes;  // as the terminal sends them
  std::string key;    // empty: nothing for the program
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in MouseCase's namespace;
// failures then print the case's name, not raw escape bytes.
void PrintTo(const MouseCase& c, std::ostream* out) {
  *out << c.what;
}

class MouseDecodeTest : public ::testing::TestWithParam<MouseCase> {};

TEST_P(MouseDecodeTest, DecodesTheWholeReport) {
  const MouseCase& c = GetParam();
  // The extra "x" stands for the next key typed: a decoder that read past the report would count
  // it in `used`.
  DecodedInput decoded = DecodeInputBytes(c.bytes + "x", false);
  ASSERT_TRUE(decoded.complete);
  EXPECT_EQ(decoded.used, c.bytes.size()) << "the report is taken whole, and no more";
  if (c.key.empty()) {
    EXPECT_EQ(decoded.event.kind, KeyEvent::Kind::kNone);
  } else {
    EXPECT_EQ(decoded.event.kind, KeyEvent::Kind::kKey);
    EXPECT_EQ(decoded.event.key, c.key);
  }
}

// Reports give the column first, MouseKey the row: "0;12;5" is row 5, column 12. The x10 form adds
// 32 to each value, so " ,%" (32, 44, 37) is button 0, column 12, row 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, MouseDecodeTest,
    ::testing::Values(
        MouseCase{"sgr click", "\x1b[<0;12;5M", MouseKey(MouseAction::kClick, 5, 12)},
        MouseCase{"sgr click with shift", "\x1b[<4;1;1M", MouseKey(MouseAction::kClick, 1, 1)},
        MouseCase{"sgr release", "\x1b[<0;12;5m", ""},
        MouseCase{"sgr right button", "\x1b[<2;12;5M", ""},
        MouseCase{"sgr drag", "\x1b[<32;12;5M", ""},
        MouseCase{"sgr wheel up", "\x1b[<64;3;7M", MouseKey(MouseAction::kWheelUp, 7, 3)},
        MouseCase{"sgr wheel down", "\x1b[<65;3;7M", MouseKey(MouseAction::kWheelDown, 7, 3)},
        MouseCase{"sgr far beyond the screen", "\x1b[<0;300;400M",
                  MouseKey(MouseAction::kClick, 255, 255)},
        MouseCase{"sgr missing a number", "\x1b[<0;12M", ""},
        MouseCase{"sgr huge number", "\x1b[<0;123456789;5M", ""},
        MouseCase{"sgr cell zero", "\x1b[<0;0;5M", ""},
        MouseCase{"x10 click", std::string("\x1b[M", 3) + " ,%",
                  MouseKey(MouseAction::kClick, 5, 12)},
        MouseCase{"x10 release", "\x1b[M#,%", ""},
        MouseCase{"x10 wheel down", "\x1b[Ma#'", MouseKey(MouseAction::kWheelDown, 7, 3)}),
    test::NameOfRow());

TEST(MouseDecode, WaitsForTheRestOfAReport) {
  for (std::string start : {"\x1b[<0;12", "\x1b[M", "\x1b[M ,"}) {
    EXPECT_FALSE(DecodeInputBytes(start, false).complete) << start;
    // With true as the second argument the same bytes no longer wait: they are finished, but give
    // no key.
    DecodedInput dropped = DecodeInputBytes(start, true);
    EXPECT_TRUE(dropped.complete);
    EXPECT_EQ(dropped.event.kind, KeyEvent::Kind::kNone) << start;
  }
}

TEST(MouseKeys, CarryTheirCellAndAreNoOtherKey) {
  MouseReport report;
  ASSERT_TRUE(ReadMouseKey(MouseKey(MouseAction::kWheelUp, 24, 80), report));
  EXPECT_EQ(report.action, MouseAction::kWheelUp);
  EXPECT_EQ(report.row, 24);
  EXPECT_EQ(report.column, 80);
  for (const std::string& key : {kKeyRight, kKeyUp, FunctionKey(10), std::string("M")})
    EXPECT_FALSE(IsMouseKey(key));
}

}  // namespace
}  // namespace kv
