/*
 * Sends one slip to the LPT printer: the overload taking a Ui makes a job and a byte stream and
 * hands them to the other, which goes from Escape to readiness to bytes.
 */
#include "dotmatrix/dotmatrix_print.h"

#include "dotmatrix/slip_bytes.h"
#include "ui/events.h"

namespace marcatto {

int printDotMatrixSlip(Ui& ui, SlipImage& image, int direction, int32_t slipNumber, std::string_view systemName,
                       std::string_view versionText) {
  PrinterJob job(ui, PortKind::Lpt, "bolletta di prova", PrinterJob::OnEscape::StopMessage);
  SlipStream stream(ui.settings, direction, systemName, versionText);
  return printDotMatrixSlip(job, image, stream, slipNumber);
}

int printDotMatrixSlip(PrinterJob& job, SlipImage& image, SlipStream& stream, int32_t slipNumber) {
  Ui& ui = job.ui();
  if (pollKey(ui) == kKeyEscape) return job.stop();
  EventCode answer = kNoEvent;
  if (!job.checkPrinterReady(&answer)) return answer == kEventEscape ? job.stop() : kPrinterNotReady;
  stream.prepare(image, slipNumber);
  const std::span<uint8_t> bytes = job.space(stream.size(image));
  // Without space there is nothing to write, but complete still runs and its result is returned.
  if (!bytes.empty()) stream.write(image, bytes);
  return job.complete();
}

}  // namespace marcatto
