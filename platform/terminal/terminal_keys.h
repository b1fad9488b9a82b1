// Terminal input as PC-98 key code strings: the keys that ncurses recognises (by their key name),
// the characters it returns, and the escape sequences it leaves alone (modified keys it has no
// terminfo entry for, and every key of the kitty keyboard protocol). Pure functions, so that the
// mapping can be tested without a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// Shift+Up and Shift+Down keep the cursor moving while they repeat.
enum class ShiftedArrow { kNone, kUp, kDown };

// Bits of the modifier keys whose press and release the kitty protocol reports.
inline constexpr int kLeftShiftBit = 1;
inline constexpr int kRightShiftBit = 2;
inline constexpr int kLeftCtrlBit = 4;
inline constexpr int kRightCtrlBit = 8;
inline constexpr int kShiftBits = kLeftShiftBit | kRightShiftBit;
inline constexpr int kCtrlBits = kLeftCtrlBit | kRightCtrlBit;

// The feature of the device attributes answer that names sixel graphics.
inline constexpr int kSixelAttribute = 4;

struct KeyEvent {
  enum class Kind {
    kNone,              // nothing the program sees (a release, an unknown sequence)
    kKey,               // `key` is a key code string
    kKeyReleased,       // the key `key` was let go (the kitty protocol reports it)
    kResize,            // the terminal changed its size
    kModifier,          // a modifier key went down or up
    kFocusOut,          // the terminal lost the focus: no key is held any more
    kKeyboardFlags,     // answer to the kitty keyboard query; `value` holds the flags
    kDeviceAttributes,  // answer to the primary device attributes query; `value` 1: sixel
    kGraphicsAnswer,    // answer of the kitty graphics protocol about `image`; `value` 1: OK
  };
  Kind kind = Kind::kNone;
  std::string key;
  ShiftedArrow shifted = ShiftedArrow::kNone;
  bool shift = false;    // the key came with SHIFT (as far as the terminal tells)
  bool ctrl = false;     // the key came with CTRL
  int modifierBit = 0;   // kModifier: which key
  bool pressed = false;  // kModifier: down (press or repeat) or up
  int value = 0;
  int image = 0;  // kGraphicsAnswer: the image id the answer names
};

// A function key as ncurses names it (keyname(): "KEY_UP", "KEY_F(3)", "kUP5", ...).
KeyEvent CursesKeyEvent(std::string_view keyName);

// A character from the terminal (a Unicode code point): control bytes, printable ASCII, and
// other characters converted to Shift JIS, one key per character; kNone when a character has no
// Shift JIS form.
KeyEvent CharacterEvent(char32_t codePoint);

struct DecodedInput {
  bool complete = true;  // false: the bytes are the start of a longer sequence; wait for more
  std::size_t used = 0;  // bytes consumed (at least 1 when complete)
  KeyEvent event;
};

// Decodes the first key, character or terminal answer at the start of raw input bytes. With
// atEnd, no more bytes are coming: a lone ESC is the ESC key and an unfinished sequence is
// dropped.
DecodedInput DecodeInputBytes(std::string_view bytes, bool atEnd);

// True for a key string that is a Ctrl chord: a control byte other than BS, TAB, RETURN and ESC.
bool IsCtrlChord(std::string_view key);

}  // namespace kv
