#include "platform/ports.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace marcatto {
namespace {

// What happened at one port, seen from the devices opened there.
struct PortLog {
  std::vector<std::string> events;  // "write N", "status", "end", "line E7", in order
  std::vector<uint8_t> received;
  std::vector<size_t> writeSizes;
  int opens = 0;
  int refusals = 0;            // opens still to refuse
  size_t acceptLimit = SIZE_MAX;  // bytes taken before writes time out
  uint8_t status = kPrinterReady;
};

class FakeDevice : public Device {
 public:
  explicit FakeDevice(PortLog& log) : log_(log) {}
  uint8_t status() override {
    log_.events.push_back("status");
    return log_.status;
  }
  bool write(std::span<const uint8_t> bytes) override {
    log_.events.push_back("write " + std::to_string(bytes.size()));
    log_.writeSizes.push_back(bytes.size());
    size_t room = log_.acceptLimit > log_.received.size() ? log_.acceptLimit - log_.received.size() : 0;
    size_t taken = std::min(room, bytes.size());
    log_.received.insert(log_.received.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    return taken == bytes.size();
  }
  void endJob() override { log_.events.push_back("end"); }
  bool configureSerial(uint8_t parameters) override {
    char text[16];
    std::snprintf(text, sizeof text, "line %02X", parameters);
    log_.events.push_back(text);
    return true;
  }

 private:
  PortLog& log_;
};

class PortsTest : public ::testing::Test {
 protected:
  PortLog& lpt(int index) { return logs_[{PortKind::Lpt, index}]; }
  PortLog& com(int index) { return logs_[{PortKind::Com, index}]; }

  std::map<std::pair<PortKind, int>, PortLog> logs_;
  std::vector<std::pair<PortKind, int>> openRequests_;
  Ports ports_{[this](PortKind kind, int index) -> std::unique_ptr<Device> {
    openRequests_.emplace_back(kind, index);
    PortLog& log = logs_[{kind, index}];
    ++log.opens;
    if (log.refusals > 0) {
      --log.refusals;
      return nullptr;
    }
    return std::make_unique<FakeDevice>(log);
  }};
};

std::vector<uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

TEST_F(PortsTest, BytesGoOutInOrderInOneWriteBeforeEachStatusRead) {
  for (char c : std::string_view("ESC@")) ports_.printByte(0, static_cast<uint8_t>(c));
  EXPECT_TRUE(lpt(0).events.empty()) << "bytes are gathered, not written one by one";
  EXPECT_EQ(ports_.printerStatus(0), kPrinterReady);
  ports_.printByte(0, 'x');
  ports_.printBytes(0, bytesOf("yz"));
  EXPECT_EQ(ports_.printerStatus(0), kPrinterReady);
  EXPECT_EQ(ports_.printerStatus(0), kPrinterReady);
  EXPECT_EQ(lpt(0).events, (std::vector<std::string>{"write 4", "status", "write 3", "status", "status"}));
  EXPECT_EQ(lpt(0).received, bytesOf("ESC@xyz"));
  EXPECT_EQ(ports_.bytesWritten(), 7u);
}

TEST_F(PortsTest, StatusReadFlushesOnlyItsOwnPort) {
  ports_.printByte(0, 'a');
  ports_.printByte(1, 'b');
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
  EXPECT_TRUE(openRequests_.empty());
  EXPECT_EQ(ports_.bytesWritten(), 0u);
}

TEST_F(PortsTest, PrinterThatCannotBeOpenedIsNotReadyAndTriedAgainAtTheNextStatusRead) {
  lpt(2).refusals = 1;
  uint8_t status = ports_.printerStatus(2);
  EXPECT_NE(status, kPrinterReady);
  EXPECT_TRUE(status & kStatusTimeOut);
  for (int i = 0; i < 1000; ++i) ports_.printByte(2, 'x');
  EXPECT_EQ(lpt(2).opens, 1) << "a missing printer costs one attempt, not one per byte";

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
    }};
    logs_.clear();
    if (stalled) {
      lpt(0).acceptLimit = 1;
      ports.printBytes(0, bytesOf("ab"));
    } else {
      lpt(0).status = kStatusTimeOut | kStatusIoError;
    }
    EXPECT_NE(ports.printerStatus(0), kPrinterReady);
    lpt(0).acceptLimit = SIZE_MAX;
    ports.printBytes(0, bytesOf("cd"));
    ports.printByte(0, 'e');
    ports.endJobs();
    EXPECT_EQ(lpt(0).received, bytesOf(stalled ? "acde" : "cde")) << (stalled ? "after a stall" : "after a failed request");
  }
}

TEST_F(PortsTest, StalledPrinterIsWaitedForOnceThenReportedAndReopened) {
  lpt(0).acceptLimit = 10;
  for (int i = 0; i < 300 * 1024; ++i) ports_.printByte(0, static_cast<uint8_t>(i));
  EXPECT_FALSE(ports_.flush());
  EXPECT_EQ(lpt(0).writeSizes.size(), 1u) << "after a time-out the rest of the job must not wait again";

  uint8_t status = ports_.printerStatus(0);
  EXPECT_NE(status, kPrinterReady);
  EXPECT_TRUE(status & kStatusTimeOut);
  EXPECT_EQ(lpt(0).events.back(), "write 65536") << "the time-out is reported without asking the device";

  lpt(0).acceptLimit = SIZE_MAX;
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
  ASSERT_EQ(lpt(3).received.size(), kJob);
  for (size_t i = 0; i < kJob; ++i) ASSERT_EQ(lpt(3).received[i], static_cast<uint8_t>(i * 7)) << "byte " << i;
  EXPECT_GE(lpt(3).writeSizes.size(), 16u);
  for (size_t n : lpt(3).writeSizes) EXPECT_LE(n, 64u * 1024);
  EXPECT_EQ(ports_.bytesWritten(), kJob);
}

TEST_F(PortsTest, EndJobsFlushesAndEndsEveryOpenDeviceOnly) {
  ports_.printByte(0, 'p');
  ports_.serialSend(1, 's');
  ports_.endJobs();
  EXPECT_EQ(lpt(0).events, (std::vector<std::string>{"write 1", "end"}));
  EXPECT_EQ(com(1).events, (std::vector<std::string>{"write 1", "end"}));
  EXPECT_EQ(openRequests_.size(), 2u) << "ports never used are not opened";
  ports_.endJobs();
  EXPECT_EQ(lpt(0).events.back(), "end");
  EXPECT_EQ(lpt(0).events.size(), 3u) << "nothing queued: no write";
}

TEST_F(PortsTest, SerialLineIsSetAfterWhatWasQueuedWentOut) {
  ports_.serialInit(0, 0xE7);
  ports_.serialSend(0, 'a');
  ports_.serialSend(0, 'b');
  ports_.serialInit(0, 0xE7);
  ports_.serialSend(0, 'c');
  ports_.flush();
  EXPECT_EQ(com(0).events, (std::vector<std::string>{"line E7", "write 2", "line E7", "write 1"}));
  EXPECT_EQ(com(0).received, bytesOf("abc"));
}

TEST_F(PortsTest, SerialPortIsTriedAgainWhenAskedFor) {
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
  ports_.serialSend(0, 'b');  // dropped: the line did not answer
  com(0).acceptLimit = SIZE_MAX;
  ports_.serialInit(0, 0xE7);
  ports_.serialSend(0, 'c');
  EXPECT_TRUE(ports_.flush());
  EXPECT_EQ(com(0).received, bytesOf("c"));
  EXPECT_EQ(com(0).opens, 2);
}

}  // namespace
}  // namespace marcatto
