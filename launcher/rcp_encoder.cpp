#include "launcher/rcp_encoder.h"

#include <algorithm>
#include <cstdint>

namespace kv {

namespace {

// What the two generations differ in: the header, where its fields stand, the track header
// and the size of an event.
struct Layout {
  std::string_view magic;  // the start of the header, padded with NULs to 32 bytes
  std::size_t titleBytes;
  std::size_t commentBytes;  // 12 lines
  std::size_t headerBytes;   // where the first track begins
  int tracks;
  bool wide;  // third generation: 16-bit fields and events of six bytes
};

constexpr Layout kFirst18{"RCM-PC98V2.0(C)COME ON MUSIC\r\n", 0x40, 0x150, 0x586, 18, false};
constexpr Layout kFirst36{"RCM-PC98V2.0(C)COME ON MUSIC\r\n", 0x40, 0x150, 0x586, 36, false};
constexpr Layout kThird{"COME ON MUSIC RECOMPOSER RCP3.0", 0x80, 0x168, 0xC98, 36, true};

const Layout& LayoutOf(RcpLayout layout) {
  switch (layout) {
    case RcpLayout::kR36:
      return kFirst36;
    case RcpLayout::kG36:
      return kThird;
    case RcpLayout::kRcp:
    default:
      return kFirst18;
  }
}

// Commands of the sequence.
constexpr uint8_t kProgram = 0xEC;
constexpr uint8_t kMeasureEnd = 0xFD;
constexpr uint8_t kTrackEnd = 0xFE;

constexpr uint8_t kRhythmOn = 0x80;
constexpr int kRhythmTrack = 10;  // the drums of a General MIDI sound module
constexpr int kChannelTracks = 16;
constexpr uint8_t kNoChannel = 0xFF;
constexpr std::size_t kTrackNameBytes = 0x24;

void Put16(std::string& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

void Append16(std::string& bytes, unsigned value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>(value >> 8 & 0xFF);
}

uint8_t Byte(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// One event: a note (key below 80h) or a command, with its step, gate or first parameter and
// velocity or second parameter.
void AppendEvent(std::string& track, bool wide, uint8_t code, int step, int gate, int velocity) {
  track += static_cast<char>(code);
  if (wide) {
    track += static_cast<char>(Byte(velocity));
    Append16(track, static_cast<unsigned>(std::clamp(step, 0, 0xFFFF)));
    Append16(track, static_cast<unsigned>(std::clamp(gate, 0, 0xFFFF)));
  } else {
    track += static_cast<char>(Byte(step));
    track += static_cast<char>(Byte(gate));
    track += static_cast<char>(Byte(velocity));
  }
}

// A command whose step is not a time: the sequencer writes its own code in every field.
void AppendMark(std::string& track, bool wide, uint8_t code) {
  AppendEvent(track, wide, code, code, code, code);
}

std::string Track(const Layout& layout, int number, const RcpSong* song) {
  std::string header;
  const bool rhythm = number == kRhythmTrack;
  header += static_cast<char>(number);
  header += static_cast<char>(rhythm ? kRhythmOn : 0);
  header += static_cast<char>(number <= kChannelTracks ? number - 1 : kNoChannel);
  header += static_cast<char>(rhythm ? kRhythmOn : 0);  // no transposition
  header += '\0';                                       // no start offset
  header += '\0';                                       // not muted
  header += std::string(kTrackNameBytes, ' ');

  std::string events;
  if (song) {
    AppendEvent(events, layout.wide, kProgram, 0, song->program, 0);
    for (const auto& measure : song->measures) {
      for (const RcpNote& note : measure)
        AppendEvent(events, layout.wide, Byte(std::min(note.key, 0x7F)), note.step, note.gate,
                    note.velocity);
      AppendMark(events, layout.wide, kMeasureEnd);
    }
  }
  AppendMark(events, layout.wide, kTrackEnd);

  const std::size_t lengthBytes = layout.wide ? 4 : 2;
  const std::size_t length = lengthBytes + header.size() + events.size();
  std::string track;
  for (std::size_t i = 0; i < lengthBytes; ++i)
    track += static_cast<char>(length >> (8 * i) & 0xFF);
  return track + header + events;
}

}  // namespace

std::string EncodeRcp(const RcpSong& song, RcpLayout which) {
  const Layout& layout = LayoutOf(which);
  std::string file(layout.headerBytes, '\0');
  std::copy(layout.magic.begin(), layout.magic.end(), file.begin());
  std::string title = song.title.substr(0, layout.titleBytes);
  title.resize(layout.titleBytes, ' ');
  std::copy(title.begin(), title.end(), file.begin() + 0x20);
  const std::size_t comment = 0x20 + layout.titleBytes;
  std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(comment), layout.commentBytes, ' ');
  if (layout.wide) {
    Put16(file, 0x208, static_cast<unsigned>(layout.tracks));
    Put16(file, 0x20A, static_cast<unsigned>(song.ticksPerQuarter));
    Put16(file, 0x20C, static_cast<unsigned>(song.tempo));
    file[0x20E] = 4;  // four quarter notes a measure
    file[0x20F] = 4;
    // The tempo of every track as the sequencer saves it: 40h, the song's own.
    std::fill_n(file.begin() + 0x218, 0x10, '\x40');
  } else {
    file[0x1C0] = static_cast<char>(song.ticksPerQuarter & 0xFF);
    file[0x1C1] = static_cast<char>(Byte(song.tempo));
    file[0x1C2] = 4;
    file[0x1C3] = 4;
    file[0x1E6] = static_cast<char>(layout.tracks);
    file[0x1E7] = static_cast<char>(song.ticksPerQuarter >> 8 & 0xFF);
  }
  for (int number = 1; number <= layout.tracks; ++number)
    file += Track(layout, number, number == 1 ? &song : nullptr);
  return file;
}

}  // namespace kv
