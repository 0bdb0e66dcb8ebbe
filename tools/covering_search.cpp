#include "covering_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <thread>

#include "covering_orbit_search.h"

namespace marcatto {
namespace {

using Clock = std::chrono::steady_clock;
using Points = std::array<uint8_t, kMaxBlockPoints>;

// The T-subsets of the points 0..v-1, by rank, and back.
class SubsetTable {
 public:
  SubsetTable(int v, int t) : t_(t), points_(binomial(v, t) * t) {
    std::vector<uint8_t> s(t);
    for (int i = 0; i < t; ++i) s[i] = static_cast<uint8_t>(i);
    while (true) {
      uint64_t rank = subsetRank(s.data(), t);
      std::copy(s.begin(), s.end(), points_.begin() + rank * t);
      if (!nextSubset(s.data(), t, v)) break;
    }
  }
  size_t size() const { return points_.size() / t_; }
  const uint8_t* points(uint64_t rank) const { return &points_[rank * t_]; }

 private:
  int t_;
  std::vector<uint8_t> points_;
};

// The rank of `extra` together with the given points (extra not among them).
uint64_t rankWith(uint8_t extra, const uint8_t* others, int count) {
  std::array<uint8_t, kMaxBlockPoints + 1> s{};
  int n = 0;
  bool placed = false;
  for (int i = 0; i < count; ++i) {
    if (!placed && extra < others[i]) {
      s[n++] = extra;
      placed = true;
    }
    s[n++] = others[i];
  }
  if (!placed) s[n++] = extra;
  return subsetRank(s.data(), n);
}

// One annealer: its blocks, the cover count of every T-subset and the list
// of the uncovered ones, kept in step with every move.
class Annealer {
 public:
  Annealer(CoveringSearch& search, const SubsetTable& subsets, uint64_t seed)
      : search_(search),
        p_(search.parameters()),
        subsets_(subsets),
        random_(seed),
        count_(subsets.size(), 0),
        where_(subsets.size(), -1) {
    // For each block position left out, the (T-1)-subsets of the other
    // positions, in a flat list (T is at least 2).
    const int k = p_.k, r = p_.t - 1;
    others_.resize(k);
    for (int out = 0; out < k; ++out) {
      std::vector<int> at(r);
      for (int i = 0; i < r; ++i) at[i] = i;
      while (true) {
        bool skip = std::find(at.begin(), at.end(), out) != at.end();
        if (!skip) others_[out].insert(others_[out].end(), at.begin(), at.end());
        if (!nextSubset(at.data(), r, k)) break;
      }
    }
  }

  void load(const std::vector<Block>& blocks) {
    std::fill(count_.begin(), count_.end(), 0);
    std::fill(where_.begin(), where_.end(), -1);
    uncovered_.clear();
    points_.clear();
    masks_.clear();
    for (const Block& b : blocks) {
      Points pts{};
      std::copy(b.begin(), b.end(), pts.begin());
      points_.push_back(pts);
      masks_.push_back(maskOf(pts));
      forEachSubset(pts, [&](uint64_t rank) { ++count_[rank]; });
    }
    for (uint64_t rank = 0; rank < count_.size(); ++rank) {
      if (count_[rank] == 0) markUncovered(rank);
    }
  }

  std::vector<Block> blocks() const {
    std::vector<Block> out;
    for (const Points& pts : points_) {
      Block b(pts.begin(), pts.begin() + p_.k);
      std::sort(b.begin(), b.end());
      out.push_back(b);
    }
    return out;
  }

  // Takes out the block whose T-subsets are least often covered by it alone.
  void removeBlock() {
    size_t worst = 0;
    int fewest = INT32_MAX, ties = 0;
    for (size_t b = 0; b < points_.size(); ++b) {
      int alone = 0;
      forEachSubset(points_[b], [&](uint64_t rank) { alone += count_[rank] == 1; });
      if (alone < fewest) {
        fewest = alone;
        worst = b;
        ties = 1;
      } else if (alone == fewest && std::uniform_int_distribution<int>(0, ties++)(random_) == 0) {
        worst = b;
      }
    }
    forEachSubset(points_[worst], [&](uint64_t rank) {
      if (--count_[rank] == 0) markUncovered(rank);
    });
    points_[worst] = points_.back();
    masks_[worst] = masks_.back();
    points_.pop_back();
    masks_.pop_back();
  }

