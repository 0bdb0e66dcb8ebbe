#include "ui/printer_job.h"

#include "ui/events.h"
#include "ui/message_box.h"

namespace marcatto {
namespace {

// The box over the whole screen, then the job's own window again; the
// event that closed it.
EventCode notReadyBox(Ui& ui) {
  const WindowInfo window = ui.console().readWindowInfo();
  const EventCode answer = messageBox(ui, kPrinterNotReadyText, true);
  ui.console().setWindowInfo(window);
  return answer;
}

// The Escape that stopped the wait is the operator's answer: it is taken
// (with the keys typed before it, which have no effect), not left for the
// screen that comes next.
void takeEscape(Ui& ui) {
  constexpr int kMostPolls = 64;  // mouse reports between the keys take a poll each
  for (int i = 0; i < kMostPolls && pollKey(ui) != kKeyEscape; ++i) {
  }
}

}  // namespace

int stoppedByOperator(Ui& ui) {
  ui.console().writeText("\n\rEsecuzione TERMINATA dall'utente !!\n\r");
  ui.platform.delayMs(1000);
  return kPrintStopped;
}

int completePrinterJob(Ui& ui, PortKind kind, int port, bool showFailure, PrinterFailure* failure) {
  Ports& ports = ui.platform.ports();
  for (;;) {
    PortResult result = ports.send(kind, port);
    if (result == PortResult::Done) {
      result = ports.finishJob(kind, port);
      if (result == PortResult::Done) return kPrintDone;
      // A spooler that did not finish has been ended: its job is over.
      if (result == PortResult::TimedOut) result = PortResult::Failed;
    }
    if (result == PortResult::Interrupted) {
      ports.abandonJob(kind, port);
      takeEscape(ui);
      return stoppedByOperator(ui);
    }
    if (failure) *failure = ports.lastFailure(kind, port);
    if (result == PortResult::Failed) {
      ports.abandonJob(kind, port);
      if (!showFailure || notReadyBox(ui) != kEventEscape) return kPrinterNotReady;
      return stoppedByOperator(ui);
    }
    // Stalled: the rest stays queued until the operator has answered.
    if (notReadyBox(ui) == kEventEscape) {
      ports.abandonJob(kind, port);
      return stoppedByOperator(ui);
    }
  }
}

}  // namespace marcatto
