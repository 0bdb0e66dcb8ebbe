// Calibration of the dot-matrix printer: the set-up screen that shows and
// edits the seventeen line spacings, the offsets, the printer options, the
// print direction and the port, and the alignment slip that prints a card
// with every box marked, so the operator sees where the marks fall.
#pragma once

#include <cstdint>
#include <string_view>

#include "dotmatrix/slip_image.h"
#include "ui/ui.h"

namespace marcatto {

// Clears the screen (black on light grey) and draws every line of the
// set-up table from the current settings. The header of the direction in
// use shows its name in yellow; a direction outside 1-4 (an edited file)
// lights none of the four, and its name on the Alt_V line is "?".
void drawDotMatrixSetup(Ui& ui);

// Runs the screen until Escape, then puts back the screen it found and
// returns 0; 27 (after the "MEMORIA" error text, nothing changed) when the
// screen copy cannot be had. The spacing keys 0-9 and A-G act only for the
// direction they belong to. Changes stay in ui.settings; they reach the file
// only through Alt_S, Alt_R and Alt_O, after which lastSlip becomes
// combinationCount (the open system's) for Alt_R and Alt_O.
int dotMatrixSetupScreen(Ui& ui, int32_t combinationCount);

// The alignment slip: the test pattern (all 221 cells) into image, sent by
// the print job in `printDirection` as slip 12345 of "Centraggio", with the
// progress window at (36, 16)-(77, 21). A printer that is not ready or an
// Escape waiting has been reported by the job. Ends with the window cleared
// on light grey and the whole screen as the text window; returns 0.
int printDotMatrixTestSlip(Ui& ui, SlipImage& image, std::string_view versionText);

}  // namespace marcatto
