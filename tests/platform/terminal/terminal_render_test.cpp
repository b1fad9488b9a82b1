#include "platform/terminal/terminal_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/sgr_colours.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::Sjis;

// The graphics characters of one row of cells, a blank where there is none.
std::string GraphicsRow(const GraphicsCells& cells, int row) {
  std::string out;
  for (const auto& cell : cells[row]) out += cell.glyph != nullptr ? cell.glyph : " ";
  return out;
}

// A row built from pieces: (first column, text) pairs over blanks, columns 0-based.
std::string RowOf(const std::vector<std::pair<int, std::string>>& pieces, const char* fill = " ") {
  std::vector<std::string> cells(kScreenColumns, " ");
  for (const auto& [column, glyph] : pieces) cells[column] = glyph;
  std::string out;
  for (const auto& cell : cells) out += cell == " " ? fill : cell;
  return out;
}

// The selector's frame, drawn as the screen layout draws it.
void DrawSelectorFrame(GraphicsMemory& graphics) {
  graphics.DrawLine(4, 24, 636, 393, 4, 1);
  graphics.DrawLine(4, 360, 636, 360, 4, 0);
  graphics.DrawLine(115, 24, 115, 360, 4, 0);
  for (int i = 1; i <= 10; ++i) graphics.DrawLine(56 * i + 3, 360, 56 * i + 3, 392, 4, 0);
  graphics.DrawLine(283, 361, 283, 392, 2, 0);
}

TEST(TerminalGraphicsTest, SelectorFrameComesOutAsACleanFrame) {
  GraphicsMemory graphics;
  DrawSelectorFrame(graphics);
  GraphicsCells cells = RenderGraphicsCells(graphics, 0);

  // Columns of the separators between the function-key labels: x = 56 i + 3.
  std::vector<int> separators;
  for (int i = 1; i <= 10; ++i) separators.push_back((56 * i + 3) / 8);
  auto withSeparators = [&](const char* edgeLeft, const char* middle, const char* edgeRight,
                            const char* fill) {
    std::vector<std::pair<int, std::string>> pieces{{0, edgeLeft}, {79, edgeRight}};
    for (int column : separators) pieces.push_back({column, column == 14 ? "┼" : middle});
    return RowOf(pieces, fill);
  };

  EXPECT_EQ(GraphicsRow(cells, 0), RowOf({}));
  EXPECT_EQ(GraphicsRow(cells, 1), RowOf({{0, "┌"}, {14, "┬"}, {79, "┐"}}, "─"));
  for (int row = 2; row <= 21; ++row)
    EXPECT_EQ(GraphicsRow(cells, row), RowOf({{0, "│"}, {14, "│"}, {79, "│"}})) << row;
  EXPECT_EQ(GraphicsRow(cells, 22), withSeparators("├", "┬", "┤", "─"));
  std::vector<std::pair<int, std::string>> bars{{0, "│"}, {79, "│"}};
  for (int column : separators) bars.push_back({column, "│"});
  EXPECT_EQ(GraphicsRow(cells, 23), RowOf(bars));
  std::vector<std::pair<int, std::string>> feet{{0, "└"}, {79, "┘"}};
  for (int column : separators) feet.push_back({column, "┴"});
  EXPECT_EQ(GraphicsRow(cells, 24), RowOf(feet, "─"));

  // The frame is in graphics colour 4; the separator redrawn at x 283 is in colour 2 where it
  // makes most of the cell.
  EXPECT_EQ(cells[1][5].colour, 4);
  EXPECT_EQ(cells[23][35].colour, 2);
  EXPECT_EQ(cells[24][35].colour, 2);
  EXPECT_EQ(cells[22][35].colour, 4);
}

