// The colours the screens use, by what they mean. Text colours are 0..7 (0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 yellow, 7 white), 8..15 the same in reverse video; the
// graphics lines of the frame take the colour numbers of the palette.
#pragma once

namespace kv {

inline constexpr int kColourBlank = 0;        // black: the blanks that clear the list area
inline constexpr int kColourHeading = 2;      // green: the heading of the error screen
inline constexpr int kColourLabel = 3;        // cyan: a function-key label at rest
inline constexpr int kColourActive = 4;       // red: the label of the command that runs
inline constexpr int kColourStatus = 6;       // yellow: messages, questions and the file count
inline constexpr int kColourNormal = 7;       // white: the list and most other text
inline constexpr int kColourEditCursor = 15;  // reverse white: the cell under an input cursor

inline constexpr int kLineErased = 0;  // a frame line drawn in this colour is gone
inline constexpr int kLineAccent = 2;  // green: the separator of labels 4 and 5 drawn again
inline constexpr int kLineFrame = 4;   // red: the frame and the lines of the screens over it

}  // namespace kv
