// What a system wins on one wheel when M of the numbers drawn (2 to 5) are
// among its numbers: for each prize class (ambo, terno, quaterna, cinquina)
// the least and the average count of winning combinations over all such
// draws, and the share of draws that win the class at all. The draws are
// enumerated with bit sets when that fits the budget, and sampled when not.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "covering_design.h"

namespace marcatto {

inline constexpr int kFewestDrawn = 2;
inline constexpr int kMostDrawn = 5;
inline constexpr int kPrizeClasses = 4;  // ambo, terno, quaterna, cinquina: 2-5 numbers

struct GuaranteeRow {
  int drawn = 0;       // M
  bool exact = false;  // every M-subset counted; else `draws` sampled at random
  uint64_t draws = 0;
  // Per class c (index 0 ambo .. 3 cinquina); classes above M stay zero.
  std::array<uint64_t, kPrizeClasses> least{};
  std::array<double, kPrizeClasses> average{};
  std::array<double, kPrizeClasses> share{};  // 0-1
};

struct GuaranteeOptions {
  // Combination checks (one combination against one draw) allowed for all
  // rows together; each row may use an equal part of what the rows before
  // it left, and one that would need more is sampled with that part.
  uint64_t checkBudget = 12'000'000'000;
  uint64_t seed = 1;
};

// `combinations` are bit sets over the points 0..universe-1 (universe at
// most 90); points outside are ignored. One row for each M from 2 up to 5
// and at most the universe.
std::vector<GuaranteeRow> analyseGuarantee(int universe, const std::vector<PointSet>& combinations,
                                           const GuaranteeOptions& options = {});

// Combination checks per second on this machine, measured on the system
// itself for about a tenth of a second.
double measureCheckRate(int universe, const std::vector<PointSet>& combinations);

// The rows as the player reads them, in Italian: one block per M, a line
// per class it can win.
std::string formatGuaranteeRows(const std::vector<GuaranteeRow>& rows);

}  // namespace marcatto
