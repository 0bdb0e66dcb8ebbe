/*
 * Tests the counting functions against known numbers and the coverage check against a slower,
 * independent one. uncoveredByBruteForce steps through the T-subsets with plain sets and its own
 * successor loop, so it shares neither the bit sets nor nextSubset with the code under test. The
 * two are compared on the Fano plane with a line missing and on a growing list of blocks. The
 * remaining tests cover bounds, subset ranks, malformed blocks and the byte stream of the integral
 * system.
 */
#include "covering_design.h"

#include <gtest/gtest.h>

#include <set>

namespace marcatto {
namespace {

// Every T-subset of 0..v-1 checked by brute force against the blocks, with
// sets: the judge of the bit-set check.
uint64_t uncoveredByBruteForce(const CoveringDesign& d) {
  std::vector<std::set<int>> blocks;
  for (const Block& b : d.blocks) blocks.emplace_back(b.begin(), b.end());
  uint64_t uncovered = 0;
  std::vector<int> s(d.p.t);
  for (int i = 0; i < d.p.t; ++i) s[i] = i;
  while (true) {
    bool covered = false;
    for (const std::set<int>& b : blocks) {
      bool all = true;
      for (int x : s) all = all && b.count(x) > 0;
      covered = covered || all;
    }
    // A subset counts once however many blocks hold it, and with no blocks at all covered stays
    // false for each subset.
    uncovered += !covered;
    // Finds the rightmost entry that can still rise. For v = 9, t = 3, {0, 7, 8} has its last two
    // entries at their limits, so entry 0 rises and the rest are reset: {1, 2, 3}.
    int i = d.p.t - 1;
    while (i >= 0 && s[i] == d.p.v - d.p.t + i) --i;
    if (i < 0) return uncovered;
    ++s[i];
    for (int j = i + 1; j < d.p.t; ++j) s[j] = s[j - 1] + 1;
  }
}

TEST(CoveringDesign, BoundsOfTheClassicCases) {
  struct Case {
    CoveringParameters p;
    uint64_t schoenheim, lower;
  };
  // The two bounds differ only where lowerBound raises the formula. For 7/4/2, ceil(6/3) = 2 and
  // ceil(7·2/4) = 4, raised to 5; for 19/4/2, 29 is raised to 31.
  const Case cases[] = {
      {{15, 3, 2}, 35, 35},         {{13, 4, 2}, 13, 13},   {{16, 4, 2}, 20, 20},    {{21, 5, 2}, 21, 21},
      {{25, 5, 2}, 30, 30},         {{16, 4, 3}, 140, 140}, {{7, 4, 2}, 4, 5},       {{9, 4, 2}, 7, 8},
      {{10, 4, 2}, 8, 9},           {{19, 4, 2}, 29, 31},   {{30, 4, 2}, 75, 75},    {{22, 3, 2}, 81, 81},
      {{90, 3, 3}, 117480, 117480}, {{10, 10, 2}, 1, 1},    {{90, 10, 3}, 981, 981},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(schoenheimBound(c.p), c.schoenheim) << c.p.v << "/" << c.p.k << "/" << c.p.t;
    EXPECT_EQ(lowerBound(c.p), c.lower) << c.p.v << "/" << c.p.k << "/" << c.p.t;
  }
}

TEST(CoveringDesign, RanksAreDistinctAndDense) {
  // Every 3-subset of 0..11 gets its own rank below C(12, 3).
  std::set<uint64_t> seen;
  for (uint8_t a = 0; a < 12; ++a)
    for (uint8_t b = a + 1; b < 12; ++b)
      for (uint8_t c = b + 1; c < 12; ++c) {
        uint8_t s[] = {a, b, c};
        uint64_t r = subsetRank(s, 3);
        // The loops make C(12, 3) = 220 subsets; 220 distinct ranks all below 220 leave no gap,
        // which is the density in the test's name.
        EXPECT_LT(r, binomial(12, 3));
        EXPECT_TRUE(seen.insert(r).second) << int(a) << " " << int(b) << " " << int(c);
      }
  // The largest V and K of a Ridotto, with a value far beyond 32 bits.
  EXPECT_EQ(binomial(90, 10), 5720645481903ull);
  EXPECT_EQ(binomial(3, 5), 0u);
}

TEST(CoveringDesign, CheckFindsWhatADroppedBlockLeavesUncovered) {
  // The Fano plane, then without each of its lines in turn: the three pairs
  // of that line are then in no block.
  const CoveringDesign fano{{7, 3, 2}, {{0, 1, 3}, {1, 2, 4}, {2, 3, 5}, {3, 4, 6}, {0, 4, 5}, {1, 5, 6}, {0, 2, 6}}};
  // The whole plane must pass first, or the counts after a dropped line would prove nothing.
  ASSERT_TRUE(checkCovering(fano).covers());
  for (size_t drop = 0; drop < fano.blocks.size(); ++drop) {
    CoveringDesign broken = fano;
    broken.blocks.erase(broken.blocks.begin() + drop);
    CoverageCheck check = checkCovering(broken);
    EXPECT_FALSE(check.covers()) << "without line " << drop;
    // Seven lines of three pairs each make 21 = C(7, 2), so each pair lies on exactly one line and
    // no other line can cover for the missing one.
    EXPECT_EQ(check.uncovered, 3u) << "without line " << drop;
    EXPECT_EQ(check.uncovered, uncoveredByBruteForce(broken));
    const Block& line = fano.blocks[drop];
    // Without this size check an empty firstUncovered would pass below, since std::includes
    // accepts an empty range.
    ASSERT_EQ(check.firstUncovered.size(), 2u);
    EXPECT_TRUE(std::includes(line.begin(), line.end(), check.firstUncovered.begin(), check.firstUncovered.end()))
        << "the first uncovered pair lies on the dropped line " << drop;
  }
}

TEST(CoveringDesign, CheckAgreesWithBruteForceOnTriples) {
  // Triples over 9 points, a growing prefix of the blocks of 4 below: the
  // bit-set count matches the set count at every step, past the point where
  // a whole branch of the walk is uncovered at once.
  const std::vector<Block> blocks = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 4, 8, 2}, {1, 5, 8, 3}, {2, 6, 7, 8},
                                     {0, 5, 6, 1}, {3, 4, 7, 8}, {0, 3, 6, 8}, {1, 2, 5, 7}};
  // n = 0 is included on purpose: the check then has bit sets of zero words and must still count
  // all C(9, 3) = 84 triples.
  for (size_t n = 0; n <= blocks.size(); ++n) {
    CoveringDesign d{{9, 4, 3}, {blocks.begin(), blocks.begin() + n}};
    // Some blocks above are written out of order, as {0, 4, 8, 2}, while a Block holds its points
    // ascending.
    for (Block& b : d.blocks) std::sort(b.begin(), b.end());
    EXPECT_EQ(checkCovering(d).uncovered, uncoveredByBruteForce(d)) << n << " blocks";
  }
}

