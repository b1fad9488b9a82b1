// DOS names for host directory entries: upper-case 8.3 names in Shift JIS. A host name that is
// already a valid 8.3 name once upper-cased keeps that form; every other name, and every name
// that would collide with one already given, gets a ~N alias whose number comes from a hash of
// the host stem (the name without its extension), so that a song and its companions share the
// alias stem and a wildcard on it finds them all. The names depend only on the set of host names
// of the directory, never on the order the host lists them in, and a name keeps its alias when
// other names come and go beside it (unless two stems clash), so the cache, resume and jukebox
// files that store them stay valid from run to run.
//
// Within one process a folder's names are also bound to its entries (NameBook): an entry keeps
// its name whatever comes and goes, and a name once given never goes to another entry, so that a
// batch whose lines name files one after another never reaches a file it did not mean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

// The extension that the DOS name of a name of this Shift JIS form has, as an alias or as the
// name itself: at most three bytes, packed into one number (0 for none). A name never clashes with
// one of another extension, so a folder is named one extension at a time.
uint32_t DosExtensionKey(std::string_view sjis);
// The key of an extension as written ("MID", "" for none).
uint32_t PackExtension(std::string_view extension);

// Bytes of names that stay where they are for the life of the buffer, so that entries can hold
// views of them: a listing's names lie in one block, those added later in blocks of their own.
class NameBuffer {
 public:
  // Room for this many bytes in one block, before any name is added.
  void Reserve(std::size_t bytes);
  std::string_view Add(std::string_view bytes);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;  // of the last block
  std::size_t room_ = 0;  // left in the last block
};

// An entry of a listing; its names are views of the listing's NameBuffer.
struct HostEntry {
  std::string_view hostName;
  std::string_view sjis;     // its Shift JIS form, empty for an ASCII name (SjisForm)
  std::string_view dosName;  // empty until its extension is named (HostListing::DosName)
  std::string_view upper;    // its form upper-cased, once it has been named
  uint32_t extension = 0;    // DosExtensionKey of its form
  bool exact = false;        // the form holds every character of the host name
  bool directory = false;
  bool regular = false;
  bool writable = true;
  uint32_t size = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  int64_t statAtMs = 0;  // when size, time and kind were looked at

  std::string_view SjisForm() const { return sjis.empty() ? hostName : sjis; }
};

// An entry of this host name, its name and form put in the buffer, its extension worked out,
// nothing looked at.
HostEntry EntryOfHostName(std::string_view hostName, NameBuffer& buffer);

// The names one process has given in one folder.
struct NameBook {
  // Views of names, held in its own buffer.
  std::unordered_map<std::string_view, std::string_view> given;  // the DOS name of each host name
  std::unordered_set<std::string_view> used;                     // every DOS name given
  NameBuffer names;
  void Give(std::string_view hostName, std::string_view dosName);
};

// One remembered listing of a host folder, entries in byte order of their host names. The DOS
// names are assigned when one of them is first asked for, the whole folder at once, since the
// companions of a stem share its alias number whatever their extension.
struct HostListing {
  std::string hostDir;
  std::vector<HostEntry> entries;
  // The bytes of the entries' names; a copy of the listing shares them.
  std::shared_ptr<NameBuffer> names = std::make_shared<NameBuffer>();
  // The names this process gave in the folder, shared by every listing of it; null: none kept.
  std::shared_ptr<NameBook> book;
  // What the folder looked like when it was listed.
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  uint64_t inode = 0;
  uint64_t device = 0;
  int64_t listedAtMs = 0;
  int64_t checkedAtMs = 0;  // when the folder was last seen unchanged

  // Index of the entry a DOS name (or a host name, ignoring case) names, or -1.
  long Find(std::string_view name);
  std::string_view DosName(std::size_t index);
  // After entries came or went: the names are looked up anew when next asked for; the book
  // keeps those already given.
  void ForgetNames();

 private:
  void NameAll();

  // Upper-cased keys: every DOS name, then the host names (for case-insensitive lookups by the
  // host name itself) that read as no DOS name.
  std::unordered_map<std::string_view, uint32_t> byName_;
  bool named_ = false;
};

}  // namespace kv
