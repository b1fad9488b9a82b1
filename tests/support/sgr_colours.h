// The colours in a terminal's bytes: what a program sent (every SGR colour, checked against its
// range), and the cells of a pane as tmux's capture-pane -e gives them back.
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/quarter_picture.h"

namespace kv::test {

// The SGR parameters of each "ESC [ ... m" in bytes, as numbers; a colon-separated form (which
// not every terminal reads) is noted as such.
inline std::vector<std::vector<int>> SgrSequences(const std::string& bytes,
                                                  std::vector<std::string>* colonForms = nullptr) {
  std::vector<std::vector<int>> sequences;
  static const std::regex kSgr("\x1b\\[([0-9;:]*)m");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), kSgr);
       it != std::sregex_iterator(); ++it) {
    const std::string params = (*it)[1];
    if (params.find(':') != std::string::npos) {
      if (colonForms != nullptr) colonForms->push_back(params);
      continue;
    }
    std::vector<int> p;
    std::stringstream in(params);
    for (std::string part; std::getline(in, part, ';');)
      p.push_back(part.empty() ? 0 : std::stoi(part));
    if (p.empty()) p.push_back(0);
    sequences.push_back(std::move(p));
  }
  return sequences;
}

struct SgrColours {
  int palette = 0;  // 38;5 and 48;5
  int direct = 0;   // 38;2 and 48;2
  std::vector<std::string>
      wrong;  // the sequences out of range or of a form not every terminal reads
};

inline SgrColours ColoursSent(const std::string& bytes) {
  SgrColours found;
  for (const auto& p : SgrSequences(bytes, &found.wrong)) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (p[i] != 38 && p[i] != 48) continue;
      std::string shown;
      for (int n : p) shown += std::to_string(n) + ";";
      if (i + 2 < p.size() && p[i + 1] == 5) {
        ++found.palette;
        if (p[i + 2] > 255) found.wrong.push_back(shown);
        i += 2;
      } else if (i + 4 < p.size() && p[i + 1] == 2) {
        ++found.direct;
        if (p[i + 2] > 255 || p[i + 3] > 255 || p[i + 4] > 255) found.wrong.push_back(shown);
        i += 4;
      } else {
        found.wrong.push_back(shown);
      }
    }
  }
  return found;
}

// A cell of a captured pane: its character and the colours it shows it in (-1: the terminal's
// own).
struct PaneCell {
  std::string glyph;
  int foreground = -1;  // a palette number, or a direct colour (kDirectColour bit set)
  int background = -1;
};

// A colour of a pane cell as RGB, xterm's for a palette number.
inline Rgb RgbOf(int colour) {
  if (colour >= 0 && (colour & (1 << 24)) != 0)
    return Rgb{colour >> 16 & 255, colour >> 8 & 255, colour & 255};
  return XtermColour(colour < 0 ? 0 : colour & 255);
}

// One row of capture-pane -e: its cells, one UTF-8 character each, in the colours that the SGR
// sequences before them set (tmux starts each row from the terminal's own colours).
inline std::vector<PaneCell> PaneCells(const std::string& row) {
  std::vector<PaneCell> cells;
  int foreground = -1, background = -1;
  for (std::size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b') {
      std::size_t end = row.find_first_of("ABCDEFGHJKLMSTfhlmnsu", i + 2);
      if (end == std::string::npos) break;
      if (row[end] == 'm') {
        for (const auto& p : SgrSequences(row.substr(i, end - i + 1))) {
          for (std::size_t k = 0; k < p.size(); ++k) {
            int n = p[k];
            if (n == 0) foreground = background = -1;
            if (n == 39) foreground = -1;
            if (n == 49) background = -1;
            if (n >= 30 && n <= 37) foreground = n - 30;
            if (n >= 40 && n <= 47) background = n - 40;
            if (n >= 90 && n <= 97) foreground = n - 90 + 8;
            if (n >= 100 && n <= 107) background = n - 100 + 8;
            if ((n == 38 || n == 48) && k + 2 < p.size() && p[k + 1] == 5) {
              (n == 38 ? foreground : background) = p[k + 2];
              k += 2;
            } else if ((n == 38 || n == 48) && k + 4 < p.size() && p[k + 1] == 2) {
              (n == 38 ? foreground : background) =
                  (1 << 24) | p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
              k += 4;
            }
          }
        }
      }
      i = end + 1;
      continue;
    }
    std::size_t length = 1;
    auto lead = static_cast<unsigned char>(row[i]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    cells.push_back(PaneCell{row.substr(i, length), foreground, background});
    i += length;
  }
  return cells;
}

}  // namespace kv::test
