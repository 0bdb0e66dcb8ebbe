/*
 * Checks which cells of the slip image get marked for given numbers, multiples, wheels and stakes.
 * The tests fill an image through the functions of slip_image.h, and markedCells turns it into a
 * set of (row, column) pairs to compare with the expected cells. Tests of a single field start
 * from blankSettings, so that marks from the default settings do not mix in. Others check that
 * composing blanks the image first and that clearing the numbers leaves the other fields alone.
 */
#include "dotmatrix/slip_image.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace marcatto {
namespace {

using Cell = std::pair<int, int>;  // (row, column)
using Cells = std::set<Cell>;

// Looks for markChar alone, so stray characters such as caption text do not show up in the set;
// tests that care about those read the cells directly.
Cells markedCells(const SlipImage& image) {
  Cells cells;
  for (int r = 0; r < SlipImage::kRows; ++r) {
    for (int c = 0; c < SlipImage::kColumns; ++c) {
      if (image.at(r, c) == markChar) cells.insert({r, c});
    }
  }
  return cells;
}

std::string describe(const Cells& cells) {
  std::ostringstream out;
  for (const Cell& cell : cells) out << "(" << cell.first << "," << cell.second << ") ";
  return out.str();
}

// No wheel, no stake, no multiple: composing it marks nothing.
PrintSettings blankSettings() {
  // A default PrintSettings already plays a wheel and a stake, so all three fields have to be
  // cleared here.
  PrintSettings settings;
  settings.slip.wheels.fill(0);
  settings.slip.stakes.fill(0);
  settings.slip.multiple = 0;
  return settings;
}

// The count is passed apart from the vector so that a test can make the two disagree.
Cells numberCells(std::vector<uint8_t> numbers, int count) {
  SlipImage image;
  markSlipNumbers(image, numbers, count);
  return markedCells(image);
}

TEST(SlipImage, EachNumberMarksItsOwnCell) {
  struct Case {
    uint8_t number;
    Cell cell;
  };
  // Number n goes to row 4 + (n - 1) % 10 and column 9 + 2 * ((n - 1) / 10). For 45 that is row 4
  // + 4 = 8 and column 9 + 8 = 17, while 10 still belongs to the first column, in its last row.
  const Case cases[] = {{1, {4, 9}},   {9, {12, 9}},  {10, {13, 9}},  {11, {4, 11}},
                        {45, {8, 17}}, {81, {4, 25}}, {89, {12, 25}}, {90, {13, 25}}};
  for (const Case& c : cases) {
    EXPECT_EQ(numberCells({c.number}, 1), Cells{c.cell}) << "number " << int(c.number);
  }
}

TEST(SlipImage, NumbersOutsideTheGridOrABadCountMarkNothing) {
  struct Case {
    std::vector<uint8_t> numbers;
    int count;
    Cells expected;
  };
  // A bad number is skipped and the rest are still marked, as 7 and 8 are around the 0. A bad
  // count rejects the whole list: 11 numbers are too many even though each is valid, and 3 is more
  // than the two given.
  const Case cases[] = {
      {{0, 91, 255}, 3, {}},
      {{7, 0, 8}, 3, {{10, 9}, {11, 9}}},
      {{5, 5}, 2, {{8, 9}}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 11, {}},
      {{1, 2}, -1, {}},
      {{1, 2}, 3, {}},
      {{1, 2, 3}, 2, {{4, 9}, {5, 9}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numberCells(c.numbers, c.count), c.expected)
        << "count " << c.count << ", first number " << (c.numbers.empty() ? -1 : c.numbers[0]);
  }
}

TEST(SlipImage, MultipleMarksItsRowOfTheMultipleColumn) {
  struct Case {
    int16_t multiple;
    Cells expected;
  };
  // The row is 4 plus the entry in multipleRows, so 10 gives 4 + 8 = 12. The multiples 1 and 15
  // have offset 0 and share the cell of 2, whereas 0 marks nothing although the table has an entry
  // for it.
  const Case cases[] = {{0, {}},        {2, {{4, 33}}},  {5, {{7, 33}}}, {10, {{12, 33}}}, {20, {{13, 33}}},
                        {1, {{4, 33}}}, {15, {{4, 33}}}, {21, {}},       {-3, {}},         {32767, {}}};
  for (const Case& c : cases) {
    PrintSettings settings = blankSettings();
    settings.slip.multiple = c.multiple;
    SlipImage image;
    composeSlipFields(image, settings);
    EXPECT_EQ(markedCells(image), c.expected) << "multiple " << c.multiple << ": " << describe(markedCells(image));
  }
}

TEST(SlipImage, WheelsMarkOnlyTheirOwnCells) {
  struct Case {
    std::vector<int> wheels;
    Cells expected;
  };
  // Wheel i lies in column 9 + 2 * i, which puts Venezia, index 9, at 27. Tutte stands apart at 33
  // and does not mark the single wheels.
  const Case cases[] = {
      {{kBari}, {{16, 9}}},
      {{kTutte}, {{16, 33}}},
      {{kVenezia}, {{16, 27}}},
      {{kCagliari, kRoma, kTutte}, {{16, 11}, {16, 23}, {16, 33}}},
  };
  for (const Case& c : cases) {
    PrintSettings settings = blankSettings();
    for (int wheel : c.wheels) settings.slip.wheels[wheel] = 1;
    SlipImage image;
    composeSlipFields(image, settings);
    EXPECT_EQ(markedCells(image), c.expected) << "first wheel " << c.wheels[0];
  }
  PrintSettings edited = blankSettings();
  edited.slip.wheels[kGenova] = -7;  // any flag other than 0 plays the wheel
  SlipImage image;
  composeSlipFields(image, edited);
  EXPECT_EQ(markedCells(image), (Cells{{16, 15}}));
}

TEST(SlipImage, AmountsAreMarkedAsDenominationsLargestFirst) {
  struct Case {
    std::array<int32_t, kBetCount> stakes;
    Cells expected;
  };
  // Each denomination is used at most once. 48000 splits into 40000, 5000 and 3000, at offsets 1,
  // 5 and 7 from row 20, hence rows 21, 25 and 27. A remainder below the smallest denomination is
  // dropped: 15 shows as 10. A stake too large for the twenty denominations together fills its
  // column.
  const Case cases[] = {
      {{0, 1000, 0, 0, 0}, {{29, 9}, {29, 13}}},
      {{48000, 0, 0, 0, 0}, {{21, 9}, {25, 9}, {27, 9}, {21, 11}, {25, 11}, {27, 11}}},
      {{0, 0, 50000, 0, 0}, {{20, 9}, {20, 15}}},
      // 950 + 10: the total 960 is below 1000 and shows nothing.
      {{0, 0, 0, 950, 10}, {{30, 17}, {31, 17}, {35, 17}, {39, 19}}},
      {{0, 0, 0, 0, 15}, {{39, 19}}},
      {{2500, 2500, 0, 0, 0}, {{25, 9}, {28, 11}, {30, 11}, {28, 13}, {30, 13}}},
      // A negative stake from an edited file shows nothing and lowers the total.
      {{-1000, 3000, 0, 0, 0}, {{28, 9}, {27, 13}}},
      // A sum past the 32-bit range wraps negative: the total stays blank.
      {{2147483647, 1, 0, 0, 0},
       {{20, 11}, {21, 11}, {22, 11}, {23, 11}, {24, 11}, {25, 11}, {26, 11}, {27, 11}, {28, 11}, {29, 11},
        {30, 11}, {31, 11}, {32, 11}, {33, 11}, {34, 11}, {35, 11}, {36, 11}, {37, 11}, {38, 11}, {39, 11}}},
  };
  for (const Case& c : cases) {
    PrintSettings settings = blankSettings();
    settings.slip.stakes = c.stakes;
    SlipImage image;
    composeSlipFields(image, settings);
    EXPECT_EQ(markedCells(image), c.expected)
        << "stakes " << c.stakes[0] << "," << c.stakes[1] << "," << c.stakes[2] << "," << c.stakes[3] << ","
        << c.stakes[4] << ": got " << describe(markedCells(image));
  }
}

TEST(SlipImage, ComposeStartsFromABlankImage) {
  SlipImage image;
  image.bytes.fill('x');
  composeSlipFields(image, PrintSettings{});  // defaults: Bari, Ambo 1000
  EXPECT_EQ(markedCells(image), (Cells{{16, 9}, {29, 9}, {29, 13}}));
  // Also catches any 'x' that composing left behind, which markedCells would not see.
  for (uint8_t byte : image.bytes) {
    ASSERT_TRUE(byte == ' ' || byte == markChar);
  }
}

TEST(SlipImage, ClearingTheNumbersKeepsTheFieldsOfTheRun) {
  PrintSettings settings;
  settings.slip.multiple = 3;
  settings.slip.wheels[kTutte] = 1;
  settings.slip.stakes = {500, 1000, 0, 0, 0};
  SlipImage composed;
  composeSlipFields(composed, settings);

  SlipImage image = composed;
  image.at(0, 8) = 'M';  // a caption character left by an earlier copy
  std::vector<uint8_t> first{1, 2, 45, 90};
  markSlipNumbers(image, first, 4);
  clearSlipNumbers(image);
  // Number 2 is in both lists, so it must be marked again after clearing, while 1, 45 and 90 must
  // be gone. 77 goes to row 4 + 6 = 10 and column 9 + 14 = 23.
  std::vector<uint8_t> second{2, 77};
  markSlipNumbers(image, second, 2);

  Cells expected = markedCells(composed);
  expected.insert({5, 9});
  expected.insert({10, 23});
  EXPECT_EQ(markedCells(image), expected) << describe(markedCells(image));
  EXPECT_EQ(image.at(0, 8), 'M');
}

TEST(SlipImage, TestPatternMarksEveryFieldCell) {
  SlipImage image;
  image.at(1, 7) = 'C';
  fillSlipTestPattern(image);
  Cells cells = markedCells(image);
  // 90 numbers, 10 multiples, 11 wheels, 10 totals and 5 stake columns of 20 make 221.
  EXPECT_EQ(cells.size(), 221u);
  for (const Cell& cell : cells) {
    EXPECT_TRUE(cell.second % 2 == 1 && cell.second >= 9 && cell.second <= 33) << cell.first << "," << cell.second;
  }
  for (Cell corner : {Cell{4, 9}, Cell{13, 25}, Cell{4, 33}, Cell{13, 33}, Cell{16, 27}, Cell{16, 33}, Cell{29, 9},
                      Cell{20, 11}, Cell{39, 19}}) {
    EXPECT_TRUE(cells.count(corner)) << corner.first << "," << corner.second;
  }
  // Column 29 lies in the gap between the last single wheel and Tutte, and the Total column ends
  // at row 29 because it has just ten denominations.
  EXPECT_FALSE(cells.count({16, 29}));
  EXPECT_FALSE(cells.count({30, 9}));
  EXPECT_EQ(image.at(1, 7), ' ');
}

}  // namespace
}  // namespace marcatto
