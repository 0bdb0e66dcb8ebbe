/*
 * Measures what a set of number combinations wins when a few of its numbers are drawn.
 * analyseGuarantee walks the draw sizes in rising order and picks enumerateDraws or sampleDraws
 * for each by what remains of a shared budget; both feed a DrawTally, which rowOf turns into
 * averages and shares. One random engine serves the sampled rows in turn, so a row's sample
 * depends on those sampled before it. measureCheckRate times the sampling path, and
 * formatGuaranteeRows renders finished rows as Italian text.
 */
#include "guarantee_analysis.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>

namespace marcatto {
namespace {

// wins[h][c]: combinations of class c+2 in a combination with h of the
// numbers drawn, C(h, c+2).
constexpr auto kWins = [] {
  std::array<std::array<uint32_t, kPrizeClasses>, kMaxBlockPoints + 1> w{};
  for (int h = 0; h <= kMaxBlockPoints; ++h) {
    for (int c = 0; c < kPrizeClasses; ++c) {
      uint64_t b = 1;
      const int r = c + 2;
      if (r > h) {
        b = 0;
      } else {
        // b is C(h, i) before step i and C(h, i + 1) after it, so the division leaves no
        // remainder; for h = 5 and r = 3 it runs 5, 10, 10.
        for (int i = 0; i < r; ++i) b = b * (h - i) / (i + 1);
      }
      w[h][c] = static_cast<uint32_t>(b);
    }
  }
  return w;
}();

// Sums the four classes over the combinations for one draw.
struct DrawTally {
  std::array<uint64_t, kPrizeClasses> least{};
  std::array<uint64_t, kPrizeClasses> total{};
  std::array<uint64_t, kPrizeClasses> winning{};
  uint64_t draws = 0;

  // Starting at the maximum lets the first draw set the minimum. With no draws it would stay
  // there, so rowOf leaves the classes of an empty tally at zero.
  DrawTally() { least.fill(UINT64_MAX); }

