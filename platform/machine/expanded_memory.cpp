/*
 * Emulates an expanded-memory manager: Int67 picks a function by AH, works on image_ and, if a
 * manager is installed, returns the status in AH. image_ holds the handles with their pages and
 * the mapping of the physical pages; ReadFrame and WriteFrame look through that mapping at the
 * handle's own bytes, so mapping a page copies nothing. Over a machine directory Load parses the
 * file on first use, and Save writes it back once dirty_ is set. Handles must stay in ascending
 * order of number.
 */
#include "platform/machine/expanded_memory.h"

#include <algorithm>

#include "platform/machine/dos_memory.h"
#include "platform/machine/machine_files.h"

namespace kv {
namespace {

constexpr std::string_view kEmsMagic = "KVEMS001";
// Marks an unmapped page in the file and, in BX, asks Map to unmap; in image_ such a page has a
// negative handle.
constexpr uint16_t kUnmapped = 0xFFFF;
constexpr uint32_t kConventionalLimit = 0x100000;
constexpr std::string_view kSignature = "EMMXXXX0";

// The physical pages of a sound manager and of one whose frame has a gap between pages 1 and 2.
constexpr std::array<uint16_t, kFramePages> kContiguousFrame = {0xD000, 0xD400, 0xD800, 0xDC00};
constexpr std::array<uint16_t, kFramePages> kSplitFrame = {0xC000, 0xC400, 0xD000, 0xD400};

bool IsNull(const EmsName& name) {
  return std::all_of(name.begin(), name.end(), [](uint8_t b) { return b == 0; });
}

// A null pointer gives the null name, so SetName with one takes the handle's name away.
EmsName NameAt(const uint8_t* bytes) {
  EmsName name{};
  if (bytes != nullptr) std::copy_n(bytes, kEmsNameBytes, name.begin());
  return name;
}

unsigned Word(const uint8_t* bytes, int at) {
  return bytes[at] | (static_cast<unsigned>(bytes[at + 1]) << 8);
}

// The page count is derived, not stored, so a handle's memory must stay a whole number of pages
// long.
int PagesOf(const EmsImage::Handle& handle) {
  return static_cast<int>(handle.memory.size() / kEmsPageBytes);
}

}  // namespace

// After the magic come total pages, handle count and the mapped pairs, then for each handle its
// number, name, page count and memory.
std::string EmsImageBytes(const EmsImage& image) {
  std::string out(kEmsMagic);
  PutWord(out, static_cast<unsigned>(image.totalPages));
  PutWord(out, static_cast<unsigned>(image.handles.size()));
  for (const auto& m : image.mapped) {
    PutWord(out, m.handle < 0 ? kUnmapped : static_cast<unsigned>(m.handle));
    PutWord(out, m.handle < 0 ? kUnmapped : static_cast<unsigned>(m.logicalPage));
  }
  for (const auto& h : image.handles) {
    PutWord(out, h.number);
    out.append(h.name.begin(), h.name.end());
    PutWord(out, static_cast<unsigned>(PagesOf(h)));
    out.append(h.memory.begin(), h.memory.end());
  }
  return out;
}

bool ParseEmsImage(std::string_view bytes, EmsImage& image, std::string& message) {
  auto damaged = [&](const char* why) {
    message = std::string("the expanded memory is damaged: ") + why;
    return false;
  };
  constexpr std::size_t kHead = kEmsMagic.size() + 4 + 4 * kFramePages;
  if (bytes.size() < kHead || bytes.substr(0, kEmsMagic.size()) != kEmsMagic)
    return damaged("not ours");
  // Everything is built here first; image changes only when the whole file has passed.
  EmsImage parsed;
  std::size_t at = kEmsMagic.size();
  parsed.totalPages = static_cast<int>(GetWord(bytes, at));
  std::size_t count = GetWord(bytes, at + 2);
  at += 4;
  if (parsed.totalPages > kMaxEmsPages) return damaged("too many pages");
  if (count > kMaxEmsHandles) return damaged("too many handles");
  // The pairs come before the handles in the file, so they are kept aside and checked once the
  // handles are known.
  std::array<std::pair<unsigned, unsigned>, kFramePages> mapped;
  for (auto& m : mapped) {
    m = {GetWord(bytes, at), GetWord(bytes, at + 2)};
    at += 4;
  }
  int pages = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // at never passes the end, so the subtraction cannot wrap. The 12 bytes are number (2), name
    // (8) and page count (2).
    if (bytes.size() - at < 12) return damaged("a handle is cut short");
    EmsImage::Handle h;
    h.number = static_cast<uint16_t>(GetWord(bytes, at));
    std::copy_n(bytes.data() + at + 2, kEmsNameBytes, h.name.begin());
    int handlePages = static_cast<int>(GetWord(bytes, at + 10));
    at += 12;
    // Strictly rising numbers from 1 rule out duplicates and keep the order in which Allocate
    // looks for a gap.
    if (h.number == 0 || h.number > kMaxEmsHandles ||
        (!parsed.handles.empty() && h.number <= parsed.handles.back().number))
      return damaged("handle numbers out of order");
    pages += handlePages;
    if (pages > parsed.totalPages) return damaged("more pages than the total");
    std::size_t length = static_cast<std::size_t>(handlePages) * kEmsPageBytes;
    if (bytes.size() - at < length) return damaged("a handle's pages are cut short");
    h.memory.assign(bytes.begin() + static_cast<long>(at),
                    bytes.begin() + static_cast<long>(at + length));
    at += length;
    // Many handles may have no name, but a real name must be unique, since SearchName returns the
    // first match.
    if (!IsNull(h.name))
      for (const auto& other : parsed.handles)
        if (other.name == h.name) return damaged("a name twice");
    parsed.handles.push_back(std::move(h));
  }
  if (at != bytes.size()) return damaged("bytes after the last handle");
  for (int p = 0; p < kFramePages; ++p) {
    const unsigned handle = mapped[p].first;
    const unsigned logical = mapped[p].second;
    if (handle == kUnmapped && logical == kUnmapped) continue;
    auto it = std::find_if(parsed.handles.begin(), parsed.handles.end(),
                           [&](const EmsImage::Handle& h) { return h.number == handle; });
    // ReadFrame and WriteFrame index the handle's memory without testing the logical page, so a
    // bad pair must not get through.
    if (it == parsed.handles.end() || static_cast<int>(logical) >= PagesOf(*it))
      return damaged("a mapping of no page");
    parsed.mapped[p] = {static_cast<int>(handle), static_cast<int>(logical)};
  }
  image = std::move(parsed);
  return true;
}

