/*
 * Serves the emulated machine's 1 MB address space by sorting each address: the device header of
 * the expanded-memory manager, conventional memory held in image_, a graphics plane, or a page of
 * the EMS frame. ReadLinear and WriteLinear move runs within a plane at once and leave other bytes
 * to ReadByte and WriteByte. Over a machine directory Load fills image_ at the first conventional
 * access, and Save writes it back once a write has changed it. DosMemoryImage builds the start-up
 * state used when no file can be read.
 */
#include "platform/machine/dos_memory.h"

#include <algorithm>

#include "platform/machine/expanded_memory.h"
#include "platform/machine/graphics_memory.h"
#include "platform/machine/machine_files.h"

namespace kv {
namespace {

constexpr std::string_view kDosMemoryMagic = "KVDOSMEM";
constexpr uint32_t kBrgStart = static_cast<uint32_t>(kGraphicsBrgSegment) << 4;
constexpr uint32_t kBrgEnd = kBrgStart + 3 * kPlaneBytes;
constexpr uint32_t kIStart = static_cast<uint32_t>(kGraphicsISegment) << 4;
constexpr uint32_t kIEnd = kIStart + kPlaneBytes;
// The header at C00h lies inside conventional memory, below the first control block at 1000h, so
// ReadByte and WriteByte must test this range before the conventional one.
constexpr uint32_t kEmmHeaderStart = static_cast<uint32_t>(kEmmDeviceSegment) << 4;
constexpr uint32_t kEmmHeaderEnd = kEmmHeaderStart + kEmmDeviceHeaderBytes;

// Owners and sizes (paragraphs) of the start-up chain.
constexpr uint16_t kDosOwner = 0x0008;
constexpr uint16_t kSystemBlockSize = 0x00FF;
constexpr uint16_t kShellBlockSize = 0x00FF;
constexpr uint16_t kDriverEnvironmentSize = 0x0004;
constexpr uint16_t kDriverBlockSize = 0x0010;
constexpr uint16_t kConventionalTop = 0xA000;  // the segment where conventional memory ends

// The plane of the page the CPU reaches that holds an address (B, R, G from A800h, I from
// E000h) and the offset in it; false outside the graphics memory.
bool PlaneAt(uint32_t address, int& plane, uint32_t& offset) {
  // The three planes lie end to end, so quotient and remainder give plane and offset: B0010h is
  // 8010h past A8000h, hence plane 1 at offset 10h.
  if (address >= kBrgStart && address < kBrgEnd) {
    plane = static_cast<int>((address - kBrgStart) / kPlaneBytes);
    offset = (address - kBrgStart) % kPlaneBytes;
    return true;
  }
  if (address >= kIStart && address < kIEnd) {
    plane = 3;
    offset = address - kIStart;
    return true;
  }
  return false;
}

void PutWordAt(std::string& image, uint32_t address, uint16_t value) {
  if (image.size() < address + 2) image.resize(address + 2, '\0');
  image[address] = static_cast<char>(value & 0xFF);
  image[address + 1] = static_cast<char>(value >> 8);
}

}  // namespace

void WriteMemoryBlock(std::string& image, uint16_t segment, char type, uint16_t owner,
                      uint16_t size) {
  uint32_t at = static_cast<uint32_t>(segment) << 4;
  if (image.size() < at + 16) image.resize(at + 16, '\0');
  image[at] = type;
  PutWordAt(image, at + 1, owner);
  PutWordAt(image, at + 3, size);
}

std::string DosMemoryImage(bool paletteDriver) {
  std::string image;
  // INT 67h leads into the manager's device driver, just after its header.
  PutWordAt(image, 0x67 * 4, kEmmDeviceHeaderBytes);
  PutWordAt(image, 0x67 * 4 + 2, kEmmDeviceSegment);
  PutWordAt(image, (static_cast<uint32_t>(kDosDataSegment) << 4) + kListOfListsOffset - 2,
            kFirstMcbSegment);
  uint16_t segment = kFirstMcbSegment;
  auto block = [&](uint16_t owner, uint16_t size) {
    WriteMemoryBlock(image, segment, 'M', owner, size);
    uint16_t data = static_cast<uint16_t>(segment + 1);
    // One paragraph for the header plus the data: a block at 100h with size FFh puts the next at
    // 200h.
    segment = static_cast<uint16_t>(segment + size + 1);
    return data;
  };
  block(kDosOwner, kSystemBlockSize);
  uint16_t shell = static_cast<uint16_t>(segment + 1);
  block(shell, kShellBlockSize);
  if (paletteDriver) {
    // The driver's program block follows its environment block; both belong to the program.
    uint16_t program = static_cast<uint16_t>(segment + kDriverEnvironmentSize + 2);
    // Both blocks name the program as owner, so its segment is worked out first: environment
    // header at 300h, its four paragraphs up to 304h, program header at 305h, program at 306h.
    block(program, kDriverEnvironmentSize);
    block(program, kDriverBlockSize);
    uint32_t at = static_cast<uint32_t>(program) << 4;
    // The image so far ends with the program block's header, so room for signature and table is
    // made before anything is copied.
    image.resize(std::max<std::size_t>(image.size(), at + kDriverTableOffset + kDriverTableBytes),
                 '\0');
    std::copy(kPaletteDriverSignature.begin(), kPaletteDriverSignature.end(), image.begin() + at);
    // It holds the power-on colours until a program gives it others.
    for (int c = 0; c < 16; ++c) {
      // Bit 2 of the colour number is green, bit 1 red, bit 0 blue: colour 6 gets 30, 30, 0. Bit 3
      // is not looked at, so 8 to 15 repeat 0 to 7.
      image[at + kDriverTableOffset + 3 * c] = static_cast<char>((c & 4) ? kDriverFullLevel : 0);
      image[at + kDriverTableOffset + 3 * c + 1] =
          static_cast<char>((c & 2) ? kDriverFullLevel : 0);
      image[at + kDriverTableOffset + 3 * c + 2] =
          static_cast<char>((c & 1) ? kDriverFullLevel : 0);
    }
  }
  // The size makes the chain end exactly at A000h: with the driver this block starts at 316h and
  // gets 9CE9h paragraphs. Only its header is stored.
  WriteMemoryBlock(image, segment, 'Z', 0, static_cast<uint16_t>(kConventionalTop - segment - 1));
  return image;
}

std::string DosMemoryFileBytes(std::string_view image) {
  std::string out(kDosMemoryMagic);
  PutLong(out, image.size());
  out.append(image);
  return out;
}

bool ParseDosMemoryFile(std::string_view bytes, std::string& image, std::string& message) {
  constexpr std::size_t kHead = kDosMemoryMagic.size() + 4;
  if (bytes.size() < kHead || bytes.substr(0, kDosMemoryMagic.size()) != kDosMemoryMagic) {
    message = "the DOS memory is not ours";
    return false;
  }
  unsigned long length = GetLong(bytes, kDosMemoryMagic.size());
  // The length must match what follows the head, so a cut file and one with extra bytes are both
  // refused; the size test above keeps the subtraction from wrapping.
  if (length > kConventionalBytes || length != bytes.size() - kHead) {
    message = "the DOS memory is damaged: its length is wrong";
    return false;
  }
  image.assign(bytes.substr(kHead));
  return true;
}

DosMemory::DosMemory(std::string image) : image_(std::move(image)) {
  if (image_.size() > kConventionalBytes) image_.resize(kConventionalBytes);
}

DosMemory DosMemory::InDirectory(std::string machineDir) {
  DosMemory memory(std::string{});
  memory.machineDir_ = std::move(machineDir);
  memory.loaded_ = false;
  return memory;
}

// The pointers are borrowed, so both devices must outlive their use here. With a null one, its
// addresses read as 0 and writes to them are dropped.
void DosMemory::Attach(GraphicsMemory* graphics, ExpandedMemory* ems) {
  graphics_ = graphics;
  ems_ = ems;
}

void DosMemory::Load() {
  if (loaded_) return;
  // Set before the read, so that a failed read is not repeated at every access; only Reload asks
  // for another.
  loaded_ = true;
  dirty_ = false;
  std::string bytes, message;
  switch (ReadMachineFile(machineDir_, kDosMemoryFile, bytes, message,
                          kConventionalBytes + kDosMemoryMagic.size() + 4)) {
    case MachineFileRead::kRead:
      if (ParseDosMemoryFile(bytes, image_, message)) return;
      break;
    case MachineFileRead::kMissing:
    case MachineFileRead::kFailed:
      break;
  }
  // A missing, unreadable or damaged file ends here. dirty_ stays false, so the image is written
  // only after a byte in it changes.
  image_ = DosMemoryImage(true);
}

uint8_t DosMemory::ReadByte(uint32_t address) {
  address &= kAddressSpace - 1;
  if (address >= kEmmHeaderStart && address < kEmmHeaderEnd)
    return ems_ ? ems_->DeviceHeaderByte(static_cast<int>(address - kEmmHeaderStart)) : 0;
  if (address < kConventionalBytes) {
    Load();
    return address < image_.size() ? static_cast<uint8_t>(image_[address]) : 0;
  }
  uint8_t value = 0;
  int plane = 0;
  uint32_t offset = 0;
  if (graphics_ && PlaneAt(address, plane, offset)) {
    graphics_->ReadPlane(graphics_->accessPage(), plane, offset, &value, 1);
  } else if (ems_) {
    int page = ems_->FramePageAt(address, offset);
    if (page >= 0) ems_->ReadFrame(page, offset, &value, 1);
  }
  return value;
}

void DosMemory::WriteByte(uint32_t address, uint8_t value) {
  address &= kAddressSpace - 1;
  if (address >= kEmmHeaderStart && address < kEmmHeaderEnd) return;  // the driver's own code
  if (address < kConventionalBytes) {
    Load();
    if (address >= image_.size()) {
      if (value == 0) return;  // the rest reads as zeros already
      image_.resize(address + 1, '\0');
    }
    // An equal value leaves dirty_ alone, so a program that rewrites the same bytes causes no file
    // write in Save.
    if (static_cast<uint8_t>(image_[address]) == value) return;
    image_[address] = static_cast<char>(value);
    dirty_ = true;
    return;
  }
  int plane = 0;
  uint32_t offset = 0;
  if (graphics_ && PlaneAt(address, plane, offset)) {
    graphics_->WritePlane(graphics_->accessPage(), plane, offset, &value, 1);
  } else if (ems_) {
    int page = ems_->FramePageAt(address, offset);
    if (page >= 0) ems_->WriteFrame(page, offset, &value, 1);
  }
}

uint8_t DosMemory::Read(uint32_t segment, uint32_t offset) {
  return ReadByte((segment << 4) + offset);
}

void DosMemory::Write(uint32_t segment, uint32_t offset, uint8_t value) {
  WriteByte((segment << 4) + offset, value);
}

void DosMemory::ReadLinear(uint32_t address, uint8_t* out, std::size_t count) {
  // Whole planes at once: a graphics copy moves 128 KB.
  while (count > 0) {
    address &= kAddressSpace - 1;
    std::size_t run = 1;
    int plane = 0;
    uint32_t offset = 0;
    if (graphics_ && PlaneAt(address, plane, offset)) {
      // The run stops at the plane's end, because the next byte may belong to another plane or
      // device; offset is below the plane size, so each pass moves at least one byte.
      run = std::min<std::size_t>(count, kPlaneBytes - offset);
      graphics_->ReadPlane(graphics_->accessPage(), plane, offset, out, run);
    } else {
      *out = ReadByte(address);
    }
    out += run;
    address += static_cast<uint32_t>(run);
    count -= run;
  }
}

void DosMemory::WriteLinear(uint32_t address, const uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    address &= kAddressSpace - 1;
    std::size_t run = 1;
    int plane = 0;
    uint32_t offset = 0;
    if (graphics_ && PlaneAt(address, plane, offset)) {
      run = std::min<std::size_t>(count, kPlaneBytes - offset);
      graphics_->WritePlane(graphics_->accessPage(), plane, offset, bytes, run);
    } else {
      WriteByte(address, *bytes);
    }
    bytes += run;
    address += static_cast<uint32_t>(run);
    count -= run;
  }
}

