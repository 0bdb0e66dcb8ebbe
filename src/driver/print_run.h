// The print run: the combinations of the open system in order, numbered from
// 1; those in the range firstSlip-lastSlip printed as many times as
// repetitions says, on the selected printer. Escape stops it between slips.
#pragma once

#include "driver/program.h"

namespace marcatto {

void runPrint(Program& program);

}  // namespace marcatto
