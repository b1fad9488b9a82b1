// The language of the texts and the translations of them, from glibc's gettext catalogues
// (po/*.po compiled by msgfmt into LANG/LC_MESSAGES/qrx.mo under a locale folder).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// A language is named as gettext names catalogues ("en", "de", "pt_BR"). Japanese, "ja", is the
// program's own: its texts need no catalogue. English is the fallback of every other language.
inline constexpr std::string_view kJapanese = "ja";
inline constexpr std::string_view kEnglish = "en";

inline constexpr std::string_view kTextDomain = "qrx";

// The language of an environment ("NAME=value" strings) as gettext programs choose one, decided
// from the variables themselves so that it does not matter which locales the machine has:
// QRX_LANG ("ja" or "en") first; then a C or POSIX locale (LC_ALL, LC_MESSAGES, LANG, the first
// that is set) or none gives Japanese; then the first entry of LANGUAGE, else the locale, without
// its codeset and modifier.
std::string ChooseLanguage(const std::vector<std::string>& environment);
// True for the names that --lang and QRX_LANG take: "ja" and "en".
bool IsLanguageChoice(std::string_view name);

// The folder that holds the catalogues for programs in programDir: programDir/locale in a build
// directory, else programDir/../share/locale as installed.
std::string LocaleFolder(const std::string& programDir);

// The UTF-8 translations of msgids (UTF-8, as the .po files hold them) in language, else in
// English. An entry is empty where no catalogue has a translation, and all are for Japanese.
std::vector<std::string> Translations(const std::string& language, const std::string& localeFolder,
                                      const std::vector<std::string_view>& msgids);
// The same lookups for any language, Japanese too: for texts whose msgids are not the program's
// own Japanese (the launcher's English lines, which po/ja.po gives in Japanese).
std::vector<std::string> CatalogueLookups(const std::string& language,
                                          const std::string& localeFolder,
                                          const std::vector<std::string_view>& msgids);

}  // namespace kv
