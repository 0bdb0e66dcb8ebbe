/*
 * Drives Ports from the outside with fake devices and a virtual clock, and checks which bytes each
 * device got, in which calls and after how much waiting. The opener given to a Ports hands out a
 * FakeDevice tied to a PortLog in the fixture's map. A test sets faults in that log and reads the
 * device's trace back from it, so the log outlives a closed device and goes on across a reopening.
 * Waits go through FakeWaiter, which only advances a counter, so a five-second time-out costs no
 * real time and can be compared exactly. Faults must be set before the call that is to meet them;
 * changing them between calls plays a printer that comes back.
 */
#include "platform/ports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marcatto {
namespace {

// What happened at one port, seen from the devices opened there.
struct PortLog {
  std::vector<std::string> events;  // "write N", "status", "finish", "end", "line E7", in order
  // Grows over all devices opened on the port, and acceptLimit is measured against it: the limit
  // is a total for the port, not a fresh allowance for each reopened device.
  std::vector<uint8_t> received;
  std::vector<size_t> writeSizes;
  int opens = 0;
  // Each of these opens yields a null device without a reason. A non-empty refusal comes first in
  // the fixture's opener and does not run down.
  int refusals = 0;               // opens still to refuse
  size_t acceptLimit = SIZE_MAX;  // bytes taken before the device takes no more...
  bool failsAtLimit = false;      // ...or fails
  bool finishFails = false;
  int abandoned = 0;
  uint8_t status = kPrinterReady;
  std::string refusal;  // the opener's reason when it refuses
  std::string failReason = "No space left on device";
  // A line's output queue at the job's end: queued bytes, sent one per
  // msPerByte of the clock until stopsWith are left; then it hangs up or
  // stays.
  size_t queued = 0;
  // Divides the elapsed time in finishJob, so it must not be 0.
  uint64_t msPerByte = 1;
  size_t stopsWith = 0;
  bool hangsUp = false;
  // Must point at the waiter's clock whenever queued is not 0, because finishJob reads through it.
  const uint64_t* clock = nullptr;
  // Set by the first finishJob, not by the write: the queue starts to shrink when the job's end is
  // first asked for.
  std::optional<uint64_t> drainFrom;
  // Brought up to date only in finishJob; backlog reports this last look, not the present moment.
  size_t left = 0;
};

// Keeps no state but the reference to its log, so a second device on the same port carries on
// where the first stopped. The log must stay in the map as long as the device is used; adding
// other ports to a std::map does not move it.
class FakeDevice : public Device {
 public:
  explicit FakeDevice(PortLog& log) : log_(log) {}
  uint8_t status() override {
    log_.events.push_back("status");
    return log_.status;
  }
  DeviceProgress write(std::span<const uint8_t> bytes, size_t& taken) override {
    // Records the size offered, not the size taken: a refused write of 4 bytes still shows as
    // "write 4".
    log_.events.push_back("write " + std::to_string(bytes.size()));
    log_.writeSizes.push_back(bytes.size());
    // The comparison keeps the unsigned subtraction from wrapping when a test lowers the limit
    // below what was already received. With a limit of 1000 and nothing received, an offer of 3000
    // bytes takes 1000; the next offer finds no room.
    size_t room = log_.acceptLimit > log_.received.size() ? log_.acceptLimit - log_.received.size() : 0;
    taken = std::min(room, bytes.size());
    log_.received.insert(log_.received.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    if (taken == bytes.size()) return DeviceProgress::Done;
    return log_.failsAtLimit ? DeviceProgress::Failed : DeviceProgress::Waiting;
  }
  // Works out the queue from the clock instead of counting calls, so the result does not depend on
  // how often it is asked. With 100 queued, stopsWith 40 and 1 ms per byte, 70 are left after 30
  // ms, 40 after 60 ms, and 40 from then on.
  DeviceProgress finishJob() override {
    log_.events.push_back("finish");
    if (log_.finishFails) return DeviceProgress::Failed;
    if (log_.queued == 0) return DeviceProgress::Done;
    if (!log_.drainFrom) log_.drainFrom = *log_.clock;
    const uint64_t sent = (*log_.clock - *log_.drainFrom) / log_.msPerByte;
    // The cap holds the line at stopsWith, which must not exceed queued or the subtraction wraps.
    log_.left = log_.queued - static_cast<size_t>(std::min<uint64_t>(sent, log_.queued - log_.stopsWith));
    // Tested before the hang-up, so a queue that empties completely is a finished job even with
    // hangsUp set.
    if (log_.left == 0) return DeviceProgress::Done;
    if (log_.left == log_.stopsWith && log_.hangsUp) return DeviceProgress::Failed;
    return DeviceProgress::Waiting;
  }
  JobBacklog backlog() const override {
    if (log_.queued == 0) return {};
    // Gives what is left and the time it would take at the line's speed, capped at
    // kSerialDrainPauseMs; a wait based on it stays short even for 20000 bytes.
    return {log_.left, static_cast<int>(std::min<uint64_t>(log_.left * log_.msPerByte, kSerialDrainPauseMs))};
  }
  void abandonJob() override { ++log_.abandoned; }
  void endJob() override { log_.events.push_back("end"); }
  PrinterFailure failure() const override { return {"fake", log_.failReason}; }
  bool configureSerial(uint8_t parameters) override {
    char text[16];
    std::snprintf(text, sizeof text, "line %02X", parameters);
    log_.events.push_back(text);
    return true;
  }

 private:
  PortLog& log_;
};

// Virtual time: every wait passes at once. Escape "arrives" at escapeAtMs.
class FakeWaiter : public PortWaiter {
 public:
  uint64_t nowMs() override { return now; }
  // Moves the clock by the whole wait first and looks for Escape afterwards, so an Escape due in
  // the middle of a wait is seen only at its end. No revents are set: the caller has to try the
  // device again to learn that it is ready.
  bool waitForDevice(std::span<pollfd>, int ms, bool stopForEscape) override {
    ++waits;
    longestWaitMs = std::max(longestWaitMs, ms);
    now += static_cast<uint64_t>(ms);
    return stopForEscape && now >= escapeAtMs;
  }
  // The tests that reset the clock go back to this same 1000 and subtract it to get the time
  // waited.
  uint64_t now = 1000;
  uint64_t escapeAtMs = UINT64_MAX;
  int waits = 0;
  int longestWaitMs = 0;
};

// The order of the members matters: ports_ comes last, so it is built after, and destroyed before,
// the logs and the waiter its devices and opener refer to. lpt() and com() create a log on first
// use, which lets a test set faults before the port is opened; a log's existence therefore does
// not show that the port was opened.
class PortsTest : public ::testing::Test {
 protected:
  PortLog& lpt(int index) { return logs_[{PortKind::Lpt, index}]; }
  PortLog& com(int index) { return logs_[{PortKind::Com, index}]; }

