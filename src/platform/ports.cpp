#include "platform/ports.h"

namespace marcatto {
namespace {

// What a port reports when nothing answers there: time-out and I/O error,
// as the BIOS does for a printer that is not connected.
constexpr uint8_t kNotAnswering = kStatusTimeOut | kStatusIoError;

// A port's bytes go out at the latest when this many are waiting, so memory
// stays flat however long the job.
constexpr size_t kQueueLimit = 64 * 1024;

constexpr bool inRange(int port) { return port >= 0 && port < 4; }

}  // namespace

// Opens the device on first use. A device that could not be opened stays
// closed until the job ends or a status read, a line initialisation or an
// availability test asks again: one attempt per job, not per byte.
Ports::Slot* Ports::slot(PortKind kind, int port) {
  if (!inRange(port)) return nullptr;
  Slot& s = kind == PortKind::Lpt ? lpt_[static_cast<size_t>(port)] : com_[static_cast<size_t>(port)];
  if (!s.device && !s.openTried) {
    s.openTried = true;
    s.device = opener_(kind, port);
  }
  return &s;
}

bool Ports::flushSlot(Slot& s) {
  if (!s.queue.empty() && s.device && !s.stalled) {
    bytesWritten_ += s.queue.size();
    if (s.device->write(s.queue)) {
      s.lastJobFailed = false;
    } else {
      s.stalled = true;
    }
  }
  s.queue.clear();
  return !s.stalled;
}

void Ports::printByte(int port, uint8_t byte) {
  Slot* s = slot(PortKind::Lpt, port);
  // After a time-out the rest of the job is dropped without waiting again:
  // the next status read reports it.
  if (!s || !s->device || s->stalled) return;
  s->queue.push_back(byte);
  if (s->queue.size() >= kQueueLimit) flushSlot(*s);
}

void Ports::printBytes(int port, std::span<const uint8_t> bytes) {
  Slot* s = slot(PortKind::Lpt, port);
  if (!s || !s->device || s->stalled) return;
  s->queue.insert(s->queue.end(), bytes.begin(), bytes.end());
  if (s->queue.size() >= kQueueLimit) flushSlot(*s);
}

uint8_t Ports::printerStatus(int port) {
  if (!inRange(port)) return kNotAnswering;
  Slot& s = lpt_[static_cast<size_t>(port)];
  if (s.lastJobFailed) {
    s.lastJobFailed = false;
    return kNotAnswering;
  }
  if (!s.device) s.openTried = false;  // the operator may have plugged it in since
  slot(PortKind::Lpt, port);
  if (!s.device) return kNotAnswering;
  flushSlot(s);
  if (s.stalled) {
    // Closed so that the next status read opens it afresh: a printer
    // unplugged and plugged in again comes back under a new handle.
    s.stalled = false;
    s.device.reset();
    s.openTried = false;  // the next byte may open it too: none is dropped unseen
    return kNotAnswering;
  }
  const uint8_t status = s.device->status();
  // Only a failed status request sets the time-out bit: a handle whose
  // printer left the bus (a USB printer switched off) answers so for ever,
  // so the next read or byte opens the device afresh.
  if (status & kStatusTimeOut) {
    s.device.reset();
    s.openTried = false;
  }
  return status;
}

void Ports::serialInit(int port, uint8_t parameters) {
  if (!inRange(port)) return;
  Slot& s = com_[static_cast<size_t>(port)];
  flushSlot(s);  // what was sent before goes out with the old settings
  if (s.stalled) {
    s.stalled = false;
    s.device.reset();
  }
  if (!s.device) s.openTried = false;
  slot(PortKind::Com, port);
  if (s.device) s.device->configureSerial(parameters);
}

void Ports::serialSend(int port, uint8_t byte) {
  Slot* s = slot(PortKind::Com, port);
  if (!s || !s->device || s->stalled) return;
  s->queue.push_back(byte);
  if (s->queue.size() >= kQueueLimit) flushSlot(*s);
}

bool Ports::serialAvailable(int port) {
  if (!inRange(port)) return false;
  Slot& s = com_[static_cast<size_t>(port)];
  if (!s.device) s.openTried = false;
  slot(PortKind::Com, port);
  return s.device != nullptr;
}

bool Ports::flushSerial(int port) {
  if (!inRange(port)) return false;
  return flushSlot(com_[static_cast<size_t>(port)]);
}

bool Ports::flush() {
  bool ok = true;
  for (Slot& s : lpt_) ok = flushSlot(s) && ok;
  for (Slot& s : com_) ok = flushSlot(s) && ok;
  return ok;
}

// A job's failure ends with it: jobs that never read the status (a help
// printout) would otherwise be dropped whole long after the printer is back.
// The next status read still reports it, unless a later job got through.
void Ports::endJobs() {
  flush();
  for (auto* slots : {&lpt_, &com_}) {
    for (Slot& s : *slots) {
      if (s.device) s.device->endJob();
      if (s.stalled) {
        s.stalled = false;
        s.device.reset();
        s.lastJobFailed = true;
      }
      if (!s.device) s.openTried = false;
    }
  }
}

}  // namespace marcatto
