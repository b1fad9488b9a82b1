/*
 * Wraps the DOS calls of state.dos so that callers get plain values and failures go to RaiseError.
 * Searches share state.searchArea: a search step fills it, and the attribute, stamp and size are
 * then picked out of its bytes. Those must therefore be read before another search, FileExists and
 * FileStamp included, overwrites the area. Drive readiness goes from letter to unit number to
 * sense status.
 */
#include "catalogue/file_services.h"

#include "frame/error_trap.h"
#include "frame/texts.h"
#include "platform/dos/dos_errors.h"

namespace kv {

namespace {
constexpr uint16_t kEveryAttribute = 0x00FF;
}

namespace {

// A counter of 0 starts a search and any other value continues the running one, so a caller begins
// with 0 and passes the same variable back until it returns as 0.
std::string FindStep(SharedState& state, std::string_view spec, int& counter, bool namesFirst,
                     const std::vector<std::string>* extensions = nullptr) {
  state.dos.SetDiskTransferArea(&state.searchArea, namesFirst);
  int status = counter != 0 ? state.dos.FindNext()
               : extensions ? state.dos.FindFirst(spec, kEveryAttribute, *extensions)
                            : state.dos.FindFirst(spec, kEveryAttribute);
  // When RaiseError comes back, the step goes on into the general failure case below and ends the
  // walk.
  if (status == kErrNotReady) RaiseError(state, kErrNotReady);
  if (status != 0) {
    counter = 0;
    return {};
  }
  // In the DOS search area the name starts at byte 30 and ends with a zero; the bound stops the
  // scan at the end of the area if there is none.
  const auto* name = reinterpret_cast<const char*>(state.searchArea.data() + 30);
  std::size_t length = 0;
  while (30 + length < kSearchAreaBytes && name[length] != 0) ++length;
  ++counter;
  return std::string(name, length);
}

}  // namespace

std::string FindEntry(SharedState& state, std::string_view spec, int& attribute, int& counter) {
  std::string name = FindStep(state, spec, counter, false);
  attribute = counter == 0 ? 0 : state.searchArea[21];
  return name;
}

std::string FindEntryName(SharedState& state, std::string_view spec, int& counter) {
  return FindStep(state, spec, counter, true);
}

std::string FindEntryName(SharedState& state, std::string_view spec, int& counter,
                          const std::vector<std::string>& extensions, std::size_t& position) {
  std::string name = FindStep(state, spec, counter, true, &extensions);
  position = counter == 0 ? 0 : state.dos.SearchPosition();
  return name;
}

int EntryAttribute(SharedState& state) {
  // A names-first search may have left the area without its attribute and size, so it is completed
  // before byte 21 is read.
  state.dos.CompleteSearchArea();
  return state.searchArea[21];
}

bool FileExists(SharedState& state, std::string_view first, std::string_view second,
                std::string_view name) {
  std::string spec;
  spec.reserve(first.size() + second.size() + name.size());
  spec.append(first).append(second).append(name);
  int attribute = 0, counter = 0;
  // Comparing the found name rejects a wildcard hit: a search for "*.*" may find "A.TXT", which is
  // not equal.
  return FindEntry(state, spec, attribute, counter) == name;
}

int DriveUnit(SharedState& state, char letter) {
  // A letter outside the range gives 0, which ChooseDrive takes as the end of the drives.
  int index = static_cast<unsigned char>(letter) - 'A';
  if (index < 0 || index >= kDriveLetters) return 0;
  // The unit stands in every second byte: C has index 2 and is read from 27 + 4 = 31.
  if (state.dos.ExtendedFunctionAvailable() != 0) return state.dos.DriveUnitTable()[27 + 2 * index];
  // This table is consulted for A to P only, indexes 0 to 15.
  if (index <= 15) return state.dos.WorkAreaUnitTable()[index];
  state.screen.Print(kTextDriveTableError);
  return 0;
}

bool IsFloppyUnit(int unit) {
  return (unit >= 0x70 && unit <= 0x73) || (unit >= 0x90 && unit <= 0x93);
}

int FloppySense(SharedState& state, int unit) {
  auto ax = static_cast<int16_t>(state.dos.DiskSense(static_cast<uint8_t>(unit)));
  // The high byte holds the status and its upper half picks the case: 0x6000 gives 96, then 6, so
  // not ready. A value with the top bit set is negative here and falls to the default.
  int status = ax / 256;
  switch (status / 16) {
    case 1:
      return 2;
    case 6:
      return 1;
    default:
      return 0;
  }
}

bool DriveReady(SharedState& state, char letter) {
  int unit = DriveUnit(state, letter);
  // The sense call is made for floppy units only; other units count as ready without being asked.
  return !(IsFloppyUnit(unit) && FloppySense(state, unit) == 1);
}

unsigned FileStamp(SharedState& state, std::string_view file, int which) {
  int attribute = 0, counter = 0;
  if (FindEntry(state, file, attribute, counter).empty()) return 0;
  const auto& a = state.searchArea;
  // Both words are stored low byte first: bytes 0x21 and 0x5A make 0x5A21.
  if (which == 0) return a[24] + 256u * a[25];
  if (which == 1) return a[22] + 256u * a[23];
  return 0;
}

uint32_t SearchAreaSize(const SharedState& state) {
  const auto& a = state.searchArea;
  // The top byte is widened before the shift, because 0x80 or more shifted by 24 would not fit a
  // signed int.
  return a[26] | (a[27] << 8) | (a[28] << 16) | (static_cast<uint32_t>(a[29]) << 24);
}

bool ReadWholeFile(SharedState& state, std::string_view path, std::string& bytes,
                   std::size_t maxBytes) {
  // One byte more than allowed is requested so that an oversized file shows itself: with a limit
  // of 100, getting 101 bytes means too large.
  int status = state.dos.ReadFile(path, bytes, maxBytes + 1);
  if (status == 0 && bytes.size() > maxBytes) status = kErrOutOfMemory;
  if (status != 0) {
    bytes.clear();
    RaiseError(state, status);
    return false;
  }
  return true;
}

bool ReadFileStart(SharedState& state, std::string_view path, std::string& bytes,
                   std::size_t maxBytes) {
  // Unlike ReadWholeFile, reaching maxBytes is no error here; the text is simply cut there.
  if (int status = state.dos.ReadFile(path, bytes, maxBytes)) {
    bytes.clear();
    RaiseError(state, status);
    return false;
  }
  return true;
}

bool WriteWholeFile(SharedState& state, std::string_view path, std::string_view bytes) {
  int status = state.dos.WriteFile(path, bytes);
  if (status != 0) {
    RaiseError(state, status);
    return false;
  }
  return true;
}

bool DeleteFile(SharedState& state, std::string_view path) {
  int status = state.dos.DeleteFile(path);
  if (status != 0) {
    RaiseError(state, status);
    return false;
  }
  return true;
}

}  // namespace kv
