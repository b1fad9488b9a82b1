#include "platform/terminal/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <sstream>
#include <vector>

#include "platform/host/write_all.h"
#include "platform/machine/key_codes.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_mouse.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_picture.h"
#include "platform/terminal/terminal_render.h"

namespace kv {
namespace {

// sgr0 without a choice of character set at its start or end (xterm's "ESC(B").
std::string WithoutCharacterSet(const std::string& reset) {
  static constexpr std::string_view kAscii = "\x1b(B";
  std::string_view rest = reset;
  if (rest.substr(0, kAscii.size()) == kAscii) rest.remove_prefix(kAscii.size());
  if (rest.size() >= kAscii.size() && rest.substr(rest.size() - kAscii.size()) == kAscii)
    rest.remove_suffix(kAscii.size());
  return rest.size() < reset.size() && !rest.empty() ? std::string(rest) : std::string();
}

using Clock = std::chrono::steady_clock;

constexpr int kEscapeDelayMs = 25;
// How long ShiftHeld listens for a repeat of the shifted arrow; it also paces the continuous
// movement that the kitty protocol's press and release events allow.
constexpr int kShiftPollMs = 15;
// With press and release events, a Shift+arrow held this long runs on until it is let go, as a
// keyboard's own repeat begins; a tap, let go sooner, moves one row.
constexpr auto kHoldDelay = std::chrono::milliseconds(300);
// The longest wait for the terminal to answer the keyboard protocol query.
constexpr int kProbeMs = 300;
// While the terminal is too small, how often the request is checked against its size.
constexpr int kResizePollMs = 200;
// While a long operation polls for ESC without waiting, the screen is drawn at most this often
// (the progress count then moves in steps a user can read), and the keyboard looked at this
// often; a poll that waits always does both.
constexpr auto kBusyFlushInterval = std::chrono::milliseconds(8);
constexpr auto kBusyPollInterval = std::chrono::milliseconds(2);

// Report: disambiguated keys (1), press/repeat/release (2), shifted keys (4), every key as an
// escape code, modifiers alone included (8), with its text (16).
constexpr const char* kKittyPush = "\x1b[>31u\x1b[?u\x1b[?1004h";
constexpr const char* kKittyPop = "\x1b[?1004l\x1b[<u";
// The keyboard protocol's flags, then the device attributes, which every terminal answers.
constexpr const char* kProbeQueries = "\x1b[?u\x1b[c";
constexpr int kKittyModifierFlags = 2 | 8;

// The one terminal in program mode, for the paths that restore it from a signal, a terminate or
// an exit: endwin (as htop's crash handler does) after the keyboard protocol is popped and the
// plain colours are back. The exchange makes a second restoration a no-op.
std::atomic<bool> gActive{false};
std::atomic<int> gTtyFd{-1};

// What a line feed written to the terminal does to the column: 1, it goes to the first (the
// driver's ONLCR makes it a return and a line feed); 0, it stays; -1, not known.
int NewlineReturns() {
  struct termios modes {};
  if (tcgetattr(gTtyFd, &modes) != 0) return -1;
  return (modes.c_oflag & OPOST) && (modes.c_oflag & ONLCR) ? 1 : 0;
}
std::atomic<bool> gKittyPushed{false};
std::atomic<bool> gMouseOn{false};
// What puts the terminal's colours and cursor back (sgr0, cnorm), kept where a signal handler can
// write it; and what deletes our picture where the terminal shows it as an image.
char gPlainCode[96] = {};
char gImageDelete[64] = {};
std::atomic<bool> gImageShown{false};

// The id of the page's image in a terminal of the kitty graphics protocol (PC-9801).
constexpr int kPageImage = 9801;

// The signals of the keyboard, which the terminal sends to a child that we run and to us alike.
constexpr std::array<int, 2> kChildSignals{SIGINT, SIGQUIT};

void IgnoreForChild(int) {}

// The launcher holds the terminal between its programs (no signals from keys, no lines, no
// echo), so that is how we may have found it; a program that we run gets it in the modes a shell
// gives it, where Ctrl+C stops it and lines are read with echo.
void GiveLineModes(int fd) {
  struct termios modes {};
  if (fd < 0 || tcgetattr(fd, &modes) != 0) return;
  const auto lines = static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
  if ((modes.c_lflag & (ISIG | ICANON)) != 0) return;
  modes.c_lflag |= lines;
  tcsetattr(fd, TCSADRAIN, &modes);
}

void EmergencyRestore() {
  if (!gActive.exchange(false)) return;
  int fd = gTtyFd.load();
  if (gKittyPushed.exchange(false) && fd >= 0) WriteAll(fd, kKittyPop);
  if (gMouseOn.exchange(false) && fd >= 0) WriteAll(fd, kMouseOff);
  // Our launcher gone, the shell may have the terminal already: the modes are set all the same,
  // where SIGTTOU would stop us for good.
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  if (gImageShown.exchange(false) && fd >= 0) WriteAll(fd, gImageDelete);
  if (fd >= 0) WriteAll(fd, gPlainCode);
  endwin();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

constexpr std::array<int, 9> kRestoringSignals{SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV,
                                               SIGBUS,  SIGFPE, SIGILL,  SIGABRT};

void RestoreAndReraise(int signal) {
  EmergencyRestore();
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  raise(signal);  // delivered with the default action once this handler returns
}

std::terminate_handler gPreviousTerminate = nullptr;

void RestoreOnTerminate() {
  EmergencyRestore();
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

void RestoreAtExit() {
  EmergencyRestore();
}

// The keys that leave the program from the request to enlarge the terminal.
bool IsQuitKey(const std::string& key) {
  return key == kKeyEsc || key == "q" || key == "Q" || key == "\x03";
}

// An ASCII text broken into lines of at most width characters at its blanks.
std::string WrapWords(const std::string& text, int width) {
  std::string out;
  std::size_t lineStart = 0;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    std::size_t lineLength = out.size() - lineStart;
    if (lineLength > 0 && lineLength + 1 + word.size() > static_cast<std::size_t>(width)) {
      out += '\n';
      lineStart = out.size();
    } else if (lineLength > 0) {
      out += ' ';
    }
    out += word;
  }
  return out;
}

}  // namespace

struct Terminal::Impl {
  Impl(TextScreen& s, DosServices* d) : screen(s), dos(d) {}

