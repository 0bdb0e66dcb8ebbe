// The screen-region printout: what a list screen shows, put on the LPT
// printer as plain text on Ctrl+N, once the operator has confirmed it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/console.h"
#include "ui/ui.h"

namespace marcatto {

// The bytes of the rectangle (screen columns and rows from 1, corners
// included): each row's characters, those outside 0x20-0xDA as spaces, then
// LF (LF CR with forceCr). No set-up bytes and no form feed.
std::vector<uint8_t> screenRegionBytes(const Console& console, int left, int top, int right, int bottom, bool forceCr);

// Shows the "ACCENDI" text; a second Ctrl+N there and a ready printer print
// the rectangle as one job on lptPort: 0. Any other answer, an unreadable
// text or a printer that is not ready print nothing: 27.
int16_t printScreenRegion(Ui& ui, int left, int top, int right, int bottom);

}  // namespace marcatto
