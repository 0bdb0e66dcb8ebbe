// The print-control page between opening a system and printing it: stakes,
// wheels, multiple, range and print options, each changed with one key, the
// costs they add up to, and the stake check that guards both ways out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dotmatrix/slip_image.h"
#include "printcontrol/preview_slips.h"
#include "settings/settings_file.h"
#include "ui/result_codes.h"
#include "ui/ui.h"

namespace marcatto {

// What the page shows of the open system; the driver fills it from its
// `OpenSystem`. The guarantee and coverage are the Ridotto header's.
struct SystemDescription {
  int systemType = 1;  // 1-6 as in the main menu
  std::string systemName;
  std::string producerText;
  std::string dateText;
  int32_t combinationCount = 0;
  int16_t ridottoGuarantee = 0;  // 2 Ambo, anything else Terno
  uint8_t ridottoCoverage = 0;   // 1 Normale, anything else Mixed-Mode
  SlipSource slips;              // what the F6 preview reads its slips from
};

// The values computed on every redraw, with the wrap-around of signed 32-bit
// arithmetic (an edited settings file may hold anything).
struct PrintControlTotals {
  int32_t slipTotal = 0;     // the five stakes
  int32_t wheelsPlayed = 0;  // W: the sum of the 11 wheel flags
  int32_t plays = 1;         // m: `multiple`, 1 when it is 0
  int32_t rangeSlips = 0;    // R: lastSlip - firstSlip + 1
  int32_t systemCost = 0;    // m x slipTotal x N x W
  int32_t receipts = 0;      // W x R
  int32_t rangeCost = 0;     // m x R x slipTotal x W
};
PrintControlTotals printControlTotals(const SlipSettings& slip, int32_t combinationCount);

// Draws the whole page from the current values, keyboard-only (the pointer
// hidden and held in the top-left cell), beeps when the total is above
// 165000, then pauses 300 ms.
void drawPrintControl(Ui& ui, const PrintValues& values, const SystemDescription& system, std::string_view versionText);

// Runs the page until the operator leaves it: 27 with Escape (back to the
// menu), 319 with F5 (start printing), each once the stake check lets it.
// Changes ui.settings and values in place; nothing is saved unless the
// operator presses Alt_S. F2 opens the selected printer's set-up screen;
// Alt_P prints its alignment slip, whose test pattern is left in image. F6
// opens the preview of the range's slips (slip_preview_window.h), which
// reads an index stream of its own and leaves image alone.
int printControlScreen(Ui& ui, PrintValues& values, const SystemDescription& system, std::string_view versionText,
                       SlipImage& image);

constexpr int kLeaveToMenu = kLeftWithEscape;
constexpr int kStartPrinting = 319;

}  // namespace marcatto
