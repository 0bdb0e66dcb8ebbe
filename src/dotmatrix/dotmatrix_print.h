// The dot-matrix print job: one slip image sent to the LPT printer as ESC/P
// bytes, after the operator's Escape has been looked for and the printer
// found ready.
#pragma once

#include <cstdint>
#include <string_view>

#include "dotmatrix/slip_bytes.h"
#include "dotmatrix/slip_image.h"
#include "ui/events.h"
#include "ui/printer_job.h"
#include "ui/ui.h"

namespace marcatto {

// Sends one copy of the slip as one unit of job: 27 when Escape was waiting
// (nothing sent), -1 when the printer was not ready (nothing sent) or
// refused the slip (the box shown before the function returns), 0 only once
// the printer has taken the slip's last byte. Escape on the not-ready box
// stops the run as well: the box comes back for every copy, and would
// otherwise hold the operator for as many as the run has. A printer that
// stalls keeps the rest of the slip queued (PrinterJob::complete); Escape
// while it is waited for stops the run. The slip's bytes are built straight
// into the port's queue.
int printDotMatrixSlip(PrinterJob& job, SlipImage& image, SlipStream& stream, int32_t slipNumber);
// The same for a slip alone (the alignment slip), in a job of its own, with
// the stream composed from the current settings.
int printDotMatrixSlip(Ui& ui, SlipImage& image, int direction, int32_t slipNumber, std::string_view systemName,
                       std::string_view versionText);

}  // namespace marcatto
