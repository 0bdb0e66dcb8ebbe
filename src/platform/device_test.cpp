#include "platform/device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/ports.h"
#include "support/test_pty.h"

namespace marcatto {
namespace {

namespace fs = std::filesystem;

// The expected bytes follow from flipping the acknowledge and error bits (0x48) and keeping the
// top five bits. Idle is 0x80+0x40+0x10+0x08 = 0xD8, and 0xD8 ^ 0x48 = 0x90; 0xFF gives 0xB7,
// which loses its low three bits and becomes 0xB0.
TEST(BiosPrinterStatus, ParallelPortRegisterBecomesTheBiosByte) {
  struct Case {
    int reg;
    uint8_t bios;
    const char* what;
  };
  const Case kCases[] = {
      {LP_PBUSY | LP_PACK | LP_PSELECD | LP_PERRORP, 0x90, "idle, selected, paper in: ready"},
      {LP_PACK | LP_PSELECD | LP_PERRORP, 0x10, "busy"},
      {LP_PBUSY | LP_PSELECD | LP_PERRORP, 0xD0, "acknowledge pulse"},
      {LP_PBUSY | LP_PACK | LP_POUTPA | LP_PSELECD | LP_PERRORP, 0xB0, "paper out"},
      {LP_PBUSY | LP_PACK | LP_PERRORP, 0x80, "off line"},
      {LP_PBUSY | LP_PACK | LP_PSELECD, 0x98, "error line low"},
      {0xFF, 0xB0, "all lines high (nothing connected)"},
      {0x00, 0x48, "all lines low"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(biosPrinterStatus(c.reg, false), c.bios) << c.what << ", register 0x" << std::hex << c.reg;
  }
}

// With the second argument true, busy and acknowledge count as high whatever the status says, and
// the parallel rule then applies. 0x18 becomes 0xD8 and so 0x90, which is why the first two rows
// agree though only one has those bits set.
TEST(BiosPrinterStatus, UsbPrinterHasNoBusyOrAcknowledgeLine) {
  struct Case {
    int status;
    uint8_t bios;
  };
  const Case kCases[] = {
      {LP_PSELECD | LP_PERRORP, 0x90},
      {LP_PSELECD | LP_PERRORP | LP_PBUSY | LP_PACK, 0x90},
      {LP_POUTPA | LP_PSELECD | LP_PERRORP, 0xB0},
      {LP_PERRORP, 0x80},
      {LP_PSELECD, 0x98},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(biosPrinterStatus(c.status, true), c.bios) << "status 0x" << std::hex << c.status;
  }
}

TEST(MappedDeviceName, EnvironmentFirstThenTheLinuxDevice) {
  std::map<std::string, std::string> env = {
      {"MARCATTO_LPT3", "/tmp/slips.prn"}, {"MARCATTO_COM2", "/dev/ttyUSB0"}, {"MARCATTO_LPT4", ""}};
  auto getEnv = [&env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  struct Case {
    PortKind kind;
    int index;
    std::string expected;
  };
  const Case kCases[] = {
      {PortKind::Lpt, 1, "/dev/lp1"},
      {PortKind::Lpt, 2, "/tmp/slips.prn"},
      {PortKind::Lpt, 3, "/dev/lp3"},
      {PortKind::Com, 0, "/dev/ttyS0"},
      {PortKind::Com, 1, "/dev/ttyUSB0"},
      {PortKind::Com, 3, "/dev/ttyS3"},
      {PortKind::Lpt, -1, ""},
      {PortKind::Lpt, 4, ""},
      {PortKind::Com, 4, ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(mappedDeviceName(c.kind, c.index, getEnv), c.expected)
        << (c.kind == PortKind::Lpt ? "LPT" : "COM") << c.index + 1;
  }
  std::string lpt1 = mappedDeviceName(PortKind::Lpt, 0, getEnv);
  EXPECT_EQ(lpt1, ::access("/dev/usb/lp0", F_OK) == 0 ? "/dev/usb/lp0" : "/dev/lp0");
}

TEST(DecodeSerialParameters, EveryFieldOfTheBiosByte) {
  struct Case {
    uint8_t parameters;
    SerialLineSettings expected;
  };
  const Case kCases[] = {
      {0xE7, {9600, 8, 'N', 2}}, {0x43, {300, 8, 'N', 1}}, {0x1A, {110, 7, 'E', 1}}, {0x8E, {1200, 7, 'O', 2}},
      {0xD7, {4800, 8, 'N', 2}}, {0x3B, {150, 8, 'E', 1}}, {0x61, {600, 6, 'N', 1}}, {0xA0, {2400, 5, 'N', 1}},
      {0xFF, {9600, 8, 'E', 2}}, {0x00, {110, 5, 'N', 1}}, {0x0B, {110, 8, 'O', 1}},
  };
  for (const Case& c : kCases) {
    SerialLineSettings got = decodeSerialParameters(c.parameters);
    EXPECT_EQ(got, c.expected) << "parameters 0x" << std::hex << int{c.parameters} << std::dec << ": " << got.baud
                               << " " << got.dataBits << got.parity << got.stopBits;
  }
}

// The test clock over real devices. A wait first looks at the descriptors
// for at most lookMs of real time, and that look ends as soon as one is
// ready: a spooler that exits or a reader that drains its pipe is waited
// for. A wait that finds nothing ready moves the clock by all it was asked,
// so a device that never answers times out at once. Cases where nothing
// real is to happen look for no time at all.
class TestClockWaiter : public PortWaiter {
 public:
  static constexpr int kPatientMs = 10'000;
  explicit TestClockWaiter(int lookMs = kPatientMs) : lookMs(lookMs) {}
  uint64_t nowMs() override { return now; }
  bool waitForDevice(std::span<pollfd> fds, int ms, bool) override {
    const int ready = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), std::min(ms, lookMs));
    if (ready <= 0) now += static_cast<uint64_t>(std::max(ms, 0));
    return false;
  }
  int lookMs;
  uint64_t now = 1000;
};

class MappedPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/marcatto-devices-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<Ports> makePorts(PortWaiter* waiter = nullptr) {
    return std::make_unique<Ports>(mappedDeviceOpener(
                                       [this](const char* name) -> std::optional<std::string> {
                                         auto it = env_.find(name);
                                         if (it == env_.end()) return std::nullopt;
                                         return it->second;
                                       },
                                       folders_),
                                   waiter ? *waiter : waiter_);
  }

  static void print(Ports& ports, std::string_view text, int port = 0) {
    for (char c : text) ports.printByte(port, static_cast<uint8_t>(c));
  }

  // A file that cannot be opened reads as an empty string, which the loops that wait for a pid
  // file rely on.
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  fs::path dir_;
  std::map<std::string, std::string> env_;
  ProgramFolders folders_{"/nonexistent-marcatto-working-folder", {}};
  TestClockWaiter waiter_;
};

TEST_F(MappedPortsTest, PrintFileIsCreatedAndAppendedTo) {
  fs::path out = dir_ / "slips.prn";
  env_["MARCATTO_LPT2"] = out.string();
  {
    auto ports = makePorts();
    EXPECT_EQ(ports->printerStatus(1), kPrinterReady);
    print(*ports, std::string("AB\0\xFF", 4), 1);
    ports->endJobs();
    print(*ports, "CD", 1);
    ports->endJobs();
  }
  {
    auto ports = makePorts();  // the next run of the program
    print(*ports, "EF", 1);
    ports->endJobs();
  }
  EXPECT_EQ(contents(out), std::string("AB\0\xFF"
                                       "CDEF",
                                       8));
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::owner_write, fs::perms::owner_write);
}

// The path is looked up afresh for each job: "two" lands in a new file instead of following the
// renamed one, and "three" in yet another after that one is removed.
TEST_F(MappedPortsTest, PrintFileMovedAwayComesBackWithTheNextJob) {
  fs::path out = dir_ / "slips.prn";
  env_["MARCATTO_LPT1"] = out.string();
  auto ports = makePorts();
  print(*ports, "one");
  ports->endJobs();
  fs::rename(out, dir_ / "looked-at.prn");
  print(*ports, "two");
  ports->endJobs();
  fs::remove(out);
  print(*ports, "three");
  ports->endJobs();
  EXPECT_EQ(contents(dir_ / "looked-at.prn"), "one");
  EXPECT_EQ(contents(out), "three");
  EXPECT_EQ(ports->printerStatus(0), kPrinterReady);
}

TEST_F(MappedPortsTest, PrintFileUnderDevIsNeverCreatedAgain) {
  const fs::path out = fs::path("/dev/shm") / ("marcatto-test-" + std::to_string(::getpid()) + ".prn");
  if (!fs::is_directory(out.parent_path())) GTEST_SKIP() << "no /dev/shm here";
  // The file has to exist beforehand, since a path under /dev is written to but not created. The
  // temporary stream closes at the end of the statement, before the ports open the file.
  std::ofstream(out).put('x');
  env_["MARCATTO_LPT1"] = out.string();
  auto ports = makePorts();
  print(*ports, "one");
  ports->endJobs();
  fs::remove(out);
  print(*ports, "two");
  ports->endJobs();
  EXPECT_FALSE(fs::exists(out)) << "a missing printer under /dev must not turn into a file";
  EXPECT_NE(ports->printerStatus(0), kPrinterReady);
  // Leaves nothing behind when the expectation above fails; removing a name that is absent is not
  // an error.
  fs::remove(out);
}

TEST_F(MappedPortsTest, MappingsThatNameNothingOpenableAreNotReady) {
  fs::create_directory(dir_ / "folder");
  fs::create_directory_symlink("/dev", dir_ / "devices");
  const std::string kAbsentDevice = "/dev/marcatto-test-absent-lp";
  const std::string kMappings[] = {
      (dir_ / "missing" / "out.prn").string(),  // its folder does not exist
      (dir_ / "folder").string(),               // a folder
      kAbsentDevice,                            // a device that is not there is never created
      "/" + kAbsentDevice,                      // ... however the path spells /dev
      "/dev/." + kAbsentDevice.substr(4),
      (dir_ / "..").string() + "/.." + kAbsentDevice,
      (dir_ / "devices").string() + kAbsentDevice.substr(4),
      "|",  // no command
  };
  for (const std::string& mapping : kMappings) {
    env_["MARCATTO_LPT1"] = mapping;
    auto ports = makePorts();
    uint8_t status = ports->printerStatus(0);
    EXPECT_NE(status, kPrinterReady) << mapping;
    EXPECT_TRUE(status & kStatusTimeOut) << mapping;
  }
  EXPECT_FALSE(fs::exists(kAbsentDevice));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(MappedPortsTest, SpoolerCommandRunsOncePerJob) {
  fs::path out = dir_ / "spooled";
  // cat returns only when its input is closed, so each END marks one finished run of the command.
  // The status query between "one" and "+1" must not split the job, hence "one+1END".
  env_["MARCATTO_LPT1"] = "|cat >> '" + out.string() + "'; echo END >> '" + out.string() + "'";
  auto ports = makePorts();
  EXPECT_EQ(ports->printerStatus(0), kPrinterReady);
  ports->endJobs();  // a job with no bytes starts no command
  print(*ports, "one");
  EXPECT_EQ(ports->printerStatus(0), kPrinterReady);
  print(*ports, "+1");
  ports->endJobs();
  print(*ports, "two");
  ports->endJobs();
  EXPECT_EQ(contents(out), "one+1END\ntwoEND\n");
}

TEST_F(MappedPortsTest, SpoolerThatStopsReadingOrFailsMakesTheJobNotReady) {
  struct Case {
    const char* command;
    size_t jobBytes;
  };
  const Case kCases[] = {
      {"|true", 1 << 20},                 // ends without reading while the writer waits
      {"|cat > /dev/null; exit 3", 100},  // reads everything, then reports failure
  };
  for (const Case& c : kCases) {
    env_["MARCATTO_LPT1"] = c.command;
    auto ports = makePorts();
    print(*ports, std::string(c.jobBytes, 'x'));
    ports->endJobs();
    // The first query after a failed job reports the failure and uses it up; the second finds the
    // port ready again. Swapping these two lines or adding a query before them would break the
    // test.
    EXPECT_NE(ports->printerStatus(0), kPrinterReady) << c.command;
    EXPECT_EQ(ports->printerStatus(0), kPrinterReady) << c.command << ": the next job may try again";
  }
}

// A pseudo-terminal keeps the speed and the stop bits it is given but
// always reports 8 data bits without parity, so those two are checked on
// the line only for the program's own 0xE7.
TEST_F(MappedPortsTest, SerialLineIsSetRawAtTheDecodedSpeed) {
  struct Case {
    uint8_t parameters;
    speed_t speed;
    bool twoStopBits;
  };
  const Case kCases[] = {
      {0xE7, B9600, true}, {0x43, B300, false}, {0x1A, B110, false}, {0x8E, B1200, true},
      {0xD7, B4800, true}, {0x3B, B150, false}, {0x61, B600, false}, {0xA0, B2400, false},
  };
  // A new pseudo-terminal for each case, so settings left by one row cannot make the next one
  // pass.
  for (const Case& c : kCases) {
    TestPty pty;
    ASSERT_GE(pty.master, 0);
    env_["MARCATTO_COM2"] = pty.name;
    auto ports = makePorts();
    ports->serialInit(1, c.parameters);
    termios t{};
    ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
    SCOPED_TRACE(testing::Message() << "parameters 0x" << std::hex << int{c.parameters});
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    // CLOCAL ignores the modem control lines and CREAD turns the receiver on. The checks after it
    // make sure that flow control, character translation, echo and signal keys are all off.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    if (c.parameters == 0xE7) {
      EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
      EXPECT_EQ(t.c_cflag & PARENB, 0u);
    }
  }
}

TEST_F(MappedPortsTest, SerialBytesReachTheLineUnchanged) {
  TestPty pty;
  ASSERT_GE(pty.master, 0);
  env_["MARCATTO_COM1"] = pty.name;
  auto ports = makePorts();
  EXPECT_TRUE(ports->serialAvailable(0));
  ports->serialInit(0, 0xE7);
  // Bytes a terminal line may treat specially: escape, line feed, carriage return, NUL, XON, XOFF
  // and 0xFF. With output processing left on, a line feed could arrive as two bytes. The length of
  // 8 keeps the NUL from ending the string.
  const std::string kRecord("\x1B\n\r\x00\x11\x13\xFF*", 8);
  for (char c : kRecord) ports->serialSend(0, static_cast<uint8_t>(c));
  ports->endJobs();
  EXPECT_EQ(pty.drain(), kRecord);
}

// Real printers that misbehave, on the print job's road: what the port
// answers for one job and why. The 5 s time-outs run on the test clock.
TEST_F(MappedPortsTest, PrintJobRoadWithFaultyDevices) {
  fs::path fifo = dir_ / "printer";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string mapping;  // "" for the pty, "FIFO" and "FIFO gone" for the FIFO with its reader
    size_t job;
    PortResult sent;
    PortResult finished;  // when sent is Done
    const char* reason;   // a part of the failure's reason
  };
  const size_t kBig = 60000;  // more than the FIFO (made small) or a pty holds
  const std::string spooled = (dir_ / "spooled").string();
  const Case kCases[] = {
      {"print file", (dir_ / "slips.prn").string(), kBig, PortResult::Done, PortResult::Done, ""},
      {"full device", "/dev/full", 100, PortResult::Failed, PortResult::Done, "No space left on device"},
      {"spooler", "|cat > '" + spooled + "'", kBig, PortResult::Done, PortResult::Done, ""},
      {"spooler exits 3", "|cat > /dev/null; exit 3", 100, PortResult::Done, PortResult::Failed,
       "exited with status 3"},
      {"spooler reads nothing", "|true", 100, PortResult::Done, PortResult::Failed,
       "ended without reading the last 100 bytes"},
      {"spooler that stops reading", "|head -c 10 > /dev/null", kBig, PortResult::Done, PortResult::Failed,
       "ended without reading the last"},
      {"spooler never ends", "|sleep 1000", 100, PortResult::Done, PortResult::TimedOut, "did not finish its job"},
      {"FIFO printer that stops reading", "FIFO", kBig, PortResult::TimedOut, PortResult::Done, "takes no byte"},
      {"FIFO printer that goes away", "FIFO gone", 100, PortResult::Failed, PortResult::Done, "Broken pipe"},
      {"serial line never read", "", kBig, PortResult::TimedOut, PortResult::Done, "takes no byte"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TestPty pty;
    int reader = -1;
    const bool serial = c.mapping.empty();
    if (c.mapping.rfind("FIFO", 0) == 0) {
      reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
      ::fcntl(reader, F_SETPIPE_SZ, 4096);
      env_["MARCATTO_LPT1"] = fifo.string();
    } else {
      env_["MARCATTO_LPT1"] = c.mapping;
    }
    env_["MARCATTO_COM1"] = pty.name;
    // A case that ends in a time-out has nothing real to wait for.
    const bool timesOut = c.sent == PortResult::TimedOut || c.finished == PortResult::TimedOut;
    TestClockWaiter waiter(timesOut ? 0 : TestClockWaiter::kPatientMs);
    auto ports = makePorts(&waiter);
    const std::string job(c.job, 'x');
    if (serial) {
      ports->serialInit(0, 0xE7);
      for (char ch : job) ports->serialSend(0, static_cast<uint8_t>(ch));
    } else {
      print(*ports, job);
    }
    if (c.mapping == "FIFO gone") {
      ::close(reader);
      reader = -1;
    }
    const PortKind kind = serial ? PortKind::Com : PortKind::Lpt;
    const PortResult sent = ports->send(kind, 0);
    EXPECT_EQ(sent, c.sent);
    if (sent == PortResult::Done) {
      EXPECT_EQ(ports->finishJob(kind, 0), c.finished);
    }
    EXPECT_NE(ports->lastFailure(kind, 0).reason.find(c.reason), std::string::npos)
        << ports->lastFailure(kind, 0).reason;
    if (c.sent == PortResult::Done && c.finished == PortResult::Done && c.mapping[0] == '|') {
      EXPECT_EQ(contents(spooled).size(), c.job);
    }
    if (reader >= 0) ::close(reader);
  }
}

// A FIFO printer that stops reading keeps the rest of its job queued: once
// it reads again, every byte arrives, in order, none twice.
TEST_F(MappedPortsTest, StalledPrinterGetsTheWholeJobWhenItComesBack) {
  fs::path fifo = dir_ / "printer";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);
  env_["MARCATTO_LPT1"] = fifo.string();
  TestClockWaiter waiter(0);  // nobody reads: the time-out passes at once
  auto ports = makePorts(&waiter);
  std::string job(60000, '\0');
  for (size_t i = 0; i < job.size(); ++i) job[i] = static_cast<char>(i % 251);
  print(*ports, job);
  ASSERT_EQ(ports->send(PortKind::Lpt, 0), PortResult::TimedOut);

