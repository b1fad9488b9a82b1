/*
 * Turns terminal input, given either as ncurses key names or as raw bytes, into key events.
 * DecodeInputBytes looks at the front of a buffer, takes the escape, UTF-8 or plain path by its
 * first byte, and returns one event with the number of bytes it used, which the caller is to drop
 * before the next call. Names go through the tables behind CursesKeyEvent instead. Nothing is
 * remembered between calls, so an unfinished sequence must be passed again from its first byte
 * with more bytes added.
 */
#include "platform/terminal_keys.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/key_codes.h"
#include "platform/sjis_display.h"

namespace kv {
namespace {

KeyEvent Key(std::string key, bool shift = false) {
  KeyEvent event;
  event.kind = KeyEvent::Kind::kKey;
  event.key = std::move(key);
  event.shift = shift;
  return event;
}

// Up and Down with SHIFT are the keys that keep the cursor moving; the other keys only carry the
// flag along.
KeyEvent Arrow(const std::string& key, bool shift) {
  KeyEvent event = Key(key, shift);
  if (shift && key == kKeyUp) event.shifted = ShiftedArrow::kUp;
  if (shift && key == kKeyDown) event.shifted = ShiftedArrow::kDown;
  return event;
}

// The byte decoders pair this with a byte count, so that input without a meaning is still consumed
// instead of blocking what follows it.
KeyEvent Nothing() {
  return KeyEvent{};
}

// f1..f10 as themselves, f11 as HELP; xterm-like terminals number the modified function keys on
// from f13 in blocks of twelve (shift, ctrl, ctrl+shift, ...), which count as the plain keys.
KeyEvent FunctionKeyEvent(int n, bool shift) {
  if (n < 1) return Nothing();
  // Folds F13 and up onto F1..F12. n = 13 gives plain 1 in block 1, which is odd and so shifted; n
  // = 25 gives plain 1 in block 2, ctrl alone, so unshifted. Plain 12 has no key here and ends in
  // Nothing.
  int plain = (n - 1) % 12 + 1;
  if (n > 12) shift = shift || (n - 1) / 12 % 2 == 1;
  if (plain <= 10) return Key(FunctionKey(plain), shift);
  if (plain == 11) return Key(kKeyHelp, shift);
  return Nothing();
}

struct NamedKey {
  std::string_view name;
  const std::string* key;
  bool shift;
};

// ncurses names of the keys we know, with the modified forms that terminfo gives them.
const std::vector<NamedKey>& CursesKeyTable() {
  static const std::vector<NamedKey> table{
      {"KEY_UP", &kKeyUp, false},          {"KEY_DOWN", &kKeyDown, false},
      {"KEY_LEFT", &kKeyLeft, false},      {"KEY_RIGHT", &kKeyRight, false},
      {"KEY_SR", &kKeyUp, true},           {"KEY_SF", &kKeyDown, true},
      {"KEY_SLEFT", &kKeyLeft, true},      {"KEY_SRIGHT", &kKeyRight, true},
      {"KEY_NPAGE", &kKeyRollUp, false},   {"KEY_SNEXT", &kKeyRollUp, true},
      {"KEY_PPAGE", &kKeyRollDown, false}, {"KEY_SPREVIOUS", &kKeyRollDown, true},
      {"KEY_HOME", &kKeyHomeClr, false},   {"KEY_SHOME", &kKeyHomeClr, true},
      {"KEY_END", &kKeyHelp, false},       {"KEY_SEND", &kKeyHelp, true},
      {"KEY_HELP", &kKeyHelp, false},      {"KEY_IC", &kKeyIns, false},
      {"KEY_SIC", &kKeyIns, true},         {"KEY_DC", &kKeyDel, false},
      {"KEY_SDC", &kKeyDel, true},         {"KEY_BACKSPACE", &kKeyBs, false},
      {"KEY_ENTER", &kKeyReturn, false},   {"KEY_BTAB", &kKeyTab, true},
      {"KEY_A1", &kKeyHomeClr, false},     {"KEY_A3", &kKeyRollDown, false},
      {"KEY_C1", &kKeyHelp, false},        {"KEY_C3", &kKeyRollUp, false},
  };
  return table;
}

struct ExtendedKey {
  std::string_view stem;
  const std::string* key;
};

// The xterm extended names: stem alone is SHIFT, stem + digit is the modifier code 2..8.
constexpr std::array<ExtendedKey, 10> kExtendedKeys{{
    {"kUP", &kKeyUp},
    {"kDN", &kKeyDown},
    {"kLFT", &kKeyLeft},
    {"kRIT", &kKeyRight},
    {"kHOM", &kKeyHomeClr},
    {"kEND", &kKeyHelp},
    {"kNXT", &kKeyRollUp},
    {"kPRV", &kKeyRollDown},
    {"kIC", &kKeyIns},
    {"kDC", &kKeyDel},
}};

// Encodes without checking, so surrogates and values above 0x10FFFF must be kept out beforehand,
// as CharacterEvent does. U+3042 takes the three-byte branch and gives E3 81 82.
std::string Utf8Of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

// The parameters of a control sequence: fields split by ';', sub-fields by ':'.
class Parameters {
 public:
  // Empty places are kept so that positions hold: 97:65;2:3 becomes {97, 65}, {2, 3}, and 1;;3
  // becomes {1}, {-1}, {3}. Empty text still gives one field with one empty sub-field. A part that
  // is not wholly a number, or does not fit an int, counts as empty.
  explicit Parameters(std::string_view text) {
    std::size_t start = 0;
    for (;;) {
      std::size_t end = text.find(';', start);
      std::string_view field =
          text.substr(start, end == std::string_view::npos ? end : end - start);
      std::vector<int> subs;
      std::size_t subStart = 0;
      for (;;) {
        std::size_t subEnd = field.find(':', subStart);
        std::string_view sub =
            field.substr(subStart, subEnd == std::string_view::npos ? subEnd : subEnd - subStart);
        int value = -1;  // an empty sub-field
        if (!sub.empty()) {
          auto [ptr, ec] = std::from_chars(sub.data(), sub.data() + sub.size(), value);
          if (ec != std::errc() || ptr != sub.data() + sub.size()) value = -1;
        }
        subs.push_back(value);
        if (subEnd == std::string_view::npos) break;
        subStart = subEnd + 1;
      }
      fields_.push_back(std::move(subs));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }

  int Get(std::size_t field, std::size_t sub, int missing) const {
    if (field >= fields_.size() || sub >= fields_[field].size()) return missing;
    int value = fields_[field][sub];
    return value < 0 ? missing : value;
  }
  // Hands out the raw numbers, -1 included, so the reader must test them. The static empty vector
  // keeps the reference valid for an absent field.
  const std::vector<int>& Field(std::size_t field) const {
    static const std::vector<int> none;
    return field < fields_.size() ? fields_[field] : none;
  }

 private:
  std::vector<std::vector<int>> fields_;
};

// The control byte that CTRL makes of a key, or -1 when CTRL leaves the key alone.
int CtrlByte(char32_t code) {
  if (code >= 'a' && code <= 'z') return static_cast<int>(code - 'a' + 1);
  if (code >= 'A' && code <= 'Z') return static_cast<int>(code - 'A' + 1);
  // The digits 2..8 reach the control bytes that have no letter: CTRL+3 is ESC (27), CTRL+8 is DEL
  // (127). A result of 0 is a real control byte, unlike -1, and UnicodeKey turns it into no key.
  switch (code) {
    case ' ':
    case '@':
    case '2':
      return 0;
    case '[':
    case '3':
      return 27;
    case '\\':
    case '4':
      return 28;
    case ']':
    case '5':
      return 29;
    case '^':
    case '6':
    case '~':
      return 30;
    case '_':
    case '7':
    case '/':
      return 31;
    case '?':
    case '8':
      return 127;
    default:
      return -1;
  }
}

constexpr int kKittyLeftShift = 57441;
constexpr int kKittyLeftCtrl = 57442;
constexpr int kKittyRightShift = 57447;
constexpr int kKittyRightCtrl = 57448;
constexpr int kKittyKeypadFirst = 57399;  // KP_0
constexpr int kKittyPrivateFirst = 57344;

// A key of the kitty keyboard protocol (CSI code ; modifiers:event ; text u), or of xterm's
// modifyOtherKeys (CSI 27 ; modifiers ; code ~).
// shiftedCode is the key's SHIFT form when the terminal reports it (0 otherwise).
KeyEvent UnicodeKey(int code, int shiftedCode, bool shift, bool ctrl,
                    const std::vector<int>& text) {
  // Keys with a name of their own are settled before CTRL or the text is looked at, so CTRL+Enter
  // is still Return.
  switch (code) {
    case 27:
      return Key(kKeyEsc, shift);
    case 13:
    case 57414:  // KP_ENTER
      return Key(kKeyReturn, shift);
    case 9:
      return Key(kKeyTab, shift);
    case 8:
    case 127:
      return Key(kKeyBs, shift);
    case 57417:
      return Arrow(kKeyLeft, shift);
    case 57418:
      return Arrow(kKeyRight, shift);
    case 57419:
      return Arrow(kKeyUp, shift);
    case 57420:
      return Arrow(kKeyDown, shift);
    case 57421:
      return Key(kKeyRollDown, shift);
    case 57422:
      return Key(kKeyRollUp, shift);
    case 57423:
      return Key(kKeyHomeClr, shift);
    case 57424:
      return Key(kKeyHelp, shift);
    case 57425:
      return Key(kKeyIns, shift);
    case 57426:
      return Key(kKeyDel, shift);
    default:
      break;
  }
  if (code >= kKittyKeypadFirst && code <= 57416) {
    static constexpr std::string_view kKeypadText = "0123456789./*-+=,";
    code = kKeypadText[code - kKittyKeypadFirst];
  } else if (code >= kKittyPrivateFirst && code <= 63743) {
    return Nothing();  // media keys, lock keys, f13 and up
  }
  // The control byte goes through CharacterEvent as if typed, so CTRL+H (8) becomes backspace and
  // CTRL+M (13) Return. Where CtrlByte gives -1, as for CTRL+1, the key falls through and counts
  // as its plain character.
  if (ctrl && code < 0x80) {
    int byte = CtrlByte(static_cast<char32_t>(code));
    if (byte == 0) return Nothing();
    if (byte > 0) {
      KeyEvent event = CharacterEvent(static_cast<char32_t>(byte));
      event.shift = shift;
      return event;
    }
  }
  char32_t cp = static_cast<char32_t>(code);
  // The text the terminal reports comes first, since it follows the keyboard layout, then the
  // reported SHIFT form, and last a rule that holds for a..z only. Code 97 with SHIFT and neither
  // report gives 'A', but a shifted '1' stays '1'.
  if (!text.empty() && text[0] > 0) {
    cp = static_cast<char32_t>(text[0]);
  } else if (shift && shiftedCode > 0) {
    cp = static_cast<char32_t>(shiftedCode);
  } else if (shift && cp >= 'a' && cp <= 'z') {
    cp = cp - 'a' + 'A';
  }
  KeyEvent event = CharacterEvent(cp);
  event.shift = shift;
  return event;
}

// The final letters that CSI and SS3 sequences share: the arrows (upper case, shifted by the
// modifier; lower case, rxvt's, shifted as lowerShift says), Home, End and F1..F4.
std::optional<KeyEvent> CursorOrFunctionKey(char final, bool shift, bool lowerShift) {
  const std::string* arrows[] = {&kKeyUp, &kKeyDown, &kKeyRight, &kKeyLeft};
  if (auto i = std::string_view("ABCD").find(final); i != std::string_view::npos)
    return Arrow(*arrows[i], shift);
  if (auto i = std::string_view("abcd").find(final); i != std::string_view::npos)
    return Arrow(*arrows[i], lowerShift);
  if (final == 'H') return Key(kKeyHomeClr, shift);
  if (final == 'F') return Key(kKeyHelp, shift);
  if (final >= 'P' && final <= 'S') return FunctionKeyEvent(final - 'P' + 1, shift);
  return std::nullopt;
}

KeyEvent CsiKey(std::string_view params, char final) {
  // A private marker means a reply from the terminal, not a key, so it is sorted out before the
  // numbers are read as codes and modifiers. Device attributes and keyboard flags are passed on,
  // the rest is swallowed.
  if (!params.empty() &&
      (params[0] == '?' || params[0] == '<' || params[0] == '>' || params[0] == '=')) {
    if (params[0] == '?' && final == 'c') {
      KeyEvent event;
      event.kind = KeyEvent::Kind::kDeviceAttributes;
      return event;
    }
    if (params[0] == '?' && final == 'u') {
      KeyEvent event;
      event.kind = KeyEvent::Kind::kKeyboardFlags;
      event.value = Parameters(params.substr(1)).Get(0, 0, 0);
      return event;
    }
    return Nothing();
  }
  Parameters p(params);
  // The parameter is 1 plus a set of bits: 2 is SHIFT, 5 is CTRL, 6 is both. When absent, the
  // default 1 leaves no bits. A sent 0 makes -1, which has every bit set, hence the tests for > 0
  // below.
  int modifiers = p.Get(1, 0, 1) - 1;
  int eventType = p.Get(1, 1, 1);
  bool shift = modifiers > 0 && (modifiers & 1) != 0;
  bool ctrl = modifiers > 0 && (modifiers & 4) != 0;
  bool release = eventType == 3;
  if (final == 'u') {
    int code = p.Get(0, 0, 0);
    int bit = code == kKittyLeftShift    ? kLeftShiftBit
              : code == kKittyRightShift ? kRightShiftBit
              : code == kKittyLeftCtrl   ? kLeftCtrlBit
              : code == kKittyRightCtrl  ? kRightCtrlBit
                                         : 0;
    // SHIFT and CTRL themselves must be handled before releases are dropped; otherwise a modifier
    // would be seen going down but never up.
    if (bit != 0) {
      KeyEvent event;
      event.kind = KeyEvent::Kind::kModifier;
      event.modifierBit = bit;
      event.pressed = !release;
      return event;
    }
    if (release) return Nothing();
    return UnicodeKey(code, p.Get(0, 1, 0), shift, ctrl, p.Field(2));
  }
  if (release) return Nothing();
  // rxvt's lower-case arrows are shifted ones.
  if (auto event = CursorOrFunctionKey(final, shift, true)) return *event;
  switch (final) {
    case 'Z':
      return Key(kKeyTab, true);
    case 'O': {
      KeyEvent event;
      event.kind = KeyEvent::Kind::kFocusOut;
      return event;
    }
    case '~':
      break;
    default:
      return Nothing();
  }
  int n = p.Get(0, 0, 0);
  switch (n) {
    case 1:
    case 7:
      return Key(kKeyHomeClr, shift);
    case 2:
      return Key(kKeyIns, shift);
    case 3:
      return Key(kKeyDel, shift);
    case 4:
    case 8:
      return Key(kKeyHelp, shift);
    case 5:
      return Key(kKeyRollDown, shift);
    case 6:
      return Key(kKeyRollUp, shift);
    case 23:
      return Key(kKeyHelp, shift);
    // The character is the third parameter here: 27;5;97~ is CTRL with code 97, which UnicodeKey
    // makes control byte 1.
    case 27:
      return UnicodeKey(p.Get(2, 0, 0), 0, shift, ctrl, {});
    default:
      break;
  }
  // The numbering skips 16 and 22: 11..15 are F1..F5 and 17..21 are F6..F10 (17 - 11 = 6). 23 was
  // taken above as HELP, the same key that FunctionKeyEvent gives F11.
  if (n >= 11 && n <= 15) return FunctionKeyEvent(n - 10, shift);
  if (n >= 17 && n <= 21) return FunctionKeyEvent(n - 11, shift);
  return Nothing();
}

KeyEvent Ss3Key(int modifierCode, char final) {
  // Without digits modifierCode is 0 and means no modifier. ESC O 2 P arrives as 2, and 2 - 1 has
  // the SHIFT bit.
  bool shift = modifierCode > 1 && ((modifierCode - 1) & 1) != 0;
  // Here rxvt's lower-case arrows are its Ctrl arrows.
  if (auto event = CursorOrFunctionKey(final, shift, false)) return *event;
  switch (final) {
    case 'M':
      return Key(kKeyReturn, shift);
    case 'X':
      return Key("=");
    default:
      break;
  }
  // The numeric keypad in application mode.
  if (final >= 'j' && final <= 'y') {
    // Holds one character for each of the 16 finals j..y, so the index stays in range; 'p' is 6
    // places after 'j' and gives 0.
    static constexpr std::string_view kKeypad = "*+,-./0123456789";
    return Key(std::string(1, kKeypad[final - 'j']));
  }
  return Nothing();
}

// The count is at least 1 wherever this is called, even for broken input, so a caller that drops
// the used bytes always moves on.
DecodedInput Complete(std::size_t used, KeyEvent event) {
  DecodedInput out;
  out.used = used;
  out.event = std::move(event);
  return out;
}

DecodedInput Incomplete() {
  DecodedInput out;
  out.complete = false;
  return out;
}

DecodedInput DecodeEscape(std::string_view bytes, bool atEnd) {
  // An unfinished sequence that will not be finished is dropped whole.
  auto unfinished = [&] { return atEnd ? Complete(bytes.size(), Nothing()) : Incomplete(); };
  // A lone ESC may be the key or the start of a sequence still on its way. Only atEnd settles it
  // as the key.
  if (bytes.size() == 1) return atEnd ? Complete(1, Key(kKeyEsc)) : Incomplete();
  char second = bytes[1];
  if (second == 'O') {
    std::size_t i = 2;
    int modifier = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
      modifier = modifier * 10 + (bytes[i] - '0');
      ++i;
    }
    if (i == bytes.size()) return unfinished();
    return Complete(i + 1, Ss3Key(modifier, bytes[i]));
  }
  // ESC before another character, as many terminals send for ALT, uses up one byte only; the
  // character is then decoded as a key of its own.
  if (second != '[') return Complete(1, Key(kKeyEsc));
  // The Linux console's f1..f5: ESC [ [ A..E.
  if (bytes.size() >= 3 && bytes[2] == '[') {
    // '[' is itself in the range of final bytes, so without this branch the scan below would end
    // the sequence here and leave the letter to be read as typed text.
    if (bytes.size() == 3) return unfinished();
    char letter = bytes[3];
    if (letter >= 'A' && letter <= 'E')
      return Complete(4, FunctionKeyEvent(letter - 'A' + 1, false));
    return Complete(4, Nothing());
  }
  // Parameter bytes come first, then intermediates, then one final byte. In ESC [ 1 ; 2 A the
  // parameters are 1;2, the final is 'A', and six bytes are used.
  std::size_t i = 2;
  while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
  std::size_t paramsEnd = i;
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
  if (i == bytes.size()) return unfinished();
  auto final = static_cast<unsigned char>(bytes[i]);
  if (final < 0x40 || final > 0x7E) return Complete(i, Nothing());  // broken: drop up to here
  if (paramsEnd != i) return Complete(i + 1, Nothing());            // intermediates: not a key
  return Complete(i + 1, CsiKey(bytes.substr(2, paramsEnd - 2), static_cast<char>(final)));
}

DecodedInput DecodeUtf8(std::string_view bytes, bool atEnd) {
  auto lead = static_cast<unsigned char>(bytes[0]);
  // Leads 0x80..0xC1 are stray continuations or overlong forms and give length 0. Those above 0xF4
  // come out as 3, which the next test catches.
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4) return Complete(1, Nothing());
  char32_t cp = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return atEnd ? Complete(bytes.size(), Nothing()) : Incomplete();
    auto b = static_cast<unsigned char>(bytes[i]);
    // Drops only the bytes before the bad one, which may itself start a character or an escape
    // sequence.
    if ((b & 0xC0) != 0x80) return Complete(i, Nothing());
    cp = (cp << 6) | (b & 0x3F);
  }
  return Complete(length, CharacterEvent(cp));
}

}  // namespace

