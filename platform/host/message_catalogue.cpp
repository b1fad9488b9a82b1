/*
 * Picks a language from environment strings and looks texts up in gettext catalogues for it. The
 * choice works only on the strings passed in, while a lookup must steer gettext through the
 * process's own locale and LANGUAGE variable. Two scoped objects make those changes and undo them
 * on every return path. Both changes are process-wide while they last. Results keep the order of
 * the msgids, with an empty string where nothing was found.
 */
#include "platform/host/message_catalogue.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace kv {

namespace {

// The '=' must follow the name directly, so a search for LANG passes over "LANGUAGE=de". The first
// match wins, and a variable set to nothing gives an empty string, not nullopt.
std::optional<std::string> Variable(const std::vector<std::string>& environment,
                                    std::string_view name) {
  for (const std::string& entry : environment)
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=')
      return entry.substr(name.size() + 1);
  return std::nullopt;
}

// "C.UTF-8" counts as the C locale here, and so does an empty name.
bool IsCLocale(std::string_view locale) {
  return locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0 ||
         locale.rfind("C@", 0) == 0;
}

// A locale name without its codeset and modifier: "de_DE.UTF-8@euro" is "de_DE".
std::string LanguageOfLocale(std::string_view name) {
  return std::string(name.substr(0, name.find_first_of(".@")));
}

bool IsJapanese(std::string_view language) {
  return language == kJapanese || language.rfind("ja_", 0) == 0;
}

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied, since setenv may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; a literal does.
  const char* name_;
  std::optional<std::string> old_;
};

// gettext translates nothing in the C locale, and most machines lack the user's locale: the
// messages category is set to C.UTF-8 (built into glibc) for the lookups, and LANGUAGE names
// the catalogue.
class ScopedMessagesLocale {
 public:
  ScopedMessagesLocale() {
    // Copied before the next setlocale call, which may overwrite the returned string.
    if (const char* old = std::setlocale(LC_MESSAGES, nullptr)) old_ = old;
    active_ = std::setlocale(LC_MESSAGES, "C.UTF-8") != nullptr ||
              std::setlocale(LC_MESSAGES, "C.utf8") != nullptr;
  }
  ~ScopedMessagesLocale() { std::setlocale(LC_MESSAGES, old_.c_str()); }
  ScopedMessagesLocale(const ScopedMessagesLocale&) = delete;
  ScopedMessagesLocale& operator=(const ScopedMessagesLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::string old_ = "C";
  bool active_ = false;
};

}  // namespace

bool IsLanguageChoice(std::string_view name) {
  return name == kJapanese || name == kEnglish;
}

std::string ChooseLanguage(const std::vector<std::string>& environment) {
  // Any other value of QRX_LANG is ignored and the locale decides.
  if (auto forced = Variable(environment, "QRX_LANG"); forced && IsLanguageChoice(*forced))
    return *forced;
  std::string locale;
  for (std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = Variable(environment, name);
    // A variable that is set but empty does not count: LC_ALL= with LANG=de_DE.UTF-8 gives
    // de_DE.UTF-8.
    if (value && !value->empty()) {
      locale = *value;
      break;
    }
  }
  // This comes before LANGUAGE is read, so LANG=C with LANGUAGE=de still gives Japanese.
  if (IsCLocale(locale)) return std::string(kJapanese);
  std::string language = LanguageOfLocale(locale);
  if (auto list = Variable(environment, "LANGUAGE"); list && !list->empty()) {
    std::string first = LanguageOfLocale(list->substr(0, list->find(':')));
    // A list such as ":de" has an empty first entry and leaves the locale's language in place.
    if (!first.empty()) language = first;
  }
  if (IsJapanese(language)) return std::string(kJapanese);
  // A locale like ".UTF-8" has nothing before its codeset, so it ends up as English.
  return language.empty() ? std::string(kEnglish) : language;
}

std::string LocaleFolder(const std::string& programDir) {
  std::filesystem::path dir = std::filesystem::path(programDir).lexically_normal();
  if (!dir.has_filename()) dir = dir.parent_path();  // "bin/" is "bin"
  std::error_code error;
  // The error_code overload keeps a folder that cannot be examined from throwing; it counts as
  // absent. For "/opt/x/bin/" the fallback is "/opt/x/share/locale".
  if (std::filesystem::is_directory(dir / "locale", error)) return (dir / "locale").string();
  return (dir.parent_path() / "share" / "locale").string();
}

std::vector<std::string> Translations(const std::string& language, const std::string& localeFolder,
                                      const std::vector<std::string_view>& msgids) {
  if (IsJapanese(language)) return std::vector<std::string>(msgids.size());
  return CatalogueLookups(language, localeFolder, msgids);
}

std::vector<std::string> CatalogueLookups(const std::string& language,
                                          const std::string& localeFolder,
                                          const std::vector<std::string_view>& msgids) {
  std::vector<std::string> out(msgids.size());
  const std::string domain(kTextDomain);
  ScopedMessagesLocale locale;
  if (!locale.active()) return out;
  // A language without a catalogue, or a text it leaves out, reads English.
  std::string search = language == kEnglish ? language : language + ":" + std::string(kEnglish);
  // For "de" the search list is "de:en".
  ScopedVariable catalogue("LANGUAGE", search.c_str());
  if (bindtextdomain(domain.c_str(), localeFolder.c_str()) == nullptr) return out;
  bind_textdomain_codeset(domain.c_str(), "UTF-8");
  for (std::size_t i = 0; i < msgids.size(); ++i) {
    std::string id(msgids[i]);
    // The empty msgid is the key of a catalogue's header, which gettext would return as if it were
    // a translation.
    if (id.empty()) continue;
    const char* found = dgettext(domain.c_str(), id.c_str());
    // gettext answers with its own argument when it has no translation.
    if (found != id.c_str()) out[i] = found;
  }
  return out;
}

}  // namespace kv