ExpandedMemory::ExpandedMemory(int totalPages, EmsBehaviour behaviour) : behaviour_(behaviour) {
  image_.totalPages = std::clamp(totalPages, 0, kMaxEmsPages);
}

ExpandedMemory::ExpandedMemory(EmsImage image, EmsBehaviour behaviour)
    : image_(std::move(image)), behaviour_(behaviour) {}

ExpandedMemory ExpandedMemory::InDirectory(std::string machineDir) {
  ExpandedMemory ems;
  ems.machineDir_ = std::move(machineDir);
  ems.loaded_ = false;
  return ems;
}

void ExpandedMemory::Load() {
  if (loaded_) return;
  loaded_ = true;
  dirty_ = false;
  image_ = EmsImage{};
  std::string bytes, message;
  // A damaged file counts as a manager whose handles are gone; the next save writes over it.
  if (ReadMachineFile(machineDir_, kEmsFile, bytes, message) == MachineFileRead::kRead &&
      !ParseEmsImage(bytes, image_, message))
    image_ = EmsImage{};
  // A file with 0 total pages describes a machine without a manager.
  behaviour_.installed = image_.totalPages > 0;
}

const EmsImage& ExpandedMemory::image() {
  Load();
  return image_;
}

int ExpandedMemory::FreePages() {
  int used = 0;
  for (const auto& h : image_.handles) used += PagesOf(h);
  return image_.totalPages - used;
}

// The pointer leads into image_.handles: use it before a handle is inserted or erased.
EmsImage::Handle* ExpandedMemory::Find(uint16_t number) {
  for (auto& h : image_.handles)
    if (h.number == number) return &h;
  return nullptr;
}

