/*
 * Checks how option states are turned into the bytes of QRX.DEF and back, and when that file is
 * used at start-up. The file holds 459 lines, 51 slots for each of players 1 to 9, and an empty
 * slot still takes its line, because a state is found by its line position alone. Loading compares
 * the DOS stamps of QRX.CFG and QRX.DEF: a newer QRX.DEF replaces the states parsed from the
 * configuration, otherwise those states are written out as the new QRX.DEF. The configuration
 * therefore has to be parsed before the saved states are loaded.
 */
#include "config/option_states.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "frame/error_trap.h"
#include "platform/dos/dos_errors.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::TestMachine;

std::string Repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

const std::string kEmptyFile = Repeat("\r\n", kSavedStateLines);

std::string& StateAt(SharedState& state, int line) {
  return state.menus.options[1 + line / kOptionSlots][line % kOptionSlots].state;
}

TEST(OptionStatesFile, EncodesOneLinePerSlotOfPlayersOneToNine) {
  TestMachine machine;
  SharedState& s = machine.State();
  EXPECT_EQ(EncodeOptionStates(s), kEmptyFile);

  s.menus.options[0][0].state = "ignored: player 0 is never saved";
  s.menus.options[1][0].state = {kOptionOn, kKindSwitch};
  s.menus.options[1][1].state = std::string({kOptionOff, kKindString, 3}) + "080";
  s.menus.options[9][50].state = std::string({kOptionOn, kKindChoice, 1}) + "M1    ";
  EXPECT_EQ(EncodeOptionStates(s), std::string({1, 1}) + "\r\n" + std::string({2, 2, 3}) +
                                       "080\r\n" + Repeat("\r\n", kSavedStateLines - 3) +
                                       std::string({1, 3, 1}) + "M1    \r\n");
}

// A string carries its length and a closed choice a group byte plus six characters, so line ends
// inside them are data. The hard case is a choice: one that never closed has its line end right
// after the kind byte, while group 10 puts a byte there that is itself a line feed. Reading line
// by line would split such states and shift the slots after them.
TEST(OptionStatesFile, EveryStateWrittenIsReadBackUnchanged) {
  // Control bytes where the layout puts them: lengths 10, 13 and 26 (the DOS end-of-file byte),
  // group 10, line ends inside values, groups that never closed, next to empty lines.
  const std::vector<std::pair<int, std::string>> states = {
      {0, {kOptionOn, kKindSwitch}},
      {1, std::string({kOptionOff, kKindString, 10}) + "0123456789"},
      {2, std::string({kOptionOn, kKindString, 13}) + "ab\r\ncd\r\nef\r\n\x1a"},
      {3, std::string({kOptionOn, kKindChoice, 10}) + "M1    "},
      {4, {kOptionOff, kKindChoice}},
      {6, {kOptionOn, kKindChoice}},
      {50, std::string({kOptionOff, kKindString, 26}) + std::string(26, '\x1a')},
      {51, std::string({kOptionOn, kKindString, '\xff'}) + Repeat("\r\n\x1a", 85)},
      {52, std::string({kOptionOn, kKindString, 1}) + "\n"},
      {53, std::string({kOptionOn, kKindChoice, 10}) + "\r\n\r\n\r\n"},
      {kSavedStateLines - 1, {kOptionOff, kKindChoice}},
  };
  TestMachine machine;
  SharedState& s = machine.State();
  for (const auto& [line, state] : states) StateAt(s, line) = state;
  std::string bytes = EncodeOptionStates(s);

  TestMachine other;
  SharedState& back = other.State();
  StateAt(back, 5) = "overwritten by the empty line";
  DecodeOptionStates(back, bytes);
  for (int line = 0; line < kSavedStateLines; ++line)
    EXPECT_EQ(StateAt(back, line), StateAt(s, line)) << "line " << line + 1;
  EXPECT_EQ(EncodeOptionStates(back), bytes);
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  // Only this leading part is compared, so a row can pad its bytes to 459 lines without listing
  // the rest.
  std::vector<std::string> firstStates;  // the states of lines 1, 2, ...
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodeOptionStatesTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeOptionStatesTest, ReadsLines) {
  const DecodeCase& c = GetParam();
  TestMachine machine;
  SharedState& s = machine.State();
  DecodeOptionStates(s, c.bytes);
  for (std::size_t i = 0; i < c.firstStates.size(); ++i)
    EXPECT_EQ(StateAt(s, static_cast<int>(i)), c.firstStates[i]) << "line " << i + 1;
}

