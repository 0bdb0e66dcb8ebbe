#include "covering_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <thread>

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
      int i = t - 1;
      while (i >= 0 && s[i] == v - t + i) --i;
      if (i < 0) break;
      ++s[i];
      for (int j = i + 1; j < t; ++j) s[j] = static_cast<uint8_t>(s[j - 1] + 1);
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
      : search_(search), p_(search.parameters()), subsets_(subsets), random_(seed),
        count_(subsets.size(), 0), where_(subsets.size(), -1) {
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
        int i = r - 1;
        while (i >= 0 && at[i] == k - r + i) --i;
        if (i < 0) break;
        ++at[i];
        for (int j = i + 1; j < r; ++j) at[j] = at[j - 1] + 1;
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
      int i = t - 1;
      while (i >= 0 && at[i] == k - t + i) --i;
      if (i < 0) return;
      ++at[i];
      for (int j = i + 1; j < t; ++j) at[j] = at[j - 1] + 1;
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
            if ((masks_[c] & wanted).count() == best &&
                std::uniform_int_distribution<int>(0, ties++)(random_) == 0) {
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


// Z_n acting on n·m points (i·n + x -> i·n + (x + g) mod n) and fixing the
// f points after them.
struct PointGroup {
  int n = 1, m = 1, f = 0;
  uint8_t shift(uint8_t point, int g) const {
    if (point >= n * m) return point;
    return static_cast<uint8_t>(point - point % n + (point % n + g) % n);
  }
};

// The groups a covering of `size` blocks is looked for under: Z_n with n
// at least 2 on n·m points and at most four fixed points. Fewest fixed
// points first, then those whose n divides the size (whole orbits can make
// it), the largest n first (fewest orbits to choose). The least covering of
// 22 numbers in fours, which the plain search finds only now and then, comes
// at once under Z_2 on eleven pairs.
std::vector<PointGroup> groupsFor(const CoveringParameters& p, uint64_t size) {
  std::vector<PointGroup> groups;
  for (int f = 0; f <= 4; ++f) {
    for (int m = 1; m <= p.v - f; ++m) {
      if ((p.v - f) % m != 0) continue;
      const int n = (p.v - f) / m;
      if (n >= 2 && n < p.v) groups.push_back({n, m, f});
    }
  }
  std::stable_sort(groups.begin(), groups.end(), [size](const PointGroup& a, const PointGroup& b) {
    const bool da = size % a.n == 0, db = size % b.n == 0;
    if (a.f != b.f) return a.f < b.f;
    return da != db ? da : a.n > b.n;
  });
  return groups;
}

// An annealer over coverings that the group maps onto themselves: its state
// is one base block per orbit, T-subsets counted by their orbits (each
// weighing as many T-subsets as it holds). An orbit may be short (a block
// the group moves onto itself after d < n steps: a fixed pair of points, a
// whole point orbit); the blocks over the size wanted cost as much as the
// T-subsets a block holds, so a cost of zero is a covering of at most that
// size. Far fewer choices than the plain search, and many least coverings
// have such a symmetry.
class OrbitAnnealer {
 public:
  OrbitAnnealer(CoveringSearch& search, const PointGroup& group, uint64_t size, size_t orbits, uint64_t seed)
      : search_(search), p_(search.parameters()), g_(group), random_(seed), size_(static_cast<int64_t>(size)),
        excessWeight_(static_cast<int64_t>(binomial(p_.k, p_.t))) {
    const uint64_t subsets = binomial(p_.v, p_.t);
    orbitOf_.assign(subsets, -1);
    std::vector<uint8_t> s(p_.t), member(p_.t);
    for (int i = 0; i < p_.t; ++i) s[i] = static_cast<uint8_t>(i);
    while (true) {
      uint64_t rank = subsetRank(s.data(), p_.t);
      if (orbitOf_[rank] < 0) {
        int32_t id = static_cast<int32_t>(orbitSize_.size());
        representative_.insert(representative_.end(), s.begin(), s.end());
        int members = 0;
        for (int g = 0; g < g_.n; ++g) {
          for (int i = 0; i < p_.t; ++i) member[i] = g_.shift(s[i], g);
          std::sort(member.begin(), member.end());
          uint64_t r = subsetRank(member.data(), p_.t);
          if (orbitOf_[r] < 0) {
            orbitOf_[r] = id;
            ++members;
          }
        }
        orbitSize_.push_back(members);
      }
      int i = p_.t - 1;
      while (i >= 0 && s[i] == p_.v - p_.t + i) --i;
      if (i < 0) break;
      ++s[i];
      for (int j = i + 1; j < p_.t; ++j) s[j] = static_cast<uint8_t>(s[j - 1] + 1);
    }
    count_.assign(orbitSize_.size(), 0);
    where_.assign(orbitSize_.size(), -1);
    base_.resize(orbits);
    length_.resize(orbits);
    masks_.resize(orbits * g_.n);
    std::vector<uint8_t> all(p_.v);
    for (int x = 0; x < p_.v; ++x) all[x] = static_cast<uint8_t>(x);
    for (size_t b = 0; b < orbits; ++b) {
      std::shuffle(all.begin(), all.end(), random_);
      std::copy(all.begin(), all.begin() + p_.k, base_[b].begin());
      length_[b] = orbitLength(base_[b]);
      blocks_ += length_[b];
      forEachSubsetOf(base_[b], -1, 0, [&](int32_t id) { ++count_[id]; });
      updateMasks(b);
    }
    for (size_t id = 0; id < count_.size(); ++id) {
      if (count_[id] == 0) {
        where_[id] = static_cast<int32_t>(uncovered_.size());
        uncovered_.push_back(static_cast<int32_t>(id));
        uncoveredWeight_ += orbitSize_[id];
      }
    }
  }

  // Anneals until a covering is found (offered to the search) or the search
  // finishes or `until` passes.
  void run(Clock::time_point until) {
    const uint64_t movesPerLevel = std::max<uint64_t>(2000, static_cast<uint64_t>(p_.k) * p_.v * base_.size());
    double temperature = kStartTemperature;
    uint64_t levels = 0;
    int64_t bestCost = cost();
    while (!search_.finished() && Clock::now() < until) {
      for (uint64_t i = 0; i < movesPerLevel && cost() > 0; ++i) {
        move(temperature);
        if (i % 4096 == 4095 && (search_.finished() || Clock::now() >= until)) break;
      }
      if (cost() == 0) {
        search_.offer(blocks());
        return;
      }
      if (cost() < bestCost) {
        bestCost = cost();
        levels = 0;
      } else if (++levels > 60) {
        levels = 0;
        temperature = kStartTemperature;
        continue;
      }
      temperature = std::max(temperature * 0.97, 0.05);
    }
  }

 private:
  static constexpr double kStartTemperature = 0.6;

  int64_t excess(int64_t blocks) const { return std::max<int64_t>(0, blocks - size_) * excessWeight_; }
  int64_t cost() const { return uncoveredWeight_ + excess(blocks_); }

  // The distinct translates of the block: the least d dividing n after
  // which it maps onto itself.
  int orbitLength(const Points& b) const {
    PointSet a;
    for (int i = 0; i < p_.k; ++i) a.add(b[i]);
    for (int d = 1; d < g_.n; ++d) {
      if (g_.n % d != 0) continue;
      PointSet moved;
      for (int i = 0; i < p_.k; ++i) moved.add(g_.shift(b[i], d));
      if (moved == a) return d;
    }
    return g_.n;
  }

  void updateMasks(size_t b) {
    for (int g = 0; g < g_.n; ++g) {
      PointSet s;
      for (int i = 0; i < p_.k; ++i) s.add(g_.shift(base_[b][i], g));
      masks_[b * g_.n + g] = s;
    }
  }

  // each(orbit) for the T-subsets of the block; with `at` >= 0 only those
  // holding position `at`, which then reads as `point`.
  template <typename F>
  void forEachSubsetOf(const Points& b, int at, uint8_t point, F&& each) const {
    Points pts = b;
    if (at >= 0) pts[at] = point;
    std::array<int, kMaxBlockPoints> idx{};
    for (int i = 0; i < p_.t; ++i) idx[i] = i;
    std::array<uint8_t, kMaxBlockPoints> s{};
    while (true) {
      bool wanted = at < 0;
      for (int i = 0; i < p_.t; ++i) {
        s[i] = pts[idx[i]];
        wanted = wanted || idx[i] == at;
      }
      if (wanted) {
        std::sort(s.begin(), s.begin() + p_.t);
        each(orbitOf_[subsetRank(s.data(), p_.t)]);
      }
      int i = p_.t - 1;
      while (i >= 0 && idx[i] == p_.k - p_.t + i) --i;
      if (i < 0) return;
      ++idx[i];
      for (int j = i + 1; j < p_.t; ++j) idx[j] = idx[j - 1] + 1;
    }
  }

  void fixList(int32_t id) {
    if (count_[id] == 0 && where_[id] < 0) {
      where_[id] = static_cast<int32_t>(uncovered_.size());
      uncovered_.push_back(id);
    } else if (count_[id] > 0 && where_[id] >= 0) {
      int32_t at = where_[id], last = uncovered_.back();
      uncovered_[at] = last;
      where_[last] = at;
      uncovered_.pop_back();
      where_[id] = -1;
    }
  }

  void move(double temperature) {
    if (uncovered_.empty()) {
      // Covered, with blocks to spare: shorten an orbit, or move a block
      // at random to find one that can be.
      moveAtRandom(temperature);
      return;
    }
    const int32_t target = uncovered_[std::uniform_int_distribution<size_t>(0, uncovered_.size() - 1)(random_)];
    const int shift = std::uniform_int_distribution<int>(0, g_.n - 1)(random_);
    std::array<uint8_t, kMaxBlockPoints> u{};
    PointSet wanted;
    for (int i = 0; i < p_.t; ++i) {
      u[i] = g_.shift(representative_[target * p_.t + i], shift);
      wanted.add(u[i]);
    }
    size_t chosen = 0;
    int best = -1, ties = 0;
    for (size_t c = 0; c < masks_.size(); ++c) {
      int common = (masks_[c] & wanted).count();
      if (common > best) {
        best = common;
        chosen = c;
        ties = 1;
      } else if (common == best && std::uniform_int_distribution<int>(0, ties++)(random_) == 0) {
        chosen = c;
      }
    }
    const size_t b = chosen / g_.n;
    const int back = g_.n - static_cast<int>(chosen % g_.n);  // from the translate to the base block
    std::array<uint8_t, kMaxBlockPoints> missing{};
    int missingCount = 0;
    for (int i = 0; i < p_.t; ++i) {
      if (!masks_[chosen].has(u[i])) missing[missingCount++] = u[i];
    }
    const uint8_t in = g_.shift(missing[std::uniform_int_distribution<int>(0, missingCount - 1)(random_)], back);
    std::array<int, kMaxBlockPoints> outs{};
    int outCount = 0;
    for (int i = 0; i < p_.k; ++i) {
      if (!wanted.has(g_.shift(base_[b][i], g_.n - back))) outs[outCount++] = i;
    }
    tryMove(b, outs[std::uniform_int_distribution<int>(0, outCount - 1)(random_)], in, temperature);
  }

  void moveAtRandom(double temperature) {
    const size_t b = std::uniform_int_distribution<size_t>(0, base_.size() - 1)(random_);
    const uint8_t in = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, p_.v - 1)(random_));
    PointSet has;
    for (int i = 0; i < p_.k; ++i) has.add(base_[b][i]);
    if (has.has(in)) return;
    tryMove(b, std::uniform_int_distribution<int>(0, p_.k - 1)(random_), in, temperature);
  }

  // Replaces the point at position `out` of base block b by `in` (not in
  // the block) when the annealing takes it.
  void tryMove(size_t b, int out, uint8_t in, double temperature) {
    Points changed = base_[b];
    changed[out] = in;
    const int length = orbitLength(changed);
    const uint8_t old = base_[b][out];
    int64_t lost = 0, gained = 0;
    forEachSubsetOf(base_[b], out, old, [&](int32_t id) { lost += --count_[id] == 0 ? orbitSize_[id] : 0; });
    forEachSubsetOf(base_[b], out, in, [&](int32_t id) { gained += count_[id]++ == 0 ? orbitSize_[id] : 0; });
    const int64_t blocks = blocks_ - length_[b] + length;
    const int64_t change = lost - gained + excess(blocks) - excess(blocks_);
    const double delta = static_cast<double>(change) / g_.n;
    if (delta > 0 && std::uniform_real_distribution<double>(0, 1)(random_) >= std::exp(-delta / temperature)) {
      forEachSubsetOf(base_[b], out, in, [&](int32_t id) { --count_[id]; });
      forEachSubsetOf(base_[b], out, old, [&](int32_t id) { ++count_[id]; });
      return;
    }
    forEachSubsetOf(base_[b], out, old, [&](int32_t id) { fixList(id); });
    forEachSubsetOf(base_[b], out, in, [&](int32_t id) { fixList(id); });
    uncoveredWeight_ += lost - gained;
    blocks_ = blocks;
    length_[b] = length;
    base_[b] = changed;
    updateMasks(b);
  }

  std::vector<Block> blocks() const {
    std::vector<Block> out;
    for (size_t b = 0; b < base_.size(); ++b) {
      for (int g = 0; g < length_[b]; ++g) {
        Block block(p_.k);
        for (int i = 0; i < p_.k; ++i) block[i] = g_.shift(base_[b][i], g);
        std::sort(block.begin(), block.end());
        out.push_back(block);
      }
    }
    return out;
  }

  CoveringSearch& search_;
  const CoveringParameters& p_;
  PointGroup g_;
  std::mt19937_64 random_;
  int64_t size_;          // the size wanted
  int64_t excessWeight_;  // the cost of each block over it
  std::vector<int32_t> orbitOf_;
  std::vector<int> orbitSize_;
  std::vector<uint8_t> representative_;
  std::vector<Points> base_;
  std::vector<int> length_;  // each base block's orbit
  std::vector<PointSet> masks_;
  std::vector<int32_t> count_;
  std::vector<int32_t> where_;
  std::vector<int32_t> uncovered_;
  int64_t uncoveredWeight_ = 0;
  int64_t blocks_ = 0;
};

}  // namespace

