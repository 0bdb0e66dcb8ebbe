#include "platform/ports.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace marcatto {
namespace {

// What a port reports when nothing answers there: time-out and I/O error,
// as the BIOS does for a printer that is not connected.
constexpr uint8_t kNotAnswering = kStatusTimeOut | kStatusIoError;

// A port's bytes go out at the latest when this many are waiting, so memory
// stays flat however long the job.
constexpr size_t kQueueLimit = 64 * 1024;

// When poll says "ready" but the device still takes nothing (the parallel
// printer driver has no poll of its own), it is tried again this often.
constexpr int kRetryPauseMs = 10;

// A serial line whose output queue has not moved for this long has
// stopped: the operator's Escape may cut its record then, not before.
constexpr uint64_t kLineStallMs = 250;

constexpr bool inRange(int port) { return port >= 0 && port < 4; }

std::string portName(PortKind kind, int index) {
  return (kind == PortKind::Lpt ? "LPT" : "COM") + std::to_string(index + 1);
}

}  // namespace

Ports::Ports(DeviceOpener opener, PortWaiter& waiter) : opener_(std::move(opener)), waiter_(waiter) {
  for (int i = 0; i < 4; ++i) {
    lpt_[static_cast<size_t>(i)].index = i;
    com_[static_cast<size_t>(i)].kind = PortKind::Com;
    com_[static_cast<size_t>(i)].index = i;
  }
}

// Opens the device on first use. A device that could not be opened stays
// closed until the job ends or a status read, a line initialisation or an
// availability test asks again: one attempt per job, not per byte.
Ports::Slot* Ports::slot(PortKind kind, int port) {
  Slot* s = existing(kind, port);
  if (s && !s->device && !s->openTried) {
    s->openTried = true;
    OpenedDevice opened = opener_(kind, port);
    s->device = std::move(opened.device);
    s->openFailure = std::move(opened.failure);
  }
  return s;
}

Ports::Slot* Ports::existing(PortKind kind, int port) {
  if (!inRange(port)) return nullptr;
  return kind == PortKind::Lpt ? &lpt_[static_cast<size_t>(port)] : &com_[static_cast<size_t>(port)];
}

uint64_t Ports::nowMs() { return waiter_.nowMs(); }

bool Ports::wait(std::span<pollfd> fds, int ms, bool stopForEscape) {
  return waiter_.waitForDevice(fds, ms, stopForEscape);
}

// The failure of a port with no device: the opener's reason when it gave one.
void Ports::notOpened(Slot& s) {
  s.failure = s.openFailure;
  if (s.failure.device.empty()) s.failure.device = portName(s.kind, s.index);
  if (s.failure.reason.empty()) s.failure.reason = "cannot be opened";
}

void Ports::queue(Slot& s, std::span<const uint8_t> bytes) {
  // After a failure the rest of that job is dropped without waiting again:
  // the next status read reports it.
  if (!s.device || s.dropping) return;
  s.queue.insert(s.queue.end(), bytes.begin(), bytes.end());
  if (s.queue.size() - s.sent >= kQueueLimit) flushSlot(s);
}

// Hands the queue to the device as fast as it takes it. The time-out runs
// only while nothing moves; the clock is read only once the device stops
// taking bytes, so a write that goes through at once costs the write alone.
PortResult Ports::drain(Slot& s, bool forOperator) {
  if (!s.device) {
    s.queue.clear();
    s.sent = 0;
    notOpened(s);
    return PortResult::Failed;
  }
  uint64_t deadline = 0;
  bool pollLied = false;
  while (s.sent < s.queue.size()) {
    size_t taken = 0;
    const DeviceProgress progress = s.device->write(std::span<const uint8_t>(s.queue).subspan(s.sent), taken);
    taken = std::min(taken, s.queue.size() - s.sent);
    s.sent += taken;
    s.taken += taken;
    bytesWritten_ += taken;
    if (progress == DeviceProgress::Failed) {
      s.failure = s.device->failure();
      s.queue.clear();
      s.sent = 0;
      return PortResult::Failed;
    }
    if (taken > 0) {
      deadline = 0;
      pollLied = false;
      continue;
    }
    if (progress == DeviceProgress::Done) break;
    const uint64_t now = nowMs();
    if (deadline == 0) deadline = now + kPrinterTimeoutMs;
    if (now >= deadline) {
      timedOut(s, "takes no byte");
      return PortResult::TimedOut;
    }
    pollfd fds[2];
    const int count = pollLied ? 0 : s.device->waitFds(fds);
    int ms = static_cast<int>(deadline - now);
    if (count == 0) ms = std::min(ms, kRetryPauseMs);
    if (wait(std::span<pollfd>(fds, static_cast<size_t>(count)), ms, forOperator)) return PortResult::Interrupted;
    for (int i = 0; i < count; ++i) pollLied = pollLied || fds[i].revents != 0;
  }
  s.queue.clear();
  s.sent = 0;
  return PortResult::Done;
}