KeyEvent CursesKeyEvent(std::string_view keyName) {
  if (keyName == "KEY_RESIZE") {
    KeyEvent event;
    event.kind = KeyEvent::Kind::kResize;
    return event;
  }
  for (const auto& entry : CursesKeyTable())
    if (entry.name == keyName) return Arrow(*entry.key, entry.shift);
  if (keyName.starts_with("KEY_F(") && keyName.ends_with(")")) {
    // KEY_F(13) has 9 characters, so 9 - 7 = 2 digits are taken from position 6. FunctionKeyEvent
    // reads the SHIFT out of the number, so none is passed.
    std::string_view digits = keyName.substr(6, keyName.size() - 7);
    int n = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec == std::errc() && ptr == digits.data() + digits.size())
      return FunctionKeyEvent(n, false);
    return Nothing();
  }
  for (const auto& entry : kExtendedKeys) {
    if (!keyName.starts_with(entry.stem)) continue;
    std::string_view rest = keyName.substr(entry.stem.size());
    // The stem alone counts as code 2, so kUP is SHIFT+Up. For kUP5, 5 - 1 = 4 lacks the SHIFT bit
    // and gives plain Up, while kUP6 gives 5, which has it.
    int modifierCode = 2;
    if (rest.size() == 1 && rest[0] >= '2' && rest[0] <= '8') {
      modifierCode = rest[0] - '0';
    } else if (!rest.empty()) {
      continue;
    }
    return Arrow(*entry.key, ((modifierCode - 1) & 1) != 0);
  }
  return Nothing();
}

