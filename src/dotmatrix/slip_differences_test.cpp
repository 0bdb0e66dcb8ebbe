#include "dotmatrix/slip_differences.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace marcatto {
namespace {

constexpr size_t kBytes = 1600;  // a slip image

std::vector<uint16_t> differing(const std::array<uint8_t, kBytes>& a, const std::array<uint8_t, kBytes>& b,
                                size_t begin, size_t end) {
  std::vector<uint16_t> cells;
  for (size_t i = begin; i < end; ++i) {
    if (a[i] != b[i]) cells.push_back(static_cast<uint16_t>(i));
  }
  return cells;
}

// Each finder this machine can run (the SSE2 one too where AVX2 is there)
// against a byte-by-byte look: no difference, one at each edge of a block
// and of a 256-byte stretch, a whole block, random scatters, and ranges
// that start and end inside the image.
TEST(SlipDifferences, EveryFinderFindsEveryDifferingByteInRange) {
  struct Range {
    size_t begin, end;
  };
  const Range ranges[] = {{0, kBytes}, {128, 576}, {0, 576}, {64, 128}, {1536, kBytes}, {256, 256}};
  std::mt19937 random(40);
  std::vector<std::array<uint8_t, kBytes>> variants;
  std::array<uint8_t, kBytes> base;
  base.fill(' ');
  variants.push_back(base);  // none
  for (size_t at : {0, 63, 64, 255, 256, 511, 1535, 1536, 1599}) {
    auto v = base;
    v[at] = '*';
    variants.push_back(v);
  }
  auto block = base;
  for (size_t i = 192; i < 256; ++i) block[i] = 'x';
  variants.push_back(block);
  for (int k = 0; k < 50; ++k) {
    auto v = base;
    for (int n = static_cast<int>(random() % 40); n > 0; --n) v[random() % kBytes] = static_cast<uint8_t>(random());
    variants.push_back(v);
  }
  const std::vector<DifferenceFinder> finders = differenceFinders();
  ASSERT_FALSE(finders.empty());
  EXPECT_EQ(finders.back(), differenceFinder());
  for (size_t f = 0; f < finders.size(); ++f) {
    for (const auto& v : variants) {
      for (const Range& r : ranges) {
        std::vector<uint16_t> changed(kBytes);
        const size_t n = finders[f](v.data(), base.data(), r.begin, r.end, changed.data());
        changed.resize(n);
        ASSERT_EQ(changed, differing(v, base, r.begin, r.end))
            << "finder " << f << ", range " << r.begin << "-" << r.end;
      }
    }
  }
}

}  // namespace
}  // namespace marcatto
