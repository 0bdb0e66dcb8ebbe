#include "covering_search.h"

#include <gtest/gtest.h>

namespace marcatto {
namespace {

TEST(CoveringSearch, GreedyStartCovers) {
  for (CoveringParameters p : {CoveringParameters{10, 3, 2}, {22, 4, 2}, {20, 6, 3}, {40, 10, 3}, {90, 5, 2}}) {
    std::vector<Block> start = greedyCovering(p, 7);
    CoverageCheck check = checkCovering({p, start});
    EXPECT_TRUE(check.covers()) << p.v << "/" << p.k << "/" << p.t << ": " << check.problem;
    EXPECT_GE(start.size(), lowerBound(p));
  }
}

// With one thread and a move budget the search is a function of its seed:
// it reaches the known least size and gives the same blocks twice.
TEST(CoveringSearch, ReachesKnownSizesWithAFixedSeed) {
  struct Case {
    CoveringParameters p;
    size_t least;
  };
  const Case cases[] = {
      {{10, 4, 2}, 9},    // one above the Schönheim bound
      {{19, 4, 2}, 31},   // two above
      {{14, 3, 2}, 33},
      {{9, 4, 3}, 25},    // the Schönheim bound
  };
  for (const Case& c : cases) {
    SearchOptions options;
    options.threads = 1;
    options.seed = 5;
    options.moveBudget = 50'000'000;
    options.target = c.least;
    std::vector<CoveringDesign> runs;
    for (int run = 0; run < 2; ++run) {
      CoveringSearch search(c.p, greedyCovering(c.p, 5), options);
      runs.push_back(search.run());
    }
    const CoveringDesign& d = runs.front();
    EXPECT_EQ(d.blocks.size(), c.least) << c.p.v << "/" << c.p.k << "/" << c.p.t;
    EXPECT_TRUE(checkCovering(d).covers()) << c.p.v << "/" << c.p.k << "/" << c.p.t;
    EXPECT_EQ(d.blocks, runs.back().blocks) << c.p.v << "/" << c.p.k << "/" << c.p.t << ": the same seed, other blocks";
  }
}

TEST(CoveringSearch, BudgetEndsTheSearchWithAValidCovering) {
  // Far below anything reachable: the budget ends it, and what it keeps
  // still covers and is no larger than the start.
  const CoveringParameters p{30, 5, 3};
  SearchOptions options;
  options.threads = 1;
  options.moveBudget = 200'000;
  options.target = 1;
  std::vector<Block> start = greedyCovering(p, 1);
  CoveringSearch search(p, start, options);
  CoveringDesign d = search.run();
  EXPECT_TRUE(checkCovering(d).covers());
  EXPECT_LE(d.blocks.size(), start.size());
  EXPECT_EQ(search.bestSize(), d.blocks.size());
}

}  // namespace
}  // namespace marcatto
