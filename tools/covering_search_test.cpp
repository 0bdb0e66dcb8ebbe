#include "covering_search.h"

#include <gtest/gtest.h>

#include "covering_orbit_search.h"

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
      {{10, 4, 2}, 9},   // one above the Schönheim bound
      {{19, 4, 2}, 31},  // two above
      {{14, 3, 2}, 33},
      {{9, 4, 3}, 25},  // the Schönheim bound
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

TEST(CoveringSearch, GroupsComeFewestFixedPointsFirst) {
  // 22 points, 39 blocks: the groups without a fixed point first, Z_11 on
  // two orbits before Z_2 on eleven pairs (neither divides 39, so the
  // larger n first); Z_22 itself is not a choice.
  std::vector<PointGroup> groups = groupsFor({22, 4, 2}, 39);
  ASSERT_GE(groups.size(), 2u);
  EXPECT_EQ(groups[0].f, 0);
  EXPECT_EQ(groups[0].n, 11);
  EXPECT_EQ(groups[1].n, 2);
  EXPECT_EQ(groups[1].m, 11);
  for (const PointGroup& g : groups) {
    EXPECT_EQ(g.n * g.m + g.f, 22);
    EXPECT_LT(g.n, 22);
    EXPECT_LE(g.f, 4);
  }
  // Every point goes back to itself after n steps, and a fixed point stays.
  const PointGroup g{5, 4, 2};
  for (int x = 0; x < 22; ++x) EXPECT_EQ(g.shift(g.shift(static_cast<uint8_t>(x), 2), 3), x);
  EXPECT_EQ(g.shift(20, 1), 20);
  EXPECT_EQ(g.shift(4, 1), 0);
}

TEST(CoveringSearch, SymmetricSearchFindsWhatThePlainOneMisses) {
  // 30 numbers in fours at the bound, 75: under Z_15 on two orbits of
  // points it is five orbits of blocks.
  const CoveringParameters p{30, 4, 2};
  SearchOptions options;
  options.target = 75;
  options.deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  CoveringSearch search(p, greedyCovering(p, 1), options);
  searchUnderGroups(search, {PointGroup{15, 2, 0}}, 0);
  CoveringDesign d = search.run();  // already at the target: nothing more to do
  EXPECT_EQ(d.blocks.size(), 75u);
  EXPECT_TRUE(checkCovering(d).covers());
  EXPECT_EQ(search.bestSymmetry(), "Z_15 su 2 orbite");
}

}  // namespace
}  // namespace marcatto