  // Walks down in size from the loaded covering until the search finishes.
  void run() {
    const uint64_t budget = search_.options().moveBudget;
    const uint64_t neighbourhood = static_cast<uint64_t>(p_.k) * (p_.v - p_.k) * points_.size();
    const uint64_t movesPerLevel = std::max<uint64_t>(2000, neighbourhood);
    std::vector<Block> lastCover = blocks();
    removeBlock();
    double temperature = kStartTemperature;
    uint64_t levelsWithoutGain = 0, bestCost = uncovered_.size();
    while (!search_.finished()) {
      for (uint64_t i = 0; i < movesPerLevel && !uncovered_.empty(); ++i) {
        move(temperature);
        // A level of a large covering lasts long: the clock is read within.
        if (i % 4096 == 4095 && (search_.finished() || Clock::now() >= search_.options().deadline)) break;
      }
      moves_ += movesPerLevel;
      if (uncovered_.empty()) {
        lastCover = blocks();
        search_.offer(lastCover);
        if (std::optional<std::vector<Block>> better = search_.bestIfBelow(lastCover.size())) {
          lastCover = *better;
          load(lastCover);
        }
        removeBlock();
        bestCost = uncovered_.size();
        levelsWithoutGain = 0;
        continue;
      }
      if (budget != 0 && moves_ >= budget) return;
      if (Clock::now() >= search_.options().deadline) return;
      if (uncovered_.size() < bestCost) {
        bestCost = uncovered_.size();
        levelsWithoutGain = 0;
      } else if (++levelsWithoutGain > kLevelsBeforeReheat) {
        levelsWithoutGain = 0;
        temperature = kStartTemperature;
        // A fresh try at this size: the last covering less another block.
        if (++reheats_ % 4 == 0) {
          load(lastCover);
          removeRandomBlock();
          bestCost = uncovered_.size();
        }
        continue;
      }
      temperature = std::max(temperature * kCooling, kLeastTemperature);
    }
  }

 private:
  // Tried on the tight cases (22 and 27 numbers in fours): a start low
  // enough that a move losing one subset is taken one time in thirty, slow
  // cooling to a floor that still lets the search out of a pit, and a reheat
  // after 200 levels without a better cost.
  static constexpr double kStartTemperature = 0.3;
  static constexpr double kCooling = 0.995;
  static constexpr double kLeastTemperature = 0.2;
  static constexpr uint64_t kLevelsBeforeReheat = 200;

  PointSet maskOf(const Points& pts) const {
    PointSet s;
    for (int i = 0; i < p_.k; ++i) s.add(pts[i]);
    return s;
  }

  template <typename F>
  void forEachSubset(const Points& pts, F&& each) const {
    const int k = p_.k, t = p_.t;
    std::array<int, kMaxBlockPoints> at{};
    for (int i = 0; i < t; ++i) at[i] = i;
    std::array<uint8_t, kMaxBlockPoints> sorted = pts, s{};
    std::sort(sorted.begin(), sorted.begin() + k);
    while (true) {
      for (int i = 0; i < t; ++i) s[i] = sorted[at[i]];
      each(subsetRank(s.data(), t));
      if (!nextSubset(at.data(), t, k)) return;
    }
  }

  void markUncovered(uint64_t rank) {
    where_[rank] = static_cast<int32_t>(uncovered_.size());
    uncovered_.push_back(static_cast<uint32_t>(rank));
  }
  void markCovered(uint64_t rank) {
    int32_t at = where_[rank];
    uint32_t last = uncovered_.back();
    uncovered_[at] = last;
    where_[last] = at;
    uncovered_.pop_back();
    where_[rank] = -1;
  }

  void removeRandomBlock() {
    size_t b = std::uniform_int_distribution<size_t>(0, points_.size() - 1)(random_);
    forEachSubset(points_[b], [&](uint64_t rank) {
      if (--count_[rank] == 0) markUncovered(rank);
    });
    points_[b] = points_.back();
    masks_[b] = masks_.back();
    points_.pop_back();
    masks_.pop_back();
  }