TEST(TerminalGraphicsTest, ArmsFollowWhereLinesCrossTheCellBorders) {
  GraphicsMemory graphics;
  // A line along the top pixel row of cell row 1 must not grow arms into row 0.
  graphics.DrawLine(0, 16, 639, 16, 7, 0);
  graphics.DrawLine(20, 16, 20, 100, 7, 0);
  // A line that ends inside cells: lone arms at both ends.
  graphics.DrawLine(4, 200, 30, 200, 7, 0);
  // Short strokes that never leave their cell.
  graphics.DrawLine(321, 300, 325, 300, 7, 0);
  graphics.DrawLine(340, 290, 340, 298, 7, 0);
  // Along the left edge of the screen (no arm out of it) and down to its bottom (one arm on).
  graphics.DrawLine(0, 300, 0, 399, 7, 0);
  GraphicsCells cells = RenderGraphicsCells(graphics, 0);

  EXPECT_EQ(GraphicsRow(cells, 0), RowOf({}));
  EXPECT_EQ(GraphicsRow(cells, 1), RowOf({{2, "┬"}}, "─"));
  EXPECT_EQ(GraphicsRow(cells, 6), RowOf({{2, "╵"}}));  // the vertical ends at y 100
  EXPECT_EQ(GraphicsRow(cells, 12), RowOf({{0, "╶"}, {1, "─"}, {2, "─"}, {3, "╴"}}));
  EXPECT_EQ(GraphicsRow(cells, 18), RowOf({{0, "╷"}, {40, "─"}, {42, "│"}}));
  EXPECT_EQ(GraphicsRow(cells, 24), RowOf({{0, "│"}}));
}

TEST(TerminalGraphicsTest, ShowsEachPageWithItsGraphicsColours) {
  GraphicsMemory graphics;
  graphics.DrawLine(0, 40, 639, 40, 12, 0);
  graphics.WritePort(0xA6, 1);
  graphics.DrawLine(0, 200, 639, 200, 8, 0);  // page 1 only
  GraphicsCells page0 = RenderGraphicsCells(graphics, 0);
  GraphicsCells page1 = RenderGraphicsCells(graphics, 1);
  EXPECT_EQ(page0[2][10].colour, 12);
  EXPECT_EQ(page0[12][10].glyph, nullptr);
  ASSERT_NE(page1[12][10].glyph, nullptr);
  EXPECT_EQ(page1[12][10].colour, 8);
  EXPECT_EQ(page1[2][10].glyph, nullptr);
}

struct PaletteColourCase {
  const char* what;
  PaletteLevels levels;  // blue, red, green
  int ansi;
  int cube;
};

// What the palette ports hold decides the terminal colour: with the power-on palette colour 4 is
// green and colour 2 red, as on the machine, and a changed palette changes what is shown.
TEST(TerminalGraphicsTest, PaletteLevelsChooseTheTerminalColour) {
  const PaletteColourCase cases[] = {
      {"green at full level", {0, 0, 15}, kTermGreen, 16 + 6 * 5},
      {"red at full level", {0, 15, 0}, kTermRed, 16 + 36 * 5},
      {"blue at full level", {15, 0, 0}, kTermBlue, 16 + 5},
      {"black", {0, 0, 0}, kTermBlack, 16},
      {"white at half level stays white", {7, 7, 7}, kTermWhite, 16 + 36 * 2 + 6 * 2 + 2},
      {"orange: red with some green", {0, 15, 8}, kTermYellow, 16 + 36 * 5 + 6 * 3},
      {"dark cyan", {5, 0, 6}, kTermCyan, 16 + 6 * 2 + 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TerminalColourOf(c.levels, 8), c.ansi);
    EXPECT_EQ(TerminalColourOf(c.levels, 256), c.cube);
    EXPECT_EQ(TerminalColourOf(c.levels, kDirectColours),
              DirectColour(c.levels.red * 17, c.levels.green * 17, c.levels.blue * 17));
  }
  PalettePorts palette;
  EXPECT_EQ(TerminalColourOf(palette.Colour(4), 8), kTermGreen);
  EXPECT_EQ(TerminalColourOf(palette.Colour(2), 8), kTermRed);
  unsigned long before = palette.generation();
  palette.WritePort(kPortPaletteSelect, 4);
  palette.WritePort(kPortPaletteRed, 15);
  palette.WritePort(kPortPaletteGreen, 0);
  EXPECT_EQ(TerminalColourOf(palette.Colour(4), 8), kTermRed);
  EXPECT_GT(palette.generation(), before);
}

