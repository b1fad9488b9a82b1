// The emulated expanded-memory manager: the LIM EMS 4.0 calls of INT 67h over a register record.
// Handles own pages of 16 KB and carry 8-byte names, so that a later program finds them again;
// four physical pages of a page frame show logical pages in conventional memory, and a move copies
// between expanded and conventional memory (platform/machine/dos_memory.h is the conventional
// side).
//
// Over a machine directory the handles, their names, pages and mappings are the machine's and
// outlive every program (the file EMS, read at the first call, written by Save); the total of
// pages is a setting of the machine. In memory, tests can make the manager answer as a faulty or
// foreign one would (EmsBehaviour).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class DosMemory;

// The registers of one call. DS:SI and ES:DI point into the caller's own memory.
struct EmsRegisters {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  const uint8_t* dsSi = nullptr;  // a handle name (8 bytes) or a move descriptor (18 bytes)
  uint8_t* esDi = nullptr;        // the buffer of the mappable physical address array
  std::size_t esDiBytes = 0;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  void SetAh(uint8_t value) { ax = static_cast<uint16_t>((ax & 0x00FF) | (value << 8)); }
  void SetAl(uint8_t value) { ax = static_cast<uint16_t>((ax & 0xFF00) | value); }
};

// Status codes in AH.
inline constexpr uint8_t kEmsOk = 0x00;
inline constexpr uint8_t kEmsSoftwareFault = 0x80;
inline constexpr uint8_t kEmsHardwareFault = 0x81;
inline constexpr uint8_t kEmsBadHandle = 0x83;
inline constexpr uint8_t kEmsBadFunction = 0x84;
inline constexpr uint8_t kEmsNoHandles = 0x85;
inline constexpr uint8_t kEmsTooManyPages = 0x87;
inline constexpr uint8_t kEmsNotEnoughFreePages = 0x88;
inline constexpr uint8_t kEmsZeroPages = 0x89;
inline constexpr uint8_t kEmsBadLogicalPage = 0x8A;
inline constexpr uint8_t kEmsBadPhysicalPage = 0x8B;
inline constexpr uint8_t kEmsBadSubfunction = 0x8F;
inline constexpr uint8_t kEmsRegionBeyondHandle = 0x93;
inline constexpr uint8_t kEmsOffsetBeyondPage = 0x95;
inline constexpr uint8_t kEmsRegionTooLong = 0x96;
inline constexpr uint8_t kEmsBadMemoryType = 0x98;
inline constexpr uint8_t kEmsNameNotFound = 0xA0;
inline constexpr uint8_t kEmsNameExists = 0xA1;
inline constexpr uint8_t kEmsWrapsAround = 0xA2;

inline constexpr int kEmsPageBytes = 16384;
// 2 MB, a common board; what the selector keeps needs 9 pages.
inline constexpr int kDefaultEmsPages = 128;
inline constexpr int kMaxEmsPages = 2048;  // the 32 MB of LIM EMS 4.0
inline constexpr int kMaxEmsHandles = 255;
inline constexpr int kEmsNameBytes = 8;
inline constexpr int kFramePages = 4;
inline constexpr uint16_t kPageFrameSegment = 0xD000;
inline constexpr int kEmmDeviceHeaderBytes = 18;
inline constexpr std::string_view kEmsFile = "EMS";

using EmsName = std::array<uint8_t, kEmsNameBytes>;

// How the manager answers; the defaults are a sound LIM EMS 4.0 manager.
struct EmsBehaviour {
  bool installed = true;        // false: no device header with the manager's signature
  uint8_t status = kEmsOk;      // AH of get status (40h)
  uint8_t version = 0x40;       // AL of get version (46h), in BCD
  bool contiguousFrame = true;  // false: the four physical pages are not 64 KB in one piece
  // The function code of a call that fails with 80h: AH << 8 (4300h for every allocation), or AX
  // for the calls with sub-functions (5301h, 5401h, 5700h, 5800h, 5801h); -1 for none.
  int failingCall = -1;
};

// What the file EMS holds.
struct EmsImage {
  struct Handle {
    uint16_t number = 0;
    EmsName name{};
    std::vector<uint8_t> memory;  // pages x 16 KB
    bool operator==(const Handle&) const = default;
  };
  struct Mapping {
    int handle = -1;  // -1: nothing is mapped to this physical page
    int logicalPage = 0;
    bool operator==(const Mapping&) const = default;
  };
  int totalPages = kDefaultEmsPages;
  std::vector<Handle> handles;  // in the order of their numbers
  std::array<Mapping, kFramePages> mapped{};
  bool operator==(const EmsImage&) const = default;
};
std::string EmsImageBytes(const EmsImage& image);
// False with a message for bytes we did not write (damaged, or names twice, or more pages than
// the total).
bool ParseEmsImage(std::string_view bytes, EmsImage& image, std::string& message);

class ExpandedMemory {
 public:
  // In memory: a manager with this many pages, none of them allocated.
  explicit ExpandedMemory(int totalPages = kDefaultEmsPages, EmsBehaviour behaviour = {});
  // In memory, with the handles of an image.
  explicit ExpandedMemory(EmsImage image, EmsBehaviour behaviour = {});
  // The manager of a machine directory; without an EMS file it has the default pages, and a
  // total of 0 pages means that the machine has no manager.
  static ExpandedMemory InDirectory(std::string machineDir);

  // INT 67h.
  void Int67(EmsRegisters& registers);
  // The conventional memory that moves read and write.
  void AttachMemory(DosMemory* memory) { memory_ = memory; }

  // The manager's device header (next driver, attributes, entry points, "EMMXXXX0"); zeros when
  // there is no manager.
  uint8_t DeviceHeaderByte(int offset);
  // The physical page whose 16 KB of conventional memory hold a linear address, or -1.
  int FramePageAt(uint32_t linear, uint32_t& offset);
  // Bytes of a physical page, from the logical page mapped there (FFh where none is).
  void ReadFrame(int physical, uint32_t offset, uint8_t* out, std::size_t count);
  void WriteFrame(int physical, uint32_t offset, const uint8_t* bytes, std::size_t count);

  // For tools and tests: the handles as they stand.
  const EmsImage& image();
  EmsBehaviour& behaviour() { return behaviour_; }
  // The INT 67h calls made so far.
  unsigned long calls() const { return calls_; }

  // Writes the handles back when they changed; true when there is nothing to write. In memory
  // it does nothing.
  bool Save(std::string& message);
  // Forgets what it holds and reads the machine's state again at the next call.
  void Reload();

 private:
  void Load();
  int FreePages();
  EmsImage::Handle* Find(uint16_t number);
  std::array<uint16_t, kFramePages> FrameSegments() const;
  uint8_t Allocate(EmsRegisters& r);
  uint8_t Map(EmsRegisters& r);
  uint8_t Deallocate(EmsRegisters& r);
  uint8_t SetName(EmsRegisters& r);
  uint8_t SearchName(EmsRegisters& r);
  uint8_t Move(EmsRegisters& r);
  uint8_t PhysicalArray(EmsRegisters& r);

  std::string machineDir_;
  bool loaded_ = true;
  bool dirty_ = false;
  EmsImage image_;
  EmsBehaviour behaviour_;
  DosMemory* memory_ = nullptr;
  unsigned long calls_ = 0;
};

}  // namespace kv
