// The `SlipImage`: the 40 x 40 character picture of a dot-matrix Lotto slip,
// drawn in memory and then sent to the printer in one of four directions.
// This piece knows where each field of the card lies and how to fill it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "settingsrecord/settings_record.h"

namespace marcatto {

// The byte put in a marked cell (CP437 upper half block).
constexpr uint8_t markChar = 0xDF;

// 40 rows by 40 columns, numbered from 0, stored row after row. A fresh
// image is all spaces.
struct SlipImage {
  static constexpr int kRows = 40;
  static constexpr int kColumns = 40;

  std::array<uint8_t, kRows * kColumns> bytes;

  SlipImage() { bytes.fill(' '); }

  // Row and column must lie in 0-39.
  uint8_t at(int row, int column) const { return bytes[row * kColumns + column]; }
  uint8_t& at(int row, int column) { return bytes[row * kColumns + column]; }
  static bool contains(int row, int column) { return row >= 0 && row < kRows && column >= 0 && column < kColumns; }
};

// Where the fields lie. Marks go only into odd columns 9-33, so that
// neighbouring cells are two characters apart on paper.
constexpr int kNumberTopRow = 4;  // rows 4-13, one column per decade
constexpr int kNumberRows = 10;
constexpr int kNumberFirstColumn = 9;  // columns 9, 11, ..., 25
constexpr int kMultipleColumn = 33;    // rows 4-13: 2, 3, ..., 10, 20
constexpr int kWheelRow = 16;          // columns 9, 11, ..., 27; Tutte at 33
constexpr int kTutteColumn = 33;
constexpr int kAmountTopRow = 20;  // Total and stake columns, largest first
constexpr int kTotalColumn = 9;
constexpr int kFirstStakeColumn = 11;  // Estratto 11, Ambo 13, ..., Cinquina 19
constexpr int kCaptionColumn = 7;      // caption rows 0-1, vertical directions only

constexpr std::array<int32_t, 10> totalDenominations{50000, 40000, 30000, 20000, 10000, 5000, 4000, 3000, 2000, 1000};
constexpr std::array<int32_t, 20> stakeDenominations{50000, 40000, 30000, 20000, 10000, 5000, 4000, 3000, 2000, 1000,
                                                     500,   400,   300,   200,   100,   50,   40,   30,   20,   10};
// Row offset of each multiple 0-20 in the multiple column: 2-10 give 0-8,
// 20 gives 9, every other index 0.
constexpr std::array<int16_t, 21> multipleRows{0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};

// Blanks the whole image, then marks the multiple, the wheels (Tutte only
// its own cell), the Total column (the sum of the five stakes) and each
// stake column, every amount as distinct denominations chosen largest first.
// A multiple outside 0-20 from an edited settings file marks nothing.
void composeSlipFields(SlipImage& image, const PrintSettings& settings);

// Blanks the 90 number cells; every other field is left as it was.
void clearSlipNumbers(SlipImage& image);

// Marks the cells of numbers[0..count). A number outside 1-90 marks nothing;
// a count that is negative, above 10 or beyond numbers.size() marks nothing
// at all. A number given twice is marked once.
void markSlipNumbers(SlipImage& image, std::span<const uint8_t> numbers, int count);

// The alignment pattern: every cell of every field marked (221 marks), the
// rest blank.
void fillSlipTestPattern(SlipImage& image);

}  // namespace marcatto