// Waits for the device to finish the job. The time-out runs only while
// nothing moves: a device that tells its backlog (a serial line's output
// queue) and keeps sending it is waited for however long the job is, and
// the operator's Escape then waits for the job's end, so that a record is
// cut only on a line that has stopped.
PortResult Ports::finish(Slot& s, bool forOperator) {
  s.backlog = 0;
  if (!s.device) return PortResult::Done;
  uint64_t deadline = 0;
  uint64_t lastMove = 0;
  std::optional<size_t> lastBacklog;
  for (;;) {
    const DeviceProgress progress = s.device->finishJob();
    if (progress == DeviceProgress::Done) {
      s.backlog = 0;
      return PortResult::Done;
    }
    if (progress == DeviceProgress::Failed) {
      s.failure = s.device->failure();
      return PortResult::Failed;
    }
    const JobBacklog backlog = s.device->backlog();
    s.backlog = backlog.bytes.value_or(0);
    const bool moved = backlog.bytes && (!lastBacklog || *backlog.bytes < *lastBacklog);
    lastBacklog = backlog.bytes;
    const uint64_t now = nowMs();
    if (deadline == 0 || moved) {
      deadline = now + kPrinterTimeoutMs;
      lastMove = now;
    }
    if (now >= deadline) {
      if (backlog.bytes) {
        timedOut(s, backlog.stalled, " (" + std::to_string(*backlog.bytes) + " bytes left)");
      } else {
        timedOut(s, "did not finish its job");
      }
      s.device->abandonJob();
      return PortResult::TimedOut;
    }
    pollfd fds[2];
    const int count = s.device->waitFds(fds);
    int ms = static_cast<int>(deadline - now);
    if (backlog.retryMs >= 0) ms = std::min(ms, backlog.retryMs);
    if (count == 0) ms = std::min(ms, kRetryPauseMs);
    const bool stalled = !backlog.bytes || now - lastMove >= kLineStallMs;
    if (wait(std::span<pollfd>(fds, static_cast<size_t>(count)), ms, forOperator && stalled)) {
      return PortResult::Interrupted;
    }
  }
}

void Ports::timedOut(Slot& s, const char* what, const std::string& after) {
  std::string name = s.device ? s.device->name() : std::string();
  if (name.empty()) name = portName(s.kind, s.index);
  s.failure = {name, std::string(what) + " within " + std::to_string(kPrinterTimeoutMs / 1000) + " s" + after};
}

void Ports::markFailed(Slot& s) {
  s.queue.clear();
  s.sent = 0;
  s.failed = true;
  s.dropping = true;
  if (s.device) s.device->abandonJob();
}

bool Ports::flushSlot(Slot& s) {
  if (s.held) return true;
  if (s.dropping) {
    s.queue.clear();
    s.sent = 0;
    return false;
  }
  if (s.sent >= s.queue.size()) {
    s.queue.clear();
    s.sent = 0;
    return true;
  }
  if (drain(s, false) == PortResult::Done) {
    s.failed = false;  // a job that got through: the old failure is history
    return true;
  }
  markFailed(s);
  return false;
}

void Ports::printByte(int port, uint8_t byte) {
  if (Slot* s = slot(PortKind::Lpt, port)) queue(*s, std::span<const uint8_t>(&byte, 1));
}

void Ports::printBytes(int port, std::span<const uint8_t> bytes) {
  if (Slot* s = slot(PortKind::Lpt, port)) queue(*s, bytes);
}

std::span<uint8_t> Ports::printSpace(int port, size_t count) {
  Slot* s = slot(PortKind::Lpt, port);
  if (!s || !s->device || s->dropping) return {};
  // The limit is kept before the bytes go in: they are not written yet.
  if (s->queue.size() - s->sent >= kQueueLimit && !flushSlot(*s)) return {};
  const size_t at = s->queue.size();
  s->queue.resize(at + count);
  return std::span<uint8_t>(s->queue).subspan(at);
}

