#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/machine/key_codes.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::Sjis;

std::string Printable(const std::string& key) {
  std::string out;
  for (unsigned char c : key) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
    out += buffer;
  }
  return out;
}

struct NameCase {
  const char* name;
  std::string key;  // empty: no key at all
  ShiftedArrow shifted = ShiftedArrow::kNone;
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << (*c.name ? c.name : "no name");
}

// Curses' own name, which is an identifier already but for the brackets of "KEY_F(11)".
std::string NameCaseName(const ::testing::TestParamInfo<NameCase>& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '_') name += *c;
  return name.empty() ? "NoName" : name;
}

class TerminalCursesKeyTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TerminalCursesKeyTest, MapsTheKeyName) {
  const NameCase& c = GetParam();
  KeyEvent event = CursesKeyEvent(c.name);
  if (c.key.empty()) {
    EXPECT_NE(event.kind, KeyEvent::Kind::kKey) << c.name;
    return;
  }
  ASSERT_EQ(event.kind, KeyEvent::Kind::kKey) << c.name;
  EXPECT_EQ(event.key, c.key) << c.name << " gave " << Printable(event.key);
  EXPECT_EQ(event.shifted, c.shifted) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    TerminalTable, TerminalCursesKeyTest,
    ::testing::Values(NameCase{"KEY_UP", kKeyUp}, NameCase{"KEY_DOWN", kKeyDown},
                      NameCase{"KEY_LEFT", kKeyLeft}, NameCase{"KEY_RIGHT", kKeyRight},
                      // PgDn scrolls the list on (ROLL UP), PgUp back (ROLL DOWN).
                      NameCase{"KEY_NPAGE", kKeyRollUp}, NameCase{"KEY_PPAGE", kKeyRollDown},
                      NameCase{"KEY_HOME", kKeyHomeClr}, NameCase{"KEY_END", kKeyHelp},
                      NameCase{"KEY_F(11)", kKeyHelp}, NameCase{"KEY_IC", kKeyIns},
                      NameCase{"KEY_DC", kKeyDel}, NameCase{"KEY_F(1)", FunctionKey(1)},
                      NameCase{"KEY_F(10)", FunctionKey(10)}, NameCase{"KEY_F(12)", ""},
                      // xterm numbers shifted function keys from f13 on.
                      NameCase{"KEY_F(13)", FunctionKey(1)}, NameCase{"KEY_F(23)", kKeyHelp},
                      NameCase{"KEY_BACKSPACE", "\b"}, NameCase{"KEY_ENTER", "\r"},
                      // Shifted cursor keys deliver the plain arrows; only Up and Down keep moving.
                      NameCase{"KEY_SR", kKeyUp, ShiftedArrow::kUp},
                      NameCase{"KEY_SF", kKeyDown, ShiftedArrow::kDown},
                      NameCase{"kUP", kKeyUp, ShiftedArrow::kUp},
                      NameCase{"kDN", kKeyDown, ShiftedArrow::kDown},
                      NameCase{"kUP6", kKeyUp, ShiftedArrow::kUp},  // ctrl+shift
                      NameCase{"kUP5", kKeyUp},                     // ctrl alone is no shift
                      NameCase{"kDN3", kKeyDown},                   // alt
                      NameCase{"KEY_SLEFT", kKeyLeft}, NameCase{"KEY_SRIGHT", kKeyRight},
                      NameCase{"kLFT", kKeyLeft}, NameCase{"kRIT5", kKeyRight},
                      NameCase{"kNXT", kKeyRollUp}, NameCase{"kDC5", kKeyDel}, NameCase{"kUPX", ""},
                      NameCase{"KEY_MOUSE", ""}, NameCase{"", ""}),
    NameCaseName);

TEST(TerminalCursesKeys, ResizeIsAnEventOfItsOwn) {
  EXPECT_EQ(CursesKeyEvent("KEY_RESIZE").kind, KeyEvent::Kind::kResize);
}

TEST(TerminalCharacterTest, MapsControlBytesAndText) {
  struct Case {
    char32_t cp;
    std::string key;
  };
  const std::vector<Case> cases{
      {'a', "a"},
      {'Z', "Z"},
      {' ', " "},
      {'~', "~"},
      {127, "\b"},
      {8, "\b"},
      {'\r', "\r"},
      {'\n', "\r"},
      {9, "\t"},
      {27, "\x1b"},
      {3, "\x03"},
      {26, "\x1a"},
      {0x3042, Sjis(u8"あ")},  // an input method's hiragana
      {0x6F22, Sjis(u8"漢")},
      {0xFF71, "\xB1"},  // half-width katakana is one byte
      {0, ""},
      {0x85, ""},
      {0x1F600, ""},  // NUL, a C1 control, no Shift JIS form
  };
  for (const auto& c : cases) {
    KeyEvent event = CharacterEvent(c.cp);
    if (c.key.empty()) {
      EXPECT_EQ(event.kind, KeyEvent::Kind::kNone) << static_cast<unsigned>(c.cp);
    } else {
      EXPECT_EQ(event.kind, KeyEvent::Kind::kKey) << static_cast<unsigned>(c.cp);
      EXPECT_EQ(event.key, c.key) << static_cast<unsigned>(c.cp);
    }
  }
}