KeyEvent CharacterEvent(char32_t codePoint) {
  switch (codePoint) {
    case 0:
      return Nothing();  // CTRL+SPACE: a NUL would read as the start of a special key
    case 8:
    case 127:
      return Key(kKeyBs);
    case '\n':
    case '\r':
      return Key(kKeyReturn);
    default:
      break;
  }
  if (codePoint < 0x80) return Key(std::string(1, static_cast<char>(codePoint)));
  // DecodeUtf8 can pass on surrogates and values that are too large, and Utf8Of does not check, so
  // they are stopped here along with the C1 controls.
  if (codePoint < 0xA0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return Nothing();
  std::string sjis;
  if (!Utf8ToSjis(Utf8Of(codePoint), sjis) || sjis.empty()) return Nothing();
  return Key(sjis);
}

DecodedInput DecodeInputBytes(std::string_view bytes, bool atEnd) {
  if (bytes.empty()) return Incomplete();
  auto first = static_cast<unsigned char>(bytes[0]);
  if (first == 0x1B) return DecodeEscape(bytes, atEnd);
  if (first < 0x80) return Complete(1, CharacterEvent(first));
  return DecodeUtf8(bytes, atEnd);
}

bool IsCtrlChord(std::string_view key) {
  // Keys of two or more bytes, such as double-byte Shift-JIS characters, are out at once.
  // Backspace, tab, Return and ESC are left out below because they count as keys in their own
  // right.
  if (key.size() != 1) return false;
  auto b = static_cast<unsigned char>(key[0]);
  return b < 0x20 && b != 8 && b != 9 && b != 13 && b != 27;
}

}  // namespace kv
