/*
 * Checks the analysis against an independent brute-force count, then its switch to sampling and
 * its Italian text. Combinations are written as lists of numbers: sets turns them into the bit
 * sets that analyseGuarantee takes, while bruteForce works on the lists themselves and shares no
 * counting code with it. Random inputs come from fixed seeds, so repeated runs with the same
 * standard library see the same combinations.
 */
#include "guarantee_analysis.h"

#include <gtest/gtest.h>

#include <random>

namespace marcatto {
namespace {

using Combos = std::vector<std::vector<int>>;

std::vector<PointSet> sets(const Combos& combos) {
  std::vector<PointSet> out;
  for (const auto& c : combos) {
    PointSet s;
    for (int x : c) s.add(x);
    out.push_back(s);
  }
  return out;
}

// C(n, r) built up factor by factor, each division exact: choose(4, 2) goes 4, then 4 * 3 / 2 = 6.
// It is separate from the table under test, so a mistake there would not be repeated here.
uint64_t choose(int n, int r) {
  if (r > n) return 0;
  uint64_t b = 1;
  for (int i = 0; i < r; ++i) b = b * (n - i) / (i + 1);
  return b;
}

// The judge: every draw of M points as a list, every combination as a
// list, hits counted by comparing numbers.
std::vector<GuaranteeRow> bruteForce(int universe, const Combos& combos) {
  std::vector<GuaranteeRow> rows;
  for (int m = 2; m <= std::min(5, universe); ++m) {
    GuaranteeRow row;
    row.drawn = m;
    row.exact = true;
    row.least.fill(UINT64_MAX);
    std::array<uint64_t, 4> total{}, winning{};
    std::vector<int> draw(m);
    for (int i = 0; i < m; ++i) draw[i] = i;
    // Visits the M-subsets in lexicographic order, each kept ascending, and leaves from the middle
    // once the last one has been counted.
    while (true) {
      std::array<uint64_t, 4> won{};
      for (const auto& c : combos) {
        int hits = 0;
        // Within a combination and within a draw the numbers are distinct, so each shared number
        // adds exactly one hit.
        for (int x : c)
          for (int d : draw) hits += x == d;
        for (int k = 0; k < 4; ++k) won[k] += choose(hits, k + 2);
      }
      for (int k = 0; k < 4; ++k) {
        row.least[k] = std::min(row.least[k], won[k]);
        total[k] += won[k];
        winning[k] += won[k] > 0;
      }
      ++row.draws;
      // Finds the rightmost position that can still rise; position i tops out at universe - m + i.
      // With 7 points and m = 2, {0, 6} has its last place at the top, so the first rises and the
      // next draw is {1, 2}. When no position can rise, i ends at -1.
      int i = m - 1;
      while (i >= 0 && draw[i] == universe - m + i) --i;
      if (i < 0) break;
      ++draw[i];
      for (int j = i + 1; j < m; ++j) draw[j] = draw[j - 1] + 1;
    }
    for (int k = 0; k < 4; ++k) {
      // The row's default zeros for average and share stand for these classes; least must be
      // cleared by hand because it was filled with the maximum.
      if (k + 2 > m) {
        row.least[k] = 0;
        continue;
      }
      row.average[k] = static_cast<double>(total[k]) / row.draws;
      row.share[k] = static_cast<double>(winning[k]) / row.draws;
    }
    rows.push_back(row);
  }
  return rows;
}

Combos randomCombos(int universe, int count, int size, uint64_t seed) {
  std::mt19937_64 random(seed);
  Combos out;
  for (int i = 0; i < count; ++i) {
    // Each combination is the front of a freshly shuffled list, so its numbers are distinct,
    // though two combinations may coincide.
    std::vector<int> all(universe);
    for (int x = 0; x < universe; ++x) all[x] = x;
    std::shuffle(all.begin(), all.end(), random);
    out.emplace_back(all.begin(), all.begin() + std::min(size, universe));
  }
  return out;
}

TEST(GuaranteeAnalysis, MatchesBruteForce) {
  struct Case {
    const char* what;
    int universe;
    Combos combos;
  };
  // Besides ordinary systems the cases cover a universe of 3, which must give rows for M = 2 and 3
  // only, and a repeated combination, whose copies each count: drawing 0 and 1 there wins two
  // ambi.
  const Case cases[] = {
      {"Fano plane", 7, {{0, 1, 3}, {1, 2, 4}, {2, 3, 5}, {3, 4, 6}, {0, 4, 5}, {1, 5, 6}, {0, 2, 6}}},
      {"the demo's 12 in groups of three",
       12,
       {{0, 1, 2, 3, 4, 5},
        {0, 1, 2, 6, 7, 8},
        {0, 1, 2, 9, 10, 11},
        {3, 4, 5, 6, 7, 8},
        {3, 4, 5, 9, 10, 11},
        {6, 7, 8, 9, 10, 11}}},
      {"one combination of ten", 10, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}},
      {"three numbers, fewer than five drawn", 3, {{0, 1}, {1, 2}}},
      {"random fives on 16", 16, randomCombos(16, 9, 5, 3)},
      {"random tens on 20", 20, randomCombos(20, 5, 10, 4)},
      {"the same combination twice", 8, {{0, 1, 2}, {0, 1, 2}}},
  };
  for (const Case& c : cases) {
    std::vector<GuaranteeRow> got = analyseGuarantee(c.universe, sets(c.combos));
    std::vector<GuaranteeRow> want = bruteForce(c.universe, c.combos);
    ASSERT_EQ(got.size(), want.size()) << c.what;
    for (size_t r = 0; r < got.size(); ++r) {
      // The default budget is far above what these small systems need, so a sampled row here means
      // the choice between counting and sampling went wrong.
      EXPECT_TRUE(got[r].exact) << c.what;
      EXPECT_EQ(got[r].drawn, want[r].drawn) << c.what;
      EXPECT_EQ(got[r].draws, want[r].draws) << c.what << " M=" << want[r].drawn;
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(got[r].least[k], want[r].least[k]) << c.what << " M=" << want[r].drawn << " class " << k + 2;
        // Both sides divide the same whole-number totals when the counts agree, so no looser
        // tolerance is needed.
        EXPECT_DOUBLE_EQ(got[r].average[k], want[r].average[k]) << c.what << " M=" << want[r].drawn;
        EXPECT_DOUBLE_EQ(got[r].share[k], want[r].share[k]) << c.what << " M=" << want[r].drawn;
      }
    }
  }
}