struct BytesCase {
  std::string bytes;
  std::string key;  // empty: no key
  ShiftedArrow shifted = ShiftedArrow::kNone;
  bool shift = false;
};

// The bytes as a terminal's documentation writes them: "CSI 1;2A", "SS3 B", "<7F>".
std::string Spelled(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1b && i + 1 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
      out += bytes[++i] == '[' ? "CSI " : "SS3 ";
    } else if (byte == 0x1b) {
      out += "ESC ";
    } else if (byte > 0x20 && byte < 0x7f) {
      out += static_cast<char>(byte);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", byte);
      out += hex;
    }
  }
  return out;
}

void PrintTo(const BytesCase& c, std::ostream* out) {
  *out << Spelled(c.bytes);
}

// The spelling as an identifier: "CSI 1;2:1A" gives "CSI1_2_1A", "<7F>" gives "x7F".
std::string BytesCaseName(const ::testing::TestParamInfo<BytesCase>& info) {
  std::string name;
  for (char c : Spelled(info.param.bytes)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += c;
    } else if (c == ';' || c == ':') {
      name += '_';
    } else if (c == '<') {
      name += 'x';
    } else if (c == '~') {
      name += "Tilde";
    } else if (c == '?') {
      name += "Query";
    } else if (c == '[') {
      name += "Bracket";
    }
  }
  return name;
}

class TerminalDecodeTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(TerminalDecodeTest, DecodesOneWholeSequence) {
  const BytesCase& c = GetParam();
  DecodedInput decoded = DecodeInputBytes(c.bytes, false);
  ASSERT_TRUE(decoded.complete) << Printable(c.bytes);
  EXPECT_EQ(decoded.used, c.bytes.size()) << Printable(c.bytes);
  if (c.key.empty()) {
    EXPECT_NE(decoded.event.kind, KeyEvent::Kind::kKey) << Printable(c.bytes);
    return;
  }
  ASSERT_EQ(decoded.event.kind, KeyEvent::Kind::kKey) << Printable(c.bytes);
  EXPECT_EQ(decoded.event.key, c.key)
      << Printable(c.bytes) << " gave " << Printable(decoded.event.key);
  EXPECT_EQ(decoded.event.shifted, c.shifted) << Printable(c.bytes);
  EXPECT_EQ(decoded.event.shift, c.shift) << Printable(c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalLegacy, TerminalDecodeTest,
    ::testing::Values(
        BytesCase{"\x1b[A", kKeyUp}, BytesCase{"\x1bOB", kKeyDown},
        BytesCase{"\x1b[1;2A", kKeyUp, ShiftedArrow::kUp, true},
        BytesCase{"\x1b[1;2B", kKeyDown, ShiftedArrow::kDown, true},
        BytesCase{"\x1b[1;2D", kKeyLeft, ShiftedArrow::kNone, true},
        BytesCase{"\x1b[1;5A", kKeyUp},                        // ctrl+up
        BytesCase{"\x1b[a", kKeyUp, ShiftedArrow::kUp, true},  // rxvt
        BytesCase{"\x1b[6~", kKeyRollUp}, BytesCase{"\x1b[5~", kKeyRollDown},
        BytesCase{"\x1b[2~", kKeyIns}, BytesCase{"\x1b[3;5~", kKeyDel, ShiftedArrow::kNone},
        BytesCase{"\x1b[H", kKeyHomeClr}, BytesCase{"\x1b[F", kKeyHelp},
        BytesCase{"\x1b[4~", kKeyHelp}, BytesCase{"\x1b[23~", kKeyHelp},
        BytesCase{"\x1bOP", FunctionKey(1)}, BytesCase{"\x1b[1;2Q", FunctionKey(2), {}, true},
        BytesCase{"\x1b[15~", FunctionKey(5)}, BytesCase{"\x1b[21~", FunctionKey(10)},
        BytesCase{"\x1b[[A", FunctionKey(1)},  // Linux console
        BytesCase{"\x1b[Z", "\t", {}, true},
        BytesCase{"\x1b[27;5;99~", "\x03", {}, false},  // xterm modifyOtherKeys ctrl+c
        BytesCase{"\x7f", "\b"}, BytesCase{"\r", "\r"}, BytesCase{"q", "q"},
        BytesCase{"\xE3\x81\x82", Sjis(u8"あ")}, BytesCase{"\x1b[24~", ""},  // f12 has no PC-98 key
        BytesCase{"\x1b[200~", ""},                                          // paste start
        BytesCase{"\x1bO99999999999B", ""},  // a modifier beyond every modifier: no key
        BytesCase{"\x1b[?1;2c", ""}),        // device attributes
    BytesCaseName);

INSTANTIATE_TEST_SUITE_P(
    TerminalKitty, TerminalDecodeTest,
    ::testing::Values(BytesCase{"\x1b[27u", "\x1b"}, BytesCase{"\x1b[13u", "\r"},
                      BytesCase{"\x1b[13;2u", "\r", {}, true},  // SHIFT+RETURN
                      BytesCase{"\x1b[9u", "\t"}, BytesCase{"\x1b[127u", "\b"},
                      BytesCase{"\x1b[97u", "a"}, BytesCase{"\x1b[97;2u", "A", {}, true},
                      BytesCase{"\x1b[49:33;2;33u", "!", {}, true},  // shifted key and text
                      BytesCase{"\x1b[49:33;2u", "!", {}, true},     // shifted key alone
                      BytesCase{"\x1b[97;;229u", ""},   // text without Shift JIS form: dropped
                      BytesCase{"\x1b[99;5u", "\x03"},  // ctrl+c
                      BytesCase{"\x1b[104;5u", "\b"},   // ctrl+h is BS, as in legacy
                      BytesCase{"\x1b[1;2:1A", kKeyUp, ShiftedArrow::kUp, true},
                      BytesCase{"\x1b[1;2:2B", kKeyDown, ShiftedArrow::kDown, true},  // repeat
                      BytesCase{"\x1b[1;2:3B", ""},                                   // release
                      BytesCase{"\x1b[97;1:3u", ""},
                      BytesCase{"\x1b[57414u", "\r"},  // keypad enter
                      BytesCase{"\x1b[57400u", "1"}, BytesCase{"\x1b[57422u", kKeyRollUp},
                      BytesCase{"\x1b[57428u", ""},  // a media key
                      BytesCase{"\x1b[6;1:1~", kKeyRollUp},
                      BytesCase{"\x1b[1;1:1P", FunctionKey(1)}),
    BytesCaseName);

TEST(TerminalDecode, ReportsModifierKeysAndAnswers) {
  auto decode = [](const std::string& bytes) { return DecodeInputBytes(bytes, false).event; };
  KeyEvent press = decode("\x1b[57441;2u");
  EXPECT_EQ(press.kind, KeyEvent::Kind::kModifier);
  EXPECT_EQ(press.modifierBit, kLeftShiftBit);
  EXPECT_TRUE(press.pressed);
  KeyEvent release = decode("\x1b[57447;1:3u");
  EXPECT_EQ(release.kind, KeyEvent::Kind::kModifier);
  EXPECT_EQ(release.modifierBit, kRightShiftBit);
  EXPECT_FALSE(release.pressed);
  EXPECT_EQ(decode("\x1b[57442;5:2u").modifierBit, kLeftCtrlBit);
  // The release of an arrow ends the run of a held Shift+arrow, with SHIFT let go first or not.
  for (const char* bytes : {"\x1b[1;2:3B", "\x1b[1;1:3B"}) {
    KeyEvent arrow = decode(bytes);
    EXPECT_EQ(arrow.kind, KeyEvent::Kind::kKeyReleased);
    EXPECT_EQ(arrow.key, kKeyDown);
  }
  EXPECT_EQ(decode("\x1b[O").kind, KeyEvent::Kind::kFocusOut);
  KeyEvent flags = decode("\x1b[?31u");
  EXPECT_EQ(flags.kind, KeyEvent::Kind::kKeyboardFlags);
  EXPECT_EQ(flags.value, 31);
  EXPECT_EQ(decode("\x1b[?62;22c").kind, KeyEvent::Kind::kDeviceAttributes);
  EXPECT_EQ(decode("\x1b[?62;22c").value, 0);
  EXPECT_EQ(decode("\x1b[?64;1;2;4;6;9;15;22c").value, 1);  // sixel among the features
  EXPECT_EQ(decode("\x1b[?4;22c").value, 0);                // class 4 is no feature
}

TEST(TerminalDecode, ReadsTheAnswersOfTheKittyGraphicsProtocol) {
  struct Case {
    const char* what;
    std::string bytes;
    int image;
    int ok;
  };
  const std::vector<Case> cases{
      {"the query's image taken", "\x1b_Gi=31;OK\x1b\\", 31, 1},
      {"refused with a reason", "\x1b_Gi=31;EINVAL:unsupported format\x1b\\", 31, 0},
      {"about another image, with more keys", "\x1b_Gi=7,p=2;OK\x1b\\", 7, 1},
      {"no image named", "\x1b_G;OK\x1b\\", 0, 1},
  };
  for (const auto& c : cases) {
    DecodedInput decoded = DecodeInputBytes(c.bytes + "x", false);
    ASSERT_TRUE(decoded.complete) << c.what;
    EXPECT_EQ(decoded.used, c.bytes.size()) << c.what;
    EXPECT_EQ(decoded.event.kind, KeyEvent::Kind::kGraphicsAnswer) << c.what;
    EXPECT_EQ(decoded.event.image, c.image) << c.what;
    EXPECT_EQ(decoded.event.value, c.ok) << c.what;
  }
  // Another command string is passed over whole; one that never ends is dropped at the end of
  // the input, or as it grows longer than any answer, that much at a time.
  DecodedInput other = DecodeInputBytes("\x1b_Xyz\x1b\\q", false);
  EXPECT_EQ(other.event.kind, KeyEvent::Kind::kNone);
  EXPECT_EQ(other.used, 7u);
  const std::string cut = "\x1b_Gi=31;O";
  EXPECT_FALSE(DecodeInputBytes(cut, false).complete);
  EXPECT_EQ(DecodeInputBytes(cut, true).used, cut.size());
  std::string endless = "\x1b_G" + std::string(600, 'A');
  DecodedInput dropped = DecodeInputBytes(endless, false);
  ASSERT_TRUE(dropped.complete);
  EXPECT_EQ(dropped.used, 512u);
  EXPECT_EQ(dropped.event.kind, KeyEvent::Kind::kNone);
}

TEST(TerminalDecode, WaitsForTheRestOfASequence) {
  for (std::string start : {"\x1b", "\x1b[", "\x1b[1;2", "\x1bO", "\x1b[[", "\xE3\x81"}) {
    EXPECT_FALSE(DecodeInputBytes(start, false).complete) << Printable(start);
    // Nothing more is coming: a lone ESC is the key, anything else is dropped whole.
    DecodedInput ended = DecodeInputBytes(start, true);
    ASSERT_TRUE(ended.complete) << Printable(start);
    EXPECT_EQ(ended.used, start.size()) << Printable(start);
    if (start == "\x1b") {
      EXPECT_EQ(ended.event.key, "\x1b");
    } else {
      EXPECT_EQ(ended.event.kind, KeyEvent::Kind::kNone) << Printable(start);
    }
  }
}

TEST(TerminalDecode, TakesOneKeyAtATimeFromABurst) {
  std::string burst = "\x1b[1;2B\x1b[1;2Bx\x1b\x1b[27u\xE3\x81\x82\x80Q";
  std::vector<std::string> keys;
  while (!burst.empty()) {
    DecodedInput decoded = DecodeInputBytes(burst, true);
    ASSERT_TRUE(decoded.complete);
    ASSERT_GE(decoded.used, 1u);
    if (decoded.event.kind == KeyEvent::Kind::kKey) keys.push_back(decoded.event.key);
    burst.erase(0, decoded.used);
  }
  // An ESC followed by another ESC is a key of its own; a stray continuation byte is dropped.
  EXPECT_EQ(keys,
            (std::vector<std::string>{kKeyDown, kKeyDown, "x", "\x1b", "\x1b", Sjis(u8"あ"), "Q"}));
}

TEST(TerminalDecode, DropsBrokenSequencesWithoutLosingWhatFollows) {
  // A control byte inside the parameters ends the broken sequence there.
  std::string bytes = "\x1b[12\x03";
  DecodedInput first = DecodeInputBytes(bytes, false);
  ASSERT_TRUE(first.complete);
  EXPECT_EQ(first.event.kind, KeyEvent::Kind::kNone);
  EXPECT_EQ(first.used, 4u);
  EXPECT_EQ(DecodeInputBytes(bytes.substr(first.used), false).event.key, "\x03");
}

TEST(TerminalCtrlChordTest, CountsControlBytesOtherThanTheEditingKeys) {
  EXPECT_TRUE(IsCtrlChord("\x03"));
  EXPECT_TRUE(IsCtrlChord("\x1a"));
  EXPECT_TRUE(IsCtrlChord("\x01"));
  for (std::string key : {"\b", "\t", "\r", "\x1b", "a", " ", ""})
    EXPECT_FALSE(IsCtrlChord(key)) << Printable(key);
  EXPECT_FALSE(IsCtrlChord(kKeyUp));  // NUL + code is a special key, not a chord
}

}  // namespace
}  // namespace kv