uint8_t Ports::printerStatus(int port) {
  Slot* s = existing(PortKind::Lpt, port);
  if (!s) return kNotAnswering;
  if (!s->device) s->openTried = false;  // the operator may have plugged it in since
  slot(PortKind::Lpt, port);
  flushSlot(*s);
  if (!s->device) notOpened(*s);
  if (s->failed || !s->device) {
    // Reported once; closed so that the next status read opens it afresh:
    // a printer unplugged and plugged in again comes back under a new handle.
    // One that was open may be opened again by the next byte too: none is
    // dropped unseen. One that could not be opened waits for the next read.
    if (s->device) s->openTried = false;
    s->failed = false;
    s->dropping = false;
    s->device.reset();
    return kNotAnswering;
  }
  const uint8_t status = s->device->status();
  if (status != kPrinterReady) {
    char text[32];
    std::snprintf(text, sizeof text, "status 0x%02X", status);
    std::string name = s->device->name();
    s->failure = {name.empty() ? portName(PortKind::Lpt, port) : name, text};
  }
  // Only a failed status request sets the time-out bit: a handle whose
  // printer left the bus (a USB printer switched off) answers so for ever,
  // so the next read or byte opens the device afresh.
  if (status & kStatusTimeOut) {
    s->device.reset();
    s->openTried = false;
  }
  return status;
}

void Ports::serialInit(int port, uint8_t parameters) {
  Slot* s = existing(PortKind::Com, port);
  if (!s) return;
  flushSlot(*s);  // what was sent before goes out with the old settings
  if (s->failed) {
    s->failed = false;
    s->dropping = false;
    s->device.reset();
  }
  if (!s->device) s->openTried = false;
  slot(PortKind::Com, port);
  if (s->device) s->device->configureSerial(parameters);
}

void Ports::serialSend(int port, uint8_t byte) {
  if (Slot* s = slot(PortKind::Com, port)) queue(*s, std::span<const uint8_t>(&byte, 1));
}

void Ports::serialSendBytes(int port, std::span<const uint8_t> bytes) {
  if (Slot* s = slot(PortKind::Com, port)) queue(*s, bytes);
}

bool Ports::serialAvailable(int port) {
  Slot* s = existing(PortKind::Com, port);
  if (!s) return false;
  if (!s->device) s->openTried = false;
  slot(PortKind::Com, port);
  return s->device != nullptr;
}

PortResult Ports::send(PortKind kind, int port) {
  Slot* s = slot(kind, port);
  if (!s) return PortResult::Failed;
  if (s->dropping) {
    s->queue.clear();
    s->sent = 0;
    return PortResult::Failed;
  }
  const PortResult result = drain(*s, true);
  s->held = result == PortResult::TimedOut || result == PortResult::Interrupted;
  if (result == PortResult::Failed) {
    // A device that refused its bytes (unplugged, a reader gone) is opened
    // afresh for the next job.
    if (s->device) s->device->abandonJob();
    s->device.reset();
    s->openTried = false;
  }
  return result;
}

PortResult Ports::finishJob(PortKind kind, int port) {
  Slot* s = existing(kind, port);
  if (!s) return PortResult::Failed;
  return finish(*s, true);
}

void Ports::abandonJob(PortKind kind, int port) {
  Slot* s = existing(kind, port);
  if (!s) return;
  s->queue.clear();
  s->sent = 0;
  s->held = false;
  if (s->device) s->device->abandonJob();
}

PrinterFailure Ports::lastFailure(PortKind kind, int port) const {
  if (!inRange(port)) return {portName(kind, port), "no such port"};
  const Slot& s = kind == PortKind::Lpt ? lpt_[static_cast<size_t>(port)] : com_[static_cast<size_t>(port)];
  return s.failure;
}

bool Ports::flush() {
  bool ok = true;
  for (Slot& s : lpt_) ok = flushSlot(s) && ok;
  for (Slot& s : com_) ok = flushSlot(s) && ok;
  return ok;
}

// A job's failure ends with it: jobs that never read the status (a help
// printout) would otherwise be dropped whole long after the printer is back.
// The next status read still reports it.
void Ports::endJobs() {
  for (auto* slots : {&lpt_, &com_}) {
    for (Slot& s : *slots) endSlot(s);
  }
}

void Ports::endJob(PortKind kind, int port) {
  if (Slot* s = existing(kind, port)) endSlot(*s);
}

void Ports::endSlot(Slot& s) {
  if (s.held) abandonJob(s.kind, s.index);  // its job was given up without a word
  if (s.device) {
    if (flushSlot(s) && finish(s, false) != PortResult::Done) markFailed(s);
    s.device->endJob();
  }
  s.dropping = false;
  if (s.failed) s.device.reset();
  if (!s.device) s.openTried = false;
}

size_t Ports::heldBytes(PortKind kind, int port) const {
  if (!inRange(port)) return 0;
  return (kind == PortKind::Lpt ? lpt_ : com_)[static_cast<size_t>(port)].backlog;
}

uint64_t Ports::bytesTaken(PortKind kind, int port) const {
  if (!inRange(port)) return 0;
  return (kind == PortKind::Lpt ? lpt_ : com_)[static_cast<size_t>(port)].taken;
}

}  // namespace marcatto