// The byte strings are filled up to 459 lines, since fewer would raise an error instead of giving
// states. In StringShorterThanItsLength the length says 5, but five bytes from "ab" would run over
// the line end and stop inside the next state, where no line end follows. The layout does not fit,
// so the line is cut after "ab" and the next one is still read as its own state.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeOptionStatesTest,
    ::testing::Values(
        // Bytes that fit no layout are taken up to the line end.
        DecodeCase{"Text", "abc\r\n" + Repeat("\r\n", 458), {"abc", ""}},
        DecodeCase{"SwitchWithMore", "\x01\x01xyz\r\n" + Repeat("\r\n", 458), {"\x01\x01xyz"}},
        DecodeCase{"StringShorterThanItsLength",
                   "\x01\x02\x05"
                   "ab\r\n\x01\x01\r\n" +
                       Repeat("\r\n", 457),
                   {"\x01\x02\x05"
                    "ab",
                    "\x01\x01"}},
        DecodeCase{"UnknownOnOffByte", "\x03\x01\r\n" + Repeat("\r\n", 458), {"\x03\x01"}},
        // Lone LF or CR line ends, and a last line without one.
        DecodeCase{"LineFeeds", Repeat("\x01\x01\n", 459), {"\x01\x01", "\x01\x01"}},
        DecodeCase{"CarriageReturns",
                   "\x02\x03\r\x01\x01\r" + Repeat("\r\n", 457),
                   {"\x02\x03", "\x01\x01", ""}},
        DecodeCase{"LastLineUnended", Repeat("\r\n", 458) + "\x01\x01", {""}},
        // What follows line 459 is not read.
        DecodeCase{"TrailingBytes", kEmptyFile + "\x01\x01\r\n\x1a", {""}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(OptionStatesFile, FewerThan459LinesIsError62AndChangesNothing) {
  for (const std::string& bytes :
       {std::string(), Repeat("\r\n", 458), Repeat("\r\n", 458) + "\x1a" + "\x01\x01\r\n",
        std::string({kOptionOn, kKindString, '\xff'}) + "short\r\n"}) {
    TestMachine machine;
    SharedState& s = machine.State();
    StateAt(s, 0) = {kOptionOn, kKindSwitch};
    try {
      DecodeOptionStates(s, bytes);
      ADD_FAILURE() << "read " << bytes.size() << " bytes as 459 lines";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number, kErrInputPastEnd);
    }
    EXPECT_EQ(StateAt(s, 0), std::string({kOptionOn, kKindSwitch}));
  }
}

// Gives a host file the local time that DOS stamps from.
void SetStamp(const std::filesystem::path& path, int year, int month, int day, int hour, int minute,
              int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // A negative value lets mktime work out whether summer time applies, so the local hour comes out
  // as given.
  t.tm_isdst = -1;
  auto when = std::chrono::system_clock::from_time_t(std::mktime(&t));
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

struct Stamp {
  int year, month, day, hour, minute, second;
};

struct StampCase {
  const char* name;
  Stamp config;
  Stamp defaults;
  bool loaded;
};

void PrintTo(const StampCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadOptionStatesTest : public ::testing::TestWithParam<StampCase> {
 protected:
  // The configuration sets option 0 of player 1 on; the saved file has it off.
  const std::string kConfig = "*OPTION1\r\n/T     +;t\r\n*OPTION1_END\r\n";
  // The first line end of kEmptyFile closes the line of the switch, so the total stays at 459
  // lines.
  const std::string kSaved = std::string({kOptionOff, kKindSwitch}) + kEmptyFile;
};

TEST_P(LoadOptionStatesTest, LoadsOnlyANewerFile) {
  const StampCase& c = GetParam();
  TestMachine machine;
  machine.WriteFile("config/QRX.CFG", kConfig);
  machine.WriteFile("config/QRX.DEF", kSaved);
  const Stamp& a = c.config;
  const Stamp& b = c.defaults;
  // Stamps are set after both files are written, because a write would renew the modification
  // time. The listings are then dropped before the load compares the stamps.
  SetStamp(machine.Host("config/QRX.CFG"), a.year, a.month, a.day, a.hour, a.minute, a.second);
  SetStamp(machine.Host("config/QRX.DEF"), b.year, b.month, b.day, b.hour, b.minute, b.second);
  SharedState& s = machine.State();
  s.dos.ForgetListings();
  ParseConfiguration(s, kConfig);
  LoadOptionStates(s);
  if (c.loaded) {
    EXPECT_EQ(StateAt(s, 0), std::string({kOptionOff, kKindSwitch}));
    EXPECT_EQ(machine.ReadFile("config/QRX.DEF"), kSaved);
  } else {
    EXPECT_EQ(StateAt(s, 0), std::string({kOptionOn, kKindSwitch}));
    // When the saved file is not newer it is overwritten, so afterwards it matches the states from
    // the configuration.
    EXPECT_EQ(machine.ReadFile("config/QRX.DEF"), EncodeOptionStates(s));
  }
}

// A DOS date word keeps the years since 1980 from bit 9 up. 31 December 2043 gives 7F9Fh and 1
// January 2044 gives 8021h, which a signed 16-bit comparison would take for the earlier one. The
// LaterTime row uses the smallest step that a stamp can show, two seconds.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadOptionStatesTest,
    ::testing::Values(
        StampCase{"LaterDate", {2024, 3, 10, 12, 0, 0}, {2024, 3, 11, 12, 0, 0}, true},
        // The date decides before the time.
        StampCase{"LaterDateEarlierTime", {2024, 3, 10, 20, 0, 0}, {2024, 3, 11, 8, 0, 0}, true},
        StampCase{"EarlierDateLaterTime", {2024, 3, 11, 8, 0, 0}, {2024, 3, 10, 20, 0, 0}, false},
        StampCase{"LaterTime", {2024, 3, 10, 12, 0, 0}, {2024, 3, 10, 12, 0, 2}, true},
        StampCase{"EarlierTime", {2024, 3, 10, 12, 30, 0}, {2024, 3, 10, 12, 0, 0}, false},
        StampCase{"EqualStamps", {2024, 3, 10, 12, 0, 0}, {2024, 3, 10, 12, 0, 0}, false},
        // DOS keeps seconds in steps of two: these two stamps are equal.
        StampCase{"SameTwoSeconds", {2024, 3, 10, 12, 0, 10}, {2024, 3, 10, 12, 0, 11}, false},
        // Date words of 8000h and above still compare as later.
        StampCase{"DateWordsAboveHalf", {2043, 12, 31, 12, 0, 0}, {2044, 1, 1, 12, 0, 0}, true}),
    [](const ::testing::TestParamInfo<StampCase>& info) { return std::string(info.param.name); });

TEST(LoadOptionStates, FirstStartWritesTheDefaults) {
  TestMachine machine;
  const std::string config = "*OPTION2\r\n+V      \"080\"\r\n*OPTION2_END\r\n";
  machine.WriteFile("config/QRX.CFG", config);
  SharedState& s = machine.State();
  ParseConfiguration(s, config);
  LoadOptionStates(s);
  // The option belongs to player 2, so the 51 empty lines of player 1 come first, and 407 empty
  // lines follow it to reach 459.
  EXPECT_EQ(machine.ReadFile("config/QRX.DEF"),
            Repeat("\r\n", kOptionSlots) + std::string({kOptionOff, kKindString, 3}) + "080\r\n" +
                Repeat("\r\n", kSavedStateLines - kOptionSlots - 1));
}

TEST(LoadOptionStates, ShortNewerFileEndsInError62) {
  TestMachine machine;
  machine.WriteFile("config/QRX.CFG", "");
  machine.WriteFile("config/QRX.DEF", Repeat("\r\n", 100));
  SetStamp(machine.Host("config/QRX.CFG"), 2024, 3, 10, 12, 0, 0);
  SetStamp(machine.Host("config/QRX.DEF"), 2024, 3, 11, 12, 0, 0);
  SharedState& s = machine.State();
  s.dos.ForgetListings();
  try {
    // Goes through the whole configuration read, to show that the error from the short file
    // reaches the caller instead of falling back to the defaults.
    ReadConfiguration(s);
    FAIL() << "loaded a QRX.DEF of 100 lines";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number, kErrInputPastEnd);
  }
}

}  // namespace
}  // namespace kv
