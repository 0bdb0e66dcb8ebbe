// Covering designs, the shape of a Ridotto system: V points (the positions
// 0 to V-1), blocks of K points (the slips), and the guarantee T: every
// T-subset of the points lies in some block. Here are the design itself, the
// counting it needs (binomials, ranks of small subsets, 128-point bit sets),
// its lower bounds and the exhaustive check every generated system passes
// before it is written.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace marcatto {

// The largest V and K a Ridotto can have: the numbers of the grid, the
// numbers on a slip.
inline constexpr int kMaxDesignPoints = 90;
inline constexpr int kMaxBlockPoints = 10;

// A set of points 0-127 as two 64-bit words.
struct PointSet {
  uint64_t low = 0, high = 0;

  void add(int point) { (point < 64 ? low : high) |= uint64_t{1} << (point & 63); }
  bool has(int point) const { return ((point < 64 ? low : high) >> (point & 63)) & 1; }
  int count() const { return std::popcount(low) + std::popcount(high); }
  PointSet operator&(const PointSet& o) const { return {low & o.low, high & o.high}; }
  bool operator==(const PointSet&) const = default;
};

using Block = std::vector<uint8_t>;  // its points, ascending

struct CoveringParameters {
  int v = 0;  // points
  int k = 0;  // points in a block
  int t = 0;  // the guarantee
};

struct CoveringDesign {
  CoveringParameters p;
  std::vector<Block> blocks;
};

// C(n, r) for 0 <= n <= 128, 0 <= r <= 12; 0 when r > n.
uint64_t binomial(int n, int r);

// The colex rank of a subset of at most 12 points given ascending:
// sum of C(points[i], i + 1). Every subset of size r of 0..n-1 gets a
// distinct rank below C(n, r).
uint64_t subsetRank(const uint8_t* points, int size);

// Steps a subset of 0..n-1 (size indices, ascending) to the next one in
// lexicographic order; false after the last. The entries before first stay
// as they are.
template <typename T>
bool nextSubset(T* subset, int size, int n, int first = 0) {
  int i = size - 1;
  while (i >= first && subset[i] == n - size + i) --i;
  if (i < first) return false;
  ++subset[i];
  for (int j = i + 1; j < size; ++j) subset[j] = static_cast<T>(subset[j - 1] + 1);
  return true;
}

// The Schönheim bound: ceil(v/k * ceil((v-1)/(k-1) * ... ceil((v-t+1)/(k-t+1)))),
// a lower bound on the blocks of any covering.
uint64_t schoenheimBound(const CoveringParameters& p);

// The best lower bound known here: the Schönheim bound, raised where the
// least size is known to be larger (K = 4, T = 2: V = 7, 9, 10 one more,
// V = 19 two more), and C(v, k) when T = K. Proven in every case.
uint64_t lowerBound(const CoveringParameters& p);

struct CoverageCheck {
  std::string problem;     // a block that is not K distinct points 0..V-1; "" when all are
  uint64_t uncovered = 0;  // T-subsets in no block
  Block firstUncovered;    // the first of them in lexicographic order
  bool covers() const { return problem.empty() && uncovered == 0; }
};

// Checks the design exhaustively: every block K distinct points below V,
// and every T-subset of the points in some block. It walks the T-subsets in
// order with, for each point, the bit set of the blocks holding it: a
// T-subset is covered when the AND of its points' bit sets is not empty.
// It shares nothing with the search's counting.
CoverageCheck checkCovering(const CoveringDesign& design);

// Every K-subset of the V points, ascending in lexicographic order, as index
// stream bytes: each subset's points and the terminator 0xFE (no end
// marker). The caller keeps C(V, K) within reason.
std::vector<uint8_t> integralIndexBytes(int v, int k);

}  // namespace marcatto
