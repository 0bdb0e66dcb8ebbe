// The BIOS printer service (interrupt 0x17) and serial service (interrupt
// 0x14) over Devices. Bytes are gathered per port and written out in large
// writes, always before a status read, a pause, a wait for the operator and
// at the end of a job, so they reach the device in order and never one
// system call per byte. A slow device is waited for in poll() through a
// PortWaiter, which keeps the keyboard read and the screen drawn meanwhile.
#pragma once

#include <poll.h>

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/device.h"

namespace marcatto {

// A device that takes no byte (or a spooler that does not finish) for this
// long counts as not ready.
constexpr int kPrinterTimeoutMs = 5000;

// How the ports wait for a slow device: the backend's clock, and a wait
// that reads the keyboard and draws the screen while it lasts.
class PortWaiter {
 public:
  virtual ~PortWaiter() = default;
  virtual uint64_t nowMs() = 0;
  // Waits until one of fds is ready (its revents set), ms pass, or (when
  // stopForEscape) the operator's Escape is waiting to be read; true in that
  // last case. The keys read meanwhile stay queued for the program, in order.
  virtual bool waitForDevice(std::span<pollfd> fds, int ms, bool stopForEscape) = 0;
};

// What became of the bytes queued on a port, or of its job.
enum class PortResult {
  Done,         // every byte taken; for finishJob, the whole job
  Failed,       // the device refused them: lastFailure says why; nothing is left queued
  TimedOut,     // no progress for kPrinterTimeoutMs; what was not taken is still queued
  Interrupted,  // the operator's Escape is waiting; what was not taken is still queued
};

class Ports {
 public:
  // Every wait for a device goes through waiter, and so does the clock.
  Ports(DeviceOpener opener, PortWaiter& waiter);

  // Function 0 of interrupt 0x17: queues one byte for LPT port+1 (0-3).
  // A port out of range or a device that cannot be opened drops it.
  void printByte(int port, uint8_t byte);
  // The same for a run of bytes, in order: a whole slip in one call.
  void printBytes(int port, std::span<const uint8_t> bytes);
  // The same without a copy: count bytes queued for the port, for the caller
  // to fill at once, before any other call on the ports. Empty when the
  // bytes would be dropped (printBytes's rules).
  std::span<uint8_t> printSpace(int port, size_t count);
  // Function 2: writes out what is queued, then reads the status. A port
  // that cannot be opened, is out of range or did not take the queued bytes
  // reports not ready (time-out bit set).
  uint8_t printerStatus(int port);

  // Function 0 of interrupt 0x14: sets the line of COM port+1.
  void serialInit(int port, uint8_t parameters);
  // Function 1: queues one byte for the line.
  void serialSend(int port, uint8_t byte);
  // The same for a run of bytes, in order: a whole record in one call.
  void serialSendBytes(int port, std::span<const uint8_t> bytes);
  // Whether COM port+1 could be opened at all.
  bool serialAvailable(int port);

  // The print job's own road. send writes out what is queued for the port,
  // waiting while the device is slow; finishJob then waits until the device
  // has taken the whole job (a spooler command: its input read to the end
  // and its exit with 0; a serial line: its output queue sent, which may
  // take as long as it keeps moving, and Escape is answered only once it
  // has stopped). abandonJob drops what is still queued and ends a spooler
  // command still running. A port that cannot be opened fails, with the
  // opener's reason.
  PortResult send(PortKind kind, int port);
  PortResult finishJob(PortKind kind, int port);
  void abandonJob(PortKind kind, int port);
  // Why the port's last job failed, timed out or could not start, or why
  // its last status read was not ready.
  PrinterFailure lastFailure(PortKind kind, int port) const;

  // Writes out everything queued on every port, waiting while a device is
  // slow but not for the operator; the rest of a print job that timed out
  // or was interrupted waits for its own send or abandonJob. False when a device failed or timed out
  // (its bytes are dropped then: the next status read reports not ready).
  bool flush();
  // Flushes and ends the job on every port (a spooler command sees its end
  // of input and is waited for); the next byte starts a new job, which tries
  // a device that could not be opened or failed afresh.
  void endJobs();
  // The same for one port: the end of one print job.
  void endJob(PortKind kind, int port);

  // Bytes the port's device has taken since the program started: a job
  // tells from it how much of a slip got out before a failure or a stop.
  uint64_t bytesTaken(PortKind kind, int port) const;
  // Of those, what the device still held (a line's output queue, a FIFO's
  // pipe) when its last job was waited for and had not finished: bytes that
  // never reached the printer when the job was given up.
  size_t heldBytes(PortKind kind, int port) const;

  // Grows with every byte handed to a device; the idle wait looks at it.
  uint64_t bytesWritten() const { return bytesWritten_; }

 private:
  // The room printSpace makes is written by its caller at once: the queue
  // leaves it as it is instead of zeroing it first.
  template <typename T>
  struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };
  struct Slot {
    PortKind kind = PortKind::Lpt;
    int index = 0;
    std::unique_ptr<Device> device;
    bool openTried = false;
    bool failed = false;    // a job failed since the last status read
    bool dropping = false;  // the rest of a failed job is not sent
    bool held = false;      // a print job's rest waits for the operator's answer
    std::vector<uint8_t, UninitialisedAllocator<uint8_t>> queue;
    size_t sent = 0;  // of queue, already taken by the device
    PrinterFailure failure;
    uint64_t taken = 0;          // bytes the device has taken, ever
    size_t backlog = 0;          // of those, what it still held at the last look
    PrinterFailure openFailure;  // why the last open gave no device
  };
  void endSlot(Slot& s);
  Slot* slot(PortKind kind, int port);
  Slot* existing(PortKind kind, int port);
  void queue(Slot& s, std::span<const uint8_t> bytes);
  PortResult drain(Slot& s, bool forOperator);
  PortResult finish(Slot& s, bool forOperator);
  // flush's handling of one port: a failure drops the rest and is kept for
  // the next status read.
  bool flushSlot(Slot& s);
  void markFailed(Slot& s);
  void notOpened(Slot& s);
  void timedOut(Slot& s, const char* what, const std::string& after = {});
  bool wait(std::span<pollfd> fds, int ms, bool stopForEscape);
  uint64_t nowMs();

  DeviceOpener opener_;
  PortWaiter& waiter_;
  std::array<Slot, 4> lpt_{};
  std::array<Slot, 4> com_{};
  uint64_t bytesWritten_ = 0;
};

}  // namespace marcatto
