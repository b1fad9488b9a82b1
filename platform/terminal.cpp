#include "platform/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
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

#include "platform/key_codes.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_picture.h"
#include "platform/terminal_render.h"

namespace kv {
namespace {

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
// Colour pairs: 1..16 the text colours, then one for each graphics colour, then the pairs of a
// picture's cells, made as its colours need them.
constexpr int kGraphicsPairBase = 17;
constexpr int kPicturePairBase = kGraphicsPairBase + kHardwareColours;
// While a long operation polls for ESC without waiting, the screen is drawn at most this often
// (the progress count then moves in steps a user can read), and the keyboard looked at this
// often; a poll that waits always does both.
constexpr auto kBusyFlushInterval = std::chrono::milliseconds(8);
constexpr auto kBusyPollInterval = std::chrono::milliseconds(2);

// Report: disambiguated keys (1), press/repeat/release (2), shifted keys (4), every key as an
// escape code, modifiers alone included (8), with its text (16).
constexpr const char* kKittyPush = "\x1b[>31u\x1b[?u\x1b[?1004h";
constexpr const char* kKittyPop = "\x1b[?1004l\x1b[<u";
constexpr int kKittyModifierFlags = 2 | 8;

// The one terminal in program mode, for the paths that restore it from a signal, a terminate or
// an exit: endwin (as htop's crash handler does) after the keyboard protocol is popped. The
// exchange makes a second restoration a no-op.
std::atomic<bool> gActive{false};
std::atomic<int> gTtyFd{-1};
std::atomic<bool> gKittyPushed{false};

// The signals of the keyboard, which the terminal sends to a child that we run and to us alike.
constexpr std::array<int, 2> kChildSignals{SIGINT, SIGQUIT};

void IgnoreForChild(int) {}

void WriteFd(int fd, const char* text) {
  std::size_t length = std::strlen(text);
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

void EmergencyRestore() {
  if (!gActive.exchange(false)) return;
  int fd = gTtyFd.load();
  if (gKittyPushed.exchange(false) && fd >= 0) WriteFd(fd, kKittyPop);
  // Our launcher gone, the shell may have the terminal already: the modes are set all the same,
  // where SIGTTOU would stop us for good.
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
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
  // What a cell of the terminal shows, kept without allocating: a glyph is a few bytes.
  struct ShownCell {
    std::array<char, 16> utf8{};
    uint8_t length = 0xFF;  // 0xFF: unknown, drawn next time whatever it holds
    int colour = -1;
    bool graphics = false;
    bool picture = false;
    int foreground = 0;
    int background = 0;
    bool covered = false;  // the right half of a two-cell glyph
    bool Shows(const ScreenGlyph& glyph) const {
      return !covered && length == glyph.utf8.size() && colour == glyph.colour &&
             graphics == glyph.graphics && picture == glyph.picture &&
             (!picture || (foreground == glyph.foreground && background == glyph.background)) &&
             std::equal(glyph.utf8.begin(), glyph.utf8.end(), utf8.begin());
    }
    void Take(const ScreenGlyph& glyph) {
      *this = ShownCell{};
      length = static_cast<uint8_t>(std::min(glyph.utf8.size(), utf8.size()));
      if (length < glyph.utf8.size()) length = 0xFF;  // longer than kept: always drawn
      std::copy_n(glyph.utf8.begin(), std::min(glyph.utf8.size(), utf8.size()), utf8.begin());
      colour = glyph.colour;
      graphics = glyph.graphics;
      picture = glyph.picture;
      foreground = glyph.foreground;
      background = glyph.background;
    }
  };

  TextScreen& screen;
  DosServices* dos;
  State state = State::kNotStarted;
  bool keyRead = false;
  FILE* tty = nullptr;
  SCREEN* term = nullptr;
  bool colours = false;
  bool defaultColours = false;
  bool graphicsPairs = false;  // pairs of their own for the 16 graphics colours

  // Keyboard.
  bool kitty = false;                // the kitty keyboard protocol is on: raw bytes, our decoder
  bool kittyModifierEvents = false;  // ... and it reports the modifier keys themselves
  int modifiersDown = 0;
  std::string unread;  // raw bytes not yet decoded
  std::deque<QueuedKey> queue;
  ShiftedArrow shiftKind = ShiftedArrow::kNone;  // the shifted arrow last read, while it repeats
  ShiftedArrow absorbing = ShiftedArrow::kNone;  // ShiftHeld is swallowing repeats of this one
  int repeats = 0;                   // repeats of shiftKind swallowed, each one step more
  bool arrowDown = false;            // kitty: shiftKind's arrow is still held
  bool shiftLetGo = false;           // kitty: a SHIFT key went up since that arrow's press
  Clock::time_point arrowPressed{};  // kitty: when it went down

  // Display.
  bool redrawAll = true;
  unsigned long textGeneration = 0;
  int shownPage = -1;
  unsigned long shownGraphics = 0;
  unsigned long shownPalette = 0;
  bool paletteShown = false;
  GraphicsCells graphicsCells{};
  bool pictureShown = false;  // the page holds a picture, in pictureCells
  PictureCells pictureCells{};
  std::map<std::pair<int, int>, int> picturePairs;     // (foreground, background) -> pair
  std::array<unsigned long, kScreenRows> shownRows{};  // the text generation each row shows
  std::vector<ScreenGlyph> rowGlyphs;                  // room for one row, kept
  std::array<std::array<ShownCell, kScreenColumns>, kScreenRows> shown;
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
  void InstallRestorers();
  void ProbeKeyboardProtocol();
  void Pause();
  void Resume();

  void Pump(int waitMs);
  void PumpFor(int ms);
  void PumpCurses(int waitMs);
  void PumpRaw(int waitMs);
  void DecodeRaw(bool atEnd);
  void HandleEscape();
  void Handle(const KeyEvent& event);

  void Flush();
  void BusyFlush();
  void BusyPoll();
  void WaitUntilLargeEnough();
  int PicturePair(int foreground, int background);
  void SetStyle(int colour);
  void SetGraphicsColours();
  void Draw(int row, const ScreenGlyph& glyph);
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
  intrflush(stdscr, FALSE);
  meta(stdscr, TRUE);
  keypad(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  curs_set(0);
  leaveok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  SetUpColours();
  erase();
  refresh();  // enters the program's screen, whose keyboard mode the protocol keeps apart

  ProbeKeyboardProtocol();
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
  if (COLORS < 8 || COLOR_PAIRS < kGraphicsPairBase) return;
  colours = true;
  defaultColours = defaults;
  graphicsPairs = COLOR_PAIRS >= kGraphicsPairBase + kHardwareColours;
  paletteShown = false;
  for (int c = 0; c < 16; ++c) {
    CellStyle style = StyleOf(c, true);
    int foreground = style.foreground;
    int background = style.background;
    if (!defaults && foreground == kTermDefault) foreground = kTermWhite;
    if (!defaults && background == kTermDefault) background = kTermBlack;
    init_pair(static_cast<short>(c + 1), static_cast<short>(foreground),
              static_cast<short>(background));
  }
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
// answers: a flags answer before the attributes means the protocol is there.
void Terminal::Impl::ProbeKeyboardProtocol() {
  keypad(stdscr, FALSE);
  WriteFd(fileno(tty), "\x1b[?u\x1b[c");
  bool supported = false;
  bool answered = false;
  auto deadline = Clock::now() + std::chrono::milliseconds(kProbeMs);
  while (!answered) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    wtimeout(stdscr, static_cast<int>(left.count()));
    int ch = wgetch(stdscr);
    if (ch == ERR) break;
    if (ch == KEY_RESIZE) {
      redrawAll = true;
      continue;
    }
    if (ch < 0 || ch > 255) continue;
    unread.push_back(static_cast<char>(ch));
    for (;;) {
      DecodedInput decoded = DecodeInputBytes(unread, false);
      if (!decoded.complete) break;
      unread.erase(0, decoded.used);
      if (decoded.event.kind == KeyEvent::Kind::kKeyboardFlags) {
        supported = true;
      } else if (decoded.event.kind == KeyEvent::Kind::kDeviceAttributes) {
        answered = true;
      } else {
        Handle(decoded.event);  // keys typed ahead stay for the program
      }
      if (unread.empty()) break;
    }
  }
  DecodeRaw(true);
  if (supported) {
    kitty = true;
    gKittyPushed = true;
    WriteFd(fileno(tty), kKittyPush);
  } else {
    keypad(stdscr, TRUE);
  }
}

void Terminal::Impl::Stop() {
  if (state != State::kRunning) return;
  Resume();  // the signals the pause held back come back first
  state = State::kFinished;
  if (gActive.exchange(false)) {
    if (gKittyPushed.exchange(false)) WriteFd(fileno(tty), kKittyPop);
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
    curs_set(1);
    endwin();
  }
  delscreen(term);
  term = nullptr;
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
  paused = true;
  if (gActive.exchange(false)) {
    if (gKittyPushed.exchange(false)) WriteFd(gTtyFd, kKittyPop);
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
    curs_set(1);
    endwin();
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
  curs_set(0);
  gActive = true;
  if (kitty) {
    gKittyPushed = true;
    WriteFd(gTtyFd, kKittyPush);
  }
  redrawAll = true;
}

// ---------------------------------------------------------------------------------------------
// Keyboard

void Terminal::Impl::Handle(const KeyEvent& event) {
  switch (event.kind) {
    case KeyEvent::Kind::kKey:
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
      kittyModifierEvents = kitty && (event.value & kKittyModifierFlags) == kKittyModifierFlags;
      return;
    default:
      return;
  }
}

void Terminal::Impl::Pump(int waitMs) {
  if (kitty) {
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
    wtimeout(stdscr, timeoutMs);
    timeoutMs = 0;
    wint_t ch = 0;
    int rc = wget_wch(stdscr, &ch);
    if (rc == ERR) return;
    if (rc == KEY_CODE_YES) {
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
void Terminal::Impl::HandleEscape() {
  std::string bytes = "\x1b";
  DecodedInput decoded;
  for (;;) {
    decoded = DecodeInputBytes(bytes, false);
    if (decoded.complete) break;
    wtimeout(stdscr, 0);
    wint_t ch = 0;
    int rc = wget_wch(stdscr, &ch);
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
    wtimeout(stdscr, timeoutMs);
    timeoutMs = 0;
    int ch = wgetch(stdscr);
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

void Terminal::Impl::SetStyle(int colour) {
  if (colours) {
    wattr_set(stdscr, A_NORMAL, static_cast<short>((colour & 15) + 1), nullptr);
    return;
  }
  CellStyle style = StyleOf(colour, false);
  attr_t attrs = A_NORMAL;
  if (style.reverse) attrs |= A_REVERSE;
  if (style.bold) attrs |= A_BOLD;
  wattr_set(stdscr, attrs, 0, nullptr);
}

// The graphics colours follow the palette ports: one pair each, set again when the palette
// changes, which curses shows on every cell drawn in the pair.
void Terminal::Impl::SetGraphicsColours() {
  const PalettePorts& palette = screen.graphics().palette();
  shownPalette = palette.generation();
  paletteShown = true;
  if (!graphicsPairs) return;
  for (int c = 0; c < kHardwareColours; ++c)
    init_pair(static_cast<short>(kGraphicsPairBase + c),
              static_cast<short>(TerminalColourOf(palette.Colour(c), COLORS)),
              static_cast<short>(defaultColours ? kTermDefault : kTermBlack));
}

int Terminal::Impl::PicturePair(int foreground, int background) {
  auto key = std::make_pair(foreground, background);
  if (auto found = picturePairs.find(key); found != picturePairs.end()) return found->second;
  int pair = kPicturePairBase + static_cast<int>(picturePairs.size());
  if (pair >= COLOR_PAIRS) return 0;
  init_extended_pair(pair, foreground, background);
  picturePairs.emplace(key, pair);
  return pair;
}

void Terminal::Impl::Draw(int row, const ScreenGlyph& glyph) {
  if (glyph.picture) {
    int pair = PicturePair(glyph.foreground, glyph.background);
    wattr_set(stdscr, A_NORMAL, 0, &pair);
    mvwaddstr(stdscr, row - 1, glyph.column, glyph.utf8.c_str());
    return;
  }
  if (glyph.graphics && graphicsPairs) {
    wattr_set(stdscr, A_NORMAL, static_cast<short>(kGraphicsPairBase + glyph.colour), nullptr);
  } else {
    SetStyle(glyph.graphics ? 7 : glyph.colour);
  }
  // Blanks first, so that a glyph the terminal draws narrower than two cells leaves no stale
  // half behind; every glyph goes to its own column, so a width surprise never shifts the row.
  if (glyph.cells == 2) mvwaddstr(stdscr, row - 1, glyph.column, "  ");
  mvwaddstr(stdscr, row - 1, glyph.column, glyph.utf8.c_str());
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
  WaitUntilLargeEnough();
  bool everything = redrawAll;
  if (redrawAll) {
    redrawAll = false;
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
    werase(stdscr);
    clearok(curscr, TRUE);
    for (auto& row : shown) row.fill(ShownCell{});
  }

  // The graphics are known to have changed from their counters, and drawn again only then.
  const GraphicsMemory& graphics = screen.graphics();
  int page = graphics.displayPage();
  bool graphicsChanged = page != shownPage || graphics.generation() != shownGraphics;
  bool paletteChanged = !paletteShown || graphics.palette().generation() != shownPalette;
  if (graphicsChanged) {
    shownPage = page;
    shownGraphics = graphics.generation();
    graphicsCells = RenderGraphicsCells(graphics, page);
    pictureShown = colours && HoldsPicture(graphicsCells);
  }
  if (paletteChanged) SetGraphicsColours();
  if (pictureShown && (graphicsChanged || paletteChanged)) {
    pictureCells = RenderPictureCells(graphics, page, PictureColoursFor(COLORS));
    everything = true;
    // Pairs are kept from picture to picture; when they run short they are made anew, and
    // every cell is drawn again in its new pair.
    if (picturePairs.size() + kScreenRows * kScreenColumns + kPicturePairBase >
        static_cast<std::size_t>(COLOR_PAIRS)) {
      picturePairs.clear();
      for (auto& row : shown) row.fill(ShownCell{});
    }
  }
  if (graphicsChanged) everything = true;
  if (!everything && screen.generation() == textGeneration) return;
  textGeneration = screen.generation();

  for (int row = 1; row <= kScreenRows; ++row) {
    if (!everything && shownRows[row - 1] == screen.rowGeneration(row)) continue;
    shownRows[row - 1] = screen.rowGeneration(row);
    ComposeRowInto(screen, graphicsCells, pictureShown ? &pictureCells : nullptr, row, rowGlyphs);
    for (const auto& glyph : rowGlyphs) {
      ShownCell& cell = shown[row - 1][glyph.column];
      if (cell.Shows(glyph)) continue;
      Draw(row, glyph);
      cell.Take(glyph);
      if (glyph.cells == 2 && glyph.column + 1 < kScreenColumns) {
        shown[row - 1][glyph.column + 1] = ShownCell{};
        shown[row - 1][glyph.column + 1].covered = true;
      }
    }
  }
  wrefresh(stdscr);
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
    flushinp();
    t.queue.clear();
    t.unread.clear();
    t.shiftKind = ShiftedArrow::kNone;
    t.repeats = 0;
    t.arrowDown = false;
  }
  if (t.dos != nullptr) t.dos->ClearCtrlBreak();
}

void Terminal::Pause() {
  impl_->Pause();
}

bool Terminal::KeyWasRead() const {
  return impl_->keyRead;
}

void Terminal::Resume() {
  impl_->Resume();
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
