// The program's entry and outermost loop: start-up (command line, VIDEO,
// the mouse test, the screen-save buffer) and the main menu of system types,
// which every path of the program returns to.
#pragma once

#include <string>
#include <vector>

#include "dotmatrix/slip_image.h"
#include "numbers/number_grid.h"
#include "platform/platform.h"
#include "settings/settings_file.h"
#include "systemfiles/system_files.h"
#include "ui/screen_copy.h"
#include "ui/ui.h"

namespace marcatto {

constexpr const char* kVersionText = "2.08";
constexpr const char* kAgencyLabel = "Ric. Lotto N.";

// `SystemType` (the menu choice, 1-6) is in systemfiles/system_files.h.

// Everything that lives from start-up to the end of the program.
struct Program {
  explicit Program(Platform& platform) : ui{platform, settings} {}

  PrintSettings settings;
  Ui ui;
  PrintValues values;
  int adapterCode = 0;
  std::unique_ptr<ScreenCopy> screenSave;  // 4096 bytes, reserved at start-up

  OpenSystem system;
  Combination combination;  // the slip being printed; for type 1, the manual one
  // The numbers grid's selection. Its confirmed numbers, ascending, then
  // zeros: a Ridotto's positions index them; a Condizionato header's
  // numbers replace entries 0-89.
  NumberSelection numbers;
  NumberList& chosenNumbers = numbers.chosenNumbers;
  SlipImage slipImage;
};

// The leading decimal number of an argument as a 16-bit atoi reads it; 0
// for a word without leading digits.
int leadingNumber(const std::string& argument);

// Runs the program on the platform with the command-line arguments (without
// the program's name); ends through Platform::exitProgram.
[[noreturn]] void runProgram(Platform& platform, const std::vector<std::string>& arguments);

// The main menu, from its first drawing to the end of the program.
[[noreturn]] void mainMenu(Program& program);

// The normal end: the screen cleared, the cursor back, exit status 0.
[[noreturn]] void terminate(Program& program);

}  // namespace marcatto