TEST(CoveringDesign, CheckRefusesMalformedBlocks) {
  struct Case {
    const char* what;
    Block block;
  };
  const Case cases[] = {
      {"a point twice", {0, 1, 1}},
      {"a point past V", {0, 1, 7}},
      {"too few points", {0, 1}},
      {"too many points", {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    // The first block is valid, so the check has to get past it; the message numbers blocks from
    // 1, hence "combinazione 2" below. With V = 7 the valid points end at 6.
    CoveringDesign d{{7, 3, 2}, {{0, 1, 3}, c.block}};
    CoverageCheck check = checkCovering(d);
    EXPECT_FALSE(check.covers()) << c.what;
    EXPECT_NE(check.problem.find("combinazione 2"), std::string::npos) << c.what << ": " << check.problem;
  }
}

TEST(CoveringDesign, IntegralSystemIsEveryKSubsetOnce) {
  std::vector<uint8_t> bytes = integralIndexBytes(6, 3);
  // C(6, 3) = 20 subsets, each three points and a terminator, which is also why the loop steps by
  // 4.
  ASSERT_EQ(bytes.size(), 20u * 4);
  std::set<std::vector<uint8_t>> seen;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    EXPECT_EQ(bytes[i + 3], 0xFE);
    std::vector<uint8_t> s(bytes.begin() + i, bytes.begin() + i + 3);
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    EXPECT_TRUE(seen.insert(s).second);
    if (i > 0) {
      std::vector<uint8_t> before(bytes.begin() + i - 4, bytes.begin() + i - 1);
      // Comparing neighbours is enough to prove the whole order, and strictly less also rules out
      // repeats.
      EXPECT_LT(before, s) << "lexicographic order";
    }
  }
  // With K = V the first subset is also the last, so one record is written and the loop ends.
  EXPECT_EQ(integralIndexBytes(4, 4), (std::vector<uint8_t>{0, 1, 2, 3, 0xFE}));
}

}  // namespace
}  // namespace marcatto
