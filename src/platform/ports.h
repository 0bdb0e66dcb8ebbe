// The BIOS printer service (interrupt 0x17) and serial service (interrupt
// 0x14) over Devices. Bytes are gathered per port and written out in large
// writes, always before a status read, a pause, a wait for the operator and
// at the end of a job, so they reach the device in order and never one
// system call per byte.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/device.h"

namespace marcatto {

class Ports {
 public:
  explicit Ports(DeviceOpener opener) : opener_(std::move(opener)) {}

  // Function 0 of interrupt 0x17: queues one byte for LPT port+1 (0-3).
  // A port out of range or a device that cannot be opened drops it.
  void printByte(int port, uint8_t byte);
  // The same for a run of bytes, in order: a whole slip in one call.
  void printBytes(int port, std::span<const uint8_t> bytes);
  // Function 2: writes out what is queued, then reads the status. A port
  // that cannot be opened, is out of range or did not take the queued bytes
  // in time reports not ready (time-out bit set).
  uint8_t printerStatus(int port);

  // Function 0 of interrupt 0x14: sets the line of COM port+1.
  void serialInit(int port, uint8_t parameters);
  // Function 1: queues one byte for the line.
  void serialSend(int port, uint8_t byte);
  // Whether COM port+1 could be opened at all.
  bool serialAvailable(int port);
  // Writes out what is queued for COM port+1. False when its line did not
  // take the bytes in time; a stalled printer port does not count here.
  bool flushSerial(int port);

  // Writes out everything queued on every port. False when a device did not
  // take its bytes in time (they are dropped then: the job reports not ready).
  bool flush();
  // Flushes and ends the job on every port (a spooler command sees its end
  // of input); the next byte starts a new job, which tries a device that
  // could not be opened or timed out afresh.
  void endJobs();

  // Grows with every byte handed to a device; the idle wait looks at it.
  uint64_t bytesWritten() const { return bytesWritten_; }

 private:
  struct Slot {
    std::unique_ptr<Device> device;
    bool openTried = false;
    bool stalled = false;        // a write timed out since the last status read
    bool lastJobFailed = false;  // an ended job timed out, not yet reported
    std::vector<uint8_t> queue;
  };
  Slot* slot(PortKind kind, int port);
  bool flushSlot(Slot& s);

  DeviceOpener opener_;
  std::array<Slot, 4> lpt_{};
  std::array<Slot, 4> com_{};
  uint64_t bytesWritten_ = 0;
};

}  // namespace marcatto
