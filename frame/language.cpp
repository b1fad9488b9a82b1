#include "frame/language.h"

#include "frame/texts.h"
#include "platform/host/message_catalogue.h"
#include "platform/host/sjis_display.h"

namespace kv {

int TextCells(std::string_view sjis) {
  int cells = 0;
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    std::size_t close = sjis[i] == '{' ? sjis.find('}', i) : std::string_view::npos;
    if (close != std::string_view::npos) {
      cells += kNumberCells;
      i = close;
    } else {
      ++cells;
    }
  }
  return cells;
}

std::string WithNumbers(std::string_view text, std::string_view shown, std::string_view total) {
  std::string out(text);
  for (auto [name, value] : {std::pair{std::string_view("{shown}"), shown}, {"{total}", total}})
    if (std::size_t at = out.find(name); at != std::string::npos)
      out.replace(at, name.size(), value);
  return out;
}

void UseLanguage(const std::string& language, const std::string& localeFolder) {
  std::vector<std::string>& chosen = ChosenTexts();
  chosen.assign(kTextRows.size(), std::string());
  std::vector<std::string_view> msgids;
  for (const TextRow& row : kTextRows) msgids.push_back(row.msgid);
  std::vector<std::string> found = Translations(language, localeFolder, msgids);
  for (std::size_t i = 0; i < kTextRows.size() && i < found.size(); ++i) {
    std::string sjis;
    if (found[i].empty() || !Utf8ToSjis(found[i], sjis)) continue;
    const int cells = kTextRows[i].cells;
    if (TextCells(sjis) > cells) continue;
    if (kTextRows[i].padded) sjis.append(cells - TextCells(sjis), ' ');
    chosen[i] = std::move(sjis);
  }
}

}  // namespace kv
