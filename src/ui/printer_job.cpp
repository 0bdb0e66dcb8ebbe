#include "ui/printer_job.h"

#include "ui/events.h"
#include "ui/message_box.h"
#include "ui/printer_log.h"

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

namespace {

// How a job ends when the operator gives it up with Escape: a print run
// writes its stop message; a printout leaves the screen it was asked from
// as it is.
enum class OnEscape { StopMessage, Quiet };

int gaveUp(Ui& ui, OnEscape onEscape) {
  if (onEscape == OnEscape::Quiet) return kPrintStopped;
  return stoppedByOperator(ui);
}

// Sends what is queued, and with finish waits for the device to take the
// whole job; see completePrinterJob.
int runJob(Ui& ui, PortKind kind, int port, bool finish, bool showFailure, OnEscape onEscape,
           PrinterFailure* failure) {
  Ports& ports = ui.platform.ports();
  for (;;) {
    PortResult result = ports.send(kind, port);
    if (result == PortResult::Done) {
      if (!finish) return kPrintDone;
      result = ports.finishJob(kind, port);
      if (result == PortResult::Done) return kPrintDone;
      // A spooler that did not finish has been ended: its job is over.
      if (result == PortResult::TimedOut) result = PortResult::Failed;
    }
    if (result == PortResult::Interrupted) {
      ports.abandonJob(kind, port);
      takeEscape(ui);
      return gaveUp(ui, onEscape);
    }
    const PrinterFailure why = ports.lastFailure(kind, port);
    if (failure) *failure = why;
    logPrinterFailure(ui, kind, port, why);
    if (result == PortResult::Failed) {
      ports.abandonJob(kind, port);
      if (!showFailure || notReadyBox(ui) != kEventEscape) return kPrinterNotReady;
      return gaveUp(ui, onEscape);
    }
    // Stalled: the rest stays queued until the operator has answered.
    if (notReadyBox(ui) == kEventEscape) {
      ports.abandonJob(kind, port);
      return gaveUp(ui, onEscape);
    }
  }
}

}  // namespace

int completePrinterJob(Ui& ui, PortKind kind, int port, bool showFailure, PrinterFailure* failure) {
  return runJob(ui, kind, port, true, showFailure, OnEscape::StopMessage, failure);
}

int sendPrintout(Ui& ui, PortKind kind, int port) {
  const int result = runJob(ui, kind, port, false, true, OnEscape::Quiet, nullptr);
  if (result != kPrintDone) ui.platform.ports().endJobs();
  return result;
}

int completePrintout(Ui& ui, PortKind kind, int port) {
  const int result = runJob(ui, kind, port, true, true, OnEscape::Quiet, nullptr);
  // The job is over either way: a print file is closed, a failed device
  // opened afresh by the next job.
  ui.platform.ports().endJobs();
  return result;
}

}  // namespace marcatto
