// One print job: the road every printout takes to a printer or a serial
// line. It owns the port (bounded once), queues the bytes, sends them while
// the screen stays alive, answers the operator's Escape, shows the
// not-ready box, writes MARCATTO.LOG, and ends exactly once, also when it
// goes out of scope. A run of slips is one job whose slips are its units:
// each is complete when the device has taken its last byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/device.h"
#include "settingsrecord/settings_record.h"
#include "ui/events.h"
#include "ui/result_codes.h"
#include "ui/ui.h"

namespace marcatto {

// A print job's results.
enum PrintResult : int {
  kPrintDone = 0,
  kPrinterNotReady = -1,  // the operator has been told (or is told by the caller)
  kPrintStopped = kLeftWithEscape,
};

// The not-ready box's text, as every job shows it.
constexpr char kPrinterNotReadyText[] = "La stampante non risponde, oppure \x8A occupata ...";

// The ports the settings name, or -1 for a value outside 0-3 that an edited
// file may hold: such a port names no printer.
int lptPortOf(const PrintSettings& settings);
int comPortOf(const PrintSettings& settings);

class PrinterJob {
 public:
  // How Escape ends the job: a print run writes "\n\rEsecuzione TERMINATA
  // dall'utente !!\n\r" and waits a second; a printout asked for from a
  // screen (a help text, the screen, a form feed) leaves it as it is.
  enum class OnEscape { StopMessage, Quiet };

  // The job on LPT lptPort+1 (kind Lpt) or COM comPort+1 (kind Com) as the
  // settings hold them now; name is what the log calls it ("bolletta",
  // "copia dello schermo").
  PrinterJob(Ui& ui, PortKind kind, std::string name, OnEscape onEscape);
  ~PrinterJob() { end(); }
  PrinterJob(const PrinterJob&) = delete;
  PrinterJob& operator=(const PrinterJob&) = delete;

  Ui& ui() const { return *ui_; }
  PortKind kind() const { return kind_; }
  int port() const { return port_; }

  // Whether the job has shown the operator a failure (the not-ready box).
  bool failureReported() const { return failureReported_; }

  // The slip the next unit carries, for the log ("bolletta 4"); -1: none.
  void setSlip(int64_t number) { slip_ = number; }

  // The parallel printer's status read. True when it answers exactly ready
  // (0x90); otherwise the failure is logged, the not-ready box shown
  // (waiting for the operator) and answer gets the event that closed it.
  bool checkPrinterReady(EventCode* answer = nullptr);
  // The serial line set to parameters; false when its device cannot be
  // opened (logged; the caller reports it with reportNotReady).
  bool openLine(uint8_t parameters);
  // The not-ready box, waiting for the operator, unless this job has shown
  // the operator a failure already.
  void reportNotReady();

  // Bytes for the current unit, in order. space gives room for count bytes
  // to fill at once, before any other call; empty when they would be dropped.
  void queue(std::span<const uint8_t> bytes);
  std::span<uint8_t> space(size_t count);

  // Sends what is queued so far of a long printout and keeps the job open:
  // kPrintDone when the device took it all, otherwise the job has ended.
  int send();
  // Sends the rest of the unit and waits until the device has taken all of
  // it (a spooler command: read it all and exited with 0; a serial line:
  // drained).
  // - kPrintDone: every byte was taken.
  // - kPrinterNotReady: the device refused it (a write error, a reader gone,
  //   a spooler that failed, a line hung up); the rest is dropped and the
  //   not-ready box shown unless this job has reported a failure already
  //   and reportOnce is set.
  // - A device that stops taking bytes keeps the rest queued: after the
  //   time-out the box is shown, and after the operator's answer the rest
  //   is sent on, with a new time-out.
  // - kPrintStopped: Escape while the device was waited for, or as the
  //   answer to the box; the rest is dropped.
  // The current window and cursor survive the box.
  int complete(bool reportOnce = false);
  // The operator's Escape between units: the job stops (the stop message
  // for a print run) and gives kPrintStopped.
  int stop();
  // The same where the caller ends it without a message (Escape at a
  // prompt between slips): only the job's account says so.
  void stopQuietly() { stopped_ = true; }

  // Ends the job: a spooler command sees its end of input and is waited
  // for, a print file is closed. A job that stopped, or left a unit
  // unprinted, logs its account: the last slip taken whole, how many were
  // not printed, and the slip that was cut, with its byte count.
  void end();

 private:
  std::string unitName() const;
  void log(const PrinterFailure& failure);
  EventCode notReadyBox();
  void unitBegins();
  void unitEnded(bool whole);

  Ui* ui_;
  PortKind kind_;
  int port_;
  std::string name_;
  OnEscape onEscape_;
  bool ended_ = false;
  int64_t slip_ = -1;
  // The account a stopped run leaves in the log.
  bool stopped_ = false;  // Escape, or a failure the operator gave up on
  bool failureReported_ = false;
  std::optional<PrinterFailure> lastLogged_;  // logged once, however many units it hits
  PrinterFailure lastFailure_;                // what the box says
  int64_t lastWhole_ = -1;                    // the last slip the device took whole
  int notPrinted_ = 0;                        // units the device did not take whole
  int64_t cutSlip_ = -1;                      // the last unit, when the device took part of it
  uint64_t cutTaken_ = 0, cutSize_ = 0;
  uint64_t unitStart_ = 0;  // the port's bytesTaken when the unit began
  uint64_t unitSize_ = 0;   // bytes queued for the unit; 0 before its first
};

}  // namespace marcatto
