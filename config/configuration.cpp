#include "config/configuration.h"

#include <cmath>

#include "catalogue/file_services.h"
#include "catalogue/text_file.h"
#include "config/option_states.h"
#include "frame/error_trap.h"
#include "platform/dos/dos_errors.h"

namespace kv {

namespace {

// The program options that QRXOPT accepts; a ranged letter needs the numeric value of its
// character within low..high.
struct ProgramOption {
  char letter;
  bool ranged;
  int low;
  int high;
};

constexpr ProgramOption kProgramOptions[] = {
    {'B', false, 0, 0}, {'C', true, 1, 7},  {'D', true, 0, 9},  {'E', false, 0, 0},
    {'G', false, 0, 0}, {'O', false, 0, 0}, {'R', false, 0, 0}, {'S', true, 0, 2},
    {'U', false, 0, 0}, {'V', false, 0, 0},
};

constexpr std::size_t kCommandColumns = 80;
constexpr std::size_t kDirectLabelWidth = 20;
constexpr std::size_t kMaxStringValue = 255;  // the length has to fit its one byte
constexpr int kMaxGroups = kGroupSlots - 1;
constexpr int kMaxChoices = kChoiceSlots - 1;

// What the OPTION sections carry from one line to the next, across section ends too.
struct OptionReader {
  int player = 0;  // none yet
  int nextIndex = 0;
  bool groupOpen = false;
  int lastGroup = 0;
  int choiceCount = 0;
  long groupDefault = 0;
};

struct Reader {
  explicit Reader(SharedState& s) : state(s) {}
  SharedState& state;
  int line = 0;
  std::string header;
  int directCount = 0;
  OptionReader option;
};

[[noreturn]] void Fault(int number, const Reader& r) {
  throw FatalError{number, r.line};
}

// A string operation given an argument it cannot take (a text too long for its field, a
// delimiter missing).
[[noreturn]] void StringFault(SharedState& state) {
  RaiseError(state, kErrIllegalFunction);
  throw FatalError{kErrIllegalFunction, 0};
}

// The byte at a 1-based column, NUL past the end of the line.
char Column(std::string_view line, std::size_t column) {
  return column >= 1 && column <= line.size() ? line[column - 1] : '\0';
}

bool Begins(std::string_view line, char c) {
  return !line.empty() && line.front() == c;
}

std::string_view AfterSemicolon(std::string_view line) {
  std::size_t semicolon = line.find(';');
  return semicolon == std::string_view::npos ? line : line.substr(semicolon + 1);
}

std::string Label(SharedState& state, std::string_view text) {
  if (text.size() > kLabelWidth) StringFault(state);
  return Fixed(text, kLabelWidth);
}

void CheckEndLine(const Reader& r, std::string_view line) {
  if (Right(line, 4) != "_END") Fault(kErrCfgMalformed, r);
  if (Mid(line, 2, 3) == "OPT") {
    if (DigitValue(Column(line, 8)) != DigitValue(r.header.back())) Fault(kErrCfgMalformed, r);
    return;
  }
  if (Mid(line, 2, 3) != Mid(r.header, 2, 3)) Fault(kErrCfgLimit, r);
}

void PlayerLine(Reader& r, std::string_view line) {
  SharedState& s = r.state;
  if (s.playerCount >= kMaxPlayers) Fault(kErrCfgLimit, r);
  if (Column(line, 2) != ':' || Column(line, 8) != '=') Fault(kErrCfgMalformed, r);
  Player& player = s.players[++s.playerCount];
  player.name = Fixed(Mid(line, 3, kPlayerNameWidth), kPlayerNameWidth);
  player.command = TrimRight(CutAtTab(Mid(line, 9, kCommandColumns)));
  player.optionSwitch = line.back();
}

void CheckExtensionLine(const Reader& r, std::string_view line) {
  if (Column(line, 1) != '.' || Column(line, 5) != '=') Fault(kErrCfgMalformed, r);
}

void ExecLine(Reader& r, std::string_view line) {
  SharedState& s = r.state;
  CheckExtensionLine(r, line);
  if (s.execCount >= kExecRows) Fault(kErrCfgLimit, r);
  s.execTable[s.execCount] = ExecRow{Mid(line, 1, kExtWidth), DigitValue(Column(line, 6))};
  s.showFlags[s.execCount][0] = kShown;
  ++s.execCount;
}

void CompanionLine(Reader& r, std::string_view line) {
  SharedState& s = r.state;
  CheckExtensionLine(r, line);
  if (s.companionCount >= kCompanionRows) Fault(kErrCfgLimit, r);
  s.companionTable[s.companionCount++] =
      CompanionRow{Mid(line, 1, kExtWidth), DigitValue(Column(line, 6)), line.back()};
}

void ProgramLine(Reader& r, std::string_view line) {
  SharedState& s = r.state;
  CheckExtensionLine(r, line);
  if (s.programCount >= kProgramRows) Fault(kErrCfgLimit, r);
  s.programTable[s.programCount] = ProgramRow{Mid(line, 1, kExtWidth), Mid(line, 6)};
  s.showFlags[s.programCount][1] = kShown;
  ++s.programCount;
}

void DirectLine(Reader& r, std::string_view line) {
  if (r.directCount >= kDirectRows) Fault(kErrCfgLimit, r);
  std::size_t semicolon = line.find(';');
  if (semicolon == std::string_view::npos) Fault(kErrCfgMalformed, r);
  std::string path = UpperSjis(TrimRight(CutAtTab(line.substr(0, semicolon))));
  // The last byte may be the second half of a double-byte character, which is no separator.
  if (!EndsWithSjis(path, '\\')) path += '\\';
  r.state.directTable[r.directCount++] =
      DirectRow{std::move(path), std::string(line.substr(semicolon + 1, kDirectLabelWidth))};
}

void QrxOptLine(Reader& r, std::string_view line) {
  std::string field = TrimRight(CutAtTab(Mid(line, 1, 4)));
  if (field.empty()) StringFault(r.state);
  char letter = field.front();
  char value = field.back();
  for (const auto& option : kProgramOptions) {
    if (option.letter != letter) continue;
    int number = DigitValue(value);
    if (option.ranged && (number < option.low || number > option.high)) Fault(kErrCfgBadOption, r);
    r.state.qrxOpt[letter - 'A'] = value;
    return;
  }
  Fault(kErrCfgBadOption, r);
}

void CloseGroup(Reader& r) {
  SharedState& s = r.state;
  OptionReader& o = r.option;
  if (o.choiceCount == 0) Fault(kErrCfgMalformed, r);
  // A default that names no choice of the group gives a blank code.
  std::string code = Blanks(kCodeWidth);
  if (o.groupDefault >= 1 && o.groupDefault <= o.choiceCount)
    code = s.menus.choices[o.lastGroup][o.groupDefault].code;
  // The group closes on the slot current now: another player's, when a section of another
  // player came in between.
  PlayerOption& option = s.menus.options[o.player][o.nextIndex];
  option.state += static_cast<char>(o.lastGroup);
  option.state += code;
  o.choiceCount = 0;
  o.groupOpen = false;
  s.menus.optionCount[o.player] = ++o.nextIndex;
}

void ChoiceLine(Reader& r, std::string_view line) {
  SharedState& s = r.state;
  OptionReader& o = r.option;
  if (o.choiceCount >= kMaxChoices) Fault(kErrCfgLimit, r);
  std::size_t semicolon = line.find(';');
  if (semicolon == std::string_view::npos) StringFault(s);
  Choice& choice = s.menus.choices[o.lastGroup][o.choiceCount + 1];
  choice.text = Label(s, line.substr(semicolon + 1));
  choice.code = Fixed(CutAtTab(line.substr(0, semicolon)), kCodeWidth);
  ++o.choiceCount;
}

void OptionLine(Reader& r, std::string_view line) {
  SharedState& s = r.state;
  OptionReader& o = r.option;
  int player = DigitValue(r.header.back());
  if (player < 1) Fault(kErrCfgMalformed, r);
  if (player != o.player) {
    o.player = player;
    o.nextIndex = 0;
  }
  if (o.nextIndex >= kOptionSlots) Fault(kErrCfgLimit, r);
  char kind = Column(line, 1);
  bool optionLine = kind == '/' || kind == '+' || kind == '=';
  if (o.groupOpen) {
    // The first option line after a group's choices only closes it.
    if (optionLine) {
      CloseGroup(r);
    } else {
      ChoiceLine(r, line);
    }
    return;
  }
  if (!optionLine) Fault(kErrCfgMalformed, r);
  PlayerOption& option = s.menus.options[player][o.nextIndex];
  option.text = Label(s, AfterSemicolon(line));
  option.code = Fixed(Mid(line, 2, kCodeWidth), kCodeWidth);
  char onOff = Column(line, 8) == '+' ? kOptionOn : kOptionOff;
  if (kind == '/') {
    option.state = {onOff, kKindSwitch};
  } else if (kind == '+') {
    if (Column(line, 9) != '"') Fault(kErrCfgMalformed, r);
    std::size_t close = line.find('"', 9);
    if (close == std::string_view::npos) StringFault(s);
    std::size_t length = close - 9;
    if (length == 0) Fault(kErrCfgMalformed, r);
    if (length > kMaxStringValue) StringFault(s);
    option.state = {onOff, kKindString, static_cast<char>(length)};
    option.state += line.substr(9, length);
  } else {
    double number = BasicVal(Mid(CutAtTab(line), 9, 6));
    if (o.lastGroup >= kMaxGroups) Fault(kErrCfgLimit, r);
    ++o.lastGroup;
    option.state = {onOff, kKindChoice};
    o.groupOpen = true;
    o.choiceCount = 0;
    o.groupDefault = std::lround(number);
    return;
  }
  s.menus.optionCount[player] = ++o.nextIndex;
}

void ErrMesLine(Reader& r, std::string_view line) {
  long number = std::lround(BasicVal(Mid(line, 6, 2)));
  // Numbers without an entry are passed over.
  if (number >= 0 && number < kErrorTextCount) r.state.errorTexts[number] = Mid(line, 9);
}

struct Section {
  std::string_view name;  // columns 2..7 of the header, compared exactly
  void (*line)(Reader&, std::string_view);
};

constexpr Section kSections[] = {
    {"PLAYER", PlayerLine},  {"EXEC", ExecLine},     {"SPEXEC", CompanionLine},
    {"PROGRA", ProgramLine}, {"DIRECT", DirectLine}, {"QRXOPT", QrxOptLine},
    {"OPTION", OptionLine},  {"ERRMES", ErrMesLine},
};

// Null for a section that the selector does not read: its lines are passed over.
const Section* FindSection(std::string_view name) {
  for (const auto& section : kSections)
    if (section.name == name) return &section;
  return nullptr;
}

}  // namespace

std::string CutAtTab(std::string_view text) {
  return std::string(text.substr(0, text.find('\t')));
}

void ClearConfiguration(SharedState& state) {
  state.players.fill(Player{});
  state.playerCount = 0;
  state.execTable.fill(ExecRow{});
  state.execCount = 0;
  state.companionTable.fill(CompanionRow{});
  state.companionCount = 0;
  state.programTable.fill(ProgramRow{});
  state.programCount = 0;
  state.directTable.fill(DirectRow{});
  for (auto& row : state.showFlags) row.fill(kHidden);
  state.qrxOpt.fill('\0');
  for (auto& player : state.menus.options) player.fill(PlayerOption{});
  for (auto& group : state.menus.choices) group.fill(Choice{});
  state.menus.optionCount.fill(0);
  state.errorTexts.fill(std::string());
}

void ParseConfiguration(SharedState& state, std::string_view bytes) {
  ClearConfiguration(state);
  Reader r(state);
  LineReader in(bytes);
  for (;;) {
    ++r.line;
    if (in.AtEnd()) return;
    std::string line = in.ReadLine(state);
    if (Begins(line, ';')) continue;
    if (!Begins(line, '*')) Fault(kErrCfgMalformed, r);
    r.header = line;
    const Section* section = FindSection(Mid(line, 2, 6));
    // Inside a section the file must go on up to the end line; running out is error 62.
    for (;;) {
      ++r.line;
      line = in.ReadLine(state);
      if (Begins(line, '*')) {
        CheckEndLine(r, line);
        break;
      }
      if (Begins(line, ';')) continue;
      if (section) section->line(r, line);
    }
  }
}

void ReadConfiguration(SharedState& state) {
  if (!FileExists(state, "", "", kConfigFile)) throw FatalError{kErrCfgMissing, 0};
  std::string bytes;
  // A drive that is not ready has had its notice; without the file the program cannot start.
  if (!ReadWholeFile(state, kConfigFile, bytes)) throw FatalError{kErrCfgMissing, 0};
  ParseConfiguration(state, bytes);
  state.cursorColour = DigitValue(QrxOpt(state, 'C')) + (QrxOpt(state, 'R') == '+' ? 8 : 0);
  LoadOptionStates(state);
}

}  // namespace kv
