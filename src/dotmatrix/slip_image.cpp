/*
 * Turns slip settings and lists of numbers into marked cells of a character picture.
 * composeSlipFields blanks the picture first, so it has to run before markSlipNumbers; for the
 * next set of numbers clearSlipNumbers wipes just the grid and leaves the composed fields
 * standing. The image passed in holds all the state, and marks go through one bounds-checked
 * helper.
 */
#include "dotmatrix/slip_image.h"

namespace marcatto {
namespace {

constexpr int kDecades = 9;

void mark(SlipImage& image, int row, int column) {
  if (SlipImage::contains(row, column)) image.at(row, column) = markChar;
}

// Marks `amount` down a column as distinct denominations, largest first, one
// per row from the top amount row; what no denomination fits is not shown.
template <size_t N>
void markAmount(SlipImage& image, int column, int32_t amount, const std::array<int32_t, N>& denominations) {
  int32_t remainder = amount;
  for (size_t i = 0; i < N; ++i) {
    // Each denomination is tried once: 48000 takes 40000, 5000 and 3000. An amount above the sum
    // of them all (165000 for the total) fills the column and the rest is dropped; a negative one
    // marks nothing.
    if (remainder >= denominations[i]) {
      mark(image, kAmountTopRow + static_cast<int>(i), column);
      remainder -= denominations[i];
    }
  }
}

}  // namespace

void composeSlipFields(SlipImage& image, const PrintSettings& settings) {
  const SlipSettings& slip = settings.slip;
  image.bytes.fill(' ');

  // Zero must be shut out here because its table offset, 0, is also that of multiple 2. Multiples
  // 1 and 11-19 share that offset and do mark the row.
  if (slip.multiple > 0 && slip.multiple < static_cast<int>(multipleRows.size())) {
    mark(image, kNumberTopRow + multipleRows[slip.multiple], kMultipleColumn);
  }

  for (int wheel = kBari; wheel <= kVenezia; ++wheel) {
    if (slip.wheels[wheel] != 0) mark(image, kWheelRow, kNumberFirstColumn + 2 * wheel);
  }
  if (slip.wheels[kTutte] != 0) mark(image, kWheelRow, kTutteColumn);

  // The total is a signed 32-bit sum: stakes from an edited file wrap as the
  // original arithmetic would, instead of overflowing.
  uint32_t total = 0;
  for (int32_t stake : slip.stakes) total += static_cast<uint32_t>(stake);
  markAmount(image, kTotalColumn, static_cast<int32_t>(total), totalDenominations);

  for (int bet = kEstratto; bet <= kCinquina; ++bet) {
    markAmount(image, kFirstStakeColumn + 2 * bet, slip.stakes[bet], stakeDenominations);
  }
}

void clearSlipNumbers(SlipImage& image) {
  for (int row = 0; row < kNumberRows; ++row) {
    for (int decade = 0; decade < kDecades; ++decade) {
      image.at(kNumberTopRow + row, kNumberFirstColumn + 2 * decade) = ' ';
    }
  }
}

void markSlipNumbers(SlipImage& image, std::span<const uint8_t> numbers, int count) {
  constexpr int kMaxNumbers = 10;
  if (count < 0 || count > kMaxNumbers || static_cast<size_t>(count) > numbers.size()) return;
  for (int i = 0; i < count; ++i) {
    int n = numbers[i];
    if (n < 1 || n > 90) continue;
    // 45 gives 44 % 10 = 4 and 44 / 10 = 4: row 8, column 17. Taking 1 off first keeps 10 at the
    // foot of the first column.
    mark(image, kNumberTopRow + (n - 1) % kNumberRows, kNumberFirstColumn + 2 * ((n - 1) / kNumberRows));
  }
}

void fillSlipTestPattern(SlipImage& image) {
  image.bytes.fill(' ');
  for (int row = 0; row < kNumberRows; ++row) {
    for (int decade = 0; decade < kDecades; ++decade) mark(image, kNumberTopRow + row, kNumberFirstColumn + 2 * decade);
    mark(image, kNumberTopRow + row, kMultipleColumn);
    mark(image, kAmountTopRow + row, kTotalColumn);
  }
  for (int wheel = kBari; wheel <= kVenezia; ++wheel) mark(image, kWheelRow, kNumberFirstColumn + 2 * wheel);
  mark(image, kWheelRow, kTutteColumn);
  for (int bet = kEstratto; bet <= kCinquina; ++bet) {
    for (size_t i = 0; i < stakeDenominations.size(); ++i) {
      mark(image, kAmountTopRow + static_cast<int>(i), kFirstStakeColumn + 2 * bet);
    }
  }
}

}  // namespace marcatto
