// DOS names for host directory entries: upper-case 8.3 names in Shift JIS. A host name that is
// already a valid 8.3 name once upper-cased keeps that form; every other name, and every name
// that would collide with one already given, gets a ~N alias whose number comes from a hash of
// the host name. The names depend only on the set of host names of the directory, never on the
// order the host lists them in, and a name keeps its alias when other names come and go beside
// it (unless two aliases clash), so the cache, resume and jukebox files that store them stay
// valid from run to run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv {

// True when the Shift JIS bytes form a valid upper-case DOS name: a base of 1..8 bytes, an
// optional dot with 1..3 bytes of extension, no forbidden character, no split double-byte
// character.
bool IsValidDosName(std::string_view sjis);

// True when a name or path holds a wildcard of DOS, "*" or "?".
bool HasWildcard(std::string_view text);

// The DOS name of each host name, in the order given.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames);

// A host name's Shift JIS form ("_" for every character without one), and whether it is exact.
struct NameForm {
  std::string sjis;
  bool exact = false;
};
NameForm FormOfHostName(std::string_view hostName);
// AssignDosNames for names whose forms are known (forms[i] of hostNames[i]), which spares the
// conversions when a folder that changed by one name is named again.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames,
                                        const std::vector<NameForm>& forms);

// Shift JIS form of a host name, with "_" for every character that has none.
std::string SjisOrUnderscores(std::string_view hostName);

// Host file name under which a new file with this DOS name is created.
std::string HostNameForDosName(std::string_view dosName);

struct HostEntry {
  std::string hostName;
  NameForm form;
  std::string dosName;
  bool directory = false;
  bool regular = false;
  bool writable = true;
  uint32_t size = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  int64_t statAtMs = 0;  // when size, time and kind were looked at
};

// One remembered listing of a host folder, entries in byte order of their host names.
struct HostListing {
  std::string hostDir;
  std::vector<HostEntry> entries;
  // Upper-cased keys: every DOS name, then the host names (for case-insensitive lookups by the
  // host name itself) that read as no DOS name.
  std::unordered_map<std::string, std::size_t> byName;
  // What the folder looked like when it was listed.
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  uint64_t inode = 0;
  uint64_t device = 0;
  int64_t listedAtMs = 0;
  int64_t checkedAtMs = 0;  // when the folder was last seen unchanged

  // Index of the entry a DOS name (or a host name, ignoring case) names, or -1.
  long Find(std::string_view name) const;
};

// Gives the entries of a listing (in host name order) their DOS names and fills its lookups. An
// alias depends on every name of the folder, so they are all assigned at once.
void NameListing(HostListing& listing);

}  // namespace kv