  enum class State { kNotStarted, kRunning, kFinished };
  struct QueuedKey {
    std::string key;
    ShiftedArrow shifted = ShiftedArrow::kNone;
    bool shift = false;
  };

  TextScreen& screen;
  DosServices* dos;
  State state = State::kNotStarted;
  bool keyRead = false;
  FILE* tty = nullptr;
  SCREEN* term = nullptr;
  // Keys are read from a pad, which curses never draws on its own: the screen is ours to write.
  WINDOW* keys = nullptr;
  bool colours = false;
  bool defaultColours = false;
  int terminalColours = 0;  // kDirectColours where the terminal takes 24-bit colours

  // Keyboard.
  bool kitty = false;                // the kitty keyboard protocol is on: raw bytes, our decoder
  bool kittyModifierEvents = false;  // ... and it reports the modifier keys themselves
  bool mouse = false;                // the terminal was asked to report the mouse
  bool acceptMouse = false;          // the program takes mouse keys now; others are dropped
  bool TakesMouse() const { return mouse && acceptMouse; }
  int modifiersDown = 0;
  std::string unread;  // raw bytes not yet decoded
  std::deque<QueuedKey> queue;
  ShiftedArrow shiftKind = ShiftedArrow::kNone;  // the shifted arrow last read, while it repeats
  ShiftedArrow absorbing = ShiftedArrow::kNone;  // ShiftHeld is swallowing repeats of this one
  int repeats = 0;                   // repeats of shiftKind swallowed, each one step more
  bool arrowDown = false;            // kitty: shiftKind's arrow is still held
  bool shiftLetGo = false;           // kitty: a SHIFT key went up since that arrow's press
  Clock::time_point arrowPressed{};  // kitty: when it went down

  // The terminal's answers to the questions of the start, which come while the first screen is
  // drawn; the device attributes come last.
  bool probing = false;
  bool keyboardAnswered = false;  // the kitty keyboard flags came before the attributes
  bool graphicsAnswered = false;  // ... and an OK of the kitty graphics protocol
  bool sixelAnswered = false;     // the device attributes name sixel graphics
  bool attributesAnswered = false;
  bool dropKeysUntilAnswered = false;
  std::string questions;  // not sent yet: they go out with the first bytes sent
  bool probeSent = false;
  Clock::time_point probeDeadline{};

  // Display.
  std::unique_ptr<TerminalOutput> output;
  std::string bytes;  // what one flush sends
  // The cursor is hidden by our own output, in the bytes of the first screen; curses believes it
  // shown and leaves it alone.
  std::string hideCursor;
  std::string showCursor;
  bool cursorHidden = false;
  bool redrawAll = true;
  unsigned long textGeneration = 0;
  int shownPage = -1;
  unsigned long shownGraphics = 0;
  unsigned long shownPalette = 0;
  bool paletteShown = false;
  GraphicsCells graphicsCells{};
  bool pictureShown = false;  // the page holds a picture, in pictureCells or as an image
  PictureCells pictureCells{};
  // The terminal shows images of the kitty protocol: a picture is one image beneath the text.
  bool kittyGraphics = false;
  std::string image;          // the commands that send the picture as an image
  bool imageSent = false;     // the terminal holds the image
  bool imagePlaced = false;   // ... and shows it
  bool pictureStale = false;  // drawn for another kind of terminal than the answers tell
  // The terminal draws sixel graphics: a picture is drawn at the terminal's own pixels, the text
  // over it, and a cell that the text gives back to the picture gets its piece drawn again.
  bool sixelGraphics = false;
  int cellWidth = 0;  // the terminal's cell in pixels; 0 where it does not tell (cells then)
  int cellHeight = 0;
  // The rows a sixel picture covers: never the terminal's last row, where a terminal that puts
  // the cursor below an image would scroll.
  int sixelRows = 0;
  std::vector<uint8_t> pageRgb;  // the shown page's pixels, for its sixel bands
  bool sixelPageDue = false;     // the whole page is to be drawn
  bool sixelsDrawn = false;      // ... and sixels are on the screen
  // A viewer's picture over the whole of a larger terminal (FillTerminal), and whether it shows.
  bool fillTerminal = false;
  bool filled = false;
  std::array<CellStyle, 16> textStyles{};
  std::array<CellStyle, kHardwareColours> graphicsStyles{};
  std::array<unsigned long, kScreenRows> shownRows{};  // the text generation each row shows
  std::vector<ScreenGlyph> rowGlyphs;                  // room for one row, kept
  std::array<OutputRow, kScreenRows> wanted;           // the rows of one flush
  std::array<int, kScreenRows> changedRows{};
  Clock::time_point lastFlush{};
  Clock::time_point lastPoll{};

  // Signal dispositions to put back at the end.
  std::array<struct sigaction, kRestoringSignals.size()> previousActions{};
  std::array<bool, kRestoringSignals.size()> installed{};

  // A child program has the terminal; the keyboard signals are held back from us meanwhile.
  bool paused = false;
  std::array<struct sigaction, kChildSignals.size()> heldActions{};
  std::array<bool, kChildSignals.size()> held{};

  bool Start();
  void Stop();
  [[noreturn]] void Fail(const std::string& reason);
  void SetUpColours();
  void SetUpOutput();
  void InstallRestorers();
  void StartProbe();
  void PumpProbe(int waitMs);
  void FinishProbe();
  void CompleteProbe();
  void Pause();
  void Resume();

  void Pump(int waitMs);
  void PumpFor(int ms);
  void PumpCurses(int waitMs);
  void PumpRaw(int waitMs);
  void DecodeRaw(bool atEnd);
  // Decodes a sequence that begins with bytes (an ESC that curses handed back, or the start of a
  // mouse report that it took).
  void HandleEscape(std::string bytes = "\x1b");
  void Handle(const KeyEvent& event);

