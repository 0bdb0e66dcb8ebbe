// An independent check of the slip bytes: a slip is printed through the
// printer model, and from the placed glyphs alone the test checks that the
// card shows exactly the slip's marks and caption, each where its print
// direction puts it. The expected positions come from the card geometry of
// each direction written out here, not from the byte builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dotmatrix/slip_bytes.h"
#include "dotmatrix/slip_image.h"
#include "escp_interpreter.h"

namespace marcatto {
namespace {

using Cell = std::pair<int, int>;  // (row, column) of the image

// The fixed slip and the cells it marks, worked out by hand from the card.
const std::vector<uint8_t> kNumbers{1, 10, 11, 45, 81, 90, 33};
const std::vector<Cell> kMarkedCells{
    {4, 9},   {13, 9},  {4, 11},  {8, 17}, {4, 25}, {13, 25}, {6, 15},  // the numbers
    {13, 33},                                                           // multiple 20
    {16, 9},  {16, 27}, {16, 33},                                       // Bari, Venezia, Tutte
    {24, 9},  {26, 9},                                                  // total 14460: 10000 + 4000 shown
    {24, 11},                                                           // Estratto 10000
    {28, 13},                                                           // Ambo 2000
    {29, 15}, {30, 15},                                                 // Terno 1500
    {30, 17}, {31, 17}, {35, 17},                                       // Quaterna 950
    {39, 19},                                                           // Cinquina 10
};
const std::string kCaption = "Marcatto! 2.08 RID90 #.7";

struct Calibration {
  const char* what;
  int16_t topFine;
  int16_t lateralShift;
  int16_t lateralFine;
  uint8_t forceCarriageReturn;
  uint8_t printNameSerial;
  bool factorySpacing;
};

PrintSettings settingsFor(const Calibration& calibration) {
  PrintSettings settings;
  settings.slip.wheels = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
  settings.slip.stakes = {10000, 2000, 1500, 950, 10};
  settings.slip.multiple = 20;
  settings.slip.topFine = calibration.topFine;
  settings.slip.lateralShift = calibration.lateralShift;
  settings.slip.lateralFine = calibration.lateralFine;
  settings.slip.forceCarriageReturn = calibration.forceCarriageReturn;
  settings.slip.printNameSerial = calibration.printNameSerial;
  settings.slip.paperSensor = kYes;
  if (!calibration.factorySpacing) {
    for (int i = 0; i < kSpacingCount; ++i) settings.spacing.spacing[i] = static_cast<int16_t>(5 + 3 * i);
  }
  return settings;
}

// Where each direction puts things on the card, in the printer model's units
// (x 1/120 inch, y 1/216 inch). The slip is printed at 12 cpi: a character
// is 10 units wide, a line 36 high; the left margin is `lateralShift` columns
// and the first line lies `topFine` below the start.
class CardGeometry {
 public:
  CardGeometry(const PrintSettings& settings, int direction) : s_(settings.spacing.spacing), direction_(direction) {
    margin_ = (settings.slip.lateralShift & 0xFF) * kChar;
    top_ = settings.slip.topFine;
    lateralFine_ = settings.slip.lateralFine;
  }

  std::pair<int, int> cell(int row, int column) const {
    switch (direction_) {
      case kVerticale:  // rows upwards, one line each; gaps above rows 34, 29, 24, 15, 2
        return {margin_ + kChar * column, top_ + kLine * (39 - row) + gapsFrom(row)};
      case kVerticaleInverso:  // rows downwards, each printed right to left from column 37
        return {margin_ + kChar * (37 - column), top_ + kLine * row + gapsTo(row)};
      case kOrizzontale:  // one line per odd column from 9, rows along it two characters apart
        return {margin_ + alongOrizzontale(row), top_ + kLine * ((column - 9) / 2)};
      case kOrizzontaleInverso:  // one line per odd column from 33 down, rows from 39 down
        return {margin_ + lineShift() + alongOrizzontaleInverso(row), top_ + kLine * ((33 - column) / 2)};
    }
    return {0, 0};
  }

