// Makes the covering for a generated Ridotto: a construction when one gives
// the least size at once, the local search otherwise, within a time budget,
// and in every case the exhaustive check before the result is handed on.
// No I/O: progress goes to a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "covering_design.h"

namespace marcatto {

struct GeneratorProgress {
  size_t size = 0;     // the smallest covering found so far
  uint64_t bound = 0;  // lowerBound()
  double secondsLeft = 0;
};

struct GeneratorRequest {
  CoveringParameters p;
  double seconds = 20;  // the budget, constructions and search together
  int threads = 0;      // 0: one per core
  uint64_t seed = 1;
  uint64_t moveBudget = 0;                                 // per search thread, 0 for none (see SearchOptions)
  std::function<void(const GeneratorProgress&)> progress;  // a few times a second while searching
};

struct GeneratorResult {
  std::string error;      // "" unless the result failed its check (then nothing may be written)
  CoveringDesign design;  // checked: every T-subset in some block
  uint64_t lowerBound = 0;
  uint64_t schoenheim = 0;
  bool provenLeast = false;  // the size is the lower bound
  std::string method;        // "piano affine AG(2,4)", "ricerca locale", ...
  double seconds = 0;        // what it took
};

// Why the parameters cannot be generated, in Italian, or "": V 1-90, K 2-10
// and at most V, T 2 or 3 and at most K.
std::string checkGeneratorParameters(const CoveringParameters& p);

GeneratorResult generateCovering(const GeneratorRequest& request);

// The closing line: size, lower bound, and whether the size is proven least.
std::string generatorSummary(const GeneratorResult& result);

}  // namespace marcatto
