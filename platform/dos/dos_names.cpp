#include "platform/dos/dos_names.h"

#include <algorithm>
#include <bitset>
#include <iterator>
#include <map>
#include <numeric>
#include <string_view>

#include "platform/host/sjis_bytes.h"
#include "platform/host/sjis_display.h"

namespace kv {
namespace {

bool IsForbidden(unsigned char b) {
  static const std::bitset<256> forbidden = [] {
    std::bitset<256> set;
    for (unsigned c = 0; c <= 0x20; ++c) set[c] = true;
    set[0x7F] = true;
    for (char c : std::string_view("\"*+,./:;<=>?[\\]|")) set[static_cast<unsigned char>(c)] = true;
    return set;
  }();
  return forbidden[b];
}

bool IsBadSingle(unsigned char b) {
  return b == 0x80 || b == 0xA0 || b >= 0xFD;
}

// Length in bytes of the character at i (2 for a complete double-byte character), 0 when the
// byte cannot start a character of a name.
std::size_t CharLength(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (IsSjisLead(b)) {
    if (i + 1 < s.size() && IsSjisTrail(static_cast<unsigned char>(s[i + 1]))) return 2;
    return 0;
  }
  if (IsBadSingle(b)) return 0;
  return 1;
}

bool ValidPart(std::string_view part, std::size_t maxBytes) {
  if (part.empty() || part.size() > maxBytes) return false;
  for (std::size_t i = 0; i < part.size();) {
    std::size_t n = CharLength(part, i);
    if (n == 0) return false;
    if (n == 1) {
      auto b = static_cast<unsigned char>(part[i]);
      if (IsForbidden(b) || (b >= 'a' && b <= 'z')) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// Shift JIS form of a host name, character by character, with "_" for every character that has
// none (and for bytes that are not UTF-8).
std::string SjisOrUnderscores(std::string_view host) {
  std::string whole;
  if (Utf8ToSjis(host, whole)) return whole;
  std::string out;
  for (std::size_t i = 0; i < host.size();) {
    auto b = static_cast<unsigned char>(host[i]);
    std::size_t n = b < 0x80             ? 1
                    : (b & 0xE0) == 0xC0 ? 2
                    : (b & 0xF0) == 0xE0 ? 3
                    : (b & 0xF8) == 0xF0 ? 4
                                         : 0;
    bool complete = n > 0 && i + n <= host.size();
    for (std::size_t k = 1; complete && k < n; ++k)
      complete = (static_cast<unsigned char>(host[i + k]) & 0xC0) == 0x80;
    std::string piece;
    if (complete && Utf8ToSjis(host.substr(i, n), piece)) {
      out += piece;
      i += n;
    } else {
      out += '_';
      i += complete ? n : 1;
    }
  }
  return out;
}

namespace {

// The characters of a name part that may stand in an alias, upper-cased, at most maxBytes,
// never splitting a double-byte character, appended to out (a string or a Packed).
template <typename Out>
void AppendAliasPart(std::string_view part, std::size_t maxBytes, Out& out) {
  for (std::size_t i = 0; i < part.size();) {
    std::size_t n = CharLength(part, i);
    if (n == 2) {
      if (out.size() + 2 > maxBytes) break;
      out.append(part.substr(i, 2));
    } else {
      auto b = static_cast<unsigned char>(part[i]);
      n = 1;
      if (b != ' ' && b != '.') {
        if (out.size() + 1 > maxBytes) break;
        out += IsBadSingle(b) || IsForbidden(b) || IsSjisLead(b)
                   ? '_'
                   : static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
      }
    }
    i += n;
  }
}

std::string AliasPart(std::string_view part, std::size_t maxBytes) {
  std::string out;
  AppendAliasPart(part, maxBytes, out);
  return out;
}

// An extension of at most three bytes packed into one number, none of them NUL.
struct Packed {
  uint32_t key = 0;
  std::size_t bytes = 0;
  std::size_t size() const { return bytes; }
  void operator+=(char c) {
    key |= static_cast<uint32_t>(static_cast<unsigned char>(c)) << (8 * bytes++);
  }
  void append(std::string_view s) {
    for (char c : s) *this += c;
  }
};

// The length of the longest start of s within maxBytes that splits no double-byte character.
std::size_t CutLength(std::string_view s, std::size_t maxBytes) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = CharLength(s, i);
    if (n == 0) n = 1;
    if (i + n > maxBytes) break;
    i += n;
    end = i;
  }
  return end;
}

// FNV-1a of the host name: the alias number follows from the name itself, so that names coming
// and going beside it never move it (only a clash with another alias does).
unsigned NameHash(std::string_view hostName) {
  uint32_t hash = 2166136261u;
  for (char c : hostName) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

constexpr unsigned kAliasNumbers = 99;

// Per stem and extension: the hashed numbers 1..99 already found taken (names only come, within
// one naming), and where the search for a number beyond them goes on, so that a folder of many
// alike names is named in linear time.
struct StemNumbers {
  std::bitset<kAliasNumbers + 1> taken;
  unsigned takenCount = 0;
  unsigned next = kAliasNumbers + 1;
};

// The DOS names given so far, each with the index of its entry.
using NameIndex = std::unordered_map<std::string, std::size_t>;

// The base and extension parts of a name's form that an alias is made of: after any leading
// dots, split at the last dot.
struct NameParts {
  std::string_view base;
  std::string_view extension;
};

NameParts PartsOf(std::string_view sjis) {
  std::size_t start = 0;
  while (start < sjis.size() && sjis[start] == '.') ++start;
  std::string_view rest = sjis.substr(start);
  // One pass, pairing the bytes of a double-byte character as FindSjis does.
  std::size_t lastDot = std::string_view::npos;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '.')
      lastDot = i;
    else if (IsSjisLead(static_cast<unsigned char>(rest[i])) && i + 1 < rest.size())
      ++i;
  }
  if (lastDot == std::string_view::npos) return {rest, {}};
  return {rest.substr(0, lastDot), rest.substr(lastDot + 1)};
}

std::string MakeAlias(std::string_view sjis, std::string_view hostName, const NameIndex& taken,
                      std::unordered_map<std::string, StemNumbers>& stems) {
  const NameParts parts = PartsOf(sjis);
  std::string_view basePart = parts.base;
  std::string_view extPart = parts.extension;
  std::string base = AliasPart(basePart, 6);
  std::string ext = AliasPart(extPart, 3);
  if (base.empty()) base = "_";
  std::string name;
  auto candidate = [&](unsigned n) -> const std::string& {
    char tail[16];
    char* start = std::end(tail);
    do {
      *--start = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    *--start = '~';
    const auto tailLength = static_cast<std::size_t>(std::end(tail) - start);
    name.assign(base, 0, CutLength(base, 8 - tailLength));
    name.append(start, tailLength);
    if (!ext.empty()) {
      name += '.';
      name += ext;
    }
    return name;
  };
  StemNumbers& numbers = stems[base + "." + ext];
  unsigned first = NameHash(hostName) % kAliasNumbers;
  for (unsigned k = 0; k < kAliasNumbers && numbers.takenCount < kAliasNumbers; ++k) {
    unsigned n = 1 + (first + k) % kAliasNumbers;
    if (numbers.taken[n]) continue;
    if (!taken.count(candidate(n))) return name;
    numbers.taken[n] = true;
    ++numbers.takenCount;
  }
  for (;; ++numbers.next)
    if (!taken.count(candidate(numbers.next))) return name;
}

}  // namespace

bool IsValidDosName(std::string_view sjis) {
  std::size_t dot = FindSjis(sjis, '.');
  if (dot == std::string_view::npos) return ValidPart(sjis, 8);
  return ValidPart(sjis.substr(0, dot), 8) && ValidPart(sjis.substr(dot + 1), 3);
}

NameForm FormOfHostName(std::string_view hostName) {
  NameForm form;
  // ASCII is the same in Shift JIS, and most names are nothing else.
  if (std::all_of(hostName.begin(), hostName.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    form.sjis = std::string(hostName);
    form.exact = true;
    return form;
  }
  form.exact = Utf8ToSjis(hostName, form.sjis);
  if (!form.exact) form.sjis = SjisOrUnderscores(hostName);
  return form;
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames) {
  std::vector<NameForm> forms;
  forms.reserve(hostNames.size());
  for (const auto& name : hostNames) forms.push_back(FormOfHostName(name));
  return AssignDosNames(hostNames, forms);
}

namespace {

// The names of n host names, hostName(k), sjis(k) and exact(k) giving each, in any order; id(k)
// is what taken holds for it. taken: every name given (and any of other extensions, which never
// clash); upper: each upper-cased form.
template <typename HostNameOf, typename SjisOf, typename ExactOf, typename IdOf>
std::vector<std::string> AssignNames(std::size_t n, HostNameOf hostName, SjisOf sjis, ExactOf exact,
                                     IdOf id, NameIndex& taken, std::vector<std::string>& upper) {
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  bool sorted = true;
  for (std::size_t i = 1; i < n && sorted; ++i) sorted = !(hostName(i) < hostName(i - 1));
  // A folder's listing comes sorted already.
  if (!sorted)
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return hostName(a) < hostName(b); });

  std::vector<std::string> names(n);
  upper.assign(n, std::string());
  taken.reserve(taken.size() + n * 2);
  std::vector<std::size_t> needAlias;
  for (std::size_t i : order) {
    upper[i] = UpperSjis(sjis(i));
    if (exact(i) && IsValidDosName(upper[i]) && taken.try_emplace(upper[i], id(i)).second) {
      names[i] = upper[i];
    } else {
      needAlias.push_back(i);
    }
  }
  std::unordered_map<std::string, StemNumbers> stems;
  for (std::size_t i : needAlias) {
    names[i] = MakeAlias(sjis(i), hostName(i), taken, stems);
    taken.try_emplace(names[i], id(i));
  }
  return names;
}

}  // namespace

std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames,
                                        const std::vector<NameForm>& forms) {
  NameIndex taken;
  std::vector<std::string> upper;
  return AssignNames(
      hostNames.size(), [&](std::size_t i) -> const std::string& { return hostNames[i]; },
      [&](std::size_t i) -> std::string_view { return forms[i].sjis; },
      [&](std::size_t i) { return forms[i].exact; }, [](std::size_t i) { return i; }, taken, upper);
}

uint32_t PackExtension(std::string_view extension) {
  uint32_t key = 0;
  for (std::size_t i = 0; i < extension.size() && i < 3; ++i)
    key |= static_cast<uint32_t>(static_cast<unsigned char>(extension[i])) << (8 * i);
  return key;
}

uint32_t DosExtensionKey(std::string_view sjis) {
  // The extension of an alias; a valid name's own extension reads the same through it.
  Packed packed;
  AppendAliasPart(PartsOf(sjis).extension, 3, packed);
  return packed.key;
}

namespace {

// DosExtensionKey of an ASCII name, whose last dot is found from its end: no byte of it can be
// the second of a double-byte character.
uint32_t AsciiExtensionKey(std::string_view name) {
  std::size_t lastDot = name.rfind('.');
  std::size_t start = name.find_first_not_of('.');
  Packed packed;
  if (lastDot != std::string_view::npos && start != std::string_view::npos && lastDot > start)
    AppendAliasPart(name.substr(lastDot + 1), 3, packed);
  return packed.key;
}

}  // namespace

HostEntry EntryOfHostName(std::string hostName) {
  HostEntry entry;
  entry.hostName = std::move(hostName);
  // ASCII is the same in Shift JIS, and most names are nothing else.
  if (std::all_of(entry.hostName.begin(), entry.hostName.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    entry.form.exact = true;
    entry.extension = AsciiExtensionKey(entry.hostName);
  } else {
    entry.form = FormOfHostName(entry.hostName);
    entry.extension = DosExtensionKey(entry.form.sjis);
  }
  return entry;
}

void HostListing::NameExtension(uint32_t extension) {
  if (!named_.insert(extension).second) return;
  std::vector<std::size_t> members;
  // A few extensions are found by a look at every entry; a folder that asks for many gets an index.
  constexpr std::size_t kScansBeforeIndex = 16;
  if (named_.size() <= kScansBeforeIndex) {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].extension == extension) members.push_back(i);
  } else {
    if (byExtension_.size() != entries.size()) {
      byExtension_.clear();
      byExtension_.reserve(entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i)
        byExtension_.push_back(static_cast<uint64_t>(entries[i].extension) << 32 | i);
      std::sort(byExtension_.begin(), byExtension_.end());
    }
    const uint64_t first = static_cast<uint64_t>(extension) << 32;
    for (auto at = std::lower_bound(byExtension_.begin(), byExtension_.end(), first);
         at != byExtension_.end() && (*at >> 32) == extension; ++at)
      members.push_back(static_cast<std::size_t>(*at & 0xFFFFFFFFu));
  }
  if (members.empty()) return;
  std::vector<std::string> upper;
  auto names = AssignNames(
      members.size(),
      [&](std::size_t k) -> const std::string& { return entries[members[k]].hostName; },
      [&](std::size_t k) { return entries[members[k]].SjisForm(); },
      [&](std::size_t k) { return entries[members[k]].form.exact; },
      [&](std::size_t k) { return members[k]; }, byName_, upper);
  for (std::size_t k = 0; k < members.size(); ++k) {
    entries[members[k]].dosName = std::move(names[k]);
    // After every DOS name of the extension, so that a DOS name is found before a host name that
    // reads the same (both are of one extension); a name that is its own DOS name is in already.
    byName_.try_emplace(std::move(upper[k]), members[k]);
  }
}

const std::string& HostListing::DosName(std::size_t index) {
  HostEntry& entry = entries[index];
  if (entry.dosName.empty()) NameExtension(entry.extension);
  return entry.dosName;
}

void HostListing::ForgetNames() {
  byName_.clear();
  named_.clear();
  byExtension_.clear();
  for (auto& entry : entries) entry.dosName.clear();
}

std::string HostNameForDosName(std::string_view dosName) {
  std::string utf8;
  if (SjisToUtf8Exact(dosName, utf8)) return utf8;
  return std::string(dosName);
}

long HostListing::Find(std::string_view name) {
  std::string key = UpperSjis(name);
  NameExtension(DosExtensionKey(key));
  auto it = byName_.find(key);
  return it == byName_.end() ? -1 : static_cast<long>(it->second);
}

}  // namespace kv