  void add(const PointSet& draw, const std::vector<PointSet>& combinations) {
    std::array<uint64_t, kPrizeClasses> won{};
    for (const PointSet& c : combinations) {
      // Only the number of shared points matters: 4 hits add 6 ambi, 4 terni, 1 quaterna and no
      // cinquina. The min keeps the index inside the table.
      const auto& w = kWins[std::min((c & draw).count(), kMaxBlockPoints)];
      for (int k = 0; k < kPrizeClasses; ++k) won[k] += w[k];
    }
    for (int k = 0; k < kPrizeClasses; ++k) {
      least[k] = std::min(least[k], won[k]);
      total[k] += won[k];
      // Adds one per winning draw, however many combinations won in it.
      winning[k] += won[k] > 0;
    }
    ++draws;
  }
};

GuaranteeRow rowOf(int drawn, bool exact, const DrawTally& tally) {
  GuaranteeRow row;
  row.drawn = drawn;
  row.exact = exact;
  row.draws = tally.draws;
  for (int k = 0; k < kPrizeClasses; ++k) {
    if (k + 2 > drawn || tally.draws == 0) continue;
    row.least[k] = tally.least[k];
    row.average[k] = static_cast<double>(tally.total[k]) / tally.draws;
    row.share[k] = static_cast<double>(tally.winning[k]) / tally.draws;
  }
  return row;
}

void enumerateDraws(int universe, int drawn, const std::vector<PointSet>& combinations, DrawTally& tally) {
  // Begins with the lowest subset, 0 to drawn - 1. nextSubset steps it in place, and its false
  // result ends the walk after the last draw was tallied.
  std::vector<int> at(drawn);
  std::iota(at.begin(), at.end(), 0);
  while (true) {
    PointSet draw;
    for (int p : at) draw.add(p);
    tally.add(draw, combinations);
    if (!nextSubset(at.data(), drawn, universe)) return;
  }
}

void sampleDraws(int universe, int drawn, uint64_t count, std::mt19937_64& random,
                 const std::vector<PointSet>& combinations, DrawTally& tally) {
  // Needs drawn <= universe. The list is not reset between draws: a partial shuffle is uniform
  // from whatever order it starts in.
  std::vector<int> points(universe);
  std::iota(points.begin(), points.end(), 0);
  for (uint64_t s = 0; s < count; ++s) {
    PointSet draw;
    for (int i = 0; i < drawn; ++i) {
      // Picks among the points not yet taken; positions before i stay put, so a draw never holds a
      // point twice.
      std::swap(points[i], points[std::uniform_int_distribution<int>(i, universe - 1)(random)]);
      draw.add(points[i]);
    }
    tally.add(draw, combinations);
  }
}

std::string decimal(double value, int places) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  std::string s = text;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

}  // namespace

std::vector<GuaranteeRow> analyseGuarantee(int universe, const std::vector<PointSet>& combinations,
                                           const GuaranteeOptions& options) {
  std::vector<GuaranteeRow> rows;
  universe = std::clamp(universe, 0, kMaxDesignPoints);
  // Points beyond the universe are not the system's numbers.
  std::vector<PointSet> within;
  PointSet all;
  for (int p = 0; p < universe; ++p) all.add(p);
  for (const PointSet& c : combinations) within.push_back(c & all);
  std::mt19937_64 random(options.seed);
  // At least 1, since an empty list of combinations would otherwise divide by zero below.
  const uint64_t perDraw = std::max<uint64_t>(1, within.size());
  const int last = std::min(kMostDrawn, universe);
  // Each row may use an equal part of what the rows before it left.
  uint64_t left = options.checkBudget;
  for (int drawn = kFewestDrawn; drawn <= last; ++drawn) {
    DrawTally tally;
    // The last row divides by 1 and may take everything left, so what the cheap early rows save
    // goes to the later ones.
    const uint64_t allowance = left / (last - drawn + 1);
    const uint64_t draws = binomial(universe, drawn);
    // Dividing the allowance avoids the overflow that multiplying the draws could bring. With 30
    // combinations an allowance of 1,000,000 covers 33,333 draws, enough for the 1770 pairs of 60
    // numbers.
    const bool exact = draws <= allowance / perDraw;
    if (exact) {
      enumerateDraws(universe, drawn, within, tally);
    } else {
      sampleDraws(universe, drawn, std::max<uint64_t>(allowance / perDraw, 1000), random, within, tally);
    }
    // The floor of 1000 sampled draws can cost more than is left; the min keeps the unsigned
    // subtraction from wrapping.
    left -= std::min(left, tally.draws * perDraw);
    rows.push_back(rowOf(drawn, exact, tally));
  }
  return rows;
}

double measureCheckRate(int universe, const std::vector<PointSet>& combinations) {
  using Clock = std::chrono::steady_clock;
  // A fixed rate where there is nothing to time; it also keeps the batch size below from dividing
  // by zero.
  if (combinations.empty() || universe < kFewestDrawn) return 1e9;
  std::mt19937_64 random(1);
  DrawTally tally;
  const Clock::time_point begin = Clock::now();
  uint64_t draws = 0;
  // About 200,000 checks between clock readings, so that reading the clock hardly weighs on the
  // result.
  const uint64_t batch = std::max<uint64_t>(1, 200'000 / combinations.size());
  double seconds = 0;
  do {
    sampleDraws(universe, std::min(kMostDrawn, universe), batch, random, combinations, tally);
    draws += batch;
    seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  } while (seconds < 0.1);
  return static_cast<double>(draws) * combinations.size() / seconds;
}

std::string formatGuaranteeRows(const std::vector<GuaranteeRow>& rows) {
  static constexpr const char* kClassNames[kPrizeClasses] = {"ambi", "terni", "quaterne", "cinquine"};
  std::string out;
  for (const GuaranteeRow& row : rows) {
    out += std::to_string(row.drawn) + " estratti tra i numeri del sistema: ";
    out += row.exact ? "conto esatto su tutte le " + std::to_string(row.draws) + " estrazioni\n"
                     : "stima su un campione di " + std::to_string(row.draws) + " estrazioni a caso\n";
    for (int k = 0; k < kPrizeClasses && k + 2 <= row.drawn; ++k) {
      char line[160];
      // The strings from decimal live until the end of this statement, so their c_str() pointers
      // hold through the call.
      std::snprintf(line, sizeof line, "  %-9s minimo %-6llu media %-12s vincono il %s%%\n", kClassNames[k],
                    static_cast<unsigned long long>(row.least[k]), decimal(row.average[k], 2).c_str(),
                    decimal(row.share[k] * 100, 1).c_str());
      out += line;
    }
  }
  return out;
}

}  // namespace marcatto