TEST(TerminalComposeTest, TextCoversTheGraphicsAndBlankCellsShowIt) {
  GraphicsMemory graphics;
  TextScreen screen(graphics);
  graphics.DrawLine(0, 24, 639, 24, 4, 0);  // through text row 2
  screen.SetColour(6);
  screen.Locate(2, 1);
  screen.Print("AB " + Sjis(u8"漢") + "C");
  screen.SetColour(12);
  screen.Locate(2, 10);
  screen.Print("  ");  // a reverse blank is a coloured bar over the line
  screen.SetColour(7);
  screen.Locate(2, 20);
  screen.Print("X");
  screen.ScrollDown(2, 3);  // row 2 keeps its bytes but hides them; row 3 gets the text
  screen.SetColour(6);
  screen.Locate(2, 30);
  screen.Print("Y");

  GraphicsCells cells = RenderGraphicsCells(graphics, 0);
  auto find = [](const std::vector<ScreenGlyph>& glyphs, int column) {
    for (const auto& glyph : glyphs)
      if (glyph.column == column) return glyph;
    return ScreenGlyph{-1, 0, "", -1};
  };

  std::vector<ScreenGlyph> hidden = ComposeRow(screen, cells, 2);
  EXPECT_EQ(find(hidden, 0).utf8, "─");  // hidden text shows the line beneath
  EXPECT_EQ(find(hidden, 0).colour, 4);
  EXPECT_TRUE(find(hidden, 0).graphics);
  EXPECT_EQ(find(hidden, 9).utf8, "─");  // hidden, so no bar either
  EXPECT_EQ(find(hidden, 29).utf8, "Y");
  EXPECT_EQ(find(hidden, 29).colour, 6);

  std::vector<ScreenGlyph> text = ComposeRow(screen, cells, 3);
  EXPECT_EQ(find(text, 0).utf8, "A");
  EXPECT_EQ(find(text, 2).utf8, " ");  // no line through row 3
  ScreenGlyph wide = find(text, 3);
  EXPECT_EQ(wide.utf8, "漢");
  EXPECT_EQ(wide.cells, 2);
  EXPECT_EQ(find(text, 4).column, -1);  // covered by the wide glyph
  EXPECT_EQ(find(text, 5).utf8, "C");
  EXPECT_EQ(find(text, 9).colour, 12);
  EXPECT_EQ(find(text, 9).utf8, " ");
  EXPECT_EQ(find(text, 19).utf8, "X");

  // Over the line itself: a blank cell in a normal colour shows it, a reverse blank does not.
  screen.SetColour(0);
  screen.Locate(2, 1);
  screen.Print("   ");
  screen.SetColour(15);
  screen.Print(" ");
  std::vector<ScreenGlyph> over = ComposeRow(screen, cells, 2);
  EXPECT_EQ(find(over, 1).utf8, "─");
  EXPECT_EQ(find(over, 3).utf8, " ");
  EXPECT_EQ(find(over, 3).colour, 15);
}

