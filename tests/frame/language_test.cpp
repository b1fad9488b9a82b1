#include "frame/language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/texts.h"
#include "platform/host/message_catalogue.h"
#include "platform/host/sjis_display.h"

namespace kv {
namespace {

const std::string kLocaleFolder = std::string(KV_BUILD_DIR) + "/locale";

// Every text that a language may change has an English form in the shipped catalogue, in
// characters the screen has, within the cells of its place.
TEST(EnglishCatalogue, EveryTextHasAnEnglishFormThatFitsItsCells) {
  std::vector<std::string_view> msgids;
  for (const TextRow& row : kTextRows) msgids.push_back(row.msgid);
  const std::vector<std::string> english = Translations("en", kLocaleFolder, msgids);
  ASSERT_EQ(english.size(), kTextRows.size());
  int translated = 0;
  for (std::size_t i = 0; i < kTextRows.size(); ++i) {
    const TextRow& row = kTextRows[i];
    const std::string own = SjisToUtf8(row.own);
    if (row.msgid.empty()) {
      // Symbols and texts that are English already stay as they are.
      EXPECT_TRUE(english[i].empty()) << own;
      continue;
    }
    SCOPED_TRACE(std::string(row.msgid));
    ASSERT_FALSE(english[i].empty()) << "no English form";
    std::string sjis;
    ASSERT_TRUE(Utf8ToSjis(english[i], sjis)) << english[i];
    EXPECT_LE(TextCells(sjis), row.cells) << english[i];
    EXPECT_GE(row.cells, TextCells(row.own)) << "the own text must fit its own cells";
    EXPECT_EQ(english[i].back() == ' ', false) << "trailing blanks come from the padding";
    ++translated;
  }
  EXPECT_GT(translated, 0);
}

class ChosenLanguage : public ::testing::Test {
 protected:
  void TearDown() override { UseLanguage("ja", kLocaleFolder); }
};

TEST_F(ChosenLanguage, EnglishReplacesTheTextsAndJapaneseBringsThemBack) {
  UseLanguage("en", kLocaleFolder);
  EXPECT_EQ(std::string_view(kTextQuitQuestion), "Quit? (Y/N)");
  // Help lines keep the width they are printed with.
  EXPECT_EQ(std::string_view(kHelpLines[0]).size(), kHelpLines[0].own().size());
  EXPECT_EQ(
      std::string_view(kHelpLines[0]).rfind("  [\x81\xaa][\x81\xab]     Move the cursor up ", 0),
      0u);
  // Texts that no catalogue changes stay.
  EXPECT_EQ(std::string_view(kTextOn), kTextOn.own());
  UseLanguage("ja", kLocaleFolder);
  EXPECT_EQ(std::string_view(kTextQuitQuestion), kTextQuitQuestion.own());
}

TEST_F(ChosenLanguage, MissingCatalogueKeepsTheOwnTexts) {
  UseLanguage("en", "/nonexistent");
  EXPECT_EQ(std::string_view(kTextQuitQuestion), kTextQuitQuestion.own());
}

}  // namespace
}  // namespace kv