  void Flush();
  bool FlushGraphics();
  void FlushImage(bool pictureImage);
  void FlushRows(bool everything);
  void BusyFlush();
  void BusyPoll();
  void WaitUntilLargeEnough();
  void Send();
  void HandOver(bool toShell);
  void SetGraphicsColours();
  CellStyle StyleOf(const ScreenGlyph& glyph) const;
  void ComposeRow(int row, OutputRow& wanted);
  void MeasureCells();
  bool SixelsShown() const;
  int DrawSixels(int count);
  bool FlushFilled(bool cleared);
  void TakeGraphics(bool& graphicsChanged, bool& paletteChanged);
  void PrintRows() const;
};

bool Terminal::Impl::Start() {
  if (state == State::kRunning) {
    Resume();  // a key poll means the child program has ended
    return true;
  }
  if (state == State::kFinished) return false;

  // ncursesw draws UTF-8 only in a UTF-8 character type locale; the rest of the locale stays C.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0 &&
      std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
    std::setlocale(LC_CTYPE, "en_US.UTF-8");

  tty = std::fopen("/dev/tty", "r+");
  if (tty == nullptr) Fail(std::string("no terminal (/dev/tty: ") + std::strerror(errno) + ")");
  term = newterm(nullptr, tty, tty);
  if (term == nullptr) {
    const char* type = std::getenv("TERM");
    Fail(std::string("the terminal type \"") + (type != nullptr ? type : "") + "\" is unknown");
  }
  set_term(term);
  state = State::kRunning;
  gTtyFd = fileno(tty);
  gActive = true;
  InstallRestorers();

  raw();  // Ctrl+C and Ctrl+Z arrive as keys
  noecho();
  nonl();
  keys = newpad(1, 1);
  intrflush(keys, FALSE);
  meta(keys, TRUE);
  keypad(keys, TRUE);
  set_escdelay(kEscapeDelayMs);
  leaveok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  SetUpColours();
  SetUpOutput();
  // The program's screen (whose keyboard mode the protocol keeps apart) was entered by the
  // strings that curses sent with the keypad mode; without a keypad mode, a refresh sends them.
  if (tigetstr("smkx") == nullptr || tigetstr("smkx") == reinterpret_cast<char*>(-1)) refresh();

  StartProbe();
  const char* noMouse = std::getenv(std::string(kNoMouseVariable).c_str());
  if (noMouse == nullptr || *noMouse == '\0') {
    mouse = true;
    gMouseOn = true;
    WriteAll(fileno(tty), kMouseOn);
  }
  redrawAll = true;
  return true;
}

void Terminal::Impl::Fail(const std::string& reason) {
  PrintRows();
  std::fprintf(stderr, "Kotavine: %s\n", reason.c_str());
  std::exit(2);
}

void Terminal::Impl::SetUpColours() {
  if (!has_colors()) return;
  start_color();
  bool defaults = use_default_colors() == OK;
  if (COLORS < 8) return;
  colours = true;
  defaultColours = defaults;
  terminalColours = kv::TerminalColours(COLORS, tigetflag("RGB") > 0 || tigetflag("Tc") > 0,
                                        std::getenv("COLORTERM"), std::getenv("TERM"));
  paletteShown = false;
  for (int c = 0; c < 16; ++c) {
    CellStyle style = kv::StyleOf(c, true);
    if (!defaults && style.foreground == kTermDefault) style.foreground = kTermWhite;
    if (!defaults && style.background == kTermDefault) style.background = kTermBlack;
    textStyles[c] = style;
  }
}

// The cells are written by us from the terminal's own control strings; curses keeps the modes,
// the keyboard and the small-terminal request.
void Terminal::Impl::SetUpOutput() {
  auto code = [](const char* name) {
    const char* text = tigetstr(name);
    return text != nullptr && text != reinterpret_cast<const char*>(-1) ? std::string(text)
                                                                        : std::string();
  };
  TerminalCodes codes;
  codes.moveTo = code("cup");
  codes.forward = code("cuf");
  codes.forwardOne = code("cuf1");
  codes.back = code("cub");
  codes.backOne = code("cub1");
  codes.down = code("cud");
  codes.downOne = code("cud1");
  codes.up = code("cuu");
  codes.upOne = code("cuu1");
  codes.reverseIndex = code("ri");
  codes.carriageReturn = code("cr");
  codes.column = code("hpa");
  if (codes.downOne == "\n") {
    // A line feed is a step down only where what it does to the column is known.
    int returns = NewlineReturns();
    if (returns < 0) codes.downOne.clear();
    codes.downReturns = returns > 0;
  }
  codes.clearScreen = code("clear");
  codes.clearToEnd = code("el");
  codes.reset = code("sgr0");
  codes.shortReset = WithoutCharacterSet(codes.reset);
  codes.bold = code("bold");
  codes.reverse = code("rev");
  if (colours) {
    codes.foreground = code("setaf");
    codes.background = code("setab");
    codes.defaultColours = code("op");
  }
  codes.lastCellScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  hideCursor = code("civis");
  showCursor = code("cnorm");
  std::snprintf(gPlainCode, sizeof gPlainCode, "%s%s", codes.reset.c_str(), showCursor.c_str());
  std::snprintf(gImageDelete, sizeof gImageDelete, "%s", KittyDelete(kPageImage).c_str());
  if (!colours) {
    for (int c = 0; c < 16; ++c) textStyles[c] = kv::StyleOf(c, false);
  }
  output = std::make_unique<TerminalOutput>(std::move(codes));
}

void Terminal::Impl::InstallRestorers() {
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(RestoreAtExit);
    atExitRegistered = true;
  }
  gPreviousTerminate = std::set_terminate(RestoreOnTerminate);
  for (std::size_t i = 0; i < kRestoringSignals.size(); ++i) {
    struct sigaction current {};
    if (sigaction(kRestoringSignals[i], nullptr, &current) != 0) continue;
    // A signal that our parent ignores (the Launcher ignores SIGINT) stays ignored.
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RestoreAndReraise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    if (sigaction(kRestoringSignals[i], &action, &previousActions[i]) == 0) installed[i] = true;
  }
}

// Asks for the keyboard protocol's flags, then for the device attributes that every terminal
// answers: a flags answer before the attributes means the protocol is there. The questions go
// out with the first screen, and the answers are read while it shows; curses hands them over as
// escape sequences it does not know.
void Terminal::Impl::StartProbe() {
  questions.clear();
  if (KittyGraphicsAllowed(std::getenv("TMUX"), std::getenv("TERM")))
    questions += kKittyGraphicsQuery;
  questions += kProbeQueries;
  probing = true;
  probeSent = false;
  keyboardAnswered = false;
  graphicsAnswered = false;
  sixelAnswered = false;
  attributesAnswered = false;
}

void Terminal::Impl::PumpProbe(int waitMs) {
  if (!probeSent) {
    // Only a wait needs the answers; a look at the keys does not send the questions early.
    if (waitMs == 0) {
      PumpCurses(0);
      return;
    }
    Send();
  }
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(probeDeadline - Clock::now());
  PumpCurses(std::max(0, std::min(waitMs, static_cast<int>(left.count()))));
  if (attributesAnswered || Clock::now() >= probeDeadline) FinishProbe();
}

// The attributes came (or never will): the keyboard is read as the answers say from now on.
void Terminal::Impl::FinishProbe() {
  if (!probing) return;
  probing = false;
  dropKeysUntilAnswered = false;
  // Only a terminal with colours has the picture drawn at all.
  if (graphicsAnswered && colours && !kittyGraphics) {
    kittyGraphics = true;
    pictureStale = true;  // a picture shown in cells comes again as an image
  }
  // The kitty protocol's one image is the better path where a terminal has both.
  if (sixelAnswered && colours && !kittyGraphics && !sixelGraphics && SixelsAvailable()) {
    sixelGraphics = true;
    pictureStale = true;
  }
  if (keyboardAnswered) {
    kitty = true;
    keypad(keys, FALSE);  // raw bytes, decoded by us
    gKittyPushed = true;
    WriteAll(fileno(tty), kKittyPush);
  }
}

// The answers, when questions were sent: a program that ends, or hands the terminal on, before it
// ever drew asks nothing, so that no late answer reaches the next program.
void Terminal::Impl::CompleteProbe() {
  if (probing && !probeSent) FinishProbe();
  while (probing) PumpProbe(kProbeMs);
}

void Terminal::Impl::Stop() {
  if (state != State::kRunning) return;
  Resume();         // the signals the pause held back come back first
  CompleteProbe();  // an answer that came after the end would be typed at the shell
  state = State::kFinished;
  if (gActive.exchange(false)) {
    if (gKittyPushed.exchange(false)) WriteAll(fileno(tty), kKittyPop);
    if (gMouseOn.exchange(false)) WriteAll(fileno(tty), kMouseOff);
    HandOver(true);
    endwin();
  }
  delscreen(term);
  term = nullptr;
  keys = nullptr;
  std::fclose(tty);
  tty = nullptr;
  gTtyFd = -1;
  for (std::size_t i = 0; i < kRestoringSignals.size(); ++i)
    if (installed[i]) sigaction(kRestoringSignals[i], &previousActions[i], nullptr);
  std::set_terminate(gPreviousTerminate);
}

void Terminal::Impl::PrintRows() const {
  for (int r = 1; r <= kScreenRows; ++r) {
    std::string text = screen.RowText(r);
    if (!text.empty()) std::printf("%s\n", text.c_str());
  }
  std::fflush(stdout);
}

void Terminal::Impl::Pause() {
  if (state != State::kRunning || paused) return;
  CompleteProbe();
  paused = true;
  if (gActive.exchange(false)) {
    if (gKittyPushed.exchange(false)) WriteAll(gTtyFd, kKittyPop);
    if (gMouseOn.exchange(false)) WriteAll(gTtyFd, kMouseOff);
    HandOver(true);
    endwin();
    GiveLineModes(gTtyFd);
  }
  // A handler, not SIG_IGN: a program started now gets the default action back at its exec.
  for (std::size_t i = 0; i < kChildSignals.size(); ++i) {
    struct sigaction current {};
    held[i] = false;
    if (sigaction(kChildSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
      continue;
    struct sigaction hold {};
    hold.sa_handler = IgnoreForChild;
    sigemptyset(&hold.sa_mask);
    if (sigaction(kChildSignals[i], &hold, &heldActions[i]) == 0) held[i] = true;
  }
}

void Terminal::Impl::Resume() {
  if (state != State::kRunning || !paused) return;
  paused = false;
  for (std::size_t i = 0; i < kChildSignals.size(); ++i)
    if (held[i]) sigaction(kChildSignals[i], &heldActions[i], nullptr);
  // The first refresh after endwin puts the terminal back into the program's modes.
  wrefresh(stdscr);
  output->Forget();
  gActive = true;
  if (kitty) {
    gKittyPushed = true;
    WriteAll(gTtyFd, kKittyPush);
  }
  if (mouse) {
    gMouseOn = true;
    WriteAll(gTtyFd, kMouseOn);
  }
  redrawAll = true;
}

// ---------------------------------------------------------------------------------------------
// Keyboard

void Terminal::Impl::Handle(const KeyEvent& event) {
  switch (event.kind) {
    case KeyEvent::Kind::kKey:
      if (dropKeysUntilAnswered) return;
      if (!TakesMouse() && IsMouseKey(event.key)) return;
      if (kitty && !event.shift) modifiersDown &= ~kShiftBits;
      if (absorbing != ShiftedArrow::kNone && event.shifted == absorbing && queue.empty()) {
        ++repeats;
        return;
      }
      queue.push_back(QueuedKey{event.key, event.shifted, event.shift});
      return;
    case KeyEvent::Kind::kKeyReleased:
      if ((shiftKind == ShiftedArrow::kUp && event.key == kKeyUp) ||
          (shiftKind == ShiftedArrow::kDown && event.key == kKeyDown))
        arrowDown = false;
      return;
    case KeyEvent::Kind::kResize:
      redrawAll = true;
      return;
    case KeyEvent::Kind::kModifier:
      if (event.pressed) {
        modifiersDown |= event.modifierBit;
      } else {
        modifiersDown &= ~event.modifierBit;
        if ((event.modifierBit & kShiftBits) != 0) shiftLetGo = true;
      }
      return;
    case KeyEvent::Kind::kFocusOut:
      modifiersDown = 0;  // the releases go to another window
      arrowDown = false;
      return;
    case KeyEvent::Kind::kKeyboardFlags:
      if (probing) keyboardAnswered = true;
      kittyModifierEvents = kitty && (event.value & kKittyModifierFlags) == kKittyModifierFlags;
      return;
    case KeyEvent::Kind::kDeviceAttributes:
      if (probing) {
        attributesAnswered = true;
        sixelAnswered = event.value == 1;
      }
      return;
    case KeyEvent::Kind::kGraphicsAnswer:
      if (probing && event.image == kKittyQueryImage && event.value == 1) graphicsAnswered = true;
      return;
    default:
      return;
  }
}

void Terminal::Impl::Pump(int waitMs) {
  if (probing) {
    PumpProbe(waitMs);
  } else if (kitty) {
    PumpRaw(waitMs);
  } else {
    PumpCurses(waitMs);
  }
}

void Terminal::Impl::PumpFor(int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    Pump(static_cast<int>(left.count()));
  }
}

void Terminal::Impl::PumpCurses(int waitMs) {
  int timeoutMs = waitMs;
  for (;;) {
    wtimeout(keys, timeoutMs);
    timeoutMs = 0;
    wint_t ch = 0;
    int rc = wget_wch(keys, &ch);
    if (rc == ERR) return;
    if (rc == KEY_CODE_YES && ch == KEY_MOUSE) {
      // Where terminfo names the mouse report's start, curses takes it: the rest is ours.
      const char* start = tigetstr("kmous");
      HandleEscape(start != nullptr && start != reinterpret_cast<char*>(-1) ? start : "\x1b[M");
    } else if (rc == KEY_CODE_YES) {
      const char* name = keyname(static_cast<int>(ch));
      Handle(CursesKeyEvent(name != nullptr ? name : ""));
    } else if (ch == 0x1B) {
      HandleEscape();
    } else {
      Handle(CharacterEvent(static_cast<char32_t>(ch)));
    }
  }
}

// ncurses hands back an ESC when what follows is no key it knows: a modified key that terminfo
// lacks, or a late answer of the terminal. Such a sequence is decoded here, so that it never
// reads as ESC and a row of letters.
void Terminal::Impl::HandleEscape(std::string bytes) {
  DecodedInput decoded;
  for (;;) {
    decoded = DecodeInputBytes(bytes, false);
    if (decoded.complete) break;
    wtimeout(keys, 0);
    wint_t ch = 0;
    int rc = wget_wch(keys, &ch);
    if (rc == ERR) {
      decoded = DecodeInputBytes(bytes, true);
      break;
    }
    if (rc == KEY_CODE_YES || ch >= 0x80) {
      if (rc == KEY_CODE_YES) {
        ungetch(static_cast<int>(ch));
      } else {
        unget_wch(static_cast<wchar_t>(ch));
      }
      decoded = DecodeInputBytes(bytes, true);
      break;
    }
    bytes.push_back(static_cast<char>(ch));
  }
  Handle(decoded.event);
  // What the sequence did not use (the letter after a lone ESC) goes back to ncurses.
  for (std::size_t i = bytes.size(); i > decoded.used; --i)
    unget_wch(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i - 1])));
}