  std::string got;
  std::thread printer([&] {
    char buffer[65536];
    while (got.size() < job.size()) {
      pollfd pfd{reader, POLLIN, 0};
      if (::poll(&pfd, 1, 2000) <= 0) return;
      ssize_t n = ::read(reader, buffer, sizeof buffer);
      if (n <= 0) return;
      got.append(buffer, static_cast<size_t>(n));
    }
  });
  waiter.lookMs = TestClockWaiter::kPatientMs;  // the printer reads again: wait for it
  EXPECT_EQ(ports->send(PortKind::Lpt, 0), PortResult::Done);
  printer.join();
  EXPECT_TRUE(got == job) << got.size() << " of " << job.size() << " bytes";
  ::close(reader);
}

// A FIFO printer has a job once it has read it from the pipe: what still
// lies there is the job's backlog, and is what it never took when the job
// is given up; a job given up is not waited for again.
TEST_F(MappedPortsTest, FifoJobIsDoneWhenThePrinterHasReadIt) {
  fs::path fifo = dir_ / "printer";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  env_["MARCATTO_LPT1"] = fifo.string();
  TestClockWaiter waiter(0);  // only what already lies in the pipe is read
  auto ports = makePorts(&waiter);
  print(*ports, std::string(300, 'x'));
  ASSERT_EQ(ports->send(PortKind::Lpt, 0), PortResult::Done);
  char buffer[100];
  ASSERT_EQ(::read(reader, buffer, sizeof buffer), 100);
  EXPECT_EQ(ports->finishJob(PortKind::Lpt, 0), PortResult::TimedOut) << "nobody reads the rest";
  EXPECT_EQ(ports->heldBytes(PortKind::Lpt, 0), 200u);
  EXPECT_EQ(ports->lastFailure(PortKind::Lpt, 0).reason, "takes no byte within 5 s (200 bytes left)");
  EXPECT_EQ(ports->finishJob(PortKind::Lpt, 0), PortResult::Done) << "given up, not waited for again";

  print(*ports, std::string(50, 'y'));
  ASSERT_EQ(ports->send(PortKind::Lpt, 0), PortResult::Done);
  char rest[400];
  ASSERT_EQ(::read(reader, rest, sizeof rest), 250);
  EXPECT_EQ(ports->finishJob(PortKind::Lpt, 0), PortResult::Done);
  EXPECT_EQ(ports->heldBytes(PortKind::Lpt, 0), 0u);
  ::close(reader);
  EXPECT_EQ(ports->bytesTaken(PortKind::Lpt, 0), 350u);
}

