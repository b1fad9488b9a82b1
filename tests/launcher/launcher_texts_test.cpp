/*
 * Checks how the launcher's lines are chosen and filled in: the language picked from environment
 * entries, the lookup in compiled catalogues, and the replacement of {name} values.
 * UseLauncherLanguage sets state of the whole process that Line reads afterwards, so a test calls
 * it before Line. The catalogues come from the build's locale folder, except in the last test,
 * which compiles its own with msgfmt. The FillValues cases pass text and values directly and need
 * no language.
 */
#include "launcher/launcher_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/host/message_catalogue.h"
#include "tests/support/case_name.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

const std::string kLocaleFolder = std::string(KV_BUILD_DIR) + "/locale";

// Takes a copy, so the caller's list keeps its order. Sorting makes the comparison ignore word
// order but still count repeats: a value named twice in one text and once in the other is a
// difference.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The chosen language is the process's: every test leaves English behind, as the other tests of
// the launcher expect it.
class LauncherTextsTest : public ::testing::Test {
 protected:
  // GoogleTest runs this after a failed ASSERT too, since that only leaves the test body.
  void TearDown() override { UseLauncherLanguage("en", kLocaleFolder); }
};

TEST_F(LauncherTextsTest, EveryLineHasAJapaneseFormThatNamesTheSameValues) {
  const std::vector<std::string_view> msgids = LauncherMsgids();
  const std::vector<std::string> japanese = CatalogueLookups("ja", kLocaleFolder, msgids);
  const std::vector<std::string> english = CatalogueLookups("en", kLocaleFolder, msgids);
  // The loop indexes the lookups by the position of the msgid, so a shorter result has to end the
  // test here.
  ASSERT_EQ(japanese.size(), msgids.size());
  for (std::size_t i = 0; i < msgids.size(); ++i) {
    SCOPED_TRACE(msgids[i]);
    EXPECT_FALSE(msgids[i].empty());
    ASSERT_FALSE(japanese[i].empty()) << "no Japanese form in po/ja.po";
    EXPECT_NE(japanese[i], msgids[i]);
    // Japanese word order may put {player} before {file}; only the set of names, with repeats, has
    // to agree.
    EXPECT_EQ(Sorted(ValueNames(japanese[i])), Sorted(ValueNames(msgids[i])));
    // The English form is the msgid itself.
    EXPECT_EQ(english[i], "");
  }
}

struct LocaleCase {
  const char* what;
  // Entries of the form NAME=value; an empty list stands for an environment with none of the
  // variables set.
  std::vector<std::string> environment;
  const char* prompt;
  const char* playing;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LocaleCase; without it a failure would print the struct as raw bytes.
void PrintTo(const LocaleCase& c, std::ostream* out) {
  *out << c.what;
}

// Deriving from LauncherTextsTest brings its TearDown along, so English is restored after each
// row.
class LauncherLocaleTest : public LauncherTextsTest,
                           public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(LauncherLocaleTest, PicksTheLinesOfTheLanguage) {
  UseLauncherLanguage(ChooseLanguage(GetParam().environment), kLocaleFolder);
  EXPECT_EQ(Line(LauncherLine::kReturnPrompt), GetParam().prompt);
  EXPECT_EQ(Line(LauncherLine::kPlaying, {{"file", "/m/a.mid"}, {"player", "timidity"}}),
            GetParam().playing);
}

constexpr const char* kJapanesePrompt = "何かキーを押すと Kotavine に戻ります。";
constexpr const char* kJapanesePlaying = "/m/a.mid を timidity で演奏します";
constexpr const char* kEnglishPrompt = "Press any key to return to Kotavine.";
constexpr const char* kEnglishPlaying = "playing /m/a.mid with timidity";

// C, POSIX and an empty environment give Japanese, while a language without a catalogue, here
// German, gives English. QRX_LANG is tried against LANG in both directions, so that neither row
// can pass by a default alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherLocaleTest,
    ::testing::Values(
        LocaleCase{"c utf8", {"LANG=C.UTF-8"}, kJapanesePrompt, kJapanesePlaying},
        LocaleCase{"c", {"LC_ALL=C"}, kJapanesePrompt, kJapanesePlaying},
        LocaleCase{"posix", {"LC_ALL=POSIX"}, kJapanesePrompt, kJapanesePlaying},
        LocaleCase{"none", {}, kJapanesePrompt, kJapanesePlaying},
        LocaleCase{"ja", {"LANG=ja_JP.UTF-8"}, kJapanesePrompt, kJapanesePlaying},
        LocaleCase{"en", {"LANG=en_US.UTF-8"}, kEnglishPrompt, kEnglishPlaying},
        LocaleCase{
            "de without lines of its own", {"LANG=de_DE.UTF-8"}, kEnglishPrompt, kEnglishPlaying},
        LocaleCase{
            "qrx lang en over c", {"LANG=C.UTF-8", "QRX_LANG=en"}, kEnglishPrompt, kEnglishPlaying},
        LocaleCase{"qrx lang ja over en",
                   {"LANG=en_US.UTF-8", "QRX_LANG=ja"},
                   kJapanesePrompt,
                   kJapanesePlaying}),
    test::NameOfRow());

