// The program's wrappers over the expanded-memory manager (INT 67h). Every user asks EmsStatus
// first and goes on only when it is 0. A call that fails, apart from the answers named here,
// raises error 255 (a FatalError), which ends the program through the error trap.
#pragma once

#include <string_view>

#include "frame/shared_state.h"

namespace kv {

// EmsStatus codes.
inline constexpr int kEmsUsable = 0;
inline constexpr int kEmsNoManager = 1;
inline constexpr int kEmsFault = 2;
inline constexpr int kEmsVersionBelow = 3;
inline constexpr int kEmsVersionAbove = 4;
inline constexpr int kEmsFrameSplit = 5;

// Conventional memory in the move calls.
inline constexpr int kConventional = 0;

// The manager and the memory that holds its signature: all that the calls below need, so that
// a program without the selector's state (qrx-view) can make them too.
struct EmsMachine {
  ExpandedMemory* ems = nullptr;
  DosMemory* memory = nullptr;
};
EmsMachine EmsMachineOf(const SharedState& state);

// 0 when a LIM EMS 4.0 manager with a page frame of 64 KB in one piece is there, else the reason.
int EmsStatus(EmsMachine machine);
int EmsStatus(SharedState& state);
int EmsFreePages(SharedState& state);
int EmsPageFrame(SharedState& state);
// A new handle of that many pages, named (at most 8 characters); -1 when fewer pages are free.
// A handle left with that name by an interrupted trip is released first.
int EmsAllocNamed(SharedState& state, int pages, std::string_view name);
// The handle of that name, or -1.
int EmsFindNamed(EmsMachine machine, std::string_view name);
int EmsFindNamed(SharedState& state, std::string_view name);
// Releases the handle of that name, if there is one: what an interrupted trip left under a name
// about to be written again.
void EmsReleaseNamed(SharedState& state, std::string_view name);
// Physical pages first .. first + count - 1 show logical pages firstLogical .. of the handle.
void EmsMap(SharedState& state, int handle, int firstPhysical, int firstLogical, int count);
void EmsFree(SharedState& state, int handle);
// Copies length bytes; handle 0 means conventional memory, at segment:offset, else the handle's
// memory from logical page segmentOrPage, offset.
void EmsMove(EmsMachine machine, long length, int sourceHandle, int sourceOffset,
             int sourceSegmentOrPage, int destinationHandle, int destinationOffset,
             int destinationSegmentOrPage);
void EmsMove(SharedState& state, long length, int sourceHandle, int sourceOffset,
             int sourceSegmentOrPage, int destinationHandle, int destinationOffset,
             int destinationSegmentOrPage);

}  // namespace kv