  // Character i of the caption, or nothing when this direction's line does
  // not reach it. `caption` is the text without the Orizzontale lead spaces.
  std::optional<std::pair<int, int>> captionCharacter(int i, int length) const {
    switch (direction_) {
      case kVerticale:  // row 1 from column 7; columns past 36 are not printed
        if (7 + i > 36) return std::nullopt;
        return cell(1, 7 + i);
      case kVerticaleInverso:  // row 0, reversed from column 6 + length; only columns to 37 print
        if (6 + length - i > 37) return std::nullopt;
        return cell(0, 6 + length - i);
      case kOrizzontale:  // the line of column 31 from where row 15 would be, after five spaces
        return std::make_pair(margin_ + alongOrizzontale(15) + kChar * (5 + i), top_ + kLine * 11);
      case kOrizzontaleInverso:  // the line of column 31 after six spaces
        return std::make_pair(margin_ + lineShift() + kChar * (6 + i), top_ + kLine * 1);
    }
    return std::nullopt;
  }

  // Orizzontale turns emphasis off with the caption, for the lines after it.
  bool emphasisedCell(int column, bool caption) const {
    return !(direction_ == kOrizzontale && caption && column > 31);
  }
  bool emphasisedCaption() const { return direction_ != kOrizzontale; }

 private:
  static constexpr int kChar = 10;
  static constexpr int kLine = 36;

  int low(int16_t value) const { return value & 0xFF; }
  int gapsFrom(int row) const {
    const std::pair<int, int> gaps[] = {{34, 0}, {29, 1}, {24, 2}, {15, 3}, {2, 4}};
    int sum = 0;
    for (auto [gapRow, entry] : gaps) sum += gapRow >= row ? low(s_[entry]) : 0;
    return sum;
  }
  int gapsTo(int row) const {
    const std::pair<int, int> gaps[] = {{0, 9}, {19, 8}, {25, 7}, {30, 6}, {35, 5}};
    int sum = 0;
    for (auto [gapRow, entry] : gaps) sum += gapRow <= row ? low(s_[entry]) : 0;
    return sum;
  }
  // Rows 1, 24, 29 and 34 and the space after each are widened by A-D.
  int alongOrizzontale(int row) const {
    int x = 0;
    for (int q = 0; q < row; ++q) {
      int extra = q == 1 ? low(s_[10]) : q == 24 ? low(s_[11]) : q == 29 ? low(s_[12]) : q == 34 ? low(s_[13]) : 0;
      x += 2 * (kChar + extra);
    }
    return x;
  }
  // The cells of rows 35, 30 and 25 alone are widened by G, F and E.
  int alongOrizzontaleInverso(int row) const {
    int x = kChar * 2 * (39 - row);
    if (row < 35) x += low(s_[16]);
    if (row < 30) x += low(s_[15]);
    if (row < 25) x += low(s_[14]);
    return x;
  }
  int lineShift() const { return lateralFine_ == 0 ? 0 : kChar + low(lateralFine_); }

