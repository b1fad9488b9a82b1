#include "launcher/demo_files.h"

#include <fstream>
#include <system_error>
#include <vector>

namespace kv {

namespace {

std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string Padded(std::string bytes, std::size_t size, char fill = '\0') {
  if (bytes.size() < size) bytes.resize(size, fill);
  return bytes;
}

bool Write(const std::filesystem::path& path, const std::string& bytes, std::string& message) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    message = "cannot write " + path.string();
    return false;
  }
  return true;
}

// The demo's texts, already in Shift JIS.
constexpr std::string_view kSpringSea = "\x8f\x74\x82\xcc\x8a\x43";  // 春の海
constexpr std::string_view kSakura =
    "\x82\xb3\x82\xad\x82\xe7\x82\xb3\x82\xad\x82\xe7";              // さくらさくら
constexpr std::string_view kFuji = "\x95\x78\x8e\x6d\x8e\x52";       // 富士山
constexpr std::string_view kNightSong = "\x96\xe9\x82\xcc\x89\xcc";  // 夜の歌
constexpr std::string_view kFestival = "\x8d\xd5\x82\xe8\x83\x5c\x83\x93\x83\x4f";  // 祭りソング
constexpr std::string_view kMoon = "\x8c\x8e\x82\xcc\x8a\x47";                      // 月の絵

}  // namespace

std::string MakeMidiFile(std::string_view title, int notes) {
  std::string track;
  track += std::string("\x00\xff\x03", 3) + static_cast<char>(title.size()) + std::string(title);
  track += std::string("\x00\xff\x51\x03\x07\xa1\x20", 7);  // 120 beats a minute
  track += std::string("\x00\xc0\x00", 3);                  // piano
  const unsigned char scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (int i = 0; i < notes; ++i) {
    char key = static_cast<char>(scale[i % 8]);
    track += std::string("\x00\x90", 2) + key + '\x60';
    track += std::string("\x83\x60\x80", 3) + key + '\x40';  // 480 ticks later
  }
  track += std::string("\x00\xff\x2f\x00", 4);
  std::string file = "MThd" + Be32(6) + std::string("\x00\x00\x00\x01\x01\xe0", 6);
  file += "MTrk" + Be32(static_cast<uint32_t>(track.size())) + track;
  return file;
}

std::string MakeRcpFile(std::string_view title) {
  std::string file = "RCM-PC98V2.0(C)COME ON MUSIC\r\n";
  file = Padded(file, 32);
  file += std::string(title.substr(0, 64));
  file = Padded(file, 96, ' ');
  return Padded(file, 512);
}

std::string MakeMagFile(std::string_view comment) {
  std::string file = "MAKI02  " + std::string(comment) + "\x1a";
  return Padded(file, 300);
}

std::string MakePiFile(std::string_view comment, std::string_view machine) {
  std::string file = "Pi" + std::string(comment) + "\x1a";
  file += std::string("\x00\x01\x01\x04", 4) + std::string(machine);
  return Padded(file, 300);
}

std::string MakeSngFile(std::string_view title) {
  std::string file = Padded("SNG", 24);
  file += "\"" + std::string(title) + "\",120\r\n";
  return Padded(file, 300, ' ');
}

std::string MakeSeqFile(std::string_view title) {
  std::string file = Padded("SEQ", 3);
  file += std::string(title.substr(0, 64));
  return Padded(Padded(file, 67, ' '), 300);
}

std::string SampleConfiguration::Text() const {
  std::string text;
  if (!comment.empty()) text += "; " + comment + "\r\n";
  auto section = [&text](const std::string& name, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    text += "*" + name + "\r\n";
    for (const auto& line : lines) text += line + "\r\n";
    text += "*" + name + "_END\r\n";
  };
  section("PLAYER", players);
  section("EXEC", exec);
  section("SPEXEC", companions);
  section("PROGRAM", programs);
  section("DIRECT", direct);
  section("QRXOPT", qrxOpt);
  for (const auto& [player, lines] : playerOptions)
    section("OPTION" + std::to_string(player), lines);
  return text;
}

bool WriteDemoTree(const std::filesystem::path& root, std::string& message) {
  std::error_code error;
  std::filesystem::create_directories(root / "config", error);
  std::filesystem::create_directories(root / "music" / "more", error);
  if (error) {
    message = "cannot create " + root.string() + ": " + error.message();
    return false;
  }
  const std::filesystem::path music = root / "music";
  struct File {
    std::filesystem::path path;
    std::string bytes;
  };
  const std::vector<File> files = {
      {music / "haru.mid", MakeMidiFile(kSpringSea)},
      {music / "sakura.std", MakeMidiFile(kSakura, 24)},
      {music / "matsuri.mff", MakeMidiFile(kFestival, 40)},
      {music / "Scale in C.mid", MakeMidiFile("Scale in C")},
      {music / "fuji.rcp", MakeRcpFile(kFuji)},
      {music / "yoru.sng", MakeSngFile(kNightSong)},
      {music / "matsuri.seq", MakeSeqFile(kFestival)},
      {music / "tsuki.mag", MakeMagFile(std::string(kMoon) + " by Kotavine")},
      {music / "moon.pi", MakePiFile("drawn by User")},
      {music / "notes.txt", "Not listed: the configuration names no player for .TXT.\n"},
      {music / "more" / "encore.mid", MakeMidiFile("Encore")},
  };
  for (const auto& f : files)
    if (!Write(f.path, f.bytes, message)) return false;
  return Write(root / "config" / "QRX.CFG", SampleConfiguration{}.Text(), message);
}

}  // namespace kv
