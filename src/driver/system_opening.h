// Opening the system the operator chose: its header read, its combinations
// counted, its index stream opened, with the messages and ends the program
// gives for files that cannot be opened.
#pragma once

#include <string_view>

#include "driver/program.h"

namespace marcatto {

enum class Opening {
  kOpened,      // go on to the print-control screen
  kBackToMenu,  // the operator went back (or the type is not printable yet)
};

// Fills program.system for the chosen name and index extension; lastSlip
// becomes the combination count. A header or index file that cannot be
// opened ends the program (status 0) after a key or click.
Opening openChosenSystem(Program& program, SystemType type, std::string_view name, std::string_view extension);

}  // namespace marcatto