void Terminal::Impl::PumpRaw(int waitMs) {
  int timeoutMs = waitMs;
  bool waitedForRest = false;
  for (;;) {
    wtimeout(keys, timeoutMs);
    timeoutMs = 0;
    int ch = wgetch(keys);
    if (ch == ERR) {
      // The start of a sequence: give the rest of it the escape delay to arrive.
      if (!unread.empty() && !waitedForRest) {
        waitedForRest = true;
        timeoutMs = kEscapeDelayMs;
        continue;
      }
      DecodeRaw(true);
      return;
    }
    if (ch == KEY_RESIZE) {
      redrawAll = true;
      continue;
    }
    if (ch < 0 || ch > 255) continue;
    unread.push_back(static_cast<char>(ch));
    DecodeRaw(false);
  }
}

void Terminal::Impl::DecodeRaw(bool atEnd) {
  while (!unread.empty()) {
    DecodedInput decoded = DecodeInputBytes(unread, atEnd);
    if (!decoded.complete) return;
    unread.erase(0, decoded.used);
    Handle(decoded.event);
  }
}

// ---------------------------------------------------------------------------------------------
// Display

// The graphics colours follow the palette ports: a line drawn in graphics colour c shows in the
// terminal colour nearest to the port's levels, set again when the palette changes.
void Terminal::Impl::SetGraphicsColours() {
  const PalettePorts& palette = screen.graphics().palette();
  shownPalette = palette.generation();
  paletteShown = true;
  for (int c = 0; c < kHardwareColours; ++c) {
    CellStyle style = textStyles[7];
    if (colours) {
      style.foreground = TerminalColourOf(palette.Colour(c), terminalColours);
      style.background = defaultColours ? kTermDefault : kTermBlack;
    }
    graphicsStyles[c] = style;
  }
}