std::array<uint16_t, kFramePages> ExpandedMemory::FrameSegments() const {
  return behaviour_.contiguousFrame ? kContiguousFrame : kSplitFrame;
}

uint8_t ExpandedMemory::DeviceHeaderByte(int offset) {
  Load();
  if (!behaviour_.installed || offset < 0 || offset >= kEmmDeviceHeaderBytes) return 0;
  // Next driver FFFF:FFFF, a character device with IOCTL, strategy and interrupt entries, name.
  static constexpr uint8_t kHead[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0x12, 0x00, 0x13, 0x00};
  if (offset < 10) return kHead[offset];
  // Programs detect the manager by this name at offset 10 of the segment in the INT 67h vector.
  return static_cast<uint8_t>(kSignature[offset - 10]);
}

// offset is set only on a hit. D4010h in the contiguous frame gives page 1, offset 10h; C8000h
// lies in the split frame's gap and gives -1.
int ExpandedMemory::FramePageAt(uint32_t linear, uint32_t& offset) {
  Load();
  if (!behaviour_.installed) return -1;
  auto segments = FrameSegments();
  for (int p = 0; p < kFramePages; ++p) {
    uint32_t base = static_cast<uint32_t>(segments[p]) << 4;
    if (linear >= base && linear < base + kEmsPageBytes) {
      offset = linear - base;
      return p;
    }
  }
  return -1;
}

// physical must be a page number such as FramePageAt returns, not its -1. The copy stops at the
// page's end, and a page with no mapping reads as FFh.
void ExpandedMemory::ReadFrame(int physical, uint32_t offset, uint8_t* out, std::size_t count) {
  Load();
  const auto& m = image_.mapped[physical];
  EmsImage::Handle* h = m.handle < 0 ? nullptr : Find(static_cast<uint16_t>(m.handle));
  for (std::size_t i = 0; i < count && offset + i < kEmsPageBytes; ++i)
    out[i] =
        h ? h->memory[static_cast<std::size_t>(m.logicalPage) * kEmsPageBytes + offset + i] : 0xFF;
}

void ExpandedMemory::WriteFrame(int physical, uint32_t offset, const uint8_t* bytes,
                                std::size_t count) {
  Load();
  const auto& m = image_.mapped[physical];
  EmsImage::Handle* h = m.handle < 0 ? nullptr : Find(static_cast<uint16_t>(m.handle));
  if (h == nullptr) return;
  for (std::size_t i = 0; i < count && offset + i < kEmsPageBytes; ++i)
    h->memory[static_cast<std::size_t>(m.logicalPage) * kEmsPageBytes + offset + i] = bytes[i];
  dirty_ = true;
}

void ExpandedMemory::Int67(EmsRegisters& r) {
  ++calls_;
  Load();
  // Without a manager the vector leads to no code that answers.
  if (!behaviour_.installed) return;
  const uint8_t function = r.ah();
  const bool hasSubfunction =
      function == 0x53 || function == 0x54 || function == 0x57 || function == 0x58;
  // With a subfunction the whole AX counts, otherwise AL is ignored: AX=5301h stays 5301h,
  // AX=4402h becomes 4400h. A match returns before any handler runs.
  const int code = hasSubfunction ? r.ax : function << 8;
  if (code == behaviour_.failingCall) {
    r.SetAh(kEmsSoftwareFault);
    return;
  }
  uint8_t status = kEmsOk;
  switch (function) {
    case 0x40:
      status = behaviour_.status;
      break;
    case 0x41:
      r.bx = FrameSegments()[0];
      break;
    case 0x42:
      r.bx = static_cast<uint16_t>(FreePages());
      r.dx = static_cast<uint16_t>(image_.totalPages);
      break;
    case 0x43:
      status = Allocate(r);
      break;
    case 0x44:
      status = Map(r);
      break;
    case 0x45:
      status = Deallocate(r);
      break;
    case 0x46:
      r.SetAl(behaviour_.version);
      break;
    case 0x53:
      status = r.al() == 0x01 ? SetName(r) : kEmsBadSubfunction;
      break;
    case 0x54:
      status = r.al() == 0x01 ? SearchName(r) : kEmsBadSubfunction;
      break;
    case 0x57:
      status = r.al() == 0x00 ? Move(r) : kEmsBadSubfunction;
      break;
    case 0x58:
      status = PhysicalArray(r);
      break;
    default:
      status = kEmsBadFunction;
      break;
  }
  r.SetAh(status);
}