// The contrast of two colours as WCAG reckons it, for checking what the renderer chose.
double Contrast(const test::Rgb& a, const test::Rgb& b) {
  auto luminance = [](const test::Rgb& c) {
    auto linear = [](int v) {
      double x = v / 255.0;
      return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
  };
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text over a picture, in every colour on every kind of picture colour and terminal: each glyph
// and each blank between the words of its field stands on a background of the terminal's range
// that keeps a contrast of 4.5 : 1 with the text's own colour, the picture's colour where that
// already does (at 8 colours, where none does, the most readable one); the blanks outside the
// fields show the picture.
TEST(TerminalComposeTest, TextOverAPictureStaysReadable) {
  struct Shade {
    const char* what;
    int rgb;
  };
  const Shade shades[] = {{"black", 0x000000},     {"white", 0xffffff}, {"mid grey", 0x777777},
                          {"orange", 0xff8800},    {"blue", 0x0000ff},  {"yellow", 0xffff00},
                          {"dark teal", 0x004444}, {"pink", 0xffaacc}};
  const int terminals[] = {kDirectColours, 256, 16, 8};
  GraphicsMemory graphics;
  TextScreen screen(graphics);
  const GraphicsCells noLines{};
  for (int terminal : terminals) {
    for (const Shade& shade : shades) {
      PictureCells picture{};
      for (auto& row : picture)
        for (auto& cell : row) cell = PictureCell{{"\u2580"}, 1, 2, shade.rgb};
      for (int colour = 0; colour < 8; ++colour) {
        SCOPED_TRACE(std::string(shade.what) + ", text colour " + std::to_string(colour) +
                     ", terminal of " + std::to_string(terminal) + " colours");
        screen.ClearText();
        screen.SetColour(colour);
        screen.Locate(5, 3);
        screen.Print("A       .MID Two words");
        std::vector<ScreenGlyph> row = ComposeRow(screen, noLines, 5, &picture, terminal);
        for (const ScreenGlyph& glyph : row) {
          const bool inField = glyph.column >= 2 && glyph.column < 24;
          if (!inField) {
            EXPECT_EQ(glyph.utf8, "\u2580") << "column " << glyph.column;
            continue;
          }
          ASSERT_TRUE(glyph.picture) << "column " << glyph.column;
          EXPECT_EQ(glyph.utf8, std::string(1, "A       .MID Two words"[glyph.column - 2]));
          for (int c : {glyph.foreground, glyph.background}) {
            if (terminal == kDirectColours) {
              EXPECT_TRUE(IsDirectColour(c) || (c >= 0 && c < 8)) << c;
            } else {
              EXPECT_TRUE(c >= 0 && c < std::min(terminal, 256)) << c;
            }
          }
          const double contrast =
              Contrast(test::RgbOf(glyph.background), test::RgbOf(glyph.foreground));
          // Eight colours may hold no background that readable: then the best of them.
          double best = 0;
          if (terminal == 8) {
            for (int c = 0; c < 8; ++c)
              best = std::max(best, Contrast(test::RgbOf(c), test::RgbOf(glyph.foreground)));
          }
          EXPECT_GE(contrast, terminal == 8 ? std::min(4.5, best) : 4.5)
              << "column " << glyph.column;
        }
      }
    }
  }
  // A picture colour that is readable already is kept as it is.
  PictureCells dark{};
  for (auto& row : dark)
    for (auto& cell : row) cell = PictureCell{{"\u2580"}, 1, 2, 0x112233};
  screen.ClearText();
  screen.SetColour(7);
  screen.Locate(5, 3);
  screen.Print("X");
  std::vector<ScreenGlyph> row = ComposeRow(screen, noLines, 5, &dark, kDirectColours);
  ASSERT_EQ(row[2].utf8, "X");
  EXPECT_EQ(row[2].foreground, DirectColour(255, 255, 255));
  EXPECT_EQ(row[2].background, DirectColour(0x11, 0x22, 0x33));
}

TEST(TerminalStyleTest, MapsTheTextColours) {
  struct Case {
    int colour;
    CellStyle withColours;
    CellStyle without;
  };
  const std::vector<Case> cases{
      {0, {kTermBlack, kTermDefault, false, false}, {kTermDefault, kTermDefault, false, false}},
      {1, {kTermBlue, kTermDefault, false, false}, {kTermDefault, kTermDefault, false, true}},
      {2, {kTermGreen, kTermDefault, false, false}, {kTermDefault, kTermDefault, false, true}},
      {3, {kTermCyan, kTermDefault, false, false}, {kTermDefault, kTermDefault, false, true}},
      {4, {kTermRed, kTermDefault, false, false}, {kTermDefault, kTermDefault, false, true}},
      {5, {kTermMagenta, kTermDefault, false, false}, {kTermDefault, kTermDefault, false, true}},
      {6, {kTermYellow, kTermDefault, false, false}, {kTermDefault, kTermDefault, false, true}},
      // White is the terminal's own text colour.
      {7, {kTermDefault, kTermDefault, false, false}, {kTermDefault, kTermDefault, false, false}},
      // Reverse video: the background takes the colour, the text is black.
      {8, {kTermBlack, kTermBlack, false, false}, {kTermDefault, kTermDefault, true, false}},
      {9, {kTermBlack, kTermBlue, false, false}, {kTermDefault, kTermDefault, true, false}},
      {12, {kTermBlack, kTermRed, false, false}, {kTermDefault, kTermDefault, true, false}},
      {14, {kTermBlack, kTermYellow, false, false}, {kTermDefault, kTermDefault, true, false}},
      {15, {kTermBlack, kTermWhite, false, false}, {kTermDefault, kTermDefault, true, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StyleOf(c.colour, true), c.withColours) << c.colour;
    EXPECT_EQ(StyleOf(c.colour, false), c.without) << c.colour;
  }
}

}  // namespace
}  // namespace kv
