// The symmetric half of the covering search: coverings that a cyclic group
// Z_n maps onto themselves, looked for by annealing one base block per
// orbit, group after group, for a covering of the search's target size.
#pragma once

#include <string>
#include <vector>

#include "covering_search.h"

namespace marcatto {

// Z_n acting on n·m points (i·n + x -> i·n + (x + g) mod n) and fixing the
// f points after them.
struct PointGroup {
  int n = 1, m = 1, f = 0;
  std::string name() const {
    std::string s = "Z_" + std::to_string(n);
    if (m > 1) s += " su " + std::to_string(m) + " orbite";
    if (f > 0) s += " con " + std::to_string(f) + (f == 1 ? " punto fisso" : " punti fissi");
    return s;
  }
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
std::vector<PointGroup> groupsFor(const CoveringParameters& p, uint64_t size);

// Runs on one thread until the search finishes or its deadline: each group
// in turn (thread i starts at the i-th), a while under each, offering any
// covering of the target size to the search.
void searchUnderGroups(CoveringSearch& search, const std::vector<PointGroup>& groups, int thread);

}  // namespace marcatto
