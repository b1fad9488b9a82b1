#include "platform/dos/dos_names.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <numeric>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_set>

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

// FNV-1a of a host stem: the alias number follows from the stem itself, so that names coming
// and going beside it never move it (only a clash with another stem does), and the files of one
// stem (a song and its companions) share it.
unsigned NameHash(std::string_view stem) {
  uint32_t hash = 2166136261u;
  for (char c : stem) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

constexpr unsigned kAliasNumbers = 99;

// The DOS names given so far, each with the index of its entry; the keys are views of the names
// of one naming, which stay in place while it lasts.
using NameIndex = std::unordered_map<std::string_view, std::size_t>;

// The base and extension parts of a name that an alias is made of: after any leading dots, split
// at the last dot. A host name splits the same way as its Shift JIS form: no trail byte is a dot.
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

// The host name without its extension: what a song and its companions have in common.
std::string_view HostStem(std::string_view hostName) {
  std::size_t start = hostName.find_first_not_of('.');
  std::size_t lastDot = hostName.rfind('.');
  if (start == std::string_view::npos || lastDot == std::string_view::npos || lastDot < start)
    return hostName;
  return hostName.substr(0, lastDot);
}

// base + "~N" cut to 8 bytes, then the extension.
std::string AliasName(std::string_view base, unsigned number, std::string_view ext) {
  const std::string tail = "~" + std::to_string(number);
  std::string name(base.substr(0, CutLength(base, 8 - tail.size())));
  name += tail;
  if (!ext.empty()) {
    name += '.';
    name += ext;
  }
  return name;
}

// An entry that wants an alias.
struct AliasMember {
  std::string base;
  std::string extension;
  std::string_view stem;  // of the host name, which outlives the naming
  std::size_t entry;
  std::string owner;  // host stem and round: who holds a number of the base
};
// The entries of one host stem that want an alias, one of each extension; a second entry of the
// stem with the same alias extension (names that differ in case) makes a group of its own.
struct AliasGroup {
  std::string_view base;   // its members'
  std::string_view owner;  // its members'
  // Its members, first..first + count of AliasGroups::order: most groups have one, and a
  // vector of them each cost more than the group.
  uint32_t first = 0;
  uint32_t count = 0;
  unsigned preferred = 0;  // the number its stem holds already, 0 for none
};
struct AliasGroups {
  std::vector<AliasGroup> groups;
  std::vector<AliasMember> members;  // in the order given
  std::vector<uint32_t> order;       // of the members, each group's together
};

// The number N of an alias base~N.ext, 0 when the name is not that alias.
unsigned AliasNumber(const std::string& name, const std::string& base, const std::string& ext) {
  std::size_t tilde = name.rfind('~');
  if (tilde == std::string::npos) return 0;
  unsigned number = 0;
  for (std::size_t i = tilde + 1; i < name.size() && name[i] != '.'; ++i) {
    if (name[i] < '0' || name[i] > '9' || number > 100000) return 0;
    number = number * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return number > 0 && AliasName(base, number, ext) == name ? number : 0;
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

// Where the names of one naming are looked up: the names given (taken, each with what id(k)
// holds for its entry) and, with a book, the names this process gave before.
struct NameSpace {
  NameIndex& taken;
  const NameBook* book;
  bool Free(const std::string& name) const {
    return !taken.count(name) && !(book && book->used.count(name));
  }
};

// The alias groups of the entries that want one, in byte order of (base, owner), each group's
// members in the order given. Made by sorting one record per entry: a folder of thousands of
// aliases costs a vector, not a tree of nodes and strings for each.
template <typename HostNameOf, typename SjisOf>
AliasGroups GroupAliases(const std::vector<std::size_t>& wanting, HostNameOf hostName,
                         SjisOf sjis) {
  AliasGroups aliases;
  auto& records = aliases.members;
  records.reserve(wanting.size());
  for (std::size_t i : wanting) {
    const NameParts parts = PartsOf(sjis(i));
    std::string base = AliasPart(parts.base, 6);
    if (base.empty()) base = "_";
    records.push_back(
        AliasMember{std::move(base), AliasPart(parts.extension, 3), HostStem(hostName(i)), i, {}});
  }
  {
    std::vector<uint32_t> order(records.size());
    std::iota(order.begin(), order.end(), 0u);
    // A stem's entries of one alias extension, in the order given, take rounds 0, 1, ...
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return std::tie(records[a].stem, records[a].extension) <
             std::tie(records[b].stem, records[b].extension);
    });
    unsigned round = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
      const AliasMember& previous = records[order[k > 0 ? k - 1 : 0]];
      AliasMember& r = records[order[k]];
      round = k > 0 && previous.stem == r.stem && previous.extension == r.extension ? round + 1 : 0;
      r.owner.reserve(r.stem.size() + 4);
      r.owner = r.stem;
      r.owner += '\0';
      r.owner += std::to_string(round);
    }
  }
  auto& order = aliases.order;
  order.resize(records.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::tie(records[a].base, records[a].owner) <
           std::tie(records[b].base, records[b].owner);
  });
  auto& groups = aliases.groups;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const AliasMember& r = records[order[k]];
    if (groups.empty() || groups.back().base != r.base || groups.back().owner != r.owner)
      groups.push_back(AliasGroup{r.base, r.owner, static_cast<uint32_t>(k), 0, 0});
    ++groups.back().count;
  }
  return aliases;
}

