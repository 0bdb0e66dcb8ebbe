#include "covering_orbit_search.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <random>

namespace marcatto {
namespace {

using Clock = std::chrono::steady_clock;
using Points = std::array<uint8_t, kMaxBlockPoints>;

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
      : search_(search),
        p_(search.parameters()),
        g_(group),
        random_(seed),
        size_(static_cast<int64_t>(size)),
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
      if (!nextSubset(s.data(), p_.t, p_.v)) break;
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
        search_.offer(blocks(), g_.name());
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
      if (!nextSubset(idx.data(), p_.t, p_.k)) return;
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

void searchUnderGroups(CoveringSearch& search, const std::vector<PointGroup>& groups, int thread) {
  if (groups.empty()) return;
  // Each group in turn, with whole orbits only or one or two base
  // blocks more (then some orbits must be short for the size to hold).
  constexpr size_t kExtraOrbits = 3;
  auto slice = std::chrono::seconds(1);
  for (size_t round = 0; !search.finished() && Clock::now() < search.options().deadline; ++round) {
    const size_t turn = round / kExtraOrbits;
    const PointGroup& g = groups[(thread + turn) % groups.size()];
    const size_t orbits = (search.options().target + g.n - 1) / g.n + round % kExtraOrbits;
    OrbitAnnealer annealer(search, g, search.options().target, orbits,
                           search.options().seed + 7919 * (round + 1) + static_cast<uint64_t>(thread));
    annealer.run(std::min(Clock::now() + slice, search.options().deadline));
    if (round % kExtraOrbits == kExtraOrbits - 1 && (turn + 1) % groups.size() == 0) slice *= 2;
  }
}

}  // namespace marcatto
