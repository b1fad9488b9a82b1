#include "platform/terminal/terminal_output.h"

#include <curses.h>
#include <term.h>

#include <algorithm>

namespace kv {
namespace {

constexpr std::string_view kSplitDefaults = "\x1b[39;49m";
constexpr std::string_view kDefaultForeground = "\x1b[39m";
constexpr std::string_view kDefaultBackground = "\x1b[49m";

bool Plain(const CellStyle& style) {
  return style == CellStyle{};
}

}  // namespace

OutputCell OutputCell::Glyph(std::string_view utf8, int cells, const CellStyle& style) {
  OutputCell cell;
  // Longer than any glyph we make; shown as a mark of the same width rather than cut.
  if (utf8.size() > kRoom) utf8 = cells == 2 ? std::string_view("??") : std::string_view("?");
  std::copy(utf8.begin(), utf8.end(), cell.utf8.begin());
  cell.length = static_cast<uint8_t>(utf8.size());
  cell.cells = static_cast<uint8_t>(cells == 2 ? 2 : 1);
  cell.style = style;
  return cell;
}

OutputCell OutputCell::Blank(const CellStyle& style) {
  return Glyph(" ", 1, style);
}

OutputCell OutputCell::RightHalf() {
  OutputCell cell;
  cell.cells = 0;
  return cell;
}

OutputCell OutputCell::Image() {
  OutputCell cell;
  cell.image = true;
  return cell;
}

bool OutputCell::LooksLike(const OutputCell& other) const {
  if (image || other.image) return image == other.image;
  if (cells != other.cells || text() != other.text()) return false;
  if (cells == 0) return true;    // the glyph to its left decides
  if (length == 0) return false;  // not known
  if (style.background != other.style.background || style.reverse != other.style.reverse)
    return false;
  if (IsBlank() && !style.reverse) return true;
  return style.foreground == other.style.foreground && style.bold == other.style.bold;
}

TerminalOutput::TerminalOutput(TerminalCodes codes) : codes_(std::move(codes)) {
  splitDefaults_ = codes_.defaultColours == kSplitDefaults;
}

std::string TerminalOutput::Format(const std::string& code, int a, int b) const {
  if (code.empty()) return {};
  const char* text = tiparm(code.c_str(), a, b);
  return text != nullptr ? std::string(text) : std::string();
}

const std::string& TerminalOutput::Colour(bool foreground, int colour) {
  const std::string& code = foreground ? codes_.foreground : codes_.background;
  if (colour >= 0 && colour < 256) {
    std::string& made = foreground ? foregrounds_[colour] : backgrounds_[colour];
    if (made.empty()) made = Format(code, colour);
    return made;
  }
  directColour_.clear();
  // The form every terminal of direct colour reads; setaf of a "-direct" entry would take a
  // value below 8 for an ANSI colour.
  if (IsDirectColour(colour) && !code.empty()) {
    directColour_ = foreground ? "\x1b[38;2;" : "\x1b[48;2;";
    directColour_ += std::to_string(colour >> 16 & 255) + ';' + std::to_string(colour >> 8 & 255) +
                     ';' + std::to_string(colour & 255) + 'm';
  }
  return directColour_;
}

bool TerminalOutput::Uncovers(int row, const OutputRow& wanted) const {
  for (int column = 0; column < kScreenColumns; ++column)
    if (wanted[column].image && !shown_[row][column].image) return true;
  return false;
}

void TerminalOutput::Painted(int row) {
  shown_[row].fill(OutputCell::Image());
}

void TerminalOutput::Overdrawn(int row) {
  for (auto& cell : shown_[row])
    if (!cell.image) cell = OutputCell{};
}

void TerminalOutput::Forget() {
  cursorKnown_ = false;
  styleKnown_ = false;
  charsetKnown_ = false;
}

std::string TerminalOutput::Reset() const {
  return charsetKnown_ && !codes_.shortReset.empty() ? codes_.shortReset : codes_.reset;
}

void TerminalOutput::Plain(std::string& out) {
  if (styleKnown_ && kv::Plain(style_)) return;
  out += codes_.reset;
  charsetKnown_ = true;
  style_ = CellStyle{};
  styleKnown_ = true;
}

void TerminalOutput::Clear(std::string& out) {
  Plain(out);
  out += codes_.clearScreen;
  for (auto& row : shown_) row.fill(OutputCell::Blank());
  cursorKnown_ = true;
  cursorRow_ = 0;
  cursorColumn_ = 0;
}

void TerminalOutput::MoveTo(int row, int column, std::string& out) {
  MoveCursor(row, column, out);
}

void TerminalOutput::MoveFar(int row, int column, std::string& out) {
  out += Format(codes_.moveTo, row, column);
  cursorKnown_ = false;
}

// The cells from..to-1 of the row written again as they are, when the style that is on shows
// them as they look now and that takes fewer than limit bytes.
bool TerminalOutput::GapAgain(int row, int from, int to, std::size_t limit,
                              std::string& bytes) const {
  if (!styleKnown_) return false;
  for (int column = from; column < to;) {
    const OutputCell& cell = shown_[row][column];
    if (cell.cells == 0 || cell.length == 0 || column + cell.cells > to) return false;
    OutputCell again = cell;
    again.style = style_;
    if (!again.LooksLike(cell)) return false;
    bytes += cell.text();
    if (bytes.size() >= limit) return false;
    column += cell.cells;
  }
  return true;
}

// n steps of one code, or one code of n steps, whichever is shorter; empty when there is none.
std::string TerminalOutput::Steps(const std::string& many, const std::string& one, int n) const {
  std::string best = many.empty() ? std::string() : Format(many, n);
  if (!one.empty() && (best.empty() || one.size() * static_cast<std::size_t>(n) < best.size())) {
    best.clear();
    for (int i = 0; i < n; ++i) best += one;
  }
  return best;
}

// The shortest way along the row from one column to another: steps, the column's own code,
// the cells between written again, or back to the start of the row and on from there.
// "\x01" when there is none (longer than any way there is).
std::string TerminalOutput::AlongRow(int row, int from, int to) const {
  static const std::string kNone(64, '\x01');
  if (from == to) return {};
  std::string best = codes_.column.empty() ? kNone : Format(codes_.column, to);
  auto consider = [&best](std::string way) {
    if (!way.empty() && way.size() < best.size()) best = std::move(way);
  };
  if (to > from) {
    consider(to - from == 1 && !codes_.forwardOne.empty() ? codes_.forwardOne
                                                          : Steps(codes_.forward, {}, to - from));
    consider(Steps({}, codes_.forwardOne, to - from));
    std::string again;
    if (GapAgain(row, from, to, best.size(), again)) consider(std::move(again));
    return best;
  }
  consider(Steps(codes_.back, codes_.backOne, from - to));
  if (!codes_.carriageReturn.empty()) {
    std::string home = AlongRow(row, 0, to);
    if (home.size() < kNone.size()) consider(codes_.carriageReturn + home);
  }
  return best;
}

void TerminalOutput::MoveCursor(int row, int column, std::string& out) {
  if (cursorKnown_ && cursorRow_ == row && cursorColumn_ == column) return;
  std::string best = Format(codes_.moveTo, row, column);
  if (cursorKnown_) {
    auto consider = [&best](const std::string& rows, const std::string& along) {
      if ((rows.empty() && along.empty()) || along.find('\x01') != std::string::npos) return;
      if (rows.size() + along.size() < best.size()) best = rows + along;
    };
    const int rows = row - cursorRow_;
    if (rows == 0) consider({}, AlongRow(row, cursorColumn_, column));
    if (rows > 0) {
      std::string down = Steps(codes_.down, codes_.downReturns ? "" : codes_.downOne, rows);
      if (!down.empty()) consider(down, AlongRow(row, cursorColumn_, column));
      if (codes_.downReturns && !codes_.downOne.empty())
        consider(Steps({}, codes_.downOne, rows), AlongRow(row, 0, column));
    }
    if (rows < 0) {
      std::string up = Steps(codes_.up, codes_.upOne, -rows);
      std::string index = Steps({}, codes_.reverseIndex, -rows);
      if (up.empty() || (!index.empty() && index.size() < up.size())) up = index;
      if (!up.empty()) consider(up, AlongRow(row, cursorColumn_, column));
    }
  }
  out += best;
  cursorKnown_ = true;
  cursorRow_ = row;
  cursorColumn_ = column;
}

// Whether the style that is on shows a cell of style as it should look.
bool TerminalOutput::StyleShows(const CellStyle& want, bool blank) const {
  // A blank shows neither its foreground nor boldness, except in reverse video.
  const bool foregroundShows = !blank || want.reverse;
  return styleKnown_ && style_.background == want.background && style_.reverse == want.reverse &&
         (!foregroundShows || style_.foreground == want.foreground) &&
         (blank || style_.bold == want.bold);
}

bool TerminalOutput::ContinuesStyle(int row, const OutputRow& wanted) const {
  for (int column = 0; column < kScreenColumns; ++column) {
    if (shown_[row][column].LooksLike(wanted[column])) continue;
    return wanted[column].cells != 0 && StyleShows(wanted[column].style, wanted[column].IsBlank());
  }
  return false;
}

// The codes that bring the terminal from style (not known: from anything) to one that shows want;
// style becomes what they set.
void TerminalOutput::SetStyleFrom(CellStyle& style, bool known, const CellStyle& want, bool blank,
                                  std::string& out) {
  const bool foregroundShows = !blank || want.reverse;
  const bool boldShows = !blank;
  if (!known || (style.reverse && !want.reverse) || (boldShows && style.bold && !want.bold)) {
    out += Reset();
    style = CellStyle{};
  }
  const int foreground = foregroundShows ? want.foreground : style.foreground;
  const bool foregroundBack = foreground == kTermDefault && style.foreground != kTermDefault;
  const bool backgroundBack = want.background == kTermDefault && style.background != kTermDefault;
  if (foregroundBack || backgroundBack) {
    if (splitDefaults_ && !(foregroundBack && backgroundBack)) {
      out += foregroundBack ? kDefaultForeground : kDefaultBackground;
      (foregroundBack ? style.foreground : style.background) = kTermDefault;
    } else if (!codes_.defaultColours.empty()) {
      out += codes_.defaultColours;
      style.foreground = style.background = kTermDefault;
    } else {
      out += Reset();
      style = CellStyle{};
    }
  }
  if (foreground != style.foreground) {
    out += Colour(true, foreground);
    style.foreground = foreground;
  }
  if (want.background != style.background) {
    out += Colour(false, want.background);
    style.background = want.background;
  }
  if (boldShows && want.bold && !style.bold) {
    out += codes_.bold;
    style.bold = true;
  }
  if (want.reverse && !style.reverse) {
    out += codes_.reverse;
    style.reverse = true;
  }
}

void TerminalOutput::SetStyle(const CellStyle& want, bool blank, std::string& out) {
  if (StyleShows(want, blank)) return;
  // Step by step from the style that is on, or from a reset when that is shorter (ESC[m where
  // it clears the one colour left on).
  CellStyle stepped = style_;
  std::string steps;
  SetStyleFrom(stepped, styleKnown_, want, blank, steps);
  if (styleKnown_ && charsetKnown_ && !codes_.shortReset.empty()) {
    CellStyle afresh;
    std::string reset = codes_.shortReset;
    SetStyleFrom(afresh, true, want, blank, reset);
    if (reset.size() < steps.size()) {
      steps = std::move(reset);
      stepped = afresh;
    }
  }
  if (steps.find(codes_.reset) != std::string::npos) charsetKnown_ = true;
  out += steps;
  style_ = stepped;
  styleKnown_ = true;
}

bool TerminalOutput::Fits(const OutputCell& cell) const {
  return cell.IsBlank() && cell.style.background == kTermDefault && !cell.style.reverse;
}

void TerminalOutput::Row(int row, const OutputRow& wanted, std::string& out) {
  OutputRow& shown = shown_[row];
  for (int column = 0; column < kScreenColumns;) {
    const OutputCell& cell = wanted[column];
    if (shown[column].LooksLike(cell)) {
      ++column;
      continue;
    }
    if (cell.image) {
      ++column;  // drawn with the picture, if at all
      continue;
    }
    if (cell.cells == 0) {
      // The right half of a glyph that stands unchanged, beside a cell that was something
      // else: the whole glyph is written again.
      if (column > 0 && wanted[column - 1].cells == 2) {
        shown[column - 1] = OutputCell{};
        --column;
      } else {
        shown[column] = OutputCell::RightHalf();
        ++column;
      }
      continue;
    }
    // Blanks to the end of the row: one erase instead of the cells, when that is shorter.
    if (!codes_.clearToEnd.empty() && Fits(cell)) {
      int last = -1;
      bool allBlank = true;
      for (int c = column; c < kScreenColumns && allBlank; ++c) {
        allBlank = Fits(wanted[c]);
        if (!shown[c].LooksLike(wanted[c])) last = c;
      }
      if (allBlank && last - column + 1 > static_cast<int>(codes_.clearToEnd.size())) {
        MoveCursor(row, column, out);
        SetStyle(CellStyle{}, true, out);
        out += codes_.clearToEnd;
        std::fill(shown.begin() + column, shown.end(), OutputCell::Blank());
        break;
      }
    }
    if (codes_.lastCellScrolls && row == kScreenRows - 1 && column + cell.cells >= kScreenColumns)
      break;
    MoveCursor(row, column, out);
    SetStyle(cell.style, cell.IsBlank(), out);
    out += cell.text();
    // A glyph written over half of a two-cell one erases its other half.
    int end = column + cell.cells;
    if (shown[column].cells == 2 && cell.cells == 1 && column + 1 < kScreenColumns)
      shown[column + 1] = OutputCell{};
    if (end < kScreenColumns && shown[end - 1].cells == 2 && cell.cells == 2)
      shown[end] = OutputCell{};
    shown[column] = cell;
    if (cell.cells == 2 && column + 1 < kScreenColumns) shown[column + 1] = OutputCell::RightHalf();
    cursorColumn_ = end;
    // At the right edge the cursor may wait to wrap: its place is not known.
    if (cursorColumn_ >= kScreenColumns) cursorKnown_ = false;
    column = end;
  }
}

}  // namespace kv