// Per alias base, the numbers held and by whom (the owner of a group, or one the book's names
// hold, each kept while the naming lasts).
using Claims = std::map<std::string, std::map<unsigned, std::string_view>>;

// Gives each group the first number from its stem's own (or the one its stem holds) whose names
// are all free and that no other stem of the base holds.
template <typename IdOf>
void NumberAliases(AliasGroups& aliases, IdOf id, NameSpace& space, Claims& claims,
                   std::vector<std::string>& names) {
  std::map<std::string, unsigned> beyond;  // per base: where the search past 99 goes on
  // Per base: how many of the numbers 1..99 are held, and by which owners. A group whose base
  // has every one of them held by other stems goes straight past them: in a folder of thousands
  // of names of one base, trying all 99 for each was most of the naming.
  struct Range {
    bool counted = false;
    unsigned held = 0;
    std::unordered_set<std::string_view> owners;
  };
  std::map<std::string, Range> ranges;
  for (AliasGroup& group : aliases.groups) {
    const std::span<const uint32_t> members(aliases.order.data() + group.first, group.count);
    auto& held = claims[std::string(group.base)];
    Range& range = ranges[std::string(group.base)];
    if (!range.counted) {
      for (const auto& [n, owner] : held) {
        if (n < 1 || n > kAliasNumbers) continue;
        ++range.held;
        range.owners.insert(owner);
      }
      range.counted = true;
    }
    const bool allHeld = range.held >= kAliasNumbers && !range.owners.count(group.owner);
    auto fits = [&](unsigned n) {
      auto claim = held.find(n);
      if (claim != held.end() && claim->second != group.owner) return false;
      for (uint32_t m : members)
        if (!space.Free(AliasName(group.base, n, aliases.members[m].extension))) return false;
      return true;
    };
    const std::string_view stem(group.owner.data(), group.owner.find('\0'));
    unsigned number = 0;
    if (group.preferred > 0 && fits(group.preferred)) number = group.preferred;
    const unsigned first = NameHash(stem) % kAliasNumbers;
    for (unsigned k = 0; number == 0 && !allHeld && k < kAliasNumbers; ++k)
      if (fits(1 + (first + k) % kAliasNumbers)) number = 1 + (first + k) % kAliasNumbers;
    if (number == 0) {
      unsigned& next = beyond.try_emplace(std::string(group.base), kAliasNumbers + 1).first->second;
      while (!fits(next)) ++next;
      number = next;
    }
    if (number <= kAliasNumbers) {
      if (!held.count(number)) ++range.held;
      range.owners.insert(group.owner);
    }
    held[number] = group.owner;
    for (uint32_t m : members) {
      const std::size_t i = aliases.members[m].entry;
      names[i] = AliasName(group.base, number, aliases.members[m].extension);
      space.taken.try_emplace(names[i], id(i));
    }
  }
}

// The names of n host names, hostName(k), sjis(k) and exact(k) giving each, in any order; id(k)
// is what taken holds for it. taken: every name given; upper: each upper-cased form. With a book,
// a host name it holds keeps its name, and no other entry gets a name it holds.
template <typename HostNameOf, typename SjisOf, typename ExactOf, typename IdOf>
std::vector<std::string> AssignNames(std::size_t n, HostNameOf hostName, SjisOf sjis, ExactOf exact,
                                     IdOf id, NameIndex& taken, std::vector<std::string>& upper,
                                     const NameBook* book) {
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
  NameSpace space{taken, book};
  // The names this process gave first, with the numbers their stems hold.
  Claims claims;
  std::deque<std::string> bookOwners;
  std::map<std::string, unsigned> stemNumbers;
  for (std::size_t i : order) {
    upper[i] = UpperSjis(sjis(i));
    if (!book) continue;
    auto given = book->given.find(std::string_view(hostName(i)));
    if (given == book->given.end()) continue;
    names[i] = std::string(given->second);
    taken.try_emplace(names[i], id(i));
    const NameParts parts = PartsOf(sjis(i));
    std::string base = AliasPart(parts.base, 6);
    if (base.empty()) base = "_";
    if (unsigned number = AliasNumber(names[i], base, AliasPart(parts.extension, 3))) {
      const std::string stem(HostStem(hostName(i)));
      if (!claims[base].count(number))
        claims[base].emplace(number, bookOwners.emplace_back(stem + '\0' + "0"));
      stemNumbers.try_emplace(base + '\0' + stem, number);
    }
  }
  std::vector<std::size_t> wanting;
  for (std::size_t i : order) {
    if (!names[i].empty()) continue;
    if (exact(i) && IsValidDosName(upper[i]) && space.Free(upper[i])) {
      names[i] = upper[i];
      taken.try_emplace(names[i], id(i));
    } else {
      wanting.push_back(i);
    }
  }
  AliasGroups aliases = GroupAliases(wanting, hostName, sjis);
  for (AliasGroup& group : aliases.groups) {
    const std::string stem(group.owner.substr(0, group.owner.find('\0')));
    auto held = stemNumbers.find(std::string(group.base) + '\0' + stem);
    if (held != stemNumbers.end() && group.owner == stem + '\0' + "0")
      group.preferred = held->second;
  }
  NumberAliases(aliases, id, space, claims, names);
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
      [&](std::size_t i) { return forms[i].exact; }, [](std::size_t i) { return i; }, taken, upper,
      nullptr);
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