TEST(SerialDrainWait, InProportionToWhatIsLeftCappedSmall) {
  struct Case {
    size_t queued;
    SerialLineSettings line;
    int ms;
  };
  const Case kCases[] = {
      {1, {9600, 8, 'N', 2}, 2},   // 11 bits: 1.15 ms
      {8, {9600, 8, 'N', 2}, 10},  // 9.2 ms
      {70, {9600, 8, 'N', 2}, kSerialDrainPauseMs},
      {0, {9600, 8, 'N', 2}, 1},
      {1, {110, 7, 'E', 1}, kSerialDrainPauseMs},
      {4, {4800, 8, 'N', 1}, 9},  // 10 bits: 8.3 ms
      {4096, {9600, 8, 'N', 2}, kSerialDrainPauseMs},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(serialDrainWaitMs(c.queued, c.line), c.ms) << c.queued << " bytes at " << c.line.baud;
  }
}

// Virtual time over a real pty: every wait lets the far end act (read what
// has come, up to a limit, or close), looks at the descriptors without
// blocking and moves the clock on by the whole wait.
class PtyFarEnd : public PortWaiter {
 public:
  explicit PtyFarEnd(TestPty& pty) : pty_(pty) {}
  uint64_t nowMs() override { return now; }
  bool waitForDevice(std::span<pollfd> fds, int ms, bool) override {
    act();
    ::poll(fds.data(), static_cast<nfds_t>(fds.size()), 0);
    now += static_cast<uint64_t>(std::max(ms, 0));
    return false;
  }
  void act() {
    char buffer[4096];
    while (pty_.master >= 0 && received.size() < readLimit) {
      const ssize_t n = ::read(pty_.master, buffer, std::min(sizeof buffer, readLimit - received.size()));
      if (n <= 0) break;
      received.append(buffer, static_cast<size_t>(n));
    }
    if (pty_.master >= 0 && received.size() >= closeAfter) hangUp();
  }
  void hangUp() {
    ::close(pty_.master);
    pty_.master = -1;
  }
  size_t readLimit = SIZE_MAX;
  size_t closeAfter = SIZE_MAX;
  std::string received;
  uint64_t now = 0;

