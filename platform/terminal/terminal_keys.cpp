#include "platform/terminal/terminal_keys.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/host/sjis_display.h"
#include "platform/machine/key_codes.h"
#include "platform/terminal/terminal_mouse.h"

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

KeyEvent Nothing() {
  return KeyEvent{};
}

// f1..f10 as themselves, f11 as HELP; xterm-like terminals number the modified function keys on
// from f13 in blocks of twelve (shift, ctrl, ctrl+shift, ...), which count as the plain keys.
KeyEvent FunctionKeyEvent(int n, bool shift) {
  if (n < 1) return Nothing();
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

// The parameters of a control sequence: fields split by ';', sub-fields by ':'.
class Parameters {
 public:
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
  const std::vector<int>& Field(std::size_t field) const {
    static const std::vector<int> none;
    return field < fields_.size() ? fields_[field] : none;
  }

 private:
  std::vector<std::vector<int>> fields_;
};

// The control bytes that CTRL makes of the keys besides the letters.
struct CtrlRow {
  std::string_view keys;
  int byte;
};

constexpr CtrlRow kCtrlRows[] = {
    {" @2", 0}, {"[3", 27}, {"\\4", 28}, {"]5", 29}, {"^6~", 30}, {"_7/", 31}, {"?8", 127},
};

// The control byte that CTRL makes of a key, or -1 when CTRL leaves the key alone.
int CtrlByte(char32_t code) {
  if (code >= 'a' && code <= 'z') return static_cast<int>(code - 'a' + 1);
  if (code >= 'A' && code <= 'Z') return static_cast<int>(code - 'A' + 1);
  if (code >= 0x80) return -1;
  for (const auto& row : kCtrlRows)
    if (row.keys.find(static_cast<char>(code)) != std::string_view::npos) return row.byte;
  return -1;
}

const std::string kF1 = FunctionKey(1), kF2 = FunctionKey(2), kF3 = FunctionKey(3),
                  kF4 = FunctionKey(4), kF5 = FunctionKey(5), kF6 = FunctionKey(6),
                  kF7 = FunctionKey(7), kF8 = FunctionKey(8), kF9 = FunctionKey(9),
                  kF10 = FunctionKey(10);

// A key by its number in a control sequence: 'u' for a code of the kitty keyboard protocol
// (CSI code ; modifiers:event ; text u, and xterm's modifyOtherKeys CSI 27 ; modifiers ; code ~,
// which numbers keys alike), '~' for a VT220 key number (CSI n ; modifiers ~).
struct NumberedKey {
  char form;
  int code;
  const std::string* key;  // null for a modifier key
  int modifierBit = 0;     // the modifier key that the protocol reports by itself
};

constexpr NumberedKey kNumberedKeys[] = {
    {'u', 27, &kKeyEsc},
    {'u', 13, &kKeyReturn},
    {'u', 57414, &kKeyReturn},  // KP_ENTER
    {'u', 9, &kKeyTab},
    {'u', 8, &kKeyBs},
    {'u', 127, &kKeyBs},
    {'u', 57417, &kKeyLeft},
    {'u', 57418, &kKeyRight},
    {'u', 57419, &kKeyUp},
    {'u', 57420, &kKeyDown},
    {'u', 57421, &kKeyRollDown},  // PAGE_UP
    {'u', 57422, &kKeyRollUp},    // PAGE_DOWN
    {'u', 57423, &kKeyHomeClr},
    {'u', 57424, &kKeyHelp},  // END
    {'u', 57425, &kKeyIns},
    {'u', 57426, &kKeyDel},
    {'u', 57441, nullptr, kLeftShiftBit},
    {'u', 57442, nullptr, kLeftCtrlBit},
    {'u', 57447, nullptr, kRightShiftBit},
    {'u', 57448, nullptr, kRightCtrlBit},
    {'~', 1, &kKeyHomeClr},
    {'~', 7, &kKeyHomeClr},
    {'~', 2, &kKeyIns},
    {'~', 3, &kKeyDel},
    {'~', 4, &kKeyHelp},
    {'~', 8, &kKeyHelp},
    {'~', 5, &kKeyRollDown},
    {'~', 6, &kKeyRollUp},
    {'~', 11, &kF1},
    {'~', 12, &kF2},
    {'~', 13, &kF3},
    {'~', 14, &kF4},
    {'~', 15, &kF5},
    {'~', 17, &kF6},
    {'~', 18, &kF7},
    {'~', 19, &kF8},
    {'~', 20, &kF9},
    {'~', 21, &kF10},
    {'~', 23, &kKeyHelp},  // f11
};

const NumberedKey* FindNumberedKey(char form, int code) {
  for (const auto& row : kNumberedKeys)
    if (row.form == form && row.code == code) return &row;
  return nullptr;
}

constexpr int kKittyKeypadFirst = 57399;  // KP_0
constexpr int kKittyKeypadLast = 57416;   // KP_SEPARATOR
constexpr int kKittyPrivateFirst = 57344;
constexpr int kKittyPrivateLast = 63743;
// CSI 27 ; modifiers ; code ~: a key of xterm's modifyOtherKeys, numbered as kitty numbers it.
constexpr int kModifyOtherKeys = 27;

// A key of the kitty keyboard protocol (CSI code ; modifiers:event ; text u), or of xterm's
// modifyOtherKeys (CSI 27 ; modifiers ; code ~).
// shiftedCode is the key's SHIFT form when the terminal reports it (0 otherwise).
KeyEvent UnicodeKey(int code, int shiftedCode, bool shift, bool ctrl,
                    const std::vector<int>& text) {
  const NumberedKey* named = FindNumberedKey('u', code);
  if (named && named->key) return Arrow(*named->key, shift);
  if (code >= kKittyKeypadFirst && code <= kKittyKeypadLast) {
    static constexpr std::string_view kKeypadText = "0123456789./*-+=,";
    code = kKeypadText[code - kKittyKeypadFirst];
  } else if (code >= kKittyPrivateFirst && code <= kKittyPrivateLast) {
    return Nothing();  // media keys, lock keys, f13 and up
  }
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
  if (!params.empty() &&
      (params[0] == '?' || params[0] == '<' || params[0] == '>' || params[0] == '=')) {
    if (params[0] == '?' && final == 'c') {
      KeyEvent event;
      event.kind = KeyEvent::Kind::kDeviceAttributes;
      // After the class of terminal, the features: 4 is sixel graphics.
      Parameters attributes(params.substr(1));
      for (std::size_t i = 1; attributes.Get(i, 0, -1) >= 0; ++i)
        if (attributes.Get(i, 0, -1) == kSixelAttribute) event.value = 1;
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
  int modifiers = p.Get(1, 0, 1) - 1;
  int eventType = p.Get(1, 1, 1);
  bool shift = modifiers > 0 && (modifiers & 1) != 0;
  bool ctrl = modifiers > 0 && (modifiers & 4) != 0;
  bool release = eventType == 3;
  if (final == 'u') {
    int code = p.Get(0, 0, 0);
    const NumberedKey* named = FindNumberedKey('u', code);
    if (named && named->modifierBit != 0) {
      KeyEvent event;
      event.kind = KeyEvent::Kind::kModifier;
      event.modifierBit = named->modifierBit;
      event.pressed = !release;
      return event;
    }
    if (release) return Nothing();
    return UnicodeKey(code, p.Get(0, 1, 0), shift, ctrl, p.Field(2));
  }
  // rxvt's lower-case arrows are shifted ones.
  if (auto event = CursorOrFunctionKey(final, shift, true)) {
    // Only the kitty protocol reports releases, and only those of the arrows matter: they end
    // the run of a held Shift+arrow.
    if (release) event->kind = KeyEvent::Kind::kKeyReleased;
    return *event;
  }
  if (release) return Nothing();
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
  if (n == kModifyOtherKeys) return UnicodeKey(p.Get(2, 0, 0), 0, shift, ctrl, {});
  const NumberedKey* named = FindNumberedKey('~', n);
  return named ? Key(*named->key, shift) : Nothing();
}

KeyEvent Ss3Key(int modifierCode, char final) {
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
    static constexpr std::string_view kKeypad = "*+,-./0123456789";
    return Key(std::string(1, kKeypad[final - 'j']));
  }
  return Nothing();
}

// A mouse report: a key when it is one the program uses, else nothing.
KeyEvent MouseEvent(std::string key) {
  return key.empty() ? Nothing() : Key(std::move(key));
}

DecodedInput Complete(std::size_t used, KeyEvent event) {
  DecodedInput out;
  out.used = used;
  out.event = std::move(event);
  return out;
}

// The highest modifier code of a key: 1 + every modifier bit (shift, alt, ctrl, super, hyper,
// meta, caps lock, num lock).
constexpr int kMaxModifierCode = 256;

DecodedInput Incomplete() {
  DecodedInput out;
  out.complete = false;
  return out;
}

// The longest terminal answer waited for: what has not ended within it is dropped, this much at
// a time, however the bytes arrive.
constexpr std::size_t kLongestAnswer = 512;

// An application program command (ESC _ ... ESC \): the answers of the kitty graphics protocol,
// G keys ; message, such as "Gi=31;OK".
DecodedInput DecodeCommandString(std::string_view bytes, bool atEnd) {
  std::size_t end = bytes.substr(0, kLongestAnswer).find("\x1b\\", 2);
  if (end == std::string_view::npos) {
    if (bytes.size() >= kLongestAnswer) return Complete(kLongestAnswer, Nothing());
    return atEnd ? Complete(bytes.size(), Nothing()) : Incomplete();
  }
  std::string_view body = bytes.substr(2, end - 2);
  if (body.empty() || body[0] != 'G') return Complete(end + 2, Nothing());
  std::size_t semicolon = body.find(';');
  std::string_view keys =
      body.substr(1, semicolon == std::string_view::npos ? semicolon : semicolon - 1);
  std::string_view message =
      semicolon == std::string_view::npos ? std::string_view() : body.substr(semicolon + 1);
  KeyEvent event;
  event.kind = KeyEvent::Kind::kGraphicsAnswer;
  event.value = message == "OK" ? 1 : 0;
  for (std::size_t start = 0; start <= keys.size();) {
    std::size_t comma = keys.find(',', start);
    std::string_view key =
        keys.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (key.starts_with("i=")) {
      int id = 0;
      auto [ptr, ec] = std::from_chars(key.data() + 2, key.data() + key.size(), id);
      if (ec == std::errc() && ptr == key.data() + key.size()) event.image = id;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return Complete(end + 2, event);
}

DecodedInput DecodeEscape(std::string_view bytes, bool atEnd) {
  // An unfinished sequence that will not be finished is dropped whole.
  auto unfinished = [&] { return atEnd ? Complete(bytes.size(), Nothing()) : Incomplete(); };
  if (bytes.size() == 1) return atEnd ? Complete(1, Key(kKeyEsc)) : Incomplete();
  char second = bytes[1];
  if (second == 'O') {
    std::size_t i = 2;
    int modifier = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
      // Digits past every modifier the terminal can send make no key, whatever their number.
      if (modifier <= kMaxModifierCode) modifier = modifier * 10 + (bytes[i] - '0');
      ++i;
    }
    if (i == bytes.size()) return unfinished();
    if (modifier > kMaxModifierCode) return Complete(i + 1, Nothing());
    return Complete(i + 1, Ss3Key(modifier, bytes[i]));
  }
  if (second == '_') return DecodeCommandString(bytes, atEnd);
  if (second != '[') return Complete(1, Key(kKeyEsc));
  // The Linux console's f1..f5: ESC [ [ A..E.
  if (bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() == 3) return unfinished();
    char letter = bytes[3];
    if (letter >= 'A' && letter <= 'E')
      return Complete(4, FunctionKeyEvent(letter - 'A' + 1, false));
    return Complete(4, Nothing());
  }
  // An X10 mouse report: ESC [ M and three bytes.
  if (bytes.size() >= 3 && bytes[2] == 'M') {
    if (bytes.size() < 6) return unfinished();
    return Complete(6, MouseEvent(X10MouseKey(static_cast<unsigned char>(bytes[3]),
                                              static_cast<unsigned char>(bytes[4]),
                                              static_cast<unsigned char>(bytes[5]))));
  }
  std::size_t i = 2;
  while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
  std::size_t paramsEnd = i;
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
  if (i == bytes.size()) return unfinished();
  auto final = static_cast<unsigned char>(bytes[i]);
  if (final < 0x40 || final > 0x7E) return Complete(i, Nothing());  // broken: drop up to here
  if (paramsEnd != i) return Complete(i + 1, Nothing());            // intermediates: not a key
  if (paramsEnd > 2 && bytes[2] == '<')
    return Complete(
        i + 1, MouseEvent(SgrMouseKey(bytes.substr(3, paramsEnd - 3), static_cast<char>(final))));
  return Complete(i + 1, CsiKey(bytes.substr(2, paramsEnd - 2), static_cast<char>(final)));
}

DecodedInput DecodeUtf8(std::string_view bytes, bool atEnd) {
  auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4) return Complete(1, Nothing());
  char32_t cp = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return atEnd ? Complete(bytes.size(), Nothing()) : Incomplete();
    auto b = static_cast<unsigned char>(bytes[i]);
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
  if (key.size() != 1) return false;
  auto b = static_cast<unsigned char>(key[0]);
  return b < 0x20 && b != 8 && b != 9 && b != 13 && b != 27;
}

}  // namespace kv