void NameBuffer::Reserve(std::size_t bytes) {
  if (room_ >= bytes) return;
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
  used_ = 0;
  room_ = bytes;
}

std::string_view NameBuffer::Add(std::string_view bytes) {
  if (bytes.empty()) return {};
  // Names added one by one after a listing share blocks of a few kilobytes.
  if (room_ < bytes.size()) Reserve(std::max<std::size_t>(bytes.size(), 16384));
  char* at = blocks_.back().get() + used_;
  std::memcpy(at, bytes.data(), bytes.size());
  used_ += bytes.size();
  room_ -= bytes.size();
  return {at, bytes.size()};
}

void NameBook::Give(std::string_view hostName, std::string_view dosName) {
  if (given.count(hostName)) return;
  const std::string_view dos = names.Add(dosName);
  given.emplace(names.Add(hostName), dos);
  used.insert(dos);
}

HostEntry EntryOfHostName(std::string_view hostName, NameBuffer& buffer) {
  HostEntry entry;
  entry.hostName = buffer.Add(hostName);
  // ASCII is the same in Shift JIS, and most names are nothing else.
  if (std::all_of(hostName.begin(), hostName.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    entry.exact = true;
    entry.extension = AsciiExtensionKey(entry.hostName);
  } else {
    const NameForm form = FormOfHostName(hostName);
    entry.exact = form.exact;
    entry.sjis = buffer.Add(form.sjis);
    entry.extension = DosExtensionKey(entry.sjis);
  }
  return entry;
}

void HostListing::NameAll() {
  if (named_) return;
  named_ = true;
  byName_.clear();
  std::vector<std::string> upper;
  std::vector<std::string> given;
  {
    NameIndex taken;
    given = AssignNames(
        entries.size(), [&](std::size_t k) { return entries[k].hostName; },
        [&](std::size_t k) { return entries[k].SjisForm(); },
        [&](std::size_t k) { return entries[k].exact; }, [](std::size_t k) { return k; }, taken,
        upper, book.get());
  }
  // The names are kept once: in the book, else in the listing's buffer; a name that did not
  // change keeps its bytes, so that naming the folder again after a change adds nothing.
  for (std::size_t k = 0; k < entries.size(); ++k) {
    HostEntry& e = entries[k];
    if (book) {
      book->Give(e.hostName, given[k]);
      e.dosName = book->given.find(e.hostName)->second;
    } else if (e.dosName != given[k]) {
      e.dosName = names->Add(given[k]);
    }
  }
  byName_.reserve(entries.size() * 2);
  for (std::size_t k = 0; k < entries.size(); ++k)
    byName_.try_emplace(entries[k].dosName, static_cast<uint32_t>(k));
  // After every DOS name, so that a DOS name is found before a host name that reads the same.
  for (std::size_t k = 0; k < entries.size(); ++k) {
    HostEntry& e = entries[k];
    if (e.upper.empty() || e.upper != upper[k])
      e.upper = upper[k] == e.dosName     ? e.dosName
                : upper[k] == e.hostName  ? e.hostName
                : byName_.count(upper[k]) ? std::string_view()
                                          : names->Add(upper[k]);
    if (!e.upper.empty()) byName_.try_emplace(e.upper, static_cast<uint32_t>(k));
  }
}

std::string_view HostListing::DosName(std::size_t index) {
  if (!named_) NameAll();
  return entries[index].dosName;
}

void HostListing::ForgetNames() {
  byName_.clear();
  named_ = false;
}

std::string HostNameForDosName(std::string_view dosName) {
  std::string utf8;
  if (SjisToUtf8Exact(dosName, utf8)) return utf8;
  return std::string(dosName);
}

long HostListing::Find(std::string_view name) {
  std::string key = UpperSjis(name);
  if (!named_) NameAll();
  auto it = byName_.find(key);
  return it == byName_.end() ? -1 : static_cast<long>(it->second);
}

}  // namespace kv
