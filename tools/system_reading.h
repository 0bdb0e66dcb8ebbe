// Reads a system of any type from its files for `marcatto-sistema verifica`:
// the combinations as bit sets over the system's own numbers (a Ridotto's
// positions 0 to V-1 from its header; for the other types the numbers its
// combinations use, in ascending order), through the system-file library.
#pragma once

#include <string>
#include <vector>

#include "covering_design.h"
#include "systemfiles/system_files.h"

namespace marcatto {

struct ReadSystem {
  std::string error;  // "" when read
  SystemType type = kCapogioco;
  std::string indexPath;     // as found on disk
  std::vector<int> numbers;  // point i of the bit sets is numbers[i] (a position for a Ridotto)
  std::vector<PointSet> combinations;
  uint64_t ignored = 0;  // numbers outside the system's (a damaged file), not counted
  int guarantee = 0;     // Ridotto: the header's 2 or 3
};

// The system at `path`: its index file or header file ("SISTEMI/RID12.RI",
// ".RH"), or the name without extension when one system has it. The
// extension gives the type (RI/RH, CI/CH, O<d>I, N<d>I, GI), in any case.
ReadSystem readSystem(const std::string& path);

}  // namespace marcatto