uint8_t ExpandedMemory::Allocate(EmsRegisters& r) {
  int pages = r.bx;
  if (image_.handles.size() >= static_cast<std::size_t>(kMaxEmsHandles)) return kEmsNoHandles;
  // The order picks the error: of 8 pages with 5 free, asking for 9 exceeds the total, 6 exceeds
  // only the free ones, and 0 passes both tests to reach its own error.
  if (pages > image_.totalPages) return kEmsTooManyPages;
  if (pages > FreePages()) return kEmsNotEnoughFreePages;
  if (pages == 0) return kEmsZeroPages;
  // The lowest free number; 0 is the system's handle.
  uint16_t number = 1;
  auto at = image_.handles.begin();
  // Handles 1, 2 and 4 give number 3, and at then points to 4, so the insertion keeps the numbers
  // rising.
  while (at != image_.handles.end() && at->number == number) {
    ++number;
    ++at;
  }
  EmsImage::Handle h;
  h.number = number;
  h.memory.assign(static_cast<std::size_t>(pages) * kEmsPageBytes, 0);
  image_.handles.insert(at, std::move(h));
  r.dx = number;
  dirty_ = true;
  return kEmsOk;
}

uint8_t ExpandedMemory::Map(EmsRegisters& r) {
  EmsImage::Handle* h = Find(r.dx);
  if (h == nullptr) return kEmsBadHandle;
  int physical = r.al();
  if (physical >= kFramePages) return kEmsBadPhysicalPage;
  if (r.bx == kUnmapped) {
    image_.mapped[physical] = {};
  } else if (r.bx >= PagesOf(*h)) {
    return kEmsBadLogicalPage;
  } else {
    image_.mapped[physical] = {h->number, r.bx};
  }
  dirty_ = true;
  return kEmsOk;
}

uint8_t ExpandedMemory::Deallocate(EmsRegisters& r) {
  auto it = std::find_if(image_.handles.begin(), image_.handles.end(),
                         [&](const EmsImage::Handle& h) { return h.number == r.dx; });
  if (it == image_.handles.end()) return kEmsBadHandle;
  // The mappings go before the erase, which invalidates the iterator. One left behind would show
  // the pages of a later handle, as Allocate gives freed numbers out again.
  for (auto& m : image_.mapped)
    if (m.handle == it->number) m = {};
  image_.handles.erase(it);
  dirty_ = true;
  return kEmsOk;
}

uint8_t ExpandedMemory::SetName(EmsRegisters& r) {
  EmsImage::Handle* h = Find(r.dx);
  if (h == nullptr) return kEmsBadHandle;
  EmsName name = NameAt(r.dsSi);
  if (!IsNull(name))
    for (const auto& other : image_.handles)
      if (other.number != h->number && other.name == name) return kEmsNameExists;
  h->name = name;
  dirty_ = true;
  return kEmsOk;
}

uint8_t ExpandedMemory::SearchName(EmsRegisters& r) {
  EmsName name = NameAt(r.dsSi);
  if (IsNull(name)) return kEmsNameExists;  // a null name names no handle
  for (const auto& h : image_.handles) {
    if (h.name == name) {
      r.dx = h.number;
      return kEmsOk;
    }
  }
  return kEmsNameNotFound;
}