  // Calls each(rank) for the T-subsets made of `point` and T-1 of the
  // block's points other than the one at position `out`.
  template <typename F>
  void forEachWith(const Points& pts, int out, uint8_t point, F&& each) const {
    const int r = p_.t - 1;
    const std::vector<int>& list = others_[out];
    std::array<uint8_t, kMaxBlockPoints> s{};
    for (size_t i = 0; i < list.size(); i += r) {
      for (int j = 0; j < r; ++j) s[j] = pts[list[i + j]];
      std::sort(s.begin(), s.begin() + r);
      each(rankWith(point, s.data(), r));
    }
  }

  void move(double temperature) {
    const uint32_t target = uncovered_[std::uniform_int_distribution<size_t>(0, uncovered_.size() - 1)(random_)];
    const uint8_t* u = subsets_.points(target);
    PointSet wanted;
    for (int i = 0; i < p_.t; ++i) wanted.add(u[i]);
    // A block holding all but one of the points, chosen at random; failing
    // that, one holding the most.
    size_t chosen = 0;
    int best = -1, ties = 0;
    for (size_t b = 0; b < masks_.size(); ++b) {
      int common = (masks_[b] & wanted).count();
      if (common > best) {
        best = common;
        chosen = b;
        ties = 1;
        if (best == p_.t - 1) {
          // From here on only blocks of t-1 count.
          for (size_t c = b + 1; c < masks_.size(); ++c) {
            if ((masks_[c] & wanted).count() == best && std::uniform_int_distribution<int>(0, ties++)(random_) == 0) {
              chosen = c;
            }
          }
          break;
        }
      } else if (common == best && std::uniform_int_distribution<int>(0, ties++)(random_) == 0) {
        chosen = b;
      }
    }
    Points& pts = points_[chosen];
    // The point to bring in: one of the subset's the block lacks.
    std::array<uint8_t, kMaxBlockPoints> missing{};
    int missingCount = 0;
    for (int i = 0; i < p_.t; ++i) {
      if (!masks_[chosen].has(u[i])) missing[missingCount++] = u[i];
    }
    const uint8_t in = missing[std::uniform_int_distribution<int>(0, missingCount - 1)(random_)];
    // The point to take out: one not in the subset.
    std::array<int, kMaxBlockPoints> outs{};
    int outCount = 0;
    for (int i = 0; i < p_.k; ++i) {
      if (!wanted.has(pts[i])) outs[outCount++] = i;
    }
    const int out = outs[std::uniform_int_distribution<int>(0, outCount - 1)(random_)];
    const uint8_t old = pts[out];
    int delta = 0;
    forEachWith(pts, out, old, [&](uint64_t rank) { delta += count_[rank] == 1; });
    forEachWith(pts, out, in, [&](uint64_t rank) { delta -= count_[rank] == 0; });
    if (delta > 0 && std::uniform_real_distribution<double>(0, 1)(random_) >= std::exp(-delta / temperature)) {
      return;
    }
    forEachWith(pts, out, old, [&](uint64_t rank) {
      if (--count_[rank] == 0) markUncovered(rank);
    });
    forEachWith(pts, out, in, [&](uint64_t rank) {
      if (count_[rank]++ == 0) markCovered(rank);
    });
    pts[out] = in;
    masks_[chosen] = maskOf(pts);
  }

