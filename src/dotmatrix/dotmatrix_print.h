// The dot-matrix print job: one slip image sent to the LPT printer as ESC/P
// bytes, after the operator's Escape has been looked for and the printer
// found ready; and the readiness test the other printouts share.
#pragma once

#include <cstdint>
#include <string_view>

#include "dotmatrix/slip_image.h"
#include "ui/events.h"
#include "ui/ui.h"

namespace marcatto {

constexpr int kPrintDone = 0;
constexpr int kPrinterNotReady = -1;
constexpr int kPrintStopped = 27;

// 0 when the printer on lptPort answers exactly ready (0x90); otherwise the
// "La stampante non risponde" box, waiting for a key, and -1. The event
// that closed the box goes to answer, when given.
int checkPrinterReady(Ui& ui, EventCode* answer = nullptr);

// Sends one copy of the slip: 27 when Escape was waiting (nothing sent), -1
// when the printer was not ready (nothing sent), 0 when sent. Escape on the
// not-ready box stops the run as well: the box comes back for every copy,
// and would otherwise hold the operator for as many as the run has. The bytes go
// out in large writes and are all out before the function returns.
int printDotMatrixSlip(Ui& ui, SlipImage& image, int direction, int32_t slipNumber,
                       std::string_view systemName, std::string_view versionText);

}  // namespace marcatto