uint8_t ExpandedMemory::Move(EmsRegisters& r) {
  if (r.dsSi == nullptr) return kEmsSoftwareFault;
  const uint8_t* d = r.dsSi;
  // The descriptor is 18 bytes: a 32-bit length, then source and destination of 7 bytes each, as
  // type, handle, offset and segment or logical page.
  uint32_t length = Word(d, 0) | (static_cast<uint32_t>(Word(d, 2)) << 16);
  if (length > kConventionalLimit) return kEmsRegionTooLong;
  struct Side {
    uint8_t type;
    unsigned handle, offset, segmentOrPage;
    EmsImage::Handle* expanded = nullptr;
    std::size_t start = 0;  // byte in the handle, or linear address
  };
  Side sides[2] = {{d[4], Word(d, 5), Word(d, 7), Word(d, 9)},
                   {d[11], Word(d, 12), Word(d, 14), Word(d, 16)}};
  // Both sides pass every test before a byte moves, so a refused move changes nothing.
  for (Side& s : sides) {
    if (s.type == 0) {
      s.start = (static_cast<std::size_t>(s.segmentOrPage) << 4) + s.offset;
      // Ending exactly at 1 MB is allowed: FFFF:0000 takes 16 bytes, but not 17.
      if (s.start + length > kConventionalLimit) return kEmsWrapsAround;
    } else if (s.type == 1) {
      s.expanded = Find(static_cast<uint16_t>(s.handle));
      if (s.expanded == nullptr) return kEmsBadHandle;
      if (s.offset >= static_cast<unsigned>(kEmsPageBytes)) return kEmsOffsetBeyondPage;
      if (static_cast<int>(s.segmentOrPage) >= PagesOf(*s.expanded)) return kEmsBadLogicalPage;
      s.start = static_cast<std::size_t>(s.segmentOrPage) * kEmsPageBytes + s.offset;
      // A region may run over page ends within its handle: page 1, offset 3FF0h starts at byte
      // 7FF0h, where a handle of two pages has room for 10h bytes but not 20h.
      if (s.start + length > s.expanded->memory.size()) return kEmsRegionBeyondHandle;
    } else {
      return kEmsBadMemoryType;
    }
  }
  // Through a buffer, so that an overlap moves what was there before the move.
  std::vector<uint8_t> buffer(length);
  if (sides[0].expanded) {
    std::copy_n(sides[0].expanded->memory.begin() + static_cast<long>(sides[0].start), length,
                buffer.begin());
  } else if (memory_) {
    // This goes over the bus, so the source may also be a graphics plane or the frame itself. With
    // no memory attached the buffer stays zeros.
    memory_->ReadLinear(static_cast<uint32_t>(sides[0].start), buffer.data(), length);
  }
  if (sides[1].expanded) {
    std::copy(buffer.begin(), buffer.end(),
              sides[1].expanded->memory.begin() + static_cast<long>(sides[1].start));
    dirty_ = true;
  } else if (memory_) {
    // The bus keeps track of its own changes, and a target in the frame comes back to WriteFrame,
    // which sets dirty_.
    memory_->WriteLinear(static_cast<uint32_t>(sides[1].start), buffer.data(), length);
  }
  return kEmsOk;
}

uint8_t ExpandedMemory::PhysicalArray(EmsRegisters& r) {
  auto segments = FrameSegments();
  if (r.al() == 0x01) {
    r.cx = kFramePages;
    return kEmsOk;
  }
  if (r.al() != 0x00) return kEmsBadSubfunction;
  // Each entry is a segment word and a page number word: page 1 of the contiguous frame gives 00
  // D4 01 00. Both frame tables rise, so the entries come in ascending segment order.
  for (int p = 0; p < kFramePages; ++p) {
    std::size_t at = static_cast<std::size_t>(p) * 4;
    if (r.esDi == nullptr || at + 4 > r.esDiBytes) break;
    r.esDi[at] = static_cast<uint8_t>(segments[p] & 0xFF);
    r.esDi[at + 1] = static_cast<uint8_t>(segments[p] >> 8);
    r.esDi[at + 2] = static_cast<uint8_t>(p);
    r.esDi[at + 3] = 0;
  }
  r.cx = kFramePages;
  return kEmsOk;
}

bool ExpandedMemory::Save(std::string& message) {
  // After Reload dirty_ may still be set for an image already given up; testing loaded_ keeps that
  // one from being written.
  if (machineDir_.empty() || !loaded_ || !dirty_) return true;
  if (!WriteMachineFile(machineDir_, kEmsFile, EmsImageBytes(image_), message)) return false;
  dirty_ = false;
  return true;
}

void ExpandedMemory::Reload() {
  if (machineDir_.empty()) return;
  // The old image stays until the next Load, which drops changes not saved.
  loaded_ = false;
}

}  // namespace kv
