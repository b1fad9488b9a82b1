// Songs in the files of the Japanese sequencer that .RCP, .R36 and .G36 name, written from the
// published layout of its two generations: the first (RCP and R36, 18 or 36 tracks, events of
// four bytes) and the third (G36, 36 tracks, events of six bytes). A song here is one melody on
// the first track; the other tracks are empty, as a sequencer saves unused ones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

enum class RcpLayout { kRcp, kR36, kG36 };

struct RcpNote {
  int key;       // MIDI note number
  int step;      // ticks until the next event
  int gate;      // ticks the note sounds
  int velocity;  // 1..127
};

struct RcpSong {
  std::string title;  // Shift JIS bytes, cut to the layout's field
  int ticksPerQuarter = 48;
  int tempo = 120;  // quarter notes a minute
  int program = 0;  // General MIDI instrument of the melody, 0 the piano
  std::vector<std::vector<RcpNote>> measures;
};

std::string EncodeRcp(const RcpSong& song, RcpLayout layout);

}  // namespace kv
