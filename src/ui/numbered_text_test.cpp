#include "ui/numbered_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

namespace marcatto {
namespace {

std::string expected(int32_t number) { return "\n\r Bolletta " + std::to_string(number) + " in stampa ... "; }

// Every number of a long count, through each carry and each new digit,
// then numbers that jump, go back, change sign or reach the ends of the
// range: always the text written anew.
TEST(NumberedText, IsTheTextWrittenAnew) {
  NumberedText text("\n\r Bolletta ", " in stampa ... ");
  for (int32_t n = -3; n <= 120'000; ++n) ASSERT_EQ(text.show(n), expected(n)) << n;
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const int32_t jumps[] = {
      7,    999'999,  1'000'000, 1'000'001,     10,           9, 10, 99, 100, -1, 0, 1, kMax - 1, kMax,
      kMin, kMin + 1, 0,         1'999'999'999, 2'000'000'000};
  for (int32_t n : jumps) EXPECT_EQ(text.show(n), expected(n)) << n;
  std::mt19937 random(11);
  for (int i = 0; i < 10'000; ++i) {
    const int32_t n = static_cast<int32_t>(random());
    ASSERT_EQ(text.show(n), expected(n)) << n;
    ASSERT_EQ(text.show(n + (n < kMax)), expected(n + (n < kMax))) << n;
  }
}

// A caption has no suffix; what is asked for again is the last text.
TEST(NumberedText, TextIsTheLastShown) {
  NumberedText text("", "");
  EXPECT_EQ(text.text(), "");
  EXPECT_EQ(text.show(9), "9");
  EXPECT_EQ(text.show(10), "10");
  EXPECT_EQ(text.text(), "10");
  EXPECT_EQ(text.show(-10), "-10");
  EXPECT_EQ(text.text(), "-10");
}

}  // namespace
}  // namespace marcatto