  std::array<int16_t, kSpacingCount> s_;
  int direction_;
  int margin_ = 0;
  int top_ = 0;
  int16_t lateralFine_ = 0;
};

using Key = std::tuple<int, int, int, bool>;  // y, x, byte, emphasised

std::vector<Key> sorted(std::vector<Key> keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::string describe(const std::vector<Key>& keys) {
  std::ostringstream out;
  for (auto [y, x, byte, emphasised] : keys) {
    out << "(" << x << "," << y << " " << std::hex << byte << std::dec << (emphasised ? " E" : "") << ") ";
  }
  return out.str();
}

TEST(SlipOracle, EveryDirectionPrintsExactlyTheSlipWhereTheCardExpectsIt) {
  const Calibration calibrations[] = {
      {"factory calibration", -5, 0, 0, kNo, kYes, true},
      {"shifted and stretched", 40, 3, 4, kYes, kYes, false},
      {"no caption", 0, 1, 7, kNo, kNo, false},
  };
  for (const Calibration& calibration : calibrations) {
    for (int direction = kVerticale; direction <= kOrizzontaleInverso; ++direction) {
      SCOPED_TRACE(std::string(calibration.what) + ", direction " + std::to_string(direction));
      const PrintSettings settings = settingsFor(calibration);
      SlipImage image;
      composeSlipFields(image, settings);
      clearSlipNumbers(image);
      markSlipNumbers(image, kNumbers, static_cast<int>(kNumbers.size()));
      std::vector<uint8_t> stream = slipBytes(image, settings, direction, 7, "RID90", "2.08");

      InterpretedStream printed = interpretEscp(stream);
      for (const StreamError& e : printed.errors) ADD_FAILURE() << "offset " << e.offset << ": " << e.message;
      ASSERT_EQ(printed.pages.size(), 1u);
      EXPECT_EQ(printed.pages[0].paperOutDetector, true);

      const CardGeometry card(settings, direction);
      const bool caption = isYes(calibration.printNameSerial);
      std::vector<Key> expected;
      for (auto [row, column] : kMarkedCells) {
        auto [x, y] = card.cell(row, column);
        expected.emplace_back(y, x, markChar, card.emphasisedCell(column, caption));
      }
      if (caption) {
        const int length = static_cast<int>(kCaption.size());
        for (int i = 0; i < length; ++i) {
          if (kCaption[i] == ' ') continue;
          if (auto position = card.captionCharacter(i, length)) {
            expected.emplace_back(position->second, position->first, static_cast<uint8_t>(kCaption[i]),
                                  card.emphasisedCaption());
          }
        }
      }

      std::vector<Key> actual;
      for (const PlacedGlyph& g : printed.pages[0].glyphs) actual.emplace_back(g.y, g.x, g.byte, g.emphasised);
      EXPECT_EQ(sorted(actual), sorted(expected))
          << "printed:  " << describe(sorted(actual)) << "\nexpected: " << describe(sorted(expected));
    }
  }
}

// The test slip's caption is 33 characters: the vertical directions show as
// much of it as their printed columns hold, reading forwards on the card.
TEST(SlipOracle, LongCaptionsReadForwardsInTheVerticalDirections) {
  struct Case {
    int direction;
    std::string shown;
  };
  const Case cases[] = {{kVerticale, "Marcatto! 2.08 Centraggio #.12"},
                        {kVerticaleInverso, "rcatto! 2.08 Centraggio #.12345"}};
  for (const Case& c : cases) {
    PrintSettings settings;
    settings.slip.stakes.fill(0);
    settings.slip.wheels.fill(0);
    SlipImage image;
    composeSlipFields(image, settings);
    std::vector<uint8_t> stream = slipBytes(image, settings, c.direction, 12345, "Centraggio", "2.08");
    InterpretedStream printed = interpretEscp(stream);
    ASSERT_TRUE(printed.errors.empty());
    ASSERT_EQ(printed.pages.size(), 1u);
    std::vector<PlacedGlyph> glyphs = printed.pages[0].glyphs;
    std::sort(glyphs.begin(), glyphs.end(), [](const PlacedGlyph& a, const PlacedGlyph& b) { return a.x < b.x; });
    ASSERT_FALSE(glyphs.empty());
    std::string line(static_cast<size_t>(glyphs.back().x / 10 + 1), ' ');
    for (const PlacedGlyph& g : glyphs) {
      EXPECT_EQ(g.y, glyphs.front().y) << "one line only";
      line[static_cast<size_t>(g.x / 10)] = static_cast<char>(g.byte);
    }
    EXPECT_EQ(line.substr(line.find_first_not_of(' ')), c.shown) << "direction " << c.direction;
  }
}

}  // namespace
}  // namespace marcatto
