/*
 * Runs the expanded-memory wrappers against the in-memory manager of TestMachine. A test may first
 * swap in an ExpandedMemory with a chosen page count or behaviour; it then calls the wrappers
 * through the machine's SharedState and compares what they return with the manager's own image of
 * handles and memory. The first tests cover whether a manager can be used at all, the later ones
 * failing calls, allocation by name, and the mapping and moving of pages.
 */
#include "graphics/ems_access.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/error_trap.h"
#include "tests/support/case_name.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::TestMachine;

struct StatusCase {
  const char* what;
  EmsBehaviour behaviour;
  int status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StatusCase.
void PrintTo(const StatusCase& c, std::ostream* out) {
  *out << c.what;
}

class EmsStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(EmsStatusTest, NamesWhyTheManagerCannotBeUsed) {
  TestMachine m;
  m.UseExpandedMemory(ExpandedMemory(kDefaultEmsPages, GetParam().behaviour));
  EXPECT_EQ(EmsStatus(m.State()), GetParam().status);
}

// Fields not named here, failingCall among them, keep their defaults. Each failing row below
// differs from Version40 in one argument, so its status has one possible cause.
EmsBehaviour With(bool installed, uint8_t status, uint8_t version, bool contiguous) {
  EmsBehaviour b;
  b.installed = installed;
  b.status = status;
  b.version = version;
  b.contiguousFrame = contiguous;
  return b;
}

// The version byte holds the major number in its high half and the minor in its low half: 0x32 is
// 3.2. As 0x41 is refused as well as 0x32, a test for "at least 4.0" would not do.
INSTANTIATE_TEST_SUITE_P(
    Managers, EmsStatusTest,
    ::testing::Values(StatusCase{"Version40", With(true, 0, 0x40, true), kEmsUsable},
                      StatusCase{"NoManager", With(false, 0, 0x40, true), kEmsNoManager},
                      StatusCase{"StatusFault", With(true, 0x81, 0x40, true), kEmsFault},
                      StatusCase{"Version32", With(true, 0, 0x32, true), kEmsVersionBelow},
                      StatusCase{"Version41", With(true, 0, 0x41, true), kEmsVersionAbove},
                      StatusCase{"SplitFrame", With(true, 0, 0x40, false), kEmsFrameSplit}),
    test::NameOfRow());

TEST(EmsStatus, WithoutAManagerNoCallIsMade) {
  TestMachine m;
  m.UseExpandedMemory(ExpandedMemory(kDefaultEmsPages, With(false, 0, 0x40, true)));
  EXPECT_EQ(EmsStatus(m.State()), kEmsNoManager);
  EXPECT_EQ(m.ems.calls(), 0u);
  // A machine without expanded memory or without a memory bus at all is the same.
  SharedState bare(Platform{&m.screen, &m.keys, &m.Dos(), &m.graphics});
  EXPECT_EQ(EmsStatus(bare), kEmsNoManager);
}

// A failing call other than the answers the wrappers expect is error 255.
TEST(EmsWrappers, AFailingCallRaisesError255) {
  // Function number in the high byte, subfunction in the low one: 0x5301 is function 53h,
  // subfunction 01h. Some are reached by the status check and others by the allocation, so both
  // run inside the try.
  for (int call : {0x4600, 0x5801, 0x5800, 0x4200, 0x4300, 0x5301, 0x5401}) {
    SCOPED_TRACE(call);
    TestMachine m;
    EmsBehaviour b;
    b.failingCall = call;
    m.UseExpandedMemory(ExpandedMemory(kDefaultEmsPages, b));
    try {
      EmsStatus(m.State());
      EmsAllocNamed(m.State(), 1, "QRX");
      FAIL() << "no error";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number, 255);
      EXPECT_TRUE(m.State().errorFlag);
    }
  }
}

