// The language of the texts, chosen once at start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Puts the translations of language from the catalogues under localeFolder in place of the own
// texts; Japanese, or a language with no catalogue and no English one, keeps the own texts. A
// translation that does not fit its cells or has no Shift JIS form is left out, so that the own
// text stands rather than a cut or garbled one.
void UseLanguage(const std::string& language, const std::string& localeFolder);

// A number that a text names "{shown}" or "{total}" takes at most five cells.
inline constexpr int kNumberCells = 5;

// The cells of a Shift JIS text as the screen shows it: one per byte, and kNumberCells for each
// number that it names.
int TextCells(std::string_view sjis);
// The text with its numbers in place.
std::string WithNumbers(std::string_view text, std::string_view shown, std::string_view total);

}  // namespace kv
