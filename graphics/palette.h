// The 16-colour palette: the Palette table, the palette ports, and the resident palette driver
// that may hold the palette of the picture on the graphics screen. The driver is found by
// walking DOS's memory control blocks.
#pragma once

#include <cstdint>

#include "frame/shared_state.h"
#include "platform/machine/dos_memory.h"

namespace kv {

// Components of a Palette row.
inline constexpr int kBlue = 0;
inline constexpr int kRed = 1;
inline constexpr int kGreen = 2;

// The walk of the memory control block chain, over the memory alone, so that any program of
// ours can reach the driver.
struct DriverSearch {
  enum class Result { kFound, kNone, kBrokenChain } result = Result::kNone;
  uint16_t segment = 0;  // with kFound: the driver's memory
};
DriverSearch SearchPaletteDriver(DosMemory& memory);
// The driver's 48 table bytes (green, red, blue of each colour) at its segment.
void ReadDriverTable(DosMemory& memory, uint16_t segment, uint8_t (&table)[kDriverTableBytes]);
void WriteDriverTable(DosMemory& memory, uint16_t segment,
                      const uint8_t (&table)[kDriverTableBytes]);

// Colour to port A8h, then blue to AEh, red to ACh and green to AAh (low bytes).
void SetPaletteEntry(SharedState& state, int colour, int blue, int red, int green);
// The driver's segment, or -1 when there is none. A broken chain shows its message at the cursor
// and ends the program at once, without a batch.
long FindPaletteDriver(SharedState& state);
// The driver's 48 bytes into Palette; false without a driver (Palette unchanged).
bool ReadDriverPalette(SharedState& state);
// Palette into the driver's 48 bytes; false without a driver.
bool WriteDriverPalette(SharedState& state);
// Full level of the three-bit colour code in Palette (other components kept), then all 16
// colours to the ports.
void DefaultPalette(SharedState& state);
// The driver's palette, halved, to the ports; nothing without a driver.
void RestoreDriverPalette(SharedState& state);

// Start-up after the environment scan: option B on a first start sets the default palette and
// gives it to the driver, every other start takes the driver's.
void ChoosePalette(SharedState& state);
// The P key: graphics cleared, the default palette, and the frame drawn again.
void ResetScreenAndPalette(SharedState& state);

}  // namespace kv
