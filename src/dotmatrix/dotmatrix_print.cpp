#include "dotmatrix/dotmatrix_print.h"

#include "dotmatrix/slip_bytes.h"
#include "ui/events.h"
#include "ui/message_box.h"
#include "ui/printer_log.h"

namespace marcatto {

int checkPrinterReady(Ui& ui, EventCode* answer) {
  // An lptPort outside 0-3 from an edited file names no printer: not ready.
  const int port = boundedLptPort(ui.settings);
  if (port >= 0 && ui.platform.ports().printerStatus(port) == kPrinterReady) return kPrintDone;
  logPrinterFailure(ui, PortKind::Lpt, port, ui.platform.ports().lastFailure(PortKind::Lpt, port));
  const EventCode closedWith = messageBox(ui, kPrinterNotReadyText, true);
  if (answer) *answer = closedWith;
  return kPrinterNotReady;
}

int printDotMatrixSlip(Ui& ui, SlipImage& image, int direction, int32_t slipNumber,
                       std::string_view systemName, std::string_view versionText) {
  if (pollKey(ui) == kKeyEscape) return stoppedByOperator(ui);
  // The box gives back the full screen; the message goes in the run's window.
  const WindowInfo window = ui.console().readWindowInfo();
  EventCode answer = kNoEvent;
  if (checkPrinterReady(ui, &answer) != kPrintDone) {
    if (answer != kEventEscape) return kPrinterNotReady;
    ui.console().setWindowInfo(window);
    return stoppedByOperator(ui);
  }
  const std::vector<uint8_t> bytes = slipBytes(image, ui.settings, direction, slipNumber, systemName, versionText);
  const int port = boundedLptPort(ui.settings);
  ui.platform.ports().printBytes(port, bytes);
  return completePrinterJob(ui, PortKind::Lpt, port);
}

}  // namespace marcatto