CellStyle Terminal::Impl::StyleOf(const ScreenGlyph& glyph) const {
  if (glyph.picture) {
    CellStyle style;
    style.foreground = glyph.foreground;
    style.background = glyph.background;
    return style;
  }
  if (glyph.graphics) return graphicsStyles[glyph.colour & 15];
  return textStyles[glyph.colour & 15];
}

// One row of the text screen over the graphics, as cells for the output.
void Terminal::Impl::ComposeRow(int row, OutputRow& wanted) {
  // Beneath an image of the page, the blank cells show it: no lines, no cells of the picture.
  static const GraphicsCells kNoGraphics{};
  // Over a sixel picture the lines and the picture's cells are the picture's own pixels.
  const bool sixelRow = SixelsShown() && row <= sixelRows;
  if (pictureShown && kittyGraphics) {
    ComposeRowInto(screen, kNoGraphics, nullptr, row, rowGlyphs);
  } else {
    ComposeRowInto(screen, graphicsCells, pictureShown ? &pictureCells : nullptr, row, rowGlyphs,
                   terminalColours);
  }
  wanted.fill(OutputCell::Blank(textStyles[7]));
  for (const auto& glyph : rowGlyphs) {
    if (glyph.column < 0 || glyph.column >= kScreenColumns) continue;
    // A two-cell glyph that the row's end would cut shows as a blank.
    if (glyph.cells == 2 && glyph.column + 1 >= kScreenColumns) continue;
    if (sixelRow && glyph.graphics) {
      wanted[glyph.column] = OutputCell::Image();
      continue;
    }
    wanted[glyph.column] = OutputCell::Glyph(glyph.utf8, glyph.cells, StyleOf(glyph));
    if (glyph.cells == 2) wanted[glyph.column + 1] = OutputCell::RightHalf();
  }
}