CoveringSearch::CoveringSearch(const CoveringParameters& p, const std::vector<Block>& start,
                               const SearchOptions& options)
    : p_(p), options_(options), best_(start), bestSize_(start.size()) {}

bool CoveringSearch::offer(const std::vector<Block>& blocks) {
  std::lock_guard lock(mutex_);
  if (blocks.size() >= best_.size()) return false;
  best_ = blocks;
  bestSize_ = blocks.size();
  return true;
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
    auto symmetric = [&](int i) {
      // Each group in turn, with whole orbits only or one or two base
      // blocks more (then some orbits must be short for the size to hold).
      constexpr size_t kExtraOrbits = 3;
      auto slice = std::chrono::seconds(1);
      for (size_t round = 0; !finished() && Clock::now() < options_.deadline; ++round) {
        const size_t turn = round / kExtraOrbits;
        const PointGroup& g = groups[(i + turn) % groups.size()];
        const size_t orbits = (options_.target + g.n - 1) / g.n + round % kExtraOrbits;
        OrbitAnnealer annealer(*this, g, options_.target, orbits, options_.seed + 7919 * (round + 1) + i);
        annealer.run(std::min(Clock::now() + slice, options_.deadline));
        if (round % kExtraOrbits == kExtraOrbits - 1 && (turn + 1) % groups.size() == 0) slice *= 2;
      }
    };
    std::vector<std::thread> others;
    for (int i = 1; i < threads; ++i) {
      if (i < plain) {
        others.emplace_back(descend, i);
      } else {
        others.emplace_back(symmetric, i - plain);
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
      int i = r - 1;
      while (i >= 0 && at[i] == n - r + i) --i;
      if (i < 0) return sum;
      ++at[i];
      for (int j = i + 1; j < r; ++j) at[j] = at[j - 1] + 1;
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
      int i = p.t - 1;
      while (i >= 0 && at[i] == p.k - p.t + i) --i;
      if (i < 0) break;
      ++at[i];
      for (int j = i + 1; j < p.t; ++j) at[j] = at[j - 1] + 1;
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace marcatto
