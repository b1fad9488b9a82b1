/*
 * Saves a report of how a selector ended, takes it back and checks that taking consumes it, then
 * feeds the parser text it must refuse.
 */
#include "platform/machine/selector_end.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_machine.h"

namespace kv {
namespace {

// Whatever bytes the text and the file hold, the report comes back as it was written, once.
TEST(SelectorEndFile, ComesBackOnceByteForByte) {
  test::TestMachine m;
  const std::string dir = m.Host("config").string();
  // The path ends in a literal %41, which percent-decoding would turn into A unless the percent
  // sign is itself escaped.
  const SelectorEnd end{true, 70, "Permission denied\nerror 1 x y", "/music/a b\r\n%41"};
  std::string message;
  ASSERT_TRUE(SaveSelectorEnd(dir, end, message)) << message;
  SelectorEnd taken;
  ASSERT_TRUE(TakeSelectorEnd(dir, taken));
  EXPECT_EQ(taken, end);
  EXPECT_FALSE(TakeSelectorEnd(dir, taken));
  // A take that finds nothing also resets the caller's value.
  EXPECT_EQ(taken, SelectorEnd{});
}

TEST(SelectorEndFile, RefusesWhatItDidNotWrite) {
  for (const char* text :
       {"", "keys 1\n", "KOTAVINE-SELECTOR 1\nkeys 2\n", "KOTAVINE-SELECTOR 1\nerror 07 a b\n",
        "KOTAVINE-SELECTOR 1\nerror 0 a b\n", "KOTAVINE-SELECTOR 1\nerror 7 a\n",
        "KOTAVINE-SELECTOR 1\nkeys 1"}) {
    SCOPED_TRACE(text);
    SelectorEnd end;
    EXPECT_FALSE(ParseSelectorEnd(text, end));
  }
}

}  // namespace
}  // namespace kv
