// The end of every print job: the bytes queued for a printer or a serial
// line sent and taken while the screen stays alive, the operator's Escape
// answered at once, and a printer that fails or stalls reported in the job
// it belongs to with the not-ready box.
#pragma once

#include "platform/device.h"
#include "ui/ui.h"

namespace marcatto {

// A print job's results.
constexpr int kPrintDone = 0;
constexpr int kPrinterNotReady = -1;
constexpr int kPrintStopped = 27;

// The not-ready box's text, as the print jobs show it.
constexpr char kPrinterNotReadyText[] = "La stampante non risponde, oppure \x8A occupata ...";

// Writes "\n\rEsecuzione TERMINATA dall'utente !!\n\r" at the cursor, waits
// 1000 ms, and gives kPrintStopped.
int stoppedByOperator(Ui& ui);

// Sends what is queued for the port and waits until the device has taken
// the whole job (a spooler command: read it all and exited with 0).
// - kPrintDone: every byte was taken.
// - kPrinterNotReady: the device refused the job (a write error, a reader
//   gone, a spooler that failed or did not finish in time); what was left is
//   dropped and the not-ready box has been shown, waiting for the operator,
//   unless showFailure is false.
// - A device that stops taking bytes keeps the rest queued: after the
//   time-out the box is shown (whatever showFailure says), and after the
//   operator's answer the rest is sent on, with a new time-out.
// - kPrintStopped: Escape while the device was waited for, or as the answer
//   to the box; the rest of the job is dropped and the stop message written.
// The current window and cursor survive the box. failure, when given,
// receives why the device did not take the job, as the box is shown.
// Every failure and every stall that shows the box (or would) is put in
// the printer log first.
int completePrinterJob(Ui& ui, PortKind kind, int port, bool showFailure = true,
                       PrinterFailure* failure = nullptr);

// The printouts that are no print run (a help text, the screen, a form
// feed), the same way, except that Escape (while the
// printer is waited for, or on the box) gives the job up without the stop
// message: kPrintStopped, and the screen stays as it was.
// sendPrintout sends what is queued so far of a long printout and keeps
// its job open: kPrintDone when the printer took it all; otherwise the job
// has been ended.
int sendPrintout(Ui& ui, PortKind kind, int port);
// completePrintout sends the rest and ends the job.
int completePrintout(Ui& ui, PortKind kind, int port);

}  // namespace marcatto