  std::map<std::pair<PortKind, int>, PortLog> logs_;
  // Also counts refused opens, but only those of ports_; tests that build their own Ports do not
  // add to it.
  std::vector<std::pair<PortKind, int>> openRequests_;
  FakeWaiter waiter_;
  Ports ports_{[this](PortKind kind, int index) -> OpenedDevice {
                 openRequests_.emplace_back(kind, index);
                 PortLog& log = logs_[{kind, index}];
                 ++log.opens;
                 if (!log.refusal.empty()) return PrinterFailure{"/work/MARCATTO.PRN", log.refusal};
                 if (log.refusals > 0) {
                   --log.refusals;
                   return nullptr;
                 }
                 return std::make_unique<FakeDevice>(log);
               },
               waiter_};
};

std::vector<uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// The print job's road with printers that misbehave: what is sent, what the
// port answers, how long it waited, and what the printer got in the end.
TEST_F(PortsTest, PrintJobRoadWithFaultyPrinters) {
  struct Case {
    const char* what;
    size_t acceptLimit;
    bool failsAtLimit;
    bool finishFails;
    uint64_t escapeAfterMs;
    PortResult sent;
    PortResult finished;  // when sent is Done
    size_t received;
    uint64_t waitedMs;
  };
  const size_t kJob = 3000;
  const Case kCases[] = {
      {"takes everything", SIZE_MAX, false, false, UINT64_MAX, PortResult::Done, PortResult::Done, kJob, 0},
      {"fails after 1000 bytes", 1000, true, false, UINT64_MAX, PortResult::Failed, PortResult::Done, 1000, 0},
      {"stalls after 1000 bytes", 1000, false, false, UINT64_MAX, PortResult::TimedOut, PortResult::Done, 1000,
       kPrinterTimeoutMs},
      {"stalls, Escape after 1 s", 1000, false, false, 1000, PortResult::Interrupted, PortResult::Done, 1000, 1000},
      {"takes it all but its job fails", SIZE_MAX, false, true, UINT64_MAX, PortResult::Done, PortResult::Failed, kJob,
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The Ports of the previous row is gone by now, so no device still refers to the logs being
    // cleared.
    logs_.clear();
    waiter_.now = 1000;
    waiter_.escapeAtMs = c.escapeAfterMs == UINT64_MAX ? UINT64_MAX : 1000 + c.escapeAfterMs;
    Ports ports(
        [this](PortKind, int index) -> std::unique_ptr<Device> {
          ++lpt(index).opens;
          return std::make_unique<FakeDevice>(lpt(index));
        },
        waiter_);
    lpt(0).acceptLimit = c.acceptLimit;
    lpt(0).failsAtLimit = c.failsAtLimit;
    lpt(0).finishFails = c.finishFails;
    std::vector<uint8_t> job(kJob);
    // Neighbouring bytes differ, so a byte lost or sent twice at the resumption shifts the rest
    // and fails the comparison with job.
    for (size_t i = 0; i < kJob; ++i) job[i] = static_cast<uint8_t>(i * 13);
    ports.printBytes(0, job);
    EXPECT_EQ(ports.send(PortKind::Lpt, 0), c.sent);
    if (c.sent == PortResult::Done) {
      EXPECT_EQ(ports.finishJob(PortKind::Lpt, 0), c.finished);
    }
    EXPECT_EQ(lpt(0).received.size(), c.received);
    // Can be exact because time passes only through the waits asked for: 5000 ms for a stall, 1000
    // ms when Escape comes first.
    EXPECT_EQ(waiter_.now - 1000, c.waitedMs);
    if (c.sent == PortResult::Failed || c.finished == PortResult::Failed) {
      EXPECT_EQ(ports.lastFailure(PortKind::Lpt, 0).reason, "No space left on device");
    }
    if (c.sent == PortResult::TimedOut || c.sent == PortResult::Interrupted) {
      // The printer is back: what it had not taken is still there, in order.
      lpt(0).acceptLimit = SIZE_MAX;
      // The clock has passed the arrival time, so without this any later wait that stops for
      // Escape would end at once.
      waiter_.escapeAtMs = UINT64_MAX;
      EXPECT_EQ(ports.send(PortKind::Lpt, 0), PortResult::Done);
      // Equality shows that the second send added just the 2000 bytes still queued and did not
      // repeat the first 1000.
      EXPECT_EQ(lpt(0).received, job);
      // Queues a second copy only to have it abandoned; the send that follows finds nothing to do
      // and is Done, with the total still at 3000.
      ports.printBytes(0, job);
      ports.abandonJob(PortKind::Lpt, 0);
      EXPECT_EQ(ports.send(PortKind::Lpt, 0), PortResult::Done);
      EXPECT_EQ(lpt(0).received.size(), kJob) << "an abandoned job's bytes are dropped";
      EXPECT_EQ(lpt(0).abandoned, 1);
    }
  }
}

TEST_F(PortsTest, DeviceThatFailedIsOpenedAfreshForTheNextJob) {
  lpt(1).acceptLimit = 0;
  lpt(1).failsAtLimit = true;
  ports_.printBytes(1, bytesOf("slip"));
  EXPECT_EQ(ports_.send(PortKind::Lpt, 1), PortResult::Failed);
  lpt(1).failsAtLimit = false;
  lpt(1).acceptLimit = SIZE_MAX;
  ports_.printBytes(1, bytesOf("next"));
  EXPECT_EQ(ports_.send(PortKind::Lpt, 1), PortResult::Done);
  // "slip" must not turn up here: a Failed result leaves nothing queued, unlike a time-out.
  EXPECT_EQ(lpt(1).received, bytesOf("next"));
  EXPECT_EQ(lpt(1).opens, 2);
  EXPECT_EQ(ports_.printerStatus(1), kPrinterReady) << "the job reported its own failure";
}

TEST_F(PortsTest, BytesGoOutInOrderInOneWriteBeforeEachStatusRead) {
  for (char c : std::string_view("ESC@")) ports_.printByte(0, static_cast<uint8_t>(c));
  EXPECT_TRUE(lpt(0).events.empty()) << "bytes are gathered, not written one by one";
  EXPECT_EQ(ports_.printerStatus(0), kPrinterReady);
  ports_.printByte(0, 'x');
  ports_.printBytes(0, bytesOf("yz"));
  EXPECT_EQ(ports_.printerStatus(0), kPrinterReady);
  EXPECT_EQ(ports_.printerStatus(0), kPrinterReady);
  // The third status read has nothing queued before it, so no empty write may appear in the trace.
  EXPECT_EQ(lpt(0).events, (std::vector<std::string>{"write 4", "status", "write 3", "status", "status"}));
  EXPECT_EQ(lpt(0).received, bytesOf("ESC@xyz"));
  EXPECT_EQ(ports_.bytesWritten(), 7u);
}

TEST_F(PortsTest, StatusReadFlushesOnlyItsOwnPort) {
  ports_.printByte(0, 'a');
  ports_.printByte(1, 'b');
  // Called for its side effect: it must write out port 1's byte and leave port 0's queued.
  ports_.printerStatus(1);
  EXPECT_TRUE(lpt(0).received.empty());
  EXPECT_EQ(lpt(1).received, bytesOf("b"));
  EXPECT_TRUE(ports_.flush());
  EXPECT_EQ(lpt(0).received, bytesOf("a"));
}

TEST_F(PortsTest, PortsOutOfRangeAreNeverReadyAndNeverOpened) {
  for (int port : {-1, 4, 255, 1 << 20}) {
    EXPECT_NE(ports_.printerStatus(port), kPrinterReady) << "port " << port;
    EXPECT_TRUE(ports_.printerStatus(port) & kStatusTimeOut) << "port " << port;
    ports_.printByte(port, 'x');
    ports_.serialInit(port, 0xE7);
    ports_.serialSend(port, 'x');
    EXPECT_FALSE(ports_.serialAvailable(port)) << "port " << port;
  }
  ports_.endJobs();
  // The range has to be checked before the opener is called, which would otherwise be given an
  // index that names no port.
  EXPECT_TRUE(openRequests_.empty());
  EXPECT_EQ(ports_.bytesWritten(), 0u);
}

TEST_F(PortsTest, PrinterThatCannotBeOpenedIsNotReadyAndTriedAgainAtTheNextStatusRead) {
  // The first status read uses up this refusal, so the second one finds the printer there.
  lpt(2).refusals = 1;
  uint8_t status = ports_.printerStatus(2);
  EXPECT_NE(status, kPrinterReady);
  EXPECT_TRUE(status & kStatusTimeOut);
  for (int i = 0; i < 1000; ++i) ports_.printByte(2, 'x');
  EXPECT_EQ(lpt(2).opens, 1) << "a missing printer costs one attempt, not one per byte";
  EXPECT_EQ(ports_.lastFailure(PortKind::Lpt, 2).reason, "cannot be opened");

  EXPECT_EQ(ports_.printerStatus(2), kPrinterReady);  // plugged in meanwhile
  EXPECT_EQ(lpt(2).opens, 2);
  ports_.printByte(2, 'y');
  ports_.endJobs();
  EXPECT_EQ(lpt(2).received, bytesOf("y")) << "bytes sent while it was missing are dropped";
}

TEST_F(PortsTest, DeviceStatusIsPassedOnAsItIs) {
  const uint8_t kStatuses[] = {0x10, 0x30, 0x98, 0xD0, 0x80};
  for (uint8_t s : kStatuses) {
    lpt(0).status = s;
    EXPECT_EQ(ports_.printerStatus(0), s);
    char reason[16];
    std::snprintf(reason, sizeof reason, "status 0x%02X", s);
    // Each round replaces the reason left by the one before, so this also shows that lastFailure
    // follows the newest read.
    EXPECT_EQ(ports_.lastFailure(PortKind::Lpt, 0).reason, reason) << "kept for the not-ready box";
  }
}

TEST_F(PortsTest, PrinterWhoseStatusRequestFailedIsOpenedAfreshAtTheNextRead) {
  lpt(0).status = kStatusTimeOut | kStatusIoError;  // a USB printer gone from the bus: its handle is dead
  EXPECT_NE(ports_.printerStatus(0), kPrinterReady);
  lpt(0).status = kPrinterReady;  // switched on again
  EXPECT_EQ(ports_.printerStatus(0), kPrinterReady);
  EXPECT_EQ(lpt(0).opens, 2);
}

// The BIOS service hands every byte on: bytes sent after a status read that
// dropped the handle (without another status read first) are not lost.
TEST_F(PortsTest, BytesAfterAStatusReadThatClosedThePortStillGoOut) {
  for (bool stalled : {false, true}) {
    Ports ports{[this](PortKind kind, int index) -> std::unique_ptr<Device> {
                  return std::make_unique<FakeDevice>(logs_[{kind, index}]);
                },
                waiter_};
    // Clearing after the Ports is built does no harm: its opener runs only when a port is first
    // used.
    logs_.clear();
    if (stalled) {
      lpt(0).acceptLimit = 1;
      // The device takes 'a' and stalls. The status read times out on 'b' and drops it, hence
      // "acde" below; in the other round nothing was queued before the read, hence "cde".
      ports.printBytes(0, bytesOf("ab"));
    } else {
      lpt(0).status = kStatusTimeOut | kStatusIoError;
    }
    EXPECT_NE(ports.printerStatus(0), kPrinterReady);
    lpt(0).acceptLimit = SIZE_MAX;
    ports.printBytes(0, bytesOf("cd"));
    ports.printByte(0, 'e');
    ports.endJobs();
    EXPECT_EQ(lpt(0).received, bytesOf(stalled ? "acde" : "cde"))
        << (stalled ? "after a stall" : "after a failed request");
  }
}

TEST_F(PortsTest, StalledPrinterIsWaitedForOnceThenReportedAndReopened) {
  lpt(0).acceptLimit = 10;
  // 102400 bytes are more than the 64 KiB that LongJobIsWrittenInBoundedBlocksInOrder allows for
  // one write, so the time-out must be charged once for the job and not once per block.
  for (int i = 0; i < 100 * 1024; ++i) ports_.printByte(0, static_cast<uint8_t>(i));
  EXPECT_FALSE(ports_.flush());
  EXPECT_EQ(waiter_.now, 1000u + kPrinterTimeoutMs) << "waited for the time-out, in poll";
  // Taken after the time-out; the second 100 KiB must be dropped without a single further write.
  const size_t writes = lpt(0).writeSizes.size();
  for (int i = 0; i < 100 * 1024; ++i) ports_.printByte(0, 'x');
  EXPECT_FALSE(ports_.flush());
  EXPECT_EQ(lpt(0).writeSizes.size(), writes) << "after a time-out the rest of the job must not wait again";

  uint8_t status = ports_.printerStatus(0);
  EXPECT_NE(status, kPrinterReady);
  EXPECT_TRUE(status & kStatusTimeOut);
  EXPECT_NE(lpt(0).events.back(), "status") << "the time-out is reported without asking the device";

  lpt(0).acceptLimit = SIZE_MAX;
  // The previous read reported the time-out and used it up, so this one may open the port again
  // and ask the device.
  EXPECT_EQ(ports_.printerStatus(0), kPrinterReady);
  EXPECT_EQ(lpt(0).opens, 2) << "a device that timed out is opened afresh";
  ports_.printByte(0, 'z');
  ports_.endJobs();
  EXPECT_EQ(lpt(0).received.back(), 'z');
  EXPECT_TRUE(ports_.flush());
}

// A help printout never reads the status: the next one must still reach a
// printer that is back, after a time-out or a failed open.
TEST_F(PortsTest, AFailedJobDoesNotSwallowTheNextOne) {
  lpt(0).acceptLimit = 2;
  ports_.printBytes(0, bytesOf("abc"));
  ports_.endJobs();
  lpt(0).acceptLimit = SIZE_MAX;
  lpt(1).refusals = 1;
  ports_.printByte(1, 'x');
  ports_.endJobs();

  ports_.printBytes(0, bytesOf("next"));
  ports_.printBytes(1, bytesOf("next"));
  ports_.endJobs();
  EXPECT_EQ(lpt(0).received, bytesOf("abnext"));
  EXPECT_EQ(lpt(0).opens, 2) << "a device that timed out is opened afresh";
  EXPECT_EQ(lpt(1).received, bytesOf("next"));
  EXPECT_EQ(lpt(1).opens, 2);
  EXPECT_EQ(ports_.printerStatus(0), kPrinterReady) << "the job that got through clears the old failure";

  // Sets the limit to the 6 bytes of "abnext" already received, so the very next byte stalls.
  lpt(0).acceptLimit = lpt(0).received.size();
  ports_.printByte(0, 'x');
  ports_.endJobs();
  EXPECT_NE(ports_.printerStatus(0), kPrinterReady) << "an ended job's time-out is still reported once";
  lpt(0).acceptLimit = SIZE_MAX;
  EXPECT_EQ(ports_.printerStatus(0), kPrinterReady);
}

TEST_F(PortsTest, LongJobIsWrittenInBoundedBlocksInOrder) {
  const size_t kJob = 1 << 20;
  for (size_t i = 0; i < kJob; ++i) ports_.printByte(3, static_cast<uint8_t>(i * 7));
  ports_.endJobs();
  // Asserted before the loop because the loop indexes up to kJob; the loop asserts too, so that a
  // fault gives one message and not a million.
  ASSERT_EQ(lpt(3).received.size(), kJob);
  for (size_t i = 0; i < kJob; ++i) ASSERT_EQ(lpt(3).received[i], static_cast<uint8_t>(i * 7)) << "byte " << i;
  // 1048576 bytes in writes of at most 65536 need at least 16 of them.
  EXPECT_GE(lpt(3).writeSizes.size(), 16u);
  for (size_t n : lpt(3).writeSizes) EXPECT_LE(n, 64u * 1024);
  EXPECT_EQ(ports_.bytesWritten(), kJob);
}

TEST_F(PortsTest, EndJobsFlushesAndEndsEveryOpenDeviceOnly) {
  ports_.printByte(0, 'p');
  ports_.serialSend(1, 's');
  ports_.endJobs();
  EXPECT_EQ(lpt(0).events, (std::vector<std::string>{"write 1", "finish", "end"}));
  EXPECT_EQ(com(1).events, (std::vector<std::string>{"write 1", "finish", "end"}));
  EXPECT_EQ(openRequests_.size(), 2u) << "ports never used are not opened";
  ports_.endJobs();
  EXPECT_EQ(lpt(0).events.back(), "end");
  // The first call left write, finish and end; the second adds finish and end on the device that
  // is still open, making 5.
  EXPECT_EQ(lpt(0).events.size(), 5u) << "nothing queued: no write";
}

TEST_F(PortsTest, SerialLineIsSetAfterWhatWasQueuedWentOut) {
  ports_.serialInit(0, 0xE7);
  ports_.serialSend(0, 'a');
  ports_.serialSend(0, 'b');
  ports_.serialInit(0, 0xE7);
  ports_.serialSend(0, 'c');
  ports_.flush();
  // The queued "ab" has to leave before the line is set again, since new settings would otherwise
  // apply to bytes meant for the old ones. Repeating the same parameters still reaches the device.
  EXPECT_EQ(com(0).events, (std::vector<std::string>{"line E7", "write 2", "line E7", "write 1"}));
  EXPECT_EQ(com(0).received, bytesOf("abc"));
}

TEST_F(PortsTest, SerialPortIsTriedAgainWhenAskedFor) {
  // serialAvailable uses up the first refusal and serialInit the second. The two sends between
  // them open nothing and lose their bytes, so the third open is the one that succeeds.
  com(3).refusals = 2;
  EXPECT_FALSE(ports_.serialAvailable(3));
  ports_.serialSend(3, 'x');
  ports_.serialInit(3, 0xE7);  // second refusal
  ports_.serialSend(3, 'x');
  EXPECT_TRUE(ports_.serialAvailable(3));
  ports_.serialSend(3, 'y');
  ports_.endJobs();
  EXPECT_EQ(com(3).received, bytesOf("y"));
  EXPECT_EQ(com(3).opens, 3);
}

TEST_F(PortsTest, StalledSerialLineIsOpenedAgainAtTheNextInitialisation) {
  com(0).acceptLimit = 0;
  ports_.serialInit(0, 0xE7);
  ports_.serialSend(0, 'a');
  EXPECT_FALSE(ports_.flush());
  // Only serialInit brings the line back here, so neither 'a' nor 'b' may be sent after the
  // reopening.
  ports_.serialSend(0, 'b');  // dropped: the line did not answer
  com(0).acceptLimit = SIZE_MAX;
  ports_.serialInit(0, 0xE7);
  ports_.serialSend(0, 'c');
  EXPECT_TRUE(ports_.flush());
  EXPECT_EQ(com(0).received, bytesOf("c"));
  EXPECT_EQ(com(0).opens, 2);
}

// A serial record is printed once the line has sent it: finishJob waits for
// the output queue as long as it drains, however slowly, gives up only
// after kPrinterTimeoutMs without progress, and fails on a hang-up. Escape
// waits for a draining record's end and cuts only a line that stopped.
TEST_F(PortsTest, SerialJobWaitsForTheLineToDrainItsQueue) {
  struct Case {
    const char* what;
    size_t queued;
    size_t stopsWith;
    bool hangsUp;
    uint64_t escapeAfterMs;
    PortResult finished;
    uint64_t waitedAtLeastMs, waitedAtMostMs;
    const char* reason;  // for a job that did not finish
  };
  // The bounds follow from 1 ms per byte. The first row takes 20 s, far beyond the time-out,
  // because each byte sent counts as progress. A line stopping at 40 of 100 sends for 60 ms and
  // then stands still for kPrinterTimeoutMs; one pause is allowed on top, as progress is seen only
  // between waits. Escape at 10 ms is held back while bytes still move: the 80-byte record
  // finishes, and the stopped line is cut only after 60 ms of sending and 250 ms of standstill.
  const Case kCases[] = {
      {"a slow line that keeps draining for 20 s", 20000, 0, false, UINT64_MAX, PortResult::Done, 20000, 20000, ""},
      {"Escape while a record drains", 80, 0, false, 10, PortResult::Done, 80, 80, ""},
      {"a line that stops draining", 100, 40, false, UINT64_MAX, PortResult::TimedOut, 60 + kPrinterTimeoutMs,
       60 + kPrinterTimeoutMs + kSerialDrainPauseMs, "line sent no byte within 5 s (40 bytes left)"},
      {"Escape on a line that stopped", 100, 40, false, 10, PortResult::Interrupted, 60 + 250,
       60 + 250 + 2 * kSerialDrainPauseMs, ""},
      {"a line that hangs up", 100, 40, true, UINT64_MAX, PortResult::Failed, 60, 60 + kSerialDrainPauseMs,
       "the line hung up"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    logs_.clear();
    waiter_.now = 1000;
    waiter_.longestWaitMs = 0;
    waiter_.escapeAtMs = c.escapeAfterMs == UINT64_MAX ? UINT64_MAX : 1000 + c.escapeAfterMs;
    Ports ports(
        [this](PortKind kind, int index) {
          return std::make_unique<FakeDevice>(logs_[{kind, index}]);
        },
        waiter_);
    com(0).queued = c.queued;
    com(0).stopsWith = c.stopsWith;
    com(0).hangsUp = c.hangsUp;
    com(0).failReason = "the line hung up";
    // Needed in every row, since clearing the logs also cleared the pointer.
    com(0).clock = &waiter_.now;
    ports.serialSendBytes(0, bytesOf("K record"));
    // The fake's queue is set by hand above, so the length of this text has no bearing on the
    // times.
    ASSERT_EQ(ports.send(PortKind::Com, 0), PortResult::Done);
    EXPECT_EQ(ports.finishJob(PortKind::Com, 0), c.finished);
    const uint64_t waited = waiter_.now - 1000;
    EXPECT_GE(waited, c.waitedAtLeastMs);
    EXPECT_LE(waited, c.waitedAtMostMs);
    EXPECT_LE(waiter_.longestWaitMs, kSerialDrainPauseMs) << "looked at in proportion to what is left";
    if (*c.reason) {
      EXPECT_EQ(ports.lastFailure(PortKind::Com, 0).reason, c.reason);
    }
    // Only the time-out cuts the record within finishJob; after Interrupted the rest is left for
    // the caller to decide on.
    EXPECT_EQ(com(0).abandoned, c.finished == PortResult::TimedOut ? 1 : 0) << "a stopped line's record is cut";
  }
}

// An opener that refuses a mapping says why; the port passes that on for
// the job and for the status read, instead of "cannot be opened".
TEST_F(PortsTest, OpenersReasonIsTheJobsFailure) {
  // Stays in force for every open, so the job and the later status read both meet the same reason.
  lpt(0).refusal = "is one of the program's own files (MARCATTO.PRN)";
  ports_.printBytes(0, bytesOf("slip"));
  EXPECT_EQ(ports_.send(PortKind::Lpt, 0), PortResult::Failed);
  PrinterFailure why = ports_.lastFailure(PortKind::Lpt, 0);
  EXPECT_EQ(why.device, "/work/MARCATTO.PRN");
  EXPECT_EQ(why.reason, lpt(0).refusal);
  EXPECT_NE(ports_.printerStatus(0), kPrinterReady);
  EXPECT_EQ(ports_.lastFailure(PortKind::Lpt, 0).reason, lpt(0).refusal);
  lpt(1).refusals = 1;
  EXPECT_NE(ports_.printerStatus(1), kPrinterReady);
  why = ports_.lastFailure(PortKind::Lpt, 1);
  // With a null device and no reason, the port supplies its own name, counted from one: index 1 is
  // LPT2.
  EXPECT_EQ(why.device, "LPT2");
  EXPECT_EQ(why.reason, "cannot be opened") << "an opener that gave no reason";
}

}  // namespace
}  // namespace marcatto
