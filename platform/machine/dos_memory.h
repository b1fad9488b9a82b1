// The memory of the emulated machine as a program reaches it by segment and offset: conventional
// memory with the interrupt vectors, DOS's list of lists and the memory control block chain (and
// a resident palette driver in it, unless the machine was made without one), the graphics planes
// of the page port A6h selects (B, R, G from A800h, I from E000h), the expanded-memory manager's
// device header and its page frame. Addresses wrap at 1 MB as on an 8086.
//
// Over a machine directory the conventional memory is the machine's (the file DOSMEM, read at
// the first access, written by Save); only the part DOS has put in use is stored, the rest of the
// 640 KB reads as zeros until something is written there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

class ExpandedMemory;
class GraphicsMemory;

inline constexpr uint32_t kConventionalBytes = 0xA0000;
inline constexpr uint32_t kAddressSpace = 0x100000;
inline constexpr uint16_t kGraphicsBrgSegment = 0xA800;  // planes B, R, G, 32 KB each
inline constexpr uint16_t kGraphicsISegment = 0xE000;    // plane I
inline constexpr uint16_t kEmmDeviceSegment = 0x00C0;
inline constexpr uint16_t kDosDataSegment = 0x0080;
inline constexpr uint16_t kListOfListsOffset = 0x0026;  // the first MCB's segment is just below
inline constexpr uint16_t kFirstMcbSegment = 0x0100;
inline constexpr std::string_view kDosMemoryFile = "DOSMEM";

// The resident palette driver: its memory begins with the signature, and from offset 16 holds
// green, red and blue of each of the 16 colours, at twice the palette ports' scale (0..30).
inline constexpr std::string_view kPaletteDriverSignature = "pal98 grb";
inline constexpr int kDriverTableOffset = 16;
inline constexpr int kDriverTableBytes = 48;
inline constexpr int kDriverFullLevel = 30;

// A memory control block: type "M" (more follow) or "Z" (the last), owner (0: free), size in
// paragraphs; the next block starts at segment + size + 1.
void WriteMemoryBlock(std::string& image, uint16_t segment, char type, uint16_t owner,
                      uint16_t size);
// Conventional memory as DOS leaves it after start-up: the vector of INT 67h at the manager's
// device header, the list of lists, and the chain: DOS, the command interpreter, with the driver
// its environment and its program block, then the free rest up to 640 KB.
std::string DosMemoryImage(bool paletteDriver);

// The file DOSMEM, and back; false with a message for bytes we did not write.
std::string DosMemoryFileBytes(std::string_view image);
bool ParseDosMemoryFile(std::string_view bytes, std::string& image, std::string& message);

class DosMemory {
 public:
  // In memory, over an image of conventional memory (from address 0).
  explicit DosMemory(std::string image = DosMemoryImage(true));
  // The conventional memory of a machine directory; without a DOSMEM file, the image with the
  // palette driver.
  static DosMemory InDirectory(std::string machineDir);

  // What the bus reaches beyond conventional memory; either may be null.
  void Attach(GraphicsMemory* graphics, ExpandedMemory* ems);

  uint8_t Read(uint32_t segment, uint32_t offset);
  void Write(uint32_t segment, uint32_t offset, uint8_t value);
  void ReadLinear(uint32_t address, uint8_t* out, std::size_t count);
  void WriteLinear(uint32_t address, const uint8_t* bytes, std::size_t count);

  // INT 21h AH=52h: ES:BX of the list of lists.
  void ListOfLists(uint16_t& es, uint16_t& bx) const;
  // INT 21h AH=35h: the vector of an interrupt.
  void InterruptVector(int number, uint16_t& segment, uint16_t& offset);

  // Writes conventional memory back when it changed; true when there is nothing to write. In
  // memory it does nothing.
  bool Save(std::string& message);
  // Forgets what it holds and reads the machine's memory again at the next access.
  void Reload();

 private:
  void Load();
  uint8_t ReadByte(uint32_t address);
  void WriteByte(uint32_t address, uint8_t value);

  std::string machineDir_;
  bool loaded_ = true;
  bool dirty_ = false;
  std::string image_;
  GraphicsMemory* graphics_ = nullptr;
  ExpandedMemory* ems_ = nullptr;
};

}  // namespace kv