TEST(FillValues, PutsEachValueInAsItStands) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The value of file itself contains "{player}", which shows that inserted text is not searched
  // again: filling file first and then player over the whole result would give "playing
  // timidity.mid with timidity". In "{{file}}" just the inner pair is replaced, and the outer
  // braces stay around "{player}.mid".
  const std::vector<Case> cases = {
      {"playing {file} with {player}", "playing {player}.mid with timidity"},
      {"{player}: {file}", "timidity: {player}.mid"},
      // A name that is given no value, and a brace that closes nothing, stay as they are.
      {"{file} {unknown}", "{player}.mid {unknown}"},
      {"{file} {", "{player}.mid {"},
      {"{{file}}", "{{player}.mid}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FillValues(c.text, {{"file", "{player}.mid"}, {"player", "timidity"}}), c.expected);
  }
}

// A translator's catalogue whose line names other values than the msgid would lose the file's
// name: that line stays English, the others are taken.
TEST_F(LauncherTextsTest, ATranslationThatLosesAValueIsLeftOut) {
  std::random_device random;
  // The random suffix keeps runs at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("kotavine-po-" + std::to_string(random()));
  // The gettext layout, language/LC_MESSAGES/domain.mo; the folders must exist before msgfmt
  // writes its output there.
  fs::create_directories(root / "de/LC_MESSAGES");
  // The entry with the empty msgid is the catalogue's header, which declares the charset. The
  // stream is a temporary, so the file is flushed and closed at the end of this statement, before
  // msgfmt reads it.
  std::ofstream(root / "de.po") << "msgid \"\"\n"
                                   "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                   "msgid \"playing {file} with {player}\"\n"
                                   "msgstr \"spiele {datei} mit {player}\"\n\n"
                                   "msgid \"running {program}\"\n"
                                   "msgstr \"starte {program}\"\n";
  const std::string command = "msgfmt -o '" + (root / "de/LC_MESSAGES/qrx.mo").string() + "' '" +
                              (root / "de.po").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  UseLauncherLanguage("de", root.string());
  // {datei} is not among the msgid's names {file} and {player}, so the German line is dropped and
  // the msgid is filled instead.
  EXPECT_EQ(Line(LauncherLine::kPlaying, {{"file", "a.mid"}, {"player", "timidity"}}),
            "playing a.mid with timidity");
  // Shows that the catalogue was really loaded; without this check, the English line above would
  // also appear if no German file had been found.
  EXPECT_EQ(Line(LauncherLine::kRunning, {{"program", "record"}}), "starte record");
  fs::remove_all(root);
}

}  // namespace
}  // namespace kv
