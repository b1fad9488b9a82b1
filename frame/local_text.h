// A text of the program in the language chosen at start: its own Shift JIS bytes (Japanese), or
// the translation that UseLanguage (frame/language.h) put in its place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct TextRow {
  std::string_view own;    // Shift JIS
  std::string_view msgid;  // UTF-8 as the catalogues hold it; empty: never translated
  int cells;               // the most a translation may take
  bool padded;             // a translation is blank-padded to the cells, as the own text is
};

// The translations in place of the own texts, by row; an empty entry keeps the own text.
inline std::vector<std::string>& ChosenTexts() {
  static std::vector<std::string> texts;
  return texts;
}

struct LocalText {
  int row;
  std::string_view own() const;
  operator std::string_view() const {
    const std::vector<std::string>& chosen = ChosenTexts();
    if (static_cast<std::size_t>(row) < chosen.size() && !chosen[row].empty()) return chosen[row];
    return own();
  }
  std::string str() const { return std::string(static_cast<std::string_view>(*this)); }
};

}  // namespace kv