TEST(EmsWrappers, AllocationWithTooFewFreePagesGivesMinusOneWithoutAnError) {
  TestMachine m;
  m.UseExpandedMemory(ExpandedMemory(7));
  SharedState& state = m.State();
  EXPECT_EQ(EmsFreePages(state), 7);
  // Eight pages are asked for and seven are free. The refusal must leave no handle behind, or the
  // request for exactly seven below would fail too.
  EXPECT_EQ(EmsAllocNamed(state, 8, "QRXVRAM1"), -1);
  EXPECT_FALSE(state.errorFlag);
  EXPECT_TRUE(m.ems.image().handles.empty());
  int handle = EmsAllocNamed(state, 7, "QRXVRAM1");
  EXPECT_GT(handle, 0);  // never 0, which stands for conventional memory
  EXPECT_EQ(EmsFreePages(state), 0);
}

TEST(EmsWrappers, NamesArePaddedWithNulBytesAndFoundAgain) {
  TestMachine m;
  SharedState& state = m.State();
  EXPECT_EQ(EmsFindNamed(state, "QRX"), -1);
  int settings = EmsAllocNamed(state, 1, "QRX");
  int planes = EmsAllocNamed(state, 6, "QRXVRAM1");
  const auto& handles = m.ems.image().handles;
  ASSERT_EQ(handles.size(), 2u);
  // A name is eight bytes: "QRX" gets five NULs, while "QRXVRAM1" fills the field and has no
  // terminator.
  EXPECT_EQ(handles[0].name, (EmsName{'Q', 'R', 'X', 0, 0, 0, 0, 0}));
  EXPECT_EQ(handles[1].name, (EmsName{'Q', 'R', 'X', 'V', 'R', 'A', 'M', '1'}));
  EXPECT_EQ(EmsFindNamed(state, "QRX"), settings);
  EXPECT_EQ(EmsFindNamed(state, "QRXVRAM1"), planes);
  EXPECT_EQ(EmsFindNamed(state, "QRXVRAM2"), -1);
  EmsFree(state, settings);
  EXPECT_EQ(EmsFindNamed(state, "QRX"), -1);
  EXPECT_EQ(EmsFreePages(state), kDefaultEmsPages - 6);
}

TEST(EmsWrappers, AStaleHandleOfTheSameNameIsReleasedBeforeTheNewOne) {
  TestMachine m;
  m.UseExpandedMemory(ExpandedMemory(9));
  SharedState& state = m.State();
  int first = EmsAllocNamed(state, 1, "QRX");
  EmsAllocNamed(state, 8, "QRXVRAM1");  // every page taken
  // 1 + 8 pages use up all nine, so this can succeed only if the old "QRX" is freed before the new
  // one is allocated.
  int second = EmsAllocNamed(state, 1, "QRX");
  EXPECT_EQ(second, first);
  EXPECT_EQ(m.ems.image().handles.size(), 2u);
  EXPECT_FALSE(state.errorFlag);
}

TEST(EmsWrappers, MapAndMoveReachThePagesOfAHandle) {
  TestMachine m;
  SharedState& state = m.State();
  int h = EmsAllocNamed(state, 2, "DATA");
  EmsMap(state, h, 0, 0, 2);
  int frame = EmsPageFrame(state);
  m.memory.Write(frame, 5, 0x42);                       // logical page 0 through physical 0
  // Segments count in 16-byte paragraphs, so 0x400 of them are 16384 bytes, one page.
  m.memory.Write(frame + 0x400, kEmsPageBytes - 1, 7);  // the last byte of logical page 1
  const auto& memory = m.ems.image().handles[0].memory;
  EXPECT_EQ(memory[5], 0x42);
  EXPECT_EQ(memory[2 * kEmsPageBytes - 1], 7);
  // Out of the handle into conventional memory and back into the handle's second page.
  EmsMove(state, 6, h, 0, 0, kConventional, 0x10, 0x3000);
  // Six bytes from offset 0 land at 0x10, which puts byte 5 at 0x15.
  EXPECT_EQ(m.memory.Read(0x3000, 0x15), 0x42);
  EmsMove(state, 6, kConventional, 0x10, 0x3000, h, 100, 1);
  EXPECT_EQ(m.ems.image().handles[0].memory[kEmsPageBytes + 105], 0x42);
  // A region beyond the handle is a failure of the manager.
  EXPECT_THROW(EmsMove(state, kEmsPageBytes, h, 1, 1, kConventional, 0, 0x3000), FatalError);
}

}  // namespace
}  // namespace kv
