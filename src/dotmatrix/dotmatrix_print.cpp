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
  SlipStream stream(ui.settings, direction, systemName, versionText);
  return printDotMatrixSlip(ui, image, stream, slipNumber);
}

int printDotMatrixSlip(Ui& ui, SlipImage& image, SlipStream& stream, int32_t slipNumber) {
  if (pollKey(ui) == kKeyEscape) return stoppedByOperator(ui);
  // The box gives back the full screen; the message goes in the run's window.
  const WindowInfo window = ui.console().readWindowInfo();
  EventCode answer = kNoEvent;
  if (checkPrinterReady(ui, &answer) != kPrintDone) {
    if (answer != kEventEscape) return kPrinterNotReady;
    ui.console().setWindowInfo(window);
    return stoppedByOperator(ui);
  }
  // Built straight into the port's queue.
  stream.prepare(image, slipNumber);
  const int port = boundedLptPort(ui.settings);
  const std::span<uint8_t> bytes = ui.platform.ports().printSpace(port, stream.size(image));
  if (!bytes.empty()) stream.write(image, bytes);
  return completePrinterJob(ui, PortKind::Lpt, port);
}

}  // namespace marcatto
