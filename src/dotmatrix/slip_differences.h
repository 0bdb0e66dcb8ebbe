// Where a slip's cells differ from the last slip's: the look a run's stream
// takes before each slip, 64 bytes at a time, with AVX2 where the processor
// has it and SSE2 (or plain words off x86-64) where it has not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marcatto {

// Puts into changed, in order, the indexes of the bytes from begin to end
// (multiples of 64) in which a and b differ; how many. changed holds
// end - begin entries. A slip differs in a few cells (the numbers cleared
// and marked), so the look costs little more than reading both once.
using DifferenceFinder = size_t (*)(const uint8_t* a, const uint8_t* b, size_t begin, size_t end, uint16_t* changed);

// The quickest this processor runs.
DifferenceFinder differenceFinder();

// Every finder this processor can run, the quickest last: each must give
// the same cells.
std::vector<DifferenceFinder> differenceFinders();

}  // namespace marcatto
