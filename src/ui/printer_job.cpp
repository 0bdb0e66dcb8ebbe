#include "ui/printer_job.h"

#include <algorithm>
#include <utility>

#include "ui/message_box.h"
#include "ui/printer_log.h"

namespace marcatto {

int lptPortOf(const PrintSettings& settings) { return settings.slip.lptPort < 4 ? settings.slip.lptPort : -1; }

int comPortOf(const PrintSettings& settings) {
  const int port = settings.serial.comPort;
  return port >= 0 && port < 4 ? port : -1;
}

PrinterJob::PrinterJob(Ui& ui, PortKind kind, std::string name, OnEscape onEscape)
    : ui_(&ui),
      kind_(kind),
      port_(kind == PortKind::Lpt ? lptPortOf(ui.settings) : comPortOf(ui.settings)),
      name_(std::move(name)),
      onEscape_(onEscape) {}

std::string PrinterJob::unitName() const { return slip_ < 0 ? name_ : name_ + ' ' + std::to_string(slip_); }

void PrinterJob::log(const PrinterFailure& failure) {
  lastFailure_ = failure;
  if (lastLogged_ && lastLogged_->device == failure.device && lastLogged_->reason == failure.reason) return;
  logPrinterFailure(*ui_, kind_, port_, unitName(), failure);
  lastLogged_ = failure;
}

// The box over the whole screen, then the job's own window again; the
// event that closed it.
EventCode PrinterJob::notReadyBox() {
  failureReported_ = true;
  const WindowInfo window = ui_->console().readWindowInfo();
  const EventCode answer =
      messageBox(*ui_, kPrinterNotReadyText, printerFailureText(*ui_, kind_, port_, lastFailure_), true);
  ui_->console().setWindowInfo(window);
  return answer;
}

int PrinterJob::stop() {
  stopped_ = true;
  if (onEscape_ == OnEscape::Quiet) return kPrintStopped;
  ui_->console().writeText("\n\rEsecuzione TERMINATA dall'utente !!\n\r");
  ui_->platform.delayMs(1000);
  return kPrintStopped;
}

bool PrinterJob::checkPrinterReady(EventCode* answer) {
  Ports& ports = ui_->platform.ports();
  if (port_ >= 0 && ports.printerStatus(port_) == kPrinterReady) return true;
  log(ports.lastFailure(PortKind::Lpt, port_));
  unitEnded(false);
  const EventCode closedWith = notReadyBox();
  if (answer) *answer = closedWith;
  return false;
}

bool PrinterJob::openLine(uint8_t parameters) {
  Ports& ports = ui_->platform.ports();
  if (port_ >= 0) {
    ports.serialInit(port_, parameters);
    // Asked after the initialisation, which may have had to reopen the device.
    if (ports.serialAvailable(port_)) return true;
  }
  PrinterFailure why = ports.lastFailure(kind_, port_);
  if (why.reason.empty()) why.reason = "cannot be opened";
  log(why);
  unitEnded(false);
  return false;
}

void PrinterJob::reportNotReady() {
  if (!failureReported_) notReadyBox();
}

void PrinterJob::unitBegins() {
  if (unitSize_ == 0) unitStart_ = ui_->platform.ports().bytesTaken(kind_, port_);
}

void PrinterJob::queue(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  unitBegins();
  unitSize_ += bytes.size();
  Ports& ports = ui_->platform.ports();
  if (kind_ == PortKind::Lpt) {
    ports.printBytes(port_, bytes);
  } else {
    ports.serialSendBytes(port_, bytes);
  }
}

std::span<uint8_t> PrinterJob::space(size_t count) {
  if (kind_ != PortKind::Lpt || count == 0) return {};
  unitBegins();
  const std::span<uint8_t> room = ui_->platform.ports().printSpace(port_, count);
  unitSize_ += room.size();
  return room;
}

void PrinterJob::unitEnded(bool whole) {
  cutSize_ = 0;
  if (whole) {
    lastWhole_ = slip_;
    lastLogged_.reset();  // the device is back: its next failure is news
  } else {
    ++notPrinted_;
    const Ports& ports = ui_->platform.ports();
    const uint64_t written = unitSize_ > 0 ? ports.bytesTaken(kind_, port_) - unitStart_ : 0;
    // What the device still held never reached the printer.
    const uint64_t taken = written - std::min<uint64_t>(written, ports.heldBytes(kind_, port_));
    if (taken > 0 && taken < unitSize_) {
      cutSlip_ = slip_;
      cutTaken_ = taken;
      cutSize_ = unitSize_;
    }
  }
  unitSize_ = 0;
}

namespace {

// The Escape that stopped the wait is the operator's answer: it is taken
// (with the keys typed before it, which have no effect), not left for the
// screen that comes next.
void takeEscape(Ui& ui) {
  constexpr int kMostPolls = 64;  // mouse reports between the keys take a poll each
  for (int i = 0; i < kMostPolls && pollKey(ui) != kKeyEscape; ++i) {
  }
}

}  // namespace

int PrinterJob::send() {
  Ports& ports = ui_->platform.ports();
  for (;;) {
    const PortResult result = ports.send(kind_, port_);
    if (result == PortResult::Done) return kPrintDone;
    int given = kPrintStopped;
    if (result == PortResult::Interrupted) {
      ports.abandonJob(kind_, port_);
      takeEscape(*ui_);
      unitEnded(false);
      given = stop();
    } else {
      log(ports.lastFailure(kind_, port_));
      // Stalled: the rest stays queued until the operator has answered.
      if (result == PortResult::TimedOut && notReadyBox() != kEventEscape) continue;
      ports.abandonJob(kind_, port_);
      unitEnded(false);
      if (result == PortResult::Failed) {
        given = notReadyBox() == kEventEscape ? stop() : kPrinterNotReady;
      } else {
        given = stop();
      }
    }
    end();
    return given;
  }
}

int PrinterJob::complete(bool reportOnce) {
  Ports& ports = ui_->platform.ports();
  for (;;) {
    PortResult result = ports.send(kind_, port_);
    if (result == PortResult::Done) {
      result = ports.finishJob(kind_, port_);
      if (result == PortResult::Done) {
        unitEnded(true);
        return kPrintDone;
      }
      // A spooler that did not finish has been ended: its job is over.
      if (result == PortResult::TimedOut) result = PortResult::Failed;
    }
    if (result == PortResult::Interrupted) {
      ports.abandonJob(kind_, port_);
      takeEscape(*ui_);
      unitEnded(false);
      return stop();
    }
    log(ports.lastFailure(kind_, port_));
    if (result == PortResult::Failed) {
      ports.abandonJob(kind_, port_);
      unitEnded(false);
      if (reportOnce && failureReported_) return kPrinterNotReady;
      return notReadyBox() == kEventEscape ? stop() : kPrinterNotReady;
    }
    // Stalled: the rest stays queued until the operator has answered.
    if (notReadyBox() == kEventEscape) {
      ports.abandonJob(kind_, port_);
      unitEnded(false);
      return stop();
    }
  }
}

void PrinterJob::end() {
  if (ended_) return;
  ended_ = true;
  ui_->platform.ports().endJob(kind_, port_);
  // What a run that did not print everything leaves: the shop can tell
  // which slips to print again.
  const bool slips = slip_ >= 0;
  if (!stopped_ && !(slips && notPrinted_ > 0) && cutSize_ == 0) return;
  std::string account = stopped_ ? "stampa interrotta" : "stampa finita";
  if (lastWhole_ >= 0) {
    account += "; ultima bolletta intera " + std::to_string(lastWhole_);
  } else if (slips) {
    account += "; nessuna bolletta intera";
  }
  if (slips && notPrinted_ > 0) {
    account +=
        "; " + std::to_string(notPrinted_) + (notPrinted_ == 1 ? " bolletta non stampata" : " bollette non stampate");
  }
  if (cutSize_ > 0) {
    account += cutSlip_ >= 0 ? "; bolletta " + std::to_string(cutSlip_) + " tagliata" : "; tagliata";
    account += " dopo " + std::to_string(cutTaken_) + " di " + std::to_string(cutSize_) + " byte";
  }
  // Named by the job alone: the account is of the whole job.
  logPrinterFailure(*ui_, kind_, port_, name_, {{}, account});
}

}  // namespace marcatto
