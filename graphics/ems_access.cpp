/*
 * Fills a register set for each expanded-memory request, issues INT 67h and judges the answer by
 * the status in AH. The EmsMachine forms throw a bare FatalError; the SharedState forms raise the
 * same error through the state, by Must for a single call or by Raising around an EmsMachine form.
 * Only EmsStatus tests the two pointers for null, so it has to come before the other calls.
 * Handles are plain numbers with no owner object, and their pages stay taken until EmsFree.
 */
#include "graphics/ems_access.h"

#include <array>
#include <cstdint>
#include <vector>

#include "frame/error_trap.h"
#include "platform/dos/dos_errors.h"

namespace kv {
namespace {

constexpr std::string_view kSignature = "EMMXXXX0";
// The name field of a device driver header starts 10 bytes into the segment that vector 67h points
// to.
constexpr int kSignatureOffset = 10;
constexpr int kEms40 = 0x40;
constexpr int kPageParagraphs = 0x400;  // 16 KB
constexpr uint8_t kNameNotFound = 0xA0;

// The registers are taken by value, so the caller's set keeps the request and the answer is only
// in the returned one.
EmsRegisters Call(EmsMachine machine, EmsRegisters registers) {
  machine.ems->Int67(registers);
  return registers;
}

// A call whose every failure is error 255. It carries no reason of the host's, so it goes to
// the trap as it is; the trap sets ErrorFlag.
EmsRegisters Must(EmsMachine machine, EmsRegisters registers) {
  registers = Call(machine, registers);
  if (registers.ah() != 0) throw FatalError(kErrExpandedMemory);
  return registers;
}

EmsRegisters Must(SharedState& state, EmsRegisters registers) {
  registers = Call(EmsMachineOf(state), registers);
  if (registers.ah() != 0) RaiseError(state, kErrExpandedMemory);
  return registers;
}

// A call over the machine made for the state: its error raised as every error is, ErrorFlag set.
template <typename Operation>
auto Raising(SharedState& state, Operation operation) {
  // Only FatalError is translated. The rethrow keeps the failure from being lost should RaiseError
  // ever return.
  try {
    return operation(EmsMachineOf(state));
  } catch (const FatalError& error) {
    RaiseError(state, error.number);
    throw;
  }
}

// AH is the function and AL its subfunction or argument: 0x5401 is function 54h, subfunction 01h.
EmsRegisters Function(uint16_t ax) {
  EmsRegisters r;
  r.ax = ax;
  return r;
}

// The 8-byte form of a name: the text, then NUL bytes.
EmsName HandleName(std::string_view name) {
  // The zeroed array supplies the padding: "QRX" leaves five NUL bytes, "QRXVRAM1" none. Longer
  // names are cut, so two that share their first eight bytes mean the same handle.
  EmsName bytes{};
  for (std::size_t i = 0; i < bytes.size() && i < name.size(); ++i)
    bytes[i] = static_cast<uint8_t>(name[i]);
  return bytes;
}

// Low byte first, as the manager reads words: 0x1234 is stored as 34h, 12h. Higher bits are
// dropped.
void PutWord(std::array<uint8_t, 18>& d, int at, unsigned value) {
  d[at] = static_cast<uint8_t>(value & 0xFF);
  d[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

EmsMachine EmsMachineOf(const SharedState& state) {
  return EmsMachine{state.platform.ems, state.platform.memory};
}

int EmsStatus(SharedState& state) {
  return Raising(state, [](EmsMachine machine) { return EmsStatus(machine); });
}

// The order matters, as each test makes the next one valid: the signature shows that something
// answers INT 67h, and version 4.0 that function 58h exists.
int EmsStatus(EmsMachine machine) {
  DosMemory* memory = machine.memory;
  if (memory == nullptr || machine.ems == nullptr) return kEmsNoManager;
  uint16_t segment = 0, offset = 0;
  memory->InterruptVector(0x67, segment, offset);
  for (std::size_t i = 0; i < kSignature.size(); ++i)
    if (memory->Read(segment, kSignatureOffset + i) != static_cast<uint8_t>(kSignature[i]))
      return kEmsNoManager;
  // Call instead of Must, because a bad status here is an answer for the caller and not error 255.
  if (Call(machine, Function(0x4000)).ah() != 0) return kEmsFault;
  // AL holds the version as two BCD digits, so 3.2 arrives as 32h and gives kEmsVersionBelow.
  int version = Must(machine, Function(0x4600)).al();
  if (version < kEms40) return kEmsVersionBelow;
  if (version > kEms40) return kEmsVersionAbove;
  // Subfunction 01h counts the mappable pages, which sizes the buffer that 00h then fills. Each
  // entry is two words: the segment, then the physical page number.
  int n = Must(machine, Function(0x5801)).cx;
  std::vector<uint8_t> entries(static_cast<std::size_t>(n) * 4);
  EmsRegisters array = Function(0x5800);
  array.esDi = entries.data();
  array.esDiBytes = entries.size();
  Must(machine, array);
  // Indexed by physical page, so the order of the entries does not matter. The type is long so
  // that -1, for a page not listed, differs from every 16-bit segment.
  std::array<long, 4> frame = {-1, -1, -1, -1};
  for (int k = 0; k < n; ++k) {
    unsigned page = entries[4 * k + 2] | (entries[4 * k + 3] << 8);
    if (page < frame.size()) frame[page] = entries[4 * k] | (entries[4 * k + 1] << 8);
  }
  // Segments D000h, D400h, D800h, DC00h pass; with page 2 at E000h the test fails at p = 1. A
  // missing page 3 fails too, since -1 cannot equal the expected segment.
  for (int p = 0; p < 3; ++p)
    if (frame[p] < 0 || frame[p + 1] != frame[p] + kPageParagraphs) return kEmsFrameSplit;
  return kEmsUsable;
}

int EmsFreePages(SharedState& state) {
  return Must(state, Function(0x4200)).bx;
}

int EmsPageFrame(SharedState& state) {
  return Must(state, Function(0x4100)).bx;
}

int EmsAllocNamed(SharedState& state, int pages, std::string_view name) {
  // A trip that ended before the next start read its records leaves handles of these names;
  // naming a new one alike would fail at every later start.
  EmsReleaseNamed(state, name);
  // Counted after the release, so the old handle's pages are included. A result of -1 therefore
  // still means that the old handle is gone.
  if (EmsFreePages(state) < pages) return -1;
  EmsRegisters allocate = Function(0x4300);
  allocate.bx = static_cast<uint16_t>(pages);
  int handle = Must(state, allocate).dx;
  EmsName bytes = HandleName(name);
  EmsRegisters naming = Function(0x5301);
  naming.dx = static_cast<uint16_t>(handle);
  naming.dsSi = bytes.data();
  Must(state, naming);
  return handle;
}

int EmsFindNamed(SharedState& state, std::string_view name) {
  return Raising(state, [&](EmsMachine machine) { return EmsFindNamed(machine, name); });
}

int EmsFindNamed(EmsMachine machine, std::string_view name) {
  EmsName bytes = HandleName(name);
  EmsRegisters search = Function(0x5401);
  search.dsSi = bytes.data();
  // Call instead of Must, since status A0h only says that no handle has this name and must become
  // -1.
  search = Call(machine, search);
  if (search.ah() == kNameNotFound) return -1;
  if (search.ah() != 0) throw FatalError(kErrExpandedMemory);
  return search.dx;
}

void EmsReleaseNamed(SharedState& state, std::string_view name) {
  if (int handle = EmsFindNamed(state, name); handle >= 0) EmsFree(state, handle);
}

void EmsMap(SharedState& state, int handle, int firstPhysical, int firstLogical, int count) {
  for (int k = 0; k < count; ++k) {
    // AL carries the physical page, and the mask keeps it from spilling into the function number.
    // With firstPhysical 1 and firstLogical 4, the second round sends AX 4402h with BX 5. A
    // failure midway leaves the earlier pages mapped.
    EmsRegisters map = Function(static_cast<uint16_t>(0x4400 | ((firstPhysical + k) & 0xFF)));
    map.bx = static_cast<uint16_t>(firstLogical + k);
    map.dx = static_cast<uint16_t>(handle);
    Must(state, map);
  }
}

void EmsFree(SharedState& state, int handle) {
  EmsRegisters release = Function(0x4500);
  release.dx = static_cast<uint16_t>(handle);
  Must(state, release);
}

void EmsMove(SharedState& state, long length, int sourceHandle, int sourceOffset,
             int sourceSegmentOrPage, int destinationHandle, int destinationOffset,
             int destinationSegmentOrPage) {
  Raising(state, [&](EmsMachine machine) {
    EmsMove(machine, length, sourceHandle, sourceOffset, sourceSegmentOrPage, destinationHandle,
            destinationOffset, destinationSegmentOrPage);
  });
}

void EmsMove(EmsMachine machine, long length, int sourceHandle, int sourceOffset,
             int sourceSegmentOrPage, int destinationHandle, int destinationOffset,
             int destinationSegmentOrPage) {
  // The manager's packed 18-byte move record. The type bytes at 4 and 11 put words at odd offsets,
  // where a plain struct would have padding, so it is written byte by byte.
  std::array<uint8_t, 18> d{};
  // The length is a 32-bit value, low word first: 0x18000 becomes 8000h, then 0001h.
  PutWord(d, 0, static_cast<unsigned>(length & 0xFFFF));
  PutWord(d, 2, static_cast<unsigned>((length >> 16) & 0xFFFF));
  // The type byte, 0 for conventional and 1 for expanded memory, decides whether the word at 9 is
  // read as a segment or as a logical page; 11 does the same for the word at 16.
  d[4] = sourceHandle != kConventional ? 1 : 0;
  PutWord(d, 5, static_cast<unsigned>(sourceHandle));
  PutWord(d, 7, static_cast<unsigned>(sourceOffset));
  PutWord(d, 9, static_cast<unsigned>(sourceSegmentOrPage));
  d[11] = destinationHandle != kConventional ? 1 : 0;
  PutWord(d, 12, static_cast<unsigned>(destinationHandle));
  PutWord(d, 14, static_cast<unsigned>(destinationOffset));
  PutWord(d, 16, static_cast<unsigned>(destinationSegmentOrPage));
  EmsRegisters move = Function(0x5700);
  move.dsSi = d.data();
  Must(machine, move);
}

}  // namespace kv
