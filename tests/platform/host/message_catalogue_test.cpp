/*
 * Checks how a display language is chosen from environment variables, which translations a
 * catalogue folder yields for it, and where that folder is looked for. The translation and folder
 * tests need the locale folder of a finished build under KV_BUILD_DIR; the language tests need
 * only their table.
 */
#include "platform/host/message_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace kv {
namespace {

// environment holds NAME=value strings that go straight to ChooseLanguage. language is the
// expected name with codeset and modifier cut off: de_DE@euro gives de_DE.
struct LanguageCase {
  const char* what;
  std::vector<std::string> environment;
  const char* language;
};

// GoogleTest calls this to print a parameter, so a failure names the row instead of dumping its
// bytes.
void PrintTo(const LanguageCase& c, std::ostream* out) {
  *out << c.what;
}

class ChooseLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(ChooseLanguageTest, FollowsTheVariablesThemselves) {
  EXPECT_EQ(ChooseLanguage(GetParam().environment), GetParam().language);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseLanguageTest,
    ::testing::Values(
        LanguageCase{"no locale is japanese", {"HOME=/home/ann"}, "ja"},
        LanguageCase{"c utf8 is japanese", {"LANG=C.UTF-8"}, "ja"},
        LanguageCase{"posix is japanese", {"LC_ALL=POSIX"}, "ja"},
        LanguageCase{"japanese locale", {"LANG=ja_JP.UTF-8"}, "ja"},
        LanguageCase{"english locale", {"LANG=en_US.UTF-8"}, "en_US"},
        LanguageCase{"other locale without codeset", {"LANG=de_DE@euro"}, "de_DE"},
        LanguageCase{"lc all outranks lang", {"LANG=ja_JP.UTF-8", "LC_ALL=en_GB.UTF-8"}, "en_GB"},
        LanguageCase{"lc messages outranks lang", {"LANG=en_US.UTF-8", "LC_MESSAGES=ja_JP"}, "ja"},
        LanguageCase{"empty lc all is unset", {"LC_ALL=", "LANG=en_US.UTF-8"}, "en_US"},
        LanguageCase{"language list first entry", {"LANG=en_US.UTF-8", "LANGUAGE=ja:en"}, "ja"},
        // As gettext does: LANGUAGE means nothing in the C locale.
        LanguageCase{"language ignored in c", {"LANG=C.UTF-8", "LANGUAGE=en"}, "ja"},
        LanguageCase{"qrx lang outranks all", {"LANG=en_US.UTF-8", "QRX_LANG=ja"}, "ja"},
        LanguageCase{"qrx lang english in c", {"LANG=C", "QRX_LANG=en"}, "en"},
        LanguageCase{"qrx lang unknown ignored", {"LANG=C", "QRX_LANG=klingon"}, "ja"}),
    test::NameOfRow());

// The result has one string for each text asked for, in the same order, and an empty string stands
// for a text without a translation.
TEST(Translations, JapaneseNeedsNoCatalogueAndAMissingOneGivesNone) {
  const std::string folder = std::string(KV_BUILD_DIR) + "/locale";
  EXPECT_EQ(Translations("ja", folder, {"終了します(Y/N)"}), std::vector<std::string>{""});
  EXPECT_EQ(Translations("en", "/nonexistent", {"終了します(Y/N)"}), std::vector<std::string>{""});
  // A language without a catalogue of its own reads English.
  EXPECT_EQ(Translations("de", folder, {"終了します(Y/N)", "not a text of ours"}),
            (std::vector<std::string>{"Quit? (Y/N)", ""}));
}

// Where no locale folder lies beside the programs, the last part of the path is replaced:
// prefix/bin, with or without a closing slash, gives prefix/share/locale.
TEST(LocaleFolder, BesideTheProgramsInABuildElseInShareAsInstalled) {
  EXPECT_EQ(LocaleFolder(KV_BUILD_DIR), std::string(KV_BUILD_DIR) + "/locale");
  EXPECT_EQ(LocaleFolder("/nonexistent/prefix/bin/"), "/nonexistent/prefix/share/locale");
  EXPECT_EQ(LocaleFolder("/nonexistent/prefix/bin"), "/nonexistent/prefix/share/locale");
}

}  // namespace
}  // namespace kv
