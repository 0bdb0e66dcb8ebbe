/*
 * Counts what a covering needs and checks a finished design without trusting how it was made.
 * Binomials come from a table built at compile time, which also serves subset ranks and the size
 * of skipped branches. checkCovering first validates the parameters and the blocks, then builds
 * one bit set of blocks per point and walks the T-subsets recursively, ANDing those sets as points
 * are added. The validation has to come first, since the bit sets are indexed by the points
 * without a range check.
 */
#include "covering_design.h"

#include <array>

namespace marcatto {
namespace {

// Rows are n = 0 to 128 and columns r = 0 to 12. The largest entry, C(128, 12), is about 2.4e16,
// so 64 bits hold them all.
constexpr int kBinomialRows = 129;
constexpr int kBinomialColumns = 13;

constexpr std::array<std::array<uint64_t, kBinomialColumns>, kBinomialRows> makeBinomials() {
  std::array<std::array<uint64_t, kBinomialColumns>, kBinomialRows> c{};
  for (int n = 0; n < kBinomialRows; ++n) {
    c[n][0] = 1;
    // For n = 0 the condition r <= n stops the loop at once, so row n - 1 is never read before the
    // table.
    for (int r = 1; r < kBinomialColumns && r <= n; ++r) c[n][r] = c[n - 1][r - 1] + (r < n ? c[n - 1][r] : 0);
  }
  return c;
}

constexpr auto kBinomials = makeBinomials();

uint64_t schoenheim(int v, int k, int t) {
  if (t == 0) return 1;
  uint64_t inner = schoenheim(v - 1, k - 1, t - 1);
  // Adding k - 1 before dividing rounds up. For 19/4/2 the inner call gives ceil(18/3) = 6, then
  // (19·6 + 3) / 4 = 29.
  return (static_cast<uint64_t>(v) * inner + k - 1) / k;
}

// One bit set of blocks per point, in 64-bit words.
class Incidence {
 public:
  // words_ is declared before sets_ and so is initialised first, which the size of sets_ relies
  // on. Point x owns the words from x · words_ on.
  explicit Incidence(const CoveringDesign& d) : words_((d.blocks.size() + 63) / 64), sets_(d.p.v * words_, 0) {
    for (size_t b = 0; b < d.blocks.size(); ++b) {
      for (uint8_t point : d.blocks[b]) sets_[point * words_ + b / 64] |= uint64_t{1} << (b % 64);
    }
  }
  size_t words() const { return words_; }
  const uint64_t* of(int point) const { return sets_.data() + point * words_; }

