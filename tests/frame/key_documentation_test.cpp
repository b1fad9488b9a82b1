// The keys are told of four times: the main loop's table, the short help, the README and the
// manual. Each key of the table must be in the three texts, and every key they name must be in
// the table, so that a key added, dropped or renamed in one place shows here.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/main_loop.h"
#include "platform/machine/key_codes.h"

namespace kv {
namespace {

// How the three texts write a key of the table. The help of the PC-98 never had a line for Esc
// and the vertical bar; F11 is the terminal's second name for HELP.
struct KeyNames {
  std::string key;
  std::vector<std::string> readme, manual, help;
};

std::vector<KeyNames> NamesOfTheKeys() {
  std::vector<KeyNames> rows = {
      {kKeyUp, {"Up"}, {"Up"}, {"↑"}},
      {kKeyDown, {"Down"}, {"Down"}, {"↓"}},
      {kKeyRollUp, {"PgDn"}, {"PgDn"}, {"ROLLUP"}},
      {kKeyRollDown, {"PgUp"}, {"PgUp"}, {"ROLLDOWN"}},
      {kKeyLeft, {"Left"}, {"Left"}, {"←"}},
      {kKeyRight, {"Right"}, {"Right"}, {"→"}},
      {kKeySpace, {"Space"}, {"Space"}, {"SPACE"}},
      {kKeyHomeClr, {"Home"}, {"Home"}, {"HOME/CLR"}},
      {"\\", {"\\"}, {"\\"}, {"\\"}},
      {kKeyBs, {"Backspace"}, {"Backspace"}, {"BS"}},
      {kKeyTab, {"Tab"}, {"Tab"}, {"TAB"}},
      {kKeyReturn, {"Return"}, {"Return"}, {"RETURN"}},
      {"|", {"|"}, {"|"}, {}},
      {kKeyHelp, {"End", "F11"}, {"End", "F11"}, {"HELP"}},
      {kKeyEsc, {"Esc"}, {"Esc"}, {}},
  };
  for (int n = 1; n <= 10; ++n) {
    const std::string name = "F" + std::to_string(n);
    rows.push_back({FunctionKey(n), {name}, {name}, {"f" + std::to_string(n)}});
  }
  for (char digit = '1'; digit <= '9'; ++digit)
    rows.push_back({std::string(1, digit), {"1 to 9"}, {"1", "9"}, {"1-9"}});
  for (const char* letter : {"C", "M", "D", "J", "P", "F", "K"}) {
    rows.push_back({letter, {letter}, {letter}, {letter}});
    std::string lower(1, static_cast<char>(letter[0] - 'A' + 'a'));
    rows.push_back({lower, {letter}, {letter}, {letter}});
  }
  for (const char* key : {"q", "/", "n"}) rows.push_back({key, {key}, {key}, {key}});
  return rows;
}

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The first column of the README's key table: "F1 or Left, 1 to 9" names F1, Left and 1 to 9.
std::set<std::string> ReadmeKeys() {
  std::set<std::string> keys;
  bool inTable = false;
  for (const std::string& line : Lines(ReadSource("README.md"))) {
    if (line == "## Keys") {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.rfind("|", 0) != 0) {
      if (!keys.empty()) break;
      continue;
    }
    std::string column;
    for (std::size_t i = 1; i < line.size() && line[i] != '|'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') ++i;
      column += line[i];
    }
    column = std::regex_replace(column, std::regex(R"(\(.*\)|`)"), "");
    if (Trim(column) == "key" || column.find("---") != std::string::npos) continue;
    column = std::regex_replace(column, std::regex(", | or "), "\n");
    for (const std::string& name : Lines(column))
      if (!Trim(name).empty()) keys.insert(Trim(name));
  }
  return keys;
}

// The heads of the KEYS section of qrx(1): ".BR F1 \" or \" Left" names F1 and Left.
std::set<std::string> ManualKeys() {
  std::set<std::string> keys;
  bool inKeys = false, head = false;
  for (const std::string& line : Lines(ReadSource("doc/qrx.1"))) {
    if (line.rfind(".SH", 0) == 0) inKeys = line == ".SH KEYS";
    if (!inKeys) continue;
    if (line == ".TP") {
      head = true;
      continue;
    }
    if (!head) continue;
    head = false;
    std::string words = line.substr(line.find(' ') + 1);
    words = std::regex_replace(words, std::regex(R"("[^"]*")"), " ");
    words = std::regex_replace(words, std::regex(R"(\\e)"), "\\");
    std::istringstream in(words);
    for (std::string word; in >> word;) keys.insert(word);
  }
  return keys;
}

// The bracketed keys that begin each line of the short help: "[f1][←]" names f1 and ←.
std::set<std::string> HelpKeys() {
  std::set<std::string> keys;
  const std::string source = ReadSource("tools/make_texts.py");
  const auto begin = source.find("HELP = [");
  const auto end = source.find("\n]", begin);
  for (const std::string& line : Lines(source.substr(begin, end - begin))) {
    auto at = line.find("(\"");
    if (at == std::string::npos) continue;
    at = line.find_first_not_of(' ', at + 2);
    while (at < line.size() && line[at] == '[') {
      const auto close = line.find(']', at + 1);
      std::string name = line.substr(at + 1, close - at - 1);
      keys.insert(std::regex_replace(name, std::regex(R"(\\\\)"), "\\"));
      at = close + 1;
    }
  }
  return keys;
}

TEST(KeyDocumentation, TheHelpTheReadmeAndTheManualNameEveryKeyOfTheTableAndNoOther) {
  const std::vector<KeyNames> names = NamesOfTheKeys();
  const std::set<std::string> readme = ReadmeKeys(), manual = ManualKeys(), help = HelpKeys();
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manual.empty());
  ASSERT_FALSE(help.empty());
  std::set<std::string> readmeNamed, manualNamed, helpNamed;
  for (const std::string& key : BoundKeys()) {
    auto row =
        std::find_if(names.begin(), names.end(), [&](const KeyNames& r) { return r.key == key; });
    ASSERT_NE(row, names.end()) << "a key of the table that this test cannot name: " << key;
    for (const std::string& name : row->readme) {
      EXPECT_TRUE(readme.count(name)) << "the README's key table lacks " << name;
      readmeNamed.insert(name);
    }
    for (const std::string& name : row->manual) {
      EXPECT_TRUE(manual.count(name)) << "the KEYS of qrx(1) lack " << name;
      manualNamed.insert(name);
    }
    for (const std::string& name : row->help) {
      EXPECT_TRUE(help.count(name)) << "the short help lacks [" << name << "]";
      helpNamed.insert(name);
    }
  }
  for (const std::string& name : readme)
    EXPECT_TRUE(readmeNamed.count(name)) << "the README names a key that nothing binds: " << name;
  for (const std::string& name : manual)
    EXPECT_TRUE(manualNamed.count(name)) << "qrx(1) names a key that nothing binds: " << name;
  for (const std::string& name : help)
    EXPECT_TRUE(helpNamed.count(name)) << "the help names a key that nothing binds: " << name;
}

}  // namespace
}  // namespace kv
