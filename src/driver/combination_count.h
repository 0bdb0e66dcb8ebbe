// Counting the combinations of a system of type 4, 5 or 6 with the screen
// kept alive: a count that lasts (a huge file, a slow disk or share) shows
// how far it has gone on a line of its own and can be left with Escape.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/ui.h"

namespace marcatto {

enum class CountOutcome {
  kCounted,     // count holds the number of 0xFE bytes of the file
  kCannotOpen,  // the caller shows its message and uses 1
  kStopped,     // the operator pressed Escape: back to the menu
};

struct CountResult {
  CountOutcome outcome = CountOutcome::kCounted;
  int32_t count = 0;
};

// `countCombinations` of the file at path. Nothing is drawn during the first
// half second; after that the line above the key bar shows the share read
// and the file's size, a turning mark, and that Escape goes back; it is
// polled for Escape about 20 times a second (other keys typed meanwhile are
// dropped). The line is put back as it was before returning.
CountResult countSystemCombinations(Ui& ui, std::string_view path);

}  // namespace marcatto
