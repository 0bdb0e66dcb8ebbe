// Opening the system the operator chose: its header read, its combinations
// counted, its index stream opened, with the messages and ends the program
// gives for files that cannot be opened.
#pragma once

#include <string_view>

#include "driver/program.h"
#include "printcontrol/print_control_screen.h"

namespace marcatto {

enum class Opening {
  kOpened,      // go on to the print-control screen
  kBackToMenu,  // the operator went back
};

// Fills program.system for the chosen name and index extension; lastSlip
// becomes the combination count. A header or index file that cannot be
// opened ends the program (status 0) after a key or click.
// A Ridotto then asks for its numbers on the grid.
Opening openChosenSystem(Program& program, SystemType type, std::string_view name, std::string_view extension);

// Type 1, once the manual numbers are in program.combination: "Immediato",
// "Oggi!", one slip (firstSlip and lastSlip 1); no file is opened.
void openManualSystem(Program& program);

// What the print-control page shows of the open system, and where its F6
// preview reads the slips from: the index file (not the program's stream),
// the manual combination, the chosen numbers a Ridotto maps onto.
SystemDescription describeSystem(const Program& program);

}  // namespace marcatto