 private:
  TestPty& pty_;
};

// The serial line's far end as a pty's master: one that reads, one that
// stops reading, one that closes during the job or before its last record
// went out. A pty hands its bytes straight to the far end (its output queue
// is always empty), so a hang-up is what it can show.
TEST_F(MappedPortsTest, SerialLineWhoseFarEndMisbehaves) {
  struct Case {
    const char* what;
    size_t job;
    size_t readLimit;
    size_t closeAfter;
    bool closeBeforeFinish;
    PortResult sent;
    PortResult finished;  // when sent is Done
    const char* reason;
  };
  const Case kCases[] = {
      {"far end reads", 60000, SIZE_MAX, SIZE_MAX, false, PortResult::Done, PortResult::Done, ""},
      {"far end stops reading", 60000, 1000, SIZE_MAX, false, PortResult::TimedOut, PortResult::Done,
       "takes no byte within 5 s"},
      {"far end closes during the job", 60000, SIZE_MAX, 1000, false, PortResult::Failed, PortResult::Done,
       "the line hung up"},
      {"far end closes before the record went out", 70, SIZE_MAX, SIZE_MAX, true, PortResult::Done, PortResult::Failed,
       "the line hung up"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TestPty pty;
    ASSERT_GE(pty.master, 0);
    env_["MARCATTO_COM1"] = pty.name;
    PtyFarEnd farEnd(pty);
    farEnd.readLimit = c.readLimit;
    farEnd.closeAfter = c.closeAfter;
    auto ports = makePorts(&farEnd);
    ports->serialInit(0, 0xE7);
    std::string job(c.job, '\0');
    for (size_t i = 0; i < job.size(); ++i) job[i] = static_cast<char>(i % 253);
    ports->serialSendBytes(0, std::span(reinterpret_cast<const uint8_t*>(job.data()), job.size()));
    const PortResult sent = ports->send(PortKind::Com, 0);
    EXPECT_EQ(sent, c.sent);
    if (c.closeBeforeFinish) farEnd.hangUp();
    if (sent == PortResult::Done) {
      EXPECT_EQ(ports->finishJob(PortKind::Com, 0), c.finished);
    }
    if (c.sent == PortResult::TimedOut) {
      EXPECT_GE(farEnd.now, static_cast<uint64_t>(kPrinterTimeoutMs)) << "on the virtual clock";
      EXPECT_EQ(farEnd.received.size(), c.readLimit);
      farEnd.readLimit = SIZE_MAX;  // it reads again: the rest of the job was kept
      EXPECT_EQ(ports->send(PortKind::Com, 0), PortResult::Done);
      EXPECT_EQ(ports->finishJob(PortKind::Com, 0), PortResult::Done);
      farEnd.act();
      EXPECT_TRUE(farEnd.received == job) << farEnd.received.size() << " of " << job.size() << " bytes";
    }
    if (*c.reason) {
      EXPECT_EQ(ports->lastFailure(PortKind::Com, 0).reason, c.reason);
    } else {
      farEnd.act();
      EXPECT_TRUE(farEnd.received == job) << farEnd.received.size() << " of " << job.size() << " bytes";
    }
  }
}

// The program's own files, found whatever their letter case and wherever
// a link leads, are never a printer; files beside them are.
class ProgramFilesTest : public MappedPortsTest {
 protected:
  void SetUp() override {
    MappedPortsTest::SetUp();
    work_ = dir_ / "lotto";
    fs::create_directories(work_ / "SISTEMI");
    fs::create_directories(work_ / "common");
    fs::create_directories(dir_ / "share" / "Help");
    fs::create_directories(dir_ / "other" / "SISTEMI");
    std::ofstream(work_ / "MARCATTO.PRN") << std::string(110, 'p');
    std::ofstream(work_ / "SISTEMI" / "CAPO.RH") << "header";
    std::ofstream(dir_ / "share" / "Help" / "TIPO.HLG") << "help";
    folders_ = {work_.string(), {(dir_ / "share").string()}};
  }
  fs::path work_;
};

TEST_F(ProgramFilesTest, OwnFilesAreRefusedWithTheReason) {
  fs::create_symlink(work_ / "MARCATTO.PRN", dir_ / "link.prn");
  fs::create_hard_link(work_ / "MARCATTO.PRN", dir_ / "hard.prn");
  fs::create_symlink(work_ / "marcatto.log", dir_ / "to-the-log");  // the log not written yet
  fs::create_symlink(work_, dir_ / "work-link");
  struct Case {
    fs::path path;
    const char* reason;  // "" when it is no file of the program's
  };
  const std::string own = "is one of the program's own files";
  const std::string help = own + " (in " + (dir_ / "share").string() + "/HELP)";
  const Case kCases[] = {
      {work_ / "MARCATTO.PRN", "(MARCATTO.PRN)"},
      {work_ / "marcatto.prn", "(MARCATTO.PRN)"},
      {work_ / "MARCATTO.LOG", "(MARCATTO.LOG)"},
      {work_ / "MARCATTO.LOG.1", "(MARCATTO.LOG.1)"},
      {work_ / "SISTEMI" / "CAPO.RH", "(in SISTEMI)"},
      {work_ / "common" / ".." / "SISTEMI" / "NEW.RH", "(in SISTEMI)"},
      {work_ / "common" / "NUMERI.PER", "(in COMMON)"},
      {work_ / "HELP", "(in HELP)"},
      {dir_ / "link.prn", "(MARCATTO.PRN)"},
      {dir_ / "hard.prn", "(MARCATTO.PRN)"},
      {dir_ / "to-the-log", "(MARCATTO.LOG)"},
      {dir_ / "work-link" / "Marcatto.Prn", "(MARCATTO.PRN)"},
      {dir_ / "share" / "Help" / "TIPO.HLG", ""},  // checked against help below
      {work_ / "slips.prn", ""},
      {work_ / "MARCATTO.PRN.bak", ""},
      {work_ / "SISTEMI.prn", ""},
      {dir_ / "other" / "SISTEMI" / "X.RH", ""},
  };
  for (const Case& c : kCases) {
    const std::optional<std::string> why = programFileReason(c.path.string(), folders_);
    if (c.path.filename() == "TIPO.HLG") {
      EXPECT_EQ(why.value_or(""), help);
    } else if (*c.reason) {
      EXPECT_EQ(why.value_or(""), own + " " + c.reason) << c.path;
    } else {
      EXPECT_FALSE(why) << c.path << ": " << *why;
    }
  }
}

// A port mapped onto the settings file fails through the printer's road
// with that reason, and the file keeps its 110 bytes; so does the log.
TEST_F(ProgramFilesTest, PortMappedOntoTheSettingsFilePrintsNothingThere) {
  for (const fs::path& target :
       {work_ / "MARCATTO.PRN", work_ / "MARCATTO.LOG", dir_ / "share" / "Help" / "TIPO.HLG"}) {
    SCOPED_TRACE(target);
    env_["MARCATTO_LPT1"] = target.string();
    auto ports = makePorts();
    EXPECT_NE(ports->printerStatus(0), kPrinterReady);
    EXPECT_NE(ports->lastFailure(PortKind::Lpt, 0).reason.find("is one of the program's own files"), std::string::npos)
        << ports->lastFailure(PortKind::Lpt, 0).reason;
    print(*ports, "slip");
    EXPECT_EQ(ports->send(PortKind::Lpt, 0), PortResult::Failed);
    EXPECT_EQ(ports->lastFailure(PortKind::Lpt, 0).device, target.string());
  }
  EXPECT_EQ(contents(work_ / "MARCATTO.PRN"), std::string(110, 'p'));
  EXPECT_FALSE(fs::exists(work_ / "MARCATTO.LOG"));
}

// A device that has gone is a failure of the job, never a new regular
// file where it was: a dangling link (to /dev or elsewhere), a pty closed
// behind a link, a FIFO printer removed while the run went on.
TEST_F(MappedPortsTest, DeviceThatHasGoneIsNeverReplacedByAFile) {
  const fs::path absent = "/dev/marcatto-test-unplugged-tty";
  fs::create_symlink(absent, dir_ / "to-dev");
  fs::create_symlink(dir_ / "absent.prn", dir_ / "to-file");
  struct Case {
    fs::path mapping;
    fs::path mustNotExist;
    std::string reason;
  };
  const Case kCases[] = {
      {dir_ / "to-dev", absent, "is a link to " + absent.string() + ", which is not there"},
      {dir_ / "to-file", dir_ / "absent.prn",
       "is a link to " + (dir_ / "absent.prn").string() + ", which is not there"},
  };
  for (const Case& c : kCases) {
    env_["MARCATTO_COM2"] = c.mapping.string();
    auto ports = makePorts();
    ports->serialInit(1, 0xE7);
    ports->serialSendBytes(1, std::span(reinterpret_cast<const uint8_t*>("record"), 6));
    EXPECT_EQ(ports->send(PortKind::Com, 1), PortResult::Failed) << c.mapping;
    EXPECT_EQ(ports->lastFailure(PortKind::Com, 1).reason, c.reason);
    EXPECT_FALSE(fs::exists(fs::symlink_status(c.mustNotExist))) << c.mustNotExist;
  }

  // A USB adapter behind a link, unplugged: the pty goes, the link stays.
  {
    auto pty = std::make_unique<TestPty>();
    const std::string slave = pty->name;
    fs::create_symlink(slave, dir_ / "ttyUSB");
    env_["MARCATTO_COM2"] = (dir_ / "ttyUSB").string();
    PtyFarEnd farEnd(*pty);
    auto ports = makePorts(&farEnd);
    ports->serialInit(1, 0xE7);
    ports->serialSendBytes(1, std::span(reinterpret_cast<const uint8_t*>("one"), 3));
    EXPECT_EQ(ports->send(PortKind::Com, 1), PortResult::Done);
    EXPECT_EQ(ports->finishJob(PortKind::Com, 1), PortResult::Done);
    pty.reset();  // both ends closed: /dev/pts/N is gone
    ports->serialSendBytes(1, std::span(reinterpret_cast<const uint8_t*>("two"), 3));
    EXPECT_NE(
        ports->send(PortKind::Com, 1) == PortResult::Done && ports->finishJob(PortKind::Com, 1) == PortResult::Done,
        true);
    ports->serialInit(1, 0xE7);  // opened afresh: the link leads nowhere now...
    // ...unless another test's new pty took the number meanwhile.
    if (!fs::exists(slave)) {
      EXPECT_FALSE(ports->serialAvailable(1));
    }
    EXPECT_FALSE(fs::is_regular_file(slave));
  }

  // A FIFO printer outside /dev, opened once, then gone.
  const fs::path fifo = dir_ / "printer";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  env_["MARCATTO_LPT1"] = fifo.string();
  auto ports = makePorts();
  print(*ports, "one");
  EXPECT_EQ(ports->send(PortKind::Lpt, 0), PortResult::Done);
  fs::remove(fifo);
  ::close(reader);  // the printer goes: the next write breaks the pipe, the port is opened afresh
  print(*ports, "two");
  EXPECT_EQ(ports->send(PortKind::Lpt, 0), PortResult::Failed);
  print(*ports, "three");
  EXPECT_EQ(ports->send(PortKind::Lpt, 0), PortResult::Failed);
  EXPECT_EQ(ports->lastFailure(PortKind::Lpt, 0).reason, "was a device and is not there any more");
  EXPECT_FALSE(fs::exists(fifo)) << "no print file where the FIFO was";
}

// The process id a spooler command wrote to the file, once it is there.
pid_t pidIn(const fs::path& file) {
  pid_t pid = 0;
  for (int i = 0; i < 500 && pid == 0; ++i) {
    std::ifstream in(file);
    in >> pid;
    if (pid == 0) ::usleep(10'000);
  }
  return pid;
}

// Processes of the group that are alive (not zombies left to init).
int runningInGroup(pid_t group) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries that are not processes have no readable stat, and a process may end while the folder
    // is being listed; both are passed over.
    if (!std::getline(stat, line)) continue;
    // The command name stands in parentheses and may itself hold blanks or a ')', so the fields
    // are counted from the last one. "42 (a) b) S 1 40" leaves "S 1 40": state S, parent 1, group
    // 40.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0, pgrp = 0;
    fields >> state >> parent >> pgrp;
    if (pgrp == group && state != 'Z') ++count;
  }
  return count;
}

