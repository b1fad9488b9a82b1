/*
 * Runs the qrx-view command: RunQrxView reads the arguments, loads the file through
 * ReadPictureFile, decodes it, and then does one of three things. With --png it writes the picture
 * to a file; otherwise Show puts it on the emulated PC-98 screen when the output is a terminal,
 * and Report describes it in text when it is not. Wrong arguments end in kViewUsage, while
 * failures to read, decode, show or write end in kViewBadFile, with the reason on err.
 */
#include "viewer/qrx_view.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

#include "frame/error_trap.h"
#include "frame/text_util.h"
#include "graphics/palette.h"
#include "graphics/screen_copy.h"
#include "platform/dos/dos_services.h"
#include "platform/host/host_process.h"
#include "platform/host/sjis_display.h"
#include "platform/machine/emulated_machine.h"
#include "platform/machine/key_input.h"
#include "platform/machine/text_screen.h"
#include "platform/terminal/terminal.h"
#include "viewer/mag_decoder.h"
#include "viewer/picture.h"
#include "viewer/png_file.h"

namespace kv {

namespace {

constexpr const char* kHelp =
    "Usage: qrx-view [--png OUT.png] FILE\n"
    "Shows a MAG or PI picture on the graphics screen until a key is pressed, and leaves it\n"
    "there; when the output is no terminal, tells its size, place and comment instead.\n"
    "  --png OUT.png  write the picture in the 16 colours the screen shows to OUT.png\n";

// The resident palette driver keeps its colours at twice the 4-bit levels: the selector halves
// what it reads from it.
constexpr int kDriverScale = 2;

int Usage(std::ostream& err, const std::string& problem) {
  err << "qrx-view: " << problem << "\nTry 'qrx-view --help'\n";
  return kViewUsage;
}

int BadFile(std::ostream& err, const std::string& path, const std::string& message) {
  err << "qrx-view: " << path << ": " << message << "\n";
  return kViewBadFile;
}

// Picture does not record its format, so file must be the bytes it was decoded from; whatever
// lacks the MAG signature is then PI. Size and place are the stored ones, before any doubling of
// lines.
void Report(std::ostream& out, const std::string& path, std::string_view file,
            const Picture& picture) {
  out << path << ": " << (file.starts_with(kMagSignature) ? "MAG" : "PI") << ", " << picture.width
      << " x " << picture.height << " at " << picture.x << ", " << picture.y << ", "
      << picture.palette.size() << " colours" << (picture.doubledLines ? ", 200 lines" : "")
      << "\n";
  out << "comment: " << SjisToUtf8(picture.comment) << "\n";
}

// The picture on graphics page 0 of the machine, its colours to the palette ports and the
// palette driver, as a PC-98 viewer leaves them; then shown until a key.
int Show(const Picture& picture, std::ostream& err) {
  const ScreenImage image = PlaceOnScreen(ReduceTo16Colours(picture));
  std::string message;
  auto dos = DosServices::FromEnvironment(message);
  if (!dos) {
    err << "qrx-view: " << message << "\n";
    return kViewBadFile;
  }
  auto machine = MachineDevices::FromEnvironment();
  GraphicsMemory& graphics = machine->graphics;
  std::array<std::vector<uint8_t>, kPlanes> planes;
  for (auto& plane : planes) plane.assign(kPlaneBytes, 0);
  // Splits each colour number over the planes: bit p goes to plane p, eight pixels to a byte with
  // the leftmost in the top bit. Colour 5 at x 10, y 1 sets 20h in byte 81 of planes 0 and 2.
  for (int y = 0; y < kGraphicsHeight; ++y) {
    for (int x = 0; x < kGraphicsWidth; ++x) {
      int colour = image.pixels[static_cast<std::size_t>(y) * kGraphicsWidth + x];
      std::size_t offset = static_cast<std::size_t>(y) * (kGraphicsWidth / 8) + x / 8;
      for (int p = 0; p < kPlanes; ++p)
        if (colour & (1 << p)) planes[p][offset] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  // The buffers began as zeros and are written whole, so what the planes held there before gives
  // way to colour 0 around the picture.
  for (int p = 0; p < kPlanes; ++p) graphics.WritePlane(0, p, 0, planes[p].data(), kPlaneBytes);
  graphics.WritePort(kPortAccessPage, 0);
  graphics.WritePort(kPortDisplayPage, 0);
  uint8_t table[kDriverTableBytes] = {};
  for (int c = 0; c < kHardwareColours; ++c) {
    const PaletteLevels& levels = image.palette[c];
    // The select port comes first, because the three level ports act on the colour it names.
    graphics.WritePort(kPortPaletteSelect, c);
    graphics.WritePort(kPortPaletteBlue, levels.blue);
    graphics.WritePort(kPortPaletteRed, levels.red);
    graphics.WritePort(kPortPaletteGreen, levels.green);
    // The table runs green, red, blue, three bytes a colour, unlike the order of the port writes
    // above. Level 15 is stored as 30.
    table[3 * c] = static_cast<uint8_t>(levels.green * kDriverScale);
    table[3 * c + 1] = static_cast<uint8_t>(levels.red * kDriverScale);
    table[3 * c + 2] = static_cast<uint8_t>(levels.blue * kDriverScale);
  }
  DriverSearch driver = SearchPaletteDriver(machine->memory);
  // Without a resident driver there is no table to fill, and the palette ports alone carry the
  // colours.
  if (driver.result == DriverSearch::Result::kFound)
    WriteDriverTable(machine->memory, driver.segment, table);

  TextScreen screen(graphics);
  Terminal terminal(screen, nullptr);
  terminal.FillTerminal(true);
  try {
    ReplaceGraphicsCopy(EmsMachine{&machine->ems, &machine->memory}, kGraphicsHandle1,
                        kGraphicsHandle2);
  } catch (const FatalError&) {
    // A manager that fails leaves the copy as it was; the picture is shown all the same.
  }
  std::string comment = picture.comment;
  // Control bytes would disturb the title line, so they turn into blanks. The cast matters: where
  // char is signed, Shift JIS lead bytes are negative and would be blanked as well. Trail bytes
  // start at 40h and are not touched.
  for (char& c : comment)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  screen.SetTitleText(true);
  screen.Locate(kScreenRows, 1);
  screen.Print(CutSjis(comment, kScreenColumns));
  screen.SetTitleText(false);
  // An empty string means that no key came within the poll time, so the wait goes on. The key
  // itself is dropped.
  while (terminal.ReadKey(kKeyPollMs).empty()) {
  }
  terminal.Finish();
  // A failed save turns the result into kViewBadFile even though the picture has been shown.
  if (!machine->Save(message)) {
    err << "qrx-view: " << message << "\n";
    return kViewBadFile;
  }
  return kViewOk;
}

}  // namespace

// Measures the file first and reads exactly that much, so bytes added in the meantime are left
// out. An empty file succeeds here and is turned down later by DecodePicture.
bool ReadPictureFile(const std::string& path, std::string& bytes, std::string& message) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    // A folder gives false without an error code, hence the text of its own.
    message = error ? error.message() : "not a file";
    return false;
  }
  const auto size = std::filesystem::file_size(path, error);
  if (error) {
    message = error.message();
    return false;
  }
  // Tested before the buffer is made, so the limit also bounds the memory taken.
  if (size > kMaxPictureFileBytes) {
    message = "too large to be a picture (" + std::to_string(size) + " bytes)";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    message = "cannot be opened";
    return false;
  }
  bytes.assign(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  // A file that shrank while we read it is taken as far as it went.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // Asks bad() rather than fail(), because a short read sets the fail bit too and is accepted
  // here.
  if (in.bad()) {
    message = "cannot be read";
    return false;
  }
  return true;
}

// Arguments are handled in order: --help ends the run as soon as it is met, but a wrong argument
// before it is reported instead.
int RunQrxView(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  std::string pngPath, picturePath;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--help" || a == "-h") {
      out << kHelp;
      return kViewOk;
    }
    if (a == "--png") {
      if (i + 1 >= arguments.size()) return Usage(err, "--png needs the name of the PNG file");
      // The next argument is taken whatever it looks like, even with a leading dash. If --png is
      // repeated, the last name counts.
      pngPath = arguments[++i];
    } else if (a.starts_with("-") && a != "-") {
      return Usage(err, "unrecognized option '" + a + "'");
    } else if (picturePath.empty()) {
      // A lone "-" also ends up here and is an ordinary file name, not standard input.
      picturePath = a;
    } else {
      return Usage(err, "one picture at a time");
    }
  }
  if (picturePath.empty()) return Usage(err, "no picture named");

  std::string file, message;
  if (!ReadPictureFile(picturePath, file, message)) return BadFile(err, picturePath, message);
  Picture picture;
  if (!DecodePicture(file, picture, message)) return BadFile(err, picturePath, message);
  // --png takes precedence over the terminal: with it the picture is neither shown nor reported.
  if (pngPath.empty()) {
    if (OutputIsTerminal()) return Show(picture, err);
    Report(out, picturePath, file, picture);
    return kViewOk;
  }
  // Reduced before the lines are doubled, so the colours are worked out on half the pixels of a
  // 200-line picture.
  if (!WritePngFile(AsShown(ReduceTo16Colours(picture)), pngPath, message)) {
    err << "qrx-view: " << message << "\n";
    return kViewBadFile;
  }
  return kViewOk;
}

}  // namespace kv
