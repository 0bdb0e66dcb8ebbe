// MARCATTO.PRN on disk: loading it at every return to the main menu (with
// the factory values when it is missing or not 110 bytes long), writing the
// defaults or the current values, and the three settings commands every
// settings screen offers (Alt_S save, Alt_R reload, Alt_O factory values).
#pragma once

#include <cstdint>

#include "ui/events.h"
#include "ui/ui.h"

namespace marcatto {

constexpr const char* kSettingsFile = "MARCATTO.PRN";

// Values that live in memory only, from start-up to the end of the program.
struct PrintValues {
  int16_t fixedNumber = 99;  // 1-90 added to every combination; 99 none
  int16_t repetitions = 1;   // copies of each slip, 1-99
};

// Fills ui.settings from the file, or writes and takes the defaults; 0, or
// -1 when the file exists but cannot be opened.
int loadSettings(Ui& ui);
// The defaults, written to the file; a file that cannot be written ends the
// program with status 1 and leaves the old file as it was.
int resetSettings(Ui& ui);
// The current values, written to the file; a failure ends the program with
// status 1 and leaves the old file as it was.
int saveSettings(Ui& ui);

// Alt_S, Alt_R and Alt_O: acts on the whole record, shows its message and
// returns true; false for any other key. combinationCount is the open
// system's, which becomes lastSlip after Alt_R and Alt_O.
bool settingsCommand(Ui& ui, int key, int32_t combinationCount);

}  // namespace marcatto