 private:
  size_t words_;
  std::vector<uint64_t> sets_;
};

// Walks the T-subsets whose first points are `chosen`, with `common` the
// blocks holding all of them, counting those no block holds.
void countUncovered(const Incidence& incidence, int v, int t, std::vector<uint8_t>& chosen,
                    const std::vector<uint64_t>& common, CoverageCheck& check) {
  const int next = chosen.empty() ? 0 : chosen.back() + 1;
  std::vector<uint64_t> narrowed(incidence.words());
  // The upper limit leaves enough larger points to complete the subset: with v = 7 and t = 2 the
  // first point stops at 5.
  for (int point = next; point <= v - (t - static_cast<int>(chosen.size())); ++point) {
    const uint64_t* blocks = incidence.of(point);
    bool any = false;
    for (size_t w = 0; w < narrowed.size(); ++w) {
      narrowed[w] = common[w] & blocks[w];
      any = any || narrowed[w] != 0;
    }
    chosen.push_back(static_cast<uint8_t>(point));
    if (static_cast<int>(chosen.size()) == t) {
      if (!any) {
        if (check.uncovered++ == 0) check.firstUncovered = chosen;
      }
    } else if (any) {
      countUncovered(incidence, v, t, chosen, narrowed, check);
    } else {
      // No block holds these points: every completion is uncovered.
      const int placed = static_cast<int>(chosen.size());
      // The points still to choose all lie above this one. With v = 9, t = 3 and no block holding
      // 0, the branch counts C(8, 2) = 28 triples without visiting them.
      const uint64_t completions = binomial(v - 1 - point, t - placed);
      if (completions > 0 && check.uncovered == 0) {
        check.firstUncovered = chosen;
        // Filling up with the next consecutive points gives the lexicographically first
        // completion, as the full walk would have found.
        for (int p = point + 1; static_cast<int>(check.firstUncovered.size()) < t; ++p) {
          check.firstUncovered.push_back(static_cast<uint8_t>(p));
        }
      }
      check.uncovered += completions;
    }
    chosen.pop_back();
  }
}

}  // namespace

uint64_t binomial(int n, int r) {
  // Arguments outside the table also give 0, so a 0 does not by itself mean r > n.
  if (n < 0 || r < 0 || n >= kBinomialRows || r >= kBinomialColumns || r > n) return 0;
  return kBinomials[n][r];
}

uint64_t subsetRank(const uint8_t* points, int size) {
  uint64_t rank = 0;
  // {1, 3} ranks C(1,1) + C(3,2) = 4. The table is read without a check, so points must stay
  // within its rows and size at most 12.
  for (int i = 0; i < size; ++i) rank += kBinomials[points[i]][i + 1];
  return rank;
}

uint64_t schoenheimBound(const CoveringParameters& p) { return schoenheim(p.v, p.k, p.t); }

uint64_t lowerBound(const CoveringParameters& p) {
  // When T = K a block covers no T-subset but itself, so every K-subset is needed.
  if (p.t == p.k) return binomial(p.v, p.k);
  uint64_t bound = schoenheimBound(p);
  if (p.k == 4 && p.t == 2) {
    // Known exactly: the least coverings for these V are larger.
    if (p.v == 7 || p.v == 9 || p.v == 10) bound += 1;
    if (p.v == 19) bound += 2;
  }
  return bound;
}

CoverageCheck checkCovering(const CoveringDesign& d) {
  CoverageCheck check;
  const CoveringParameters& p = d.p;
  if (p.v < 1 || p.v > kMaxDesignPoints || p.k < 1 || p.k > p.v || p.t < 1 || p.t > p.k) {
    check.problem = "parametri impossibili";
    return check;
  }
  for (size_t b = 0; b < d.blocks.size(); ++b) {
    const Block& block = d.blocks[b];
    PointSet seen;
    bool good = static_cast<int>(block.size()) == p.k;
    for (uint8_t point : block) {
      good = good && point < p.v && !seen.has(point);
      // A PointSet has 128 bits; a larger value would wrap onto another point's bit.
      if (point < 128) seen.add(point);
    }
    if (!good) {
      check.problem = "la combinazione " + std::to_string(b + 1) + " non ha " + std::to_string(p.k) +
                      " posizioni diverse tra 0 e " + std::to_string(p.v - 1);
      return check;
    }
  }
  Incidence incidence(d);
  // The empty subset lies in all blocks, hence all ones. Spare bits past the last block do no
  // harm, as the first AND clears them.
  std::vector<uint64_t> all(incidence.words(), ~uint64_t{0});
  std::vector<uint8_t> chosen;
  countUncovered(incidence, p.v, p.t, chosen, all, check);
  return check;
}

std::vector<uint8_t> integralIndexBytes(int v, int k) {
  std::vector<uint8_t> bytes;
  if (k < 1 || k > v) return bytes;
  bytes.reserve(binomial(v, k) * (k + 1));
  std::vector<uint8_t> subset(k);
  for (int i = 0; i < k; ++i) subset[i] = static_cast<uint8_t>(i);
  while (true) {
    bytes.insert(bytes.end(), subset.begin(), subset.end());
    bytes.push_back(0xFE);
    if (!nextSubset(subset.data(), k, v)) break;
  }
  return bytes;
}

}  // namespace marcatto