// Whether every process of the group is gone within 1.5 s: a process sent
// SIGKILL takes a moment to go, and this is well before the supervisor's
// own look at its parent (every 5 s).
bool groupEnds(pid_t group) {
  for (int i = 0; i < 150 && runningInGroup(group) > 0; ++i) ::usleep(10'000);
  return runningInGroup(group) == 0;
}

// A spooler command that does not finish, or is still running when the
// program goes, is ended with everything it started: no process is left.
TEST_F(MappedPortsTest, SpoolerIsNeverLeftRunning) {
  struct Case {
    const char* what;
    bool finish;  // the job is finished (and times out) rather than left to the ports' end
  };
  const Case kCases[] = {{"job that does not finish", true}, {"ports that go with a job running", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const fs::path pidFile = dir_ / "spooler.pid";
    fs::remove(pidFile);
    env_["MARCATTO_LPT1"] = "|echo $$ > '" + pidFile.string() + "'; sleep 1000 & sleep 1000";
    TestClockWaiter waiter(0);  // the command never ends: its time-out passes at once
    auto ports = makePorts(&waiter);
    print(*ports, "slip");
    ASSERT_EQ(ports->send(PortKind::Lpt, 0), PortResult::Done);
    const pid_t shell = pidIn(pidFile);
    ASSERT_GT(shell, 0);
    const pid_t group = ::getpgid(shell);
    ASSERT_GT(group, 0);
    EXPECT_NE(group, ::getpgrp());
    EXPECT_EQ(runningInGroup(group), 4) << "the command runs in a group of its own, under its supervisor";
    if (c.finish) {
      EXPECT_EQ(ports->finishJob(PortKind::Lpt, 0), PortResult::TimedOut);
    } else {
      ports.reset();
    }
    EXPECT_TRUE(groupEnds(group));
  }
}

// What the terminal's signal handlers do on the way out.
TEST_F(MappedPortsTest, RunningSpoolersAreEndedOnRequest) {
  const fs::path pidFile = dir_ / "spooler.pid";
  env_["MARCATTO_LPT1"] = "|echo $$ > '" + pidFile.string() + "'; exec sleep 1000";
  auto ports = makePorts();
  print(*ports, "slip");
  ASSERT_EQ(ports->send(PortKind::Lpt, 0), PortResult::Done);
  const pid_t pid = pidIn(pidFile);
  ASSERT_GT(pid, 0);
  const pid_t supervisor = ::getpgid(pid);  // the group's leader, a child of this process
  ASSERT_GT(supervisor, 0);
  endRunningSpoolers();
  int status = 0;
  ASSERT_EQ(::waitpid(supervisor, &status, 0), supervisor);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "it ends as its command did";
  ports.reset();
}

// Killed outright, the program has no chance to end its spoolers: the
// kernel tells each supervisor, which ends its whole group.
TEST_F(MappedPortsTest, SpoolerEndsWhenTheProgramIsKilled) {
  const fs::path pidFile = dir_ / "spooler.pid";
  env_["MARCATTO_LPT1"] = "|echo $$ > '" + pidFile.string() + "'; sleep 1000 & sleep 1000";
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    auto ports = makePorts();
    print(*ports, "slip");
    ports->send(PortKind::Lpt, 0);
    for (;;) ::pause();
  }
  const pid_t shell = pidIn(pidFile);
  ASSERT_GT(shell, 0);
  const pid_t group = ::getpgid(shell);
  EXPECT_EQ(runningInGroup(group), 4);
  ::kill(program, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  EXPECT_TRUE(groupEnds(group)) << "sh, its commands and the supervisor are gone";
}

// What a failing spooler said on its standard error is the reason's end,
// its last two lines, bounded; none of it reaches the program's own output.
TEST_F(MappedPortsTest, FailingSpoolerSaysWhyInTheReason) {
  struct Case {
    std::string command;
    std::string reason;
  };
  const std::string longLine(300, 'x');
  const Case kCases[] = {
      {"|cat > /dev/null; echo 'lp: The printer or class does not exist.' >&2; exit 1",
       "exited with status 1: lp: The printer or class does not exist."},
      {"|cat > /dev/null; printf 'one\\ntwo\\n\\n  three\\t\\n' >&2; echo out; exit 2",
       "exited with status 2: two / three"},
      {"|cat > /dev/null; echo " + longLine + " >&2; exit 3", "exited with status 3: " + longLine.substr(0, 200)},
      {"|true", "ended without reading the last 4 bytes of its job"},
      {"|cat > /dev/null; echo fine >&2", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    env_["MARCATTO_LPT1"] = c.command;
    auto ports = makePorts();
    // The program's own standard output and error, watched for the job.
    const fs::path own = dir_ / "own-output";
    const int saved[2] = {::dup(STDOUT_FILENO), ::dup(STDERR_FILENO)};
    const int watch = ::open(own.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(watch, STDOUT_FILENO);
    ::dup2(watch, STDERR_FILENO);
    print(*ports, "slip");
    const PortResult sent = ports->send(PortKind::Lpt, 0);
    const PortResult finished = ports->finishJob(PortKind::Lpt, 0);
    ::dup2(saved[0], STDOUT_FILENO);
    ::dup2(saved[1], STDERR_FILENO);
    for (int fd : {saved[0], saved[1], watch}) ::close(fd);
    EXPECT_EQ(sent, PortResult::Done);
    EXPECT_EQ(finished, c.reason.empty() ? PortResult::Done : PortResult::Failed);
    if (!c.reason.empty()) {
      EXPECT_EQ(ports->lastFailure(PortKind::Lpt, 0).reason, c.reason);
    }
    EXPECT_EQ(contents(own), "");
  }
}

}  // namespace
}  // namespace marcatto
