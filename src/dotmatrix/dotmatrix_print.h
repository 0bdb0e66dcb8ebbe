// The dot-matrix print job: one slip image sent to the LPT printer as ESC/P
// bytes, after the operator's Escape has been looked for and the printer
// found ready; and the readiness test the other printouts share.
#pragma once

#include <cstdint>
#include <string_view>

#include "dotmatrix/slip_bytes.h"
#include "dotmatrix/slip_image.h"
#include "ui/events.h"
#include "ui/printer_job.h"
#include "ui/ui.h"

namespace marcatto {

// 0 when the printer on lptPort answers exactly ready (0x90); otherwise the
// "La stampante non risponde" box, waiting for a key, and -1 (the reason is
// the port's lastFailure then). The event
// that closed the box goes to answer, when given.
int checkPrinterReady(Ui& ui, EventCode* answer = nullptr);

// Sends one copy of the slip as one job: 27 when Escape was waiting (nothing
// sent), -1 when the printer was not ready (nothing sent) or refused the
// job (the box shown before the function returns), 0 only once the printer
// has taken the slip's last byte. Escape on the not-ready box stops the run
// as well: the box comes back for every copy, and would otherwise hold the
// operator for as many as the run has. A printer that stalls keeps the rest
// of the slip queued (completePrinterJob); Escape while it is waited for
// stops the run. The bytes go out in large writes.
int printDotMatrixSlip(Ui& ui, SlipImage& image, int direction, int32_t slipNumber,
                       std::string_view systemName, std::string_view versionText);
// The same for a run of slips, with the stream composed once for the run
// (from the current settings, the direction and the system name).
int printDotMatrixSlip(Ui& ui, SlipImage& image, SlipStream& stream, int32_t slipNumber);

}  // namespace marcatto
