// The alignment slip as the printer receives it: printed from the set-up
// screen's code on the script backend, in every direction, and read back
// through the printer model. Every box of the card must be struck once, on
// the lines the direction gives, with the caption on a line of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dotmatrix/dotmatrix_setup_screen.h"
#include "dotmatrix/slip_bytes.h"
#include "escp_interpreter.h"
#include "support/script_platform.h"

namespace marcatto {
namespace {

// The caption of the alignment slip, without its spaces (a space leaves no
// glyph), as much of it as each direction prints.
const std::string kCaption = "Marcatto! 2.08 Centraggio #.12345";
std::string withoutSpaces(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch != ' ') out.push_back(ch);
  }
  return out;
}

// The card column a line of the horizontal directions prints: one line per
// odd column, 1/6 inch apart, from column 9 up (Orizzontale) or 33 down.
int cardColumn(int direction, int y, int firstY) {
  const int line = (y - firstY) / kEscpLineFeed;
  return direction == kOrizzontale ? 9 + 2 * line : 33 - 2 * line;
}

TEST(AlignmentSlip, EveryBoxStruckOnceInEveryDirection) {
  const struct {
    const char* what;
    uint8_t direction;
    int sentLines;       // line feeds
    size_t glyphLines;   // lines that carry a glyph
    size_t captionLine;  // its place among them, from the top
    std::string caption;
  } cases[] = {
      // Columns 9-33 of the card, 13 lines, of which 29 and 31 hold no box;
      // the caption goes in the line of column 31. Orizzontale goes on to 39.
      {"Orizzontale INVerso", kOrizzontaleInverso, 13, 12, 1, kCaption},
      {"Orizzontale", kOrizzontale, 16, 12, 10, kCaption},
      // One line per image row; boxes on rows 4-13, 16 and 20-39, and the
      // caption's row prints columns 7-36 forwards, or 37-7 of the reversed one.
      {"Verticale", kVerticale, 40, 32, 31, kCaption.substr(0, 30)},
      {"Verticale INVerso", kVerticaleInverso, 40, 32, 0, kCaption.substr(2)},
  };
  for (const auto& c : cases) {
    ScriptPlatform p;
    PrintSettings settings;
    settings.slip.printDirection = c.direction;
    Ui ui{p, settings};
    SlipImage image;
    ASSERT_TRUE(p.run([&] { printDotMatrixTestSlip(ui, image, "2.08"); }).returned) << c.what;
    const std::vector<uint8_t>& bytes = p.device(PortKind::Lpt, 0).received;
    const InterpretedStream printed = interpretEscp(bytes);
    EXPECT_TRUE(printed.errors.empty()) << c.what << ": " << printed.errors.front().message;
    ASSERT_EQ(printed.pages.size(), 1u) << c.what << ": one card, ended by its form feed";
    EXPECT_EQ(bytes.back(), 0x0C) << c.what;
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x0A), c.sentLines) << c.what;

    std::set<std::pair<int, int>> marks;
    std::set<int> markLines;
    std::map<int, std::vector<PlacedGlyph>> lines;  // by y, top first
    size_t markCount = 0;
    for (const PlacedGlyph& g : printed.pages[0].glyphs) {
      lines[g.y].push_back(g);
      if (g.byte != markChar) continue;
      ++markCount;
      marks.insert({g.x, g.y});
      markLines.insert(g.y);
    }
    EXPECT_EQ(markCount, 221u) << c.what;
    EXPECT_EQ(marks.size(), 221u) << c.what << ": no box struck twice";
    ASSERT_EQ(lines.size(), c.glyphLines) << c.what;
    EXPECT_EQ(markLines.size(), c.glyphLines - 1) << c.what << ": the caption's line holds no box";

    auto captionLine = lines.begin();
    std::advance(captionLine, static_cast<long>(c.captionLine));
    std::vector<PlacedGlyph> glyphs = captionLine->second;
    std::sort(glyphs.begin(), glyphs.end(), [](const PlacedGlyph& a, const PlacedGlyph& b) { return a.x < b.x; });
    std::string text;
    for (const PlacedGlyph& g : glyphs) text.push_back(static_cast<char>(g.byte));
    EXPECT_EQ(text, withoutSpaces(c.caption)) << c.what;

    if (c.direction == kOrizzontale || c.direction == kOrizzontaleInverso) {
      const int firstY = lines.begin()->first;
      std::set<int> struck;
      for (int y : markLines) struck.insert(cardColumn(c.direction, y, firstY));
      EXPECT_EQ(struck, (std::set<int>{9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 33})) << c.what;
      EXPECT_EQ(cardColumn(c.direction, captionLine->first, firstY), 31) << c.what;
    }
  }
}

TEST(AlignmentSlip, DefaultSettingsOpenWithTheSetUpBytes) {
  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};
  SlipImage image;
  ASSERT_TRUE(p.run([&] { printDotMatrixTestSlip(ui, image, "2.08"); }).returned);
  const std::vector<uint8_t>& bytes = p.device(PortKind::Lpt, 0).received;
  const std::vector<uint8_t> opening{0x1B, 0x40, 0x1B, 0x4D, 0x1B, 0x45, 0x1B,
                                     0x6C, 0x00, 0x1B, 0x6A, 0x05, 0x1B, 0x38};
  ASSERT_GE(bytes.size(), opening.size());
  EXPECT_TRUE(std::equal(opening.begin(), opening.end(), bytes.begin()));
}

}  // namespace
}  // namespace marcatto
