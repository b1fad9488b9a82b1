// The devices of a machine directory as one program leaves them for the next.
#include "platform/machine/emulated_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::TestMachine;

// Loads the registers, runs Int67 on them and returns them as the call left them, so a test can
// read ah, bx or dx from the result. AX carries the function in its high byte; dsSi stays null for
// functions that take no name.
EmsRegisters Call(ExpandedMemory& ems, uint16_t ax, uint16_t bx = 0, uint16_t dx = 0,
                  const uint8_t* dsSi = nullptr) {
  EmsRegisters r;
  r.ax = ax;
  r.bx = bx;
  r.dx = dx;
  r.dsSi = dsSi;
  ems.Int67(r);
  return r;
}

TEST(EmulatedMachine, WhatOneProgramLeavesIsThereForTheNext) {
  TestMachine m;
  const std::string dir = m.Host("machine").string();
  std::filesystem::create_directories(dir);
  std::string message;
  ASSERT_TRUE(CreateMachineDevices(dir, MachineOptions{12, true}, message)) << message;
  // Eight bytes padded with NULs, since the calls get only a pointer and no length.
  const EmsName name = {'K', 'E', 'E', 'P', 0, 0, 0, 0};
  {
    MachineDevices first(dir);
    first.graphics.DrawLine(0, 0, 9, 9, 1, 0);
    // Page 0 has been drawn on and then cleared, so the missing GRAPHICS0 below follows from blank
    // contents, not from a page nobody touched.
    first.graphics.Clear();
    first.graphics.WritePort(kPortAccessPage, 1);
    first.graphics.WritePort(kPortDisplayPage, 1);
    first.graphics.DrawLine(10, 10, 20, 10, 6, 0);
    // The select comes first because it picks the entry that the green write changes. Red keeps
    // its 15, so colour 6 reads back as {0, 15, 3}.
    first.graphics.WritePort(kPortPaletteSelect, 6);
    first.graphics.WritePort(kPortPaletteGreen, 3);
    // Takes two of the twelve pages, which leaves the 10 that function 42h reports later.
    uint16_t handle = Call(first.ems, 0x4300, 2).dx;
    ASSERT_EQ(Call(first.ems, 0x5301, 0, handle, name.data()).ah(), 0);
    ASSERT_EQ(Call(first.ems, 0x4401, 1, handle).ah(), 0);  // logical 1 at physical 1
    // A page is 16 KB, or 0x400 paragraphs, so this is byte 9 of physical page 1. Through the
    // mapping it lands in logical page 1, at kEmsPageBytes + 9 of the handle's memory.
    first.memory.Write(kPageFrameSegment + 0x400, 9, 0x5A);
    first.memory.Write(0x2000, 0, 0x77);
    ASSERT_TRUE(first.Save(message)) << message;
  }
  // The first set of devices is gone by now, so what this one shows must have come from the
  // directory.
  MachineDevices second(dir);
  EXPECT_EQ(second.graphics.displayPage(), 1);
  EXPECT_EQ(second.graphics.accessPage(), 1);
  EXPECT_EQ(second.graphics.Pixel(1, 15, 10), 6);
  EXPECT_EQ(second.graphics.Pixel(0, 15, 10), 0);
  EXPECT_EQ(second.graphics.palette().Colour(6), (PaletteLevels{0, 15, 3}));
  EmsRegisters found = Call(second.ems, 0x5401, 0, 0, name.data());
  ASSERT_EQ(found.ah(), 0);
  EXPECT_EQ(Call(second.ems, 0x4200).bx, 10);
  EXPECT_EQ(second.memory.Read(kPageFrameSegment + 0x400, 9), 0x5A);  // still mapped
  EXPECT_EQ(second.ems.image().handles[0].memory[kEmsPageBytes + 9], 0x5A);
  EXPECT_EQ(second.memory.Read(0x2000, 0), 0x77);
  EXPECT_TRUE(m.Exists("machine/GRAPHICS1"));
  EXPECT_FALSE(m.Exists("machine/GRAPHICS0"));  // a blank page needs no file
}

TEST(EmulatedMachine, AMachineMadeWithoutExpandedMemoryOrDriverHasNeither) {
  TestMachine m;
  const std::string dir = m.Host("machine").string();
  std::filesystem::create_directories(dir);
  std::string message;
  ASSERT_TRUE(CreateMachineDevices(dir, MachineOptions{0, false}, message)) << message;
  MachineDevices devices(dir);
  uint16_t segment = 0, offset = 0;
  devices.memory.InterruptVector(0x67, segment, offset);
  EXPECT_EQ(devices.memory.Read(segment, 10), 0);  // no "EMMXXXX0"
  std::string signature;
  for (int i = 0; i < 9; ++i) signature += static_cast<char>(devices.memory.Read(0x0306, i));
  EXPECT_NE(signature, kPaletteDriverSignature);
  EXPECT_FALSE(CreateMachineDevices(dir, MachineOptions{kMaxEmsPages + 1, true}, message));
}

TEST(EmulatedMachine, DamagedFilesAreTakenAsAFreshMachine) {
  TestMachine m;
  const std::string dir = m.Host("machine").string();
  for (const char* file : {"machine/EMS", "machine/DOSMEM", "machine/PORTS"})
    m.WriteFile(file, "garbage");
  m.WriteFile("machine/GRAPHICS0", std::string(100, '\xff'));  // not a whole page
  MachineDevices devices(dir);
  EXPECT_EQ(Call(devices.ems, 0x4200).bx, kDefaultEmsPages);
  EXPECT_EQ(devices.graphics.Pixel(0, 0, 0), 0);
  EXPECT_EQ(devices.graphics.palette().Colour(2), (PaletteLevels{0, 15, 0}));
  EXPECT_EQ(devices.memory.Read(kFirstMcbSegment, 0), 'M');
}

TEST(EmulatedMachine, TheMemoryBusReachesPlanesFrameAndDeviceHeader) {
  MachineDevices devices;
  devices.graphics.WritePort(kPortAccessPage, 1);
  const struct {
    uint16_t segment;
    uint16_t offset;
    int plane;
  } planes[] = {{0xA800, 0, 0}, {0xB000, 1, 1}, {0xB800, 0x7FFF, 2}, {0xE000, 2, 3}};
  for (const auto& p : planes) {
    // Access page 1 takes the write, so the same offset in page 0 must stay 0. Offset 0x7FFF is
    // the last byte of a 32 KB plane.
    devices.memory.Write(p.segment, p.offset, 0x81);
    EXPECT_EQ(devices.graphics.Plane(1, p.plane)[p.offset], 0x81) << p.segment;
    EXPECT_EQ(devices.graphics.Plane(0, p.plane)[p.offset], 0) << p.segment;
  }
  uint16_t segment = 0, offset = 0;
  devices.memory.InterruptVector(0x67, segment, offset);
  std::string signature;
  // A DOS device header has its eight-character name at byte 10, and the INT 67h vector's segment
  // leads to it.
  for (int i = 10; i < 18; ++i) signature += static_cast<char>(devices.memory.Read(segment, i));
  EXPECT_EQ(signature, "EMMXXXX0");
  EXPECT_EQ(devices.memory.Read(kPageFrameSegment, 0), 0xFF);  // nothing mapped
  // Addresses wrap at 1 MB.
  devices.memory.Write(0xFFFF, 0x10 + 0x3000, 0x33);
  // 0xFFFF0 + 0x3010 is 0x103000; wrapped at 1 MB it is 0x3000, which is 0300:0000.
  EXPECT_EQ(devices.memory.Read(0x0300, 0), 0x33);
}

}  // namespace
}  // namespace kv