void DosMemory::ListOfLists(uint16_t& es, uint16_t& bx) const {
  es = kDosDataSegment;
  bx = kListOfListsOffset;
}

void DosMemory::InterruptVector(int number, uint16_t& segment, uint16_t& offset) {
  // Four bytes a vector, offset before segment: INT 67h is at 19Ch.
  uint32_t at = static_cast<uint32_t>(number & 0xFF) * 4;
  offset = static_cast<uint16_t>(ReadByte(at) | (ReadByte(at + 1) << 8));
  segment = static_cast<uint16_t>(ReadByte(at + 2) | (ReadByte(at + 3) << 8));
}

bool DosMemory::Save(std::string& message) {
  // dirty_ may still be set after Reload; testing loaded_ too keeps the outdated image from
  // overwriting the machine's file.
  if (machineDir_.empty() || !loaded_ || !dirty_) return true;
  if (!WriteMachineFile(machineDir_, kDosMemoryFile, DosMemoryFileBytes(image_), message))
    return false;
  dirty_ = false;
  return true;
}

void DosMemory::Reload() {
  if (machineDir_.empty()) return;
  // Unsaved changes are lost, as the next Load replaces image_ and clears dirty_. A machine in
  // memory has no file to return to and keeps its image.
  loaded_ = false;
}

}  // namespace kv