TEST(GuaranteeAnalysis, SamplesWhenTheBudgetIsShort) {
  // 60 numbers in 30 random sixes with a budget of 4 million checks: the
  // 1770 pairs (53,100 checks) and the 34,220 triples (1,026,600, within a
  // third of what is left) are counted; the quadruples would need 14.6
  // million, so the last two rows share the 2,920,300 checks left: 48,671
  // draws, then 48,672.
  const Combos combos = randomCombos(60, 30, 6, 9);
  GuaranteeOptions options;
  options.checkBudget = 4'000'000;
  std::vector<GuaranteeRow> rows = analyseGuarantee(60, sets(combos), options);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].exact);
  EXPECT_EQ(rows[0].draws, 1770u);
  EXPECT_TRUE(rows[1].exact);
  EXPECT_EQ(rows[1].draws, 34220u);
  EXPECT_FALSE(rows[2].exact);
  EXPECT_EQ(rows[2].draws, 48671u);
  EXPECT_FALSE(rows[3].exact);
  // One draw more than the row before: half of 2,920,300 is 1,460,150, which pays for 48,671 draws
  // of 30 checks and leaves 20 over, and those 20 pass on to this row.
  EXPECT_EQ(rows[3].draws, 48672u);
  // The sample's average ambi for 5 drawn is near the true one: each of the
  // 30 combinations wins on average C(6,2)·C(5,2)/C(60,2) ambi.
  const double expected = 30.0 * 15 * 10 / 1770;
  // About 2.54 ambi, give or take 5%, since the sampled average only approaches the true one.
  EXPECT_NEAR(rows[3].average[0], expected, expected * 0.05);
  std::string text = formatGuaranteeRows(rows);
  EXPECT_NE(text.find("4 estratti tra i numeri del sistema: stima su un campione di 48671 estrazioni a caso"),
            std::string::npos)
      << text;
}

TEST(GuaranteeAnalysis, FormatsOneBlockPerDraw) {
  std::vector<GuaranteeRow> rows =
      analyseGuarantee(7, sets({{0, 1, 3}, {1, 2, 4}, {2, 3, 5}, {3, 4, 6}, {0, 4, 5}, {1, 5, 6}, {0, 2, 6}}));
  const std::string text = formatGuaranteeRows(rows);
  // The second line break ends the first class line, so this compares the heading and the ambi
  // line. In the Fano plane each of the 21 pairs lies in exactly one combination, hence minimum 1,
  // average 1,00 and 100,0%.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "2 estratti tra i numeri del sistema: conto esatto su tutte le 21 estrazioni\n"
            "  ambi      minimo 1      media 1,00         vincono il 100,0%\n");
  // With three drawn, 7 of the 35 triples are combinations of the system: 7 / 35 gives both the
  // 0,20 and the 20,0%.
  EXPECT_NE(text.find("  terni     minimo 0      media 0,20         vincono il 20,0%\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace marcatto
