// The local search for coverings no construction gives: simulated annealing
// over the uncovered T-subsets, after Nurmela and Östergård. A state is a
// list of blocks; its cost the T-subsets no block holds. A move takes an
// uncovered T-subset and a block holding all but one of its points, and
// swaps the missing point in for one of the block's others; the cover count
// of every T-subset, indexed by its rank, makes a move cost C(K-1, T-1)
// look-ups. Each time the cost reaches zero the covering is kept and the
// block that covers least alone is taken out, so the search walks down in
// size until it meets the lower bound or its time runs out. Beside it, with
// more than one thread, a quarter of the threads look for a covering of the
// lower bound's size that a cyclic group maps onto itself, group after
// group: the same moves over one base block per orbit.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "covering_design.h"

namespace marcatto {

struct SearchOptions {
  int threads = 1;    // independent annealers, each with its own seed
  uint64_t seed = 1;  // thread i uses seed + i
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  uint64_t moveBudget = 0;  // moves per thread, 0 for no limit: with one thread, a run that
                            // ends on this budget (not the deadline) is the same for a seed
  uint64_t target = 0;      // stop at a covering of this size (the lower bound)
};

class CoveringSearch {
 public:
  // `start` must cover; the search only ever keeps coverings that do.
  CoveringSearch(const CoveringParameters& p, const std::vector<Block>& start, const SearchOptions& options);

  // Searches on options.threads threads (this one among them) until the
  // target, the deadline or the move budget, and returns the smallest
  // covering found (the start when none was smaller).
  CoveringDesign run();

  // The size of the smallest covering found so far; safe to read from
  // another thread while run() works.
  size_t bestSize() const { return bestSize_.load(); }
  // Asks run() to end soon with what it has.
  void stop() { stopped_ = true; }

  // Called by the annealers.
  // false when not smaller than the best; `symmetry` names the group the
  // covering was found under, "" for the plain search.
  bool offer(const std::vector<Block>& blocks, const std::string& symmetry = {});
  // The group the best covering was found under, "" when none.
  std::string bestSymmetry() const;
  std::optional<std::vector<Block>> bestIfBelow(size_t size);
  bool finished() const;
  const CoveringParameters& parameters() const { return p_; }
  const SearchOptions& options() const { return options_; }

 private:
  CoveringParameters p_;
  SearchOptions options_;
  mutable std::mutex mutex_;
  std::vector<Block> best_;
  std::string bestSymmetry_;
  std::atomic<size_t> bestSize_;
  std::atomic<bool> stopped_{false};
};

// A covering built greedily: while a T-subset is uncovered, a block starts
// from it and takes, point by point, the point that covers most of what is
// still uncovered (ties broken by the seed).
std::vector<Block> greedyCovering(const CoveringParameters& p, uint64_t seed);

}  // namespace marcatto