// The terminal's cell in pixels, as it tells the size of its window; and the rows a sixel picture
// may cover.
void Terminal::Impl::MeasureCells() {
  struct winsize size {};
  cellWidth = cellHeight = 0;
  if (ioctl(fileno(tty), TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return;
  cellWidth = size.ws_xpixel / size.ws_col;
  cellHeight = size.ws_ypixel / size.ws_row;
  sixelRows = size.ws_row > kScreenRows ? kScreenRows : kScreenRows - 1;
}

bool Terminal::Impl::SixelsShown() const {
  return pictureShown && sixelGraphics && cellWidth > 0 && cellHeight > 0;
}

// The picture's sixels before the rows of a flush are written: the whole page when it is new,
// else a band over each run of rows where a cell goes back to showing the picture. The rows
// that a band's last pixels reach into are written again too. Returns the count of rows to
// write.
int Terminal::Impl::DrawSixels(int count) {
  if (sixelPageDue) {
    sixelPageDue = false;
    output->MoveTo(0, 0, bytes);
    bytes += SixelBand(pageRgb, 0, sixelRows, cellWidth, cellHeight, false);
    sixelsDrawn = true;
    output->Forget();  // where the cursor stands after an image differs between terminals
    for (int row = 0; row < sixelRows; ++row) output->Painted(row);
    return count;
  }
  std::array<bool, kScreenRows> due{}, listed{};
  for (int i = 0; i < count; ++i) {
    const int row = changedRows[i];
    listed[row] = true;
    due[row] = row < sixelRows && output->Uncovers(row, wanted[row]);
  }
  for (int row = 0; row < sixelRows;) {
    if (!due[row]) {
      ++row;
      continue;
    }
    int last = row;
    while (last + 1 < sixelRows && due[last + 1]) ++last;
    const bool overflow = last + 1 < sixelRows;
    output->MoveTo(row, 0, bytes);
    bytes += SixelBand(pageRgb, row, last - row + 1, cellWidth, cellHeight, overflow);
    output->Forget();
    for (int k = row; k <= last; ++k) output->Painted(k);
    if (overflow) {
      output->Overdrawn(last + 1);
      if (!listed[last + 1]) changedRows[count++] = last + 1;
      listed[last + 1] = true;
    }
    row = last + 1;
  }
  return count;
}

void Terminal::Impl::Send() {
  if (probing && !probeSent) {
    bytes.insert(0, questions);
    probeSent = true;
    probeDeadline = Clock::now() + std::chrono::milliseconds(kProbeMs);
  }
  if (bytes.empty()) return;
  WriteAll(fileno(tty), bytes);
  bytes.clear();
}

// Curses is about to write (the small-terminal request, the end): it finds plain colours, the
// cursor where it left it, no image, and clears before it draws. For the shell the cursor shows
// again.
void Terminal::Impl::HandOver(bool toShell) {
  output->MoveTo(0, 0, bytes);
  output->Plain(bytes);
  if (imageSent) {
    bytes += KittyDelete(kPageImage);
    imageSent = imagePlaced = false;
    gImageShown = false;
  }
  if (toShell && cursorHidden) {
    bytes += showCursor;
    cursorHidden = false;
  }
  Send();
  output->Forget();
  clearok(curscr, TRUE);
}

void Terminal::Impl::WaitUntilLargeEnough() {
  bool asked = false;
  while (LINES < kScreenRows || COLS < kScreenColumns) {
    if (!asked || redrawAll) {
      asked = true;
      redrawAll = false;
      wattr_set(stdscr, A_NORMAL, 0, nullptr);
      werase(stdscr);
      std::string request =
          WrapWords("Kotavine needs a terminal of at least 80 x 25; this one is " +
                        std::to_string(COLS) + " x " + std::to_string(LINES) +
                        ". Please enlarge it, or press q, Esc or Ctrl+C to quit.",
                    COLS) +
          "\n端末の大きさを 80 x 25 以上に広げてください。\nq、Esc、Ctrl+C で終了します。";
      mvwaddstr(stdscr, 0, 0, request.c_str());
      wrefresh(stdscr);
    }
    // Keys typed now would act on a screen that cannot be seen: they are dropped, but for those
    // that leave the program.
    std::deque<QueuedKey> kept;
    kept.swap(queue);
    Pump(kResizePollMs);
    bool quit = std::any_of(queue.begin(), queue.end(),
                            [](const QueuedKey& k) { return IsQuitKey(k.key); });
    queue.swap(kept);
    if (quit) {
      redrawAll = true;
      throw QuitRequest{};
    }
  }
  if (asked) redrawAll = true;
}

void Terminal::Impl::Flush() {
  if (state != State::kRunning) return;
  lastFlush = Clock::now();
  if (LINES < kScreenRows || COLS < kScreenColumns) HandOver(false);
  WaitUntilLargeEnough();
  if (!cursorHidden) {
    bytes += hideCursor;
    cursorHidden = true;
  }
  bool everything = redrawAll;
  if (redrawAll) {
    redrawAll = false;
    werase(stdscr);  // so that curses, when it draws again, starts from a blank screen
    output->Forget();
    output->Clear(bytes);
    imagePlaced = false;
    MeasureCells();
    sixelPageDue = true;
  }
  if (fillTerminal && (COLS > kScreenColumns || LINES > kScreenRows)) {
    if (FlushFilled(everything)) return;
  }
  if (filled) {
    // The picture drew over the terminal behind the output's back.
    filled = false;
    output->Forget();
    output->Clear(bytes);
    everything = true;
    shownPage = -1;  // the page's cells were never made for the screen
  }
  if (FlushGraphics()) everything = true;
  if (sixelsDrawn && !SixelsShown()) {
    // The picture went (P, a page without one): an erase takes its sixels off in every terminal,
    // where blanks written over them might not.
    sixelsDrawn = false;
    output->Forget();
    output->Clear(bytes);
    everything = true;
  }
  if (!everything && screen.generation() == textGeneration) {
    Send();
    return;
  }
  textGeneration = screen.generation();
  FlushRows(everything);
  Send();
}

// The page's lines and whether it holds a picture, made again when its counters say it changed,
// and the palette's colours likewise; what changed is told.
void Terminal::Impl::TakeGraphics(bool& graphicsChanged, bool& paletteChanged) {
  const GraphicsMemory& graphics = screen.graphics();
  const int page = graphics.displayPage();
  graphicsChanged = page != shownPage || graphics.generation() != shownGraphics;
  paletteChanged = !paletteShown || graphics.palette().generation() != shownPalette;
  if (graphicsChanged) {
    shownPage = page;
    shownGraphics = graphics.generation();
    graphicsCells = RenderGraphicsCells(graphics, page);
    pictureShown = colours && HoldsPicture(graphicsCells);
  }
  if (paletteChanged) SetGraphicsColours();
}

// The graphics page, drawn again only when its counters say it changed: true when every row of
// text must be written again over it.
bool Terminal::Impl::FlushGraphics() {
  const GraphicsMemory& graphics = screen.graphics();
  const int page = graphics.displayPage();
  bool graphicsChanged = false, paletteChanged = false;
  TakeGraphics(graphicsChanged, paletteChanged);
  bool everything = graphicsChanged || paletteChanged;
  // Cells or an image: the answer to the question of the start decides, and a picture drawn
  // before it came is drawn again as it says.
  if (pictureShown && probing) {
    Send();
    CompleteProbe();
  }
  if (pictureShown && (graphicsChanged || paletteChanged || pictureStale)) {
    pictureStale = false;
    everything = true;
    if (kittyGraphics) {
      if (imageSent) bytes += KittyDelete(kPageImage);
      image = KittyImage(graphics, page, kPageImage);
      imageSent = imagePlaced = false;
    } else {
      pictureCells = RenderPictureCells(graphics, page, PictureColoursFor(terminalColours));
      if (sixelGraphics) {
        pageRgb = PageRgb(graphics, page);
        sixelPageDue = true;
      }
    }
  }
  FlushImage(pictureShown && kittyGraphics);
  return everything;
}

// The picture as one image of the kitty graphics protocol: sent once, placed at the top left,
// deleted when the page shows no picture any more.
void Terminal::Impl::FlushImage(bool pictureImage) {
  if (pictureImage && !imageSent) {
    bytes += image;
    imageSent = true;
    gImageShown = true;
  }
  if (pictureImage && !imagePlaced) {
    output->MoveTo(0, 0, bytes);
    bytes += KittyPlacement(kPageImage);
    imagePlaced = true;
  }
  if (!pictureImage && imageSent) {
    bytes += KittyDelete(kPageImage);
    imageSent = imagePlaced = false;
    gImageShown = false;
  }
}

// A viewer's picture over the whole terminal, drawn again when the page, the palette or the text
// changed (or the screen was cleared): the page as large as the terminal allows, the text's last
// row on the terminal's last row. False when the page holds no picture: the screen is drawn as
// ever.
bool Terminal::Impl::FlushFilled(bool cleared) {
  const GraphicsMemory& graphics = screen.graphics();
  const int page = graphics.displayPage();
  bool graphicsChanged = false, paletteChanged = false;
  TakeGraphics(graphicsChanged, paletteChanged);
  if (!pictureShown) return false;
  if (probing) {
    Send();
    CompleteProbe();
  }
  if (filled && !cleared && !graphicsChanged && !paletteChanged && !pictureStale &&
      screen.generation() == textGeneration) {
    Send();
    return true;
  }
  pictureStale = false;
  textGeneration = screen.generation();
  if (!cleared) {
    output->Forget();
    output->Clear(bytes);
  }
  if (imageSent) {
    bytes += KittyDelete(kPageImage);
    imageSent = imagePlaced = false;
    gImageShown = false;
  }
  MeasureCells();
  const PictureFit fit = FitPicture(COLS, LINES - 1, cellWidth, cellHeight);
  output->MoveFar(fit.row, fit.column, bytes);
  if (kittyGraphics) {
    bytes += KittyImage(graphics, page, kPageImage);
    bytes += KittyPlacement(kPageImage, fit.columns, fit.rows);
    imageSent = imagePlaced = true;
    gImageShown = true;
  } else if (sixelGraphics && cellWidth > 0 && cellHeight > 0) {
    bytes += SixelPicture(PageRgb(graphics, page), fit.columns * cellWidth, fit.rows * cellHeight);
  } else {
    std::vector<std::string> lines =
        PictureLines(graphics, page, PictureColoursFor(terminalColours), fit.columns, fit.rows);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      output->MoveFar(fit.row + static_cast<int>(i), fit.column, bytes);
      bytes += lines[i];
    }
  }
  // The text's last row (a viewer's comment) in the terminal's own colours.
  static const GraphicsCells kNoGraphics{};
  ComposeRowInto(screen, kNoGraphics, nullptr, kScreenRows, rowGlyphs);
  std::string text;
  int column = 0;
  for (const auto& glyph : rowGlyphs) {
    if (glyph.column < column) continue;
    text.append(static_cast<std::size_t>(glyph.column - column), ' ');
    text += glyph.utf8;
    column = glyph.column + glyph.cells;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  output->Forget();
  output->Plain(bytes);
  output->MoveFar(LINES - 1, 0, bytes);
  bytes += text;
  output->Forget();
  filled = true;
  Send();
  return true;
}

// The rows whose text changed (every row when everything), composed and written.
void Terminal::Impl::FlushRows(bool everything) {
  int count = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (!everything && shownRows[row - 1] == screen.rowGeneration(row)) continue;
    shownRows[row - 1] = screen.rowGeneration(row);
    ComposeRow(row, wanted[row - 1]);
    changedRows[count++] = row - 1;
  }
  if (SixelsShown()) count = DrawSixels(count);
  // A row that goes on in the colours that are on comes first: the cursor bar that moves down is
  // written before the row it left, and no colour is set twice.
  for (int done = 0; done < count; ++done) {
    int pick = done;
    for (int i = done; i < count; ++i) {
      if (output->ContinuesStyle(changedRows[i], wanted[changedRows[i]])) {
        pick = i;
        break;
      }
    }
    std::swap(changedRows[done], changedRows[pick]);
    output->Row(changedRows[done], wanted[changedRows[done]], bytes);
  }
}

// The screen drawn while an operation runs and polls without waiting: not more often than a
// user can follow, so that a scan does not wait for the terminal after every file.
void Terminal::Impl::BusyFlush() {
  if (redrawAll || Clock::now() - lastFlush >= kBusyFlushInterval) Flush();
}

// The keyboard looked at while an operation polls without waiting: a look at the terminal's
// input costs a system call, and curses reads a key byte by byte, so only typed bytes are read.
void Terminal::Impl::BusyPoll() {
  auto now = Clock::now();
  if (!unread.empty()) {
    Pump(0);
    lastPoll = now;
    return;
  }
  if (now - lastPoll < kBusyPollInterval) return;
  lastPoll = now;
  struct pollfd input {
    fileno(tty), POLLIN, 0
  };
  if (poll(&input, 1, 0) != 0) Pump(0);
}

// ---------------------------------------------------------------------------------------------

Terminal::Terminal(TextScreen& screen, DosServices* dos) : impl_(new Impl(screen, dos)) {}

Terminal::~Terminal() {
  impl_->Stop();
}

std::string Terminal::ReadKey(int waitMs) {
  Impl& t = *impl_;
  if (!t.Start()) return {};
  if (waitMs > 0) {
    t.Pump(0);
    t.Flush();
  } else {
    t.BusyPoll();
    t.BusyFlush();
  }
  if (t.queue.empty() && waitMs > 0) {
    auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (t.queue.empty()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      t.Pump(static_cast<int>(left.count()));
      if (t.redrawAll) t.Flush();
    }
  }
  // A mouse report that came while the program took them is no key for a question.
  while (!t.TakesMouse() && !t.queue.empty() && IsMouseKey(t.queue.front().key))
    t.queue.pop_front();
  if (t.queue.empty()) return {};
  Impl::QueuedKey next = std::move(t.queue.front());
  t.queue.pop_front();
  t.keyRead = true;
  t.shiftKind = next.shifted;
  t.repeats = 0;
  t.arrowDown = next.shifted != ShiftedArrow::kNone;
  t.arrowPressed = Clock::now();
  t.shiftLetGo = false;
  return next.key;
}

// A tap of Shift+arrow moves one row. The run goes on while the arrow keeps arriving (the
// terminal's repeat of a held key, one row for each), or, where the terminal reports presses
// and releases, from a moment after the press until the arrow or SHIFT is let go.
bool Terminal::ShiftHeld() {
  Impl& t = *impl_;
  if (!t.Start()) return false;
  t.Flush();
  if (t.shiftKind == ShiftedArrow::kNone) return false;
  const bool fromEvents = t.kitty && t.kittyModifierEvents;
  // Repeats that came in before this question count as arrivals, not as keys of their own.
  while (!t.queue.empty() && t.queue.front().shifted == t.shiftKind) {
    t.queue.pop_front();
    ++t.repeats;
  }
  t.absorbing = t.shiftKind;
  if (fromEvents) {
    auto until = std::max(Clock::now() + std::chrono::milliseconds(kShiftPollMs),
                          t.arrowPressed + kHoldDelay);
    while (t.arrowDown && t.queue.empty() && Clock::now() < until) t.PumpFor(kShiftPollMs);
  } else if (t.repeats == 0 && t.queue.empty()) {
    t.PumpFor(kShiftPollMs);
  }
  t.absorbing = ShiftedArrow::kNone;
  bool held;
  if (!fromEvents) {
    // Every repeat is a step, also when another key was typed after it.
    held = t.repeats > 0;
    if (held) --t.repeats;
  } else if (!t.queue.empty()) {
    held = false;  // another key waits: stop, so that it is handled at once
  } else {
    // The arrow came with SHIFT, so SHIFT was down then, even if its press came before us.
    held = t.arrowDown && (!t.shiftLetGo || (t.modifiersDown & kShiftBits) != 0);
  }
  if (!held) t.shiftKind = ShiftedArrow::kNone;
  return held;
}

bool Terminal::CtrlHeld() {
  Impl& t = *impl_;
  if (t.Start()) {
    t.Pump(0);
    for (const auto& key : t.queue)
      if (IsCtrlChord(key.key)) return true;
    if (t.kittyModifierEvents && (t.modifiersDown & kCtrlBits) != 0) return true;
  }
  return t.dos != nullptr && t.dos->CtrlBreakPending();
}

void Terminal::ResetKeyboard() {
  Impl& t = *impl_;
  if (t.Start()) {
    if (t.probing) {
      // The answers wait in the input with the keys typed before them.
      t.dropKeysUntilAnswered = true;
    } else {
      flushinp();
      t.unread.clear();
    }
    t.queue.clear();
    t.shiftKind = ShiftedArrow::kNone;
    t.repeats = 0;
    t.arrowDown = false;
  }
  if (t.dos != nullptr) t.dos->ClearCtrlBreak();
}

void Terminal::Pause() {
  impl_->Pause();
}

void Terminal::AcceptMouse(bool on) {
  impl_->acceptMouse = on;
}

void Terminal::FillTerminal(bool on) {
  impl_->fillTerminal = on;
  impl_->redrawAll = true;
}

bool Terminal::KeyWasRead() const {
  return impl_->keyRead;
}

void Terminal::Resume() {
  impl_->Resume();
}

void Terminal::Repaint() {
  if (impl_->state != Impl::State::kRunning || impl_->paused) return;
  impl_->output->Forget();
  impl_->redrawAll = true;
}

void Terminal::Finish() {
  Impl& t = *impl_;
  if (t.state == Impl::State::kNotStarted) {
    t.PrintRows();
    t.state = Impl::State::kFinished;
    return;
  }
  t.Stop();
}

}  // namespace kv