  CoveringSearch& search_;
  const CoveringParameters& p_;
  const SubsetTable& subsets_;
  std::mt19937_64 random_;
  std::vector<std::vector<int>> others_;
  std::vector<Points> points_;
  std::vector<PointSet> masks_;
  std::vector<uint32_t> count_;
  std::vector<int32_t> where_;
  std::vector<uint32_t> uncovered_;
  uint64_t moves_ = 0;
  uint64_t reheats_ = 0;
};

}  // namespace

CoveringSearch::CoveringSearch(const CoveringParameters& p, const std::vector<Block>& start,
                               const SearchOptions& options)
    : p_(p), options_(options), best_(start), bestSize_(start.size()) {}

bool CoveringSearch::offer(const std::vector<Block>& blocks, const std::string& symmetry) {
  std::lock_guard lock(mutex_);
  if (blocks.size() >= best_.size()) return false;
  best_ = blocks;
  bestSymmetry_ = symmetry;
  bestSize_ = blocks.size();
  return true;
}

std::string CoveringSearch::bestSymmetry() const {
  std::lock_guard lock(mutex_);
  return bestSymmetry_;
}

std::optional<std::vector<Block>> CoveringSearch::bestIfBelow(size_t size) {
  std::lock_guard lock(mutex_);
  if (best_.size() >= size) return std::nullopt;
  return best_;
}

bool CoveringSearch::finished() const { return stopped_ || bestSize_ <= options_.target; }

CoveringDesign CoveringSearch::run() {
  if (!finished() && !best_.empty() && p_.t < p_.k) {
    SubsetTable subsets(p_.v, p_.t);
    const int threads = std::max(1, options_.threads);
    const std::vector<PointGroup> groups = groupsFor(p_, options_.target);
    // Three threads in four (all of them when there is one) walk down from
    // the start; the others look for a covering of the target size made of
    // orbits, a while under each group in turn.
    const int plain = groups.empty() || threads == 1 ? threads : threads - std::max(1, threads / 4);
    auto descend = [&](int i) {
      Annealer annealer(*this, subsets, options_.seed + static_cast<uint64_t>(i));
      annealer.load(*bestIfBelow(SIZE_MAX));
      annealer.run();
    };
    std::vector<std::thread> others;
    for (int i = 1; i < threads; ++i) {
      if (i < plain) {
        others.emplace_back(descend, i);
      } else {
        others.emplace_back([this, &groups, i, plain] { searchUnderGroups(*this, groups, i - plain); });
      }
    }
    descend(0);
    for (std::thread& t : others) t.join();
  }
  std::lock_guard lock(mutex_);
  return {p_, best_};
}

std::vector<Block> greedyCovering(const CoveringParameters& p, uint64_t seed) {
  std::mt19937_64 random(seed);
  SubsetTable subsets(p.v, p.t);
  std::vector<bool> covered(subsets.size(), false);
  std::vector<uint64_t> order(subsets.size());
  for (uint64_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  std::vector<Block> blocks;
  // The (T-1)-subsets of a block's points, counted by brute force: the
  // block is small and this runs once.
  auto gain = [&](const Block& block, uint8_t point) {
    int r = p.t - 1, n = static_cast<int>(block.size()), sum = 0;
    std::vector<int> at(r);
    for (int i = 0; i < r; ++i) at[i] = i;
    std::vector<uint8_t> s(r);
    while (true) {
      for (int i = 0; i < r; ++i) s[i] = block[at[i]];
      sum += !covered[rankWith(point, s.data(), r)];
      if (!nextSubset(at.data(), r, n)) return sum;
    }
  };
  for (uint64_t start : order) {
    if (covered[start]) continue;
    Block block(subsets.points(start), subsets.points(start) + p.t);
    while (static_cast<int>(block.size()) < p.k) {
      int best = -1, ties = 0;
      uint8_t pick = 0;
      for (int x = 0; x < p.v; ++x) {
        if (std::find(block.begin(), block.end(), x) != block.end()) continue;
        int g = gain(block, static_cast<uint8_t>(x));
        if (g > best) {
          best = g;
          pick = static_cast<uint8_t>(x);
          ties = 1;
        } else if (g == best && std::uniform_int_distribution<int>(0, ties++)(random) == 0) {
          pick = static_cast<uint8_t>(x);
        }
      }
      block.insert(std::upper_bound(block.begin(), block.end(), pick), pick);
    }
    // Mark every T-subset of the finished block.
    std::vector<int> at(p.t);
    for (int i = 0; i < p.t; ++i) at[i] = i;
    std::vector<uint8_t> s(p.t);
    while (true) {
      for (int i = 0; i < p.t; ++i) s[i] = block[at[i]];
      covered[subsetRank(s.data(), p.t)] = true;
      if (!nextSubset(at.data(), p.t, p.k)) break;
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace marcatto
