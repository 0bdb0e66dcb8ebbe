#include "dotmatrix/dotmatrix_print.h"

#include "dotmatrix/slip_bytes.h"
#include "ui/events.h"
#include "ui/message_box.h"

namespace marcatto {

int checkPrinterReady(Ui& ui) {
  // An lptPort outside 0-3 from an edited file names no printer: not ready.
  const int port = boundedLptPort(ui.settings);
  if (port >= 0 && ui.platform.ports().printerStatus(port) == kPrinterReady) return kPrintDone;
  messageBox(ui, "La stampante non risponde, oppure \x8A occupata ...", true);
  return kPrinterNotReady;
}

int printDotMatrixSlip(Ui& ui, SlipImage& image, int direction, int32_t slipNumber,
                       std::string_view systemName, std::string_view versionText) {
  if (pollKey(ui) == kKeyEscape) {
    ui.console().writeText("\n\rEsecuzione TERMINATA dall'utente !!\n\r");
    ui.platform.delayMs(1000);
    return kPrintStopped;
  }
  if (checkPrinterReady(ui) != kPrintDone) return kPrinterNotReady;
  const std::vector<uint8_t> bytes = slipBytes(image, ui.settings, direction, slipNumber, systemName, versionText);
  Ports& ports = ui.platform.ports();
  ports.printBytes(boundedLptPort(ui.settings), bytes);
  // Every byte is out before the run goes on: a stalled printer shows up at
  // the next copy's readiness test.
  ports.flush();
  return kPrintDone;
}

}  // namespace marcatto
