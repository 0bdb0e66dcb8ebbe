// The serial slip printer's own set-up screen: the two print shifts, the COM
// port and the external unit, edited in memory; a fully marked test slip for
// alignment; and the save, reload and factory commands of the settings file.
#pragma once

#include <cstdint>
#include <string>

#include "serialslip/serial_slip.h"
#include "ui/ui.h"

namespace marcatto {

// The shift editors' range; the record carries only the low 8 bits, so 256
// goes out as 0.
constexpr int32_t kSerialShiftMinimum = 0;
constexpr int32_t kSerialShiftMaximum = 256;

// The value after "Spostamento ...: ", as "%d (&%x)": 127 (&7f), 256 (&100).
// A value outside 0-256 (an edited file) is shown as the byte the record
// will carry, so -1 reads 255 (&ff) and never runs past the line.
std::string serialShiftText(int16_t shift);

// Clears the whole screen to black on light grey and draws the compatibility
// warning and the key table with the current values.
void drawSerialSetup(Ui& ui);

// Runs the screen until Escape, which puts back the screen it found and
// returns 27 (also 27, after the "MEMORIA" text, when the screen cannot be
// saved). Changes stay in ui.settings; only Alt_S writes the file.
// combinationCount is the open system's: Alt_R and Alt_O make it lastSlip.
int serialSetupScreen(Ui& ui, int32_t combinationCount);

// The fixed alignment record: every number 1-90, Tutte only, multiple code
// 20, the five stakes 1000 2000 1000 800 200 (total 5000), the shifts'
// low 8 bits and its own caption.
SerialSlipRecord serialTestRecord(const SerialPrinterSettings& serial);

// Sends serialTestRecord on the COM port the settings hold now, with one "*"
// per byte in a window at columns 36-77, rows 16-21, then clears it after a
// second and gives the whole screen back. sendSerialSlip's result: the
// caller may ignore it (a port that cannot be opened has been reported).
int printSerialTestSlip(Ui& ui);

}  // namespace marcatto
