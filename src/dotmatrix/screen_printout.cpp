#include "dotmatrix/screen_printout.h"

#include "ui/events.h"
#include "ui/message_box.h"
#include "ui/printer_job.h"

namespace marcatto {

std::vector<uint8_t> screenRegionBytes(const Console& console, int left, int top, int right, int bottom, bool forceCr) {
  std::vector<uint8_t> bytes;
  if (left > right || top > bottom) return bytes;
  bytes.reserve(static_cast<size_t>(bottom - top + 1) * static_cast<size_t>(right - left + 3));
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const uint8_t c = console.charAt(column, row);
      // Control bytes would drive the printer and the blocks above 0xDA have
      // no glyph in its character set: both come out as blanks.
      bytes.push_back(c >= 0x20 && c <= 0xDA ? c : ' ');
    }
    bytes.push_back('\n');
    if (forceCr) bytes.push_back('\r');
  }
  return bytes;
}

int16_t printScreenRegion(Ui& ui, int left, int top, int right, int bottom) {
  if (showErrorText(ui, "ACCENDI") != kEventPrint) return kPrintStopped;
  PrinterJob job(ui, PortKind::Lpt, "copia dello schermo", PrinterJob::OnEscape::Quiet);
  if (!job.checkPrinterReady()) return kPrintStopped;
  // The boxes above have put the screen back: the cells are the list's own.
  job.queue(screenRegionBytes(ui.console(), left, top, right, bottom, isYes(ui.settings.slip.forceCarriageReturn)));
  return job.complete() == kPrintDone ? kPrintDone : kPrintStopped;
}

}  // namespace marcatto
