// A serial slip sent through the real device mapping to a pseudo-terminal,
// whose slave stands for the COM port: the bytes read back on the master and
// the line settings of the slave.
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/device.h"
#include "platform/ports.h"
#include "serialslip/serial_setup_screen.h"
#include "serialslip/serial_slip.h"
#include "support/script_platform.h"
#include "support/test_pty.h"
#include "ui/events.h"

namespace marcatto {
namespace {

// Virtual time for the real devices: a wait looks at them without
// blocking and moves the clock on.
class VirtualWaiter : public PortWaiter {
 public:
  uint64_t nowMs() override { return now_; }
  bool waitForDevice(std::span<pollfd> fds, int ms, bool) override {
    ::poll(fds.data(), static_cast<nfds_t>(fds.size()), 0);
    now_ += static_cast<uint64_t>(std::max(ms, 0));
    return false;
  }

 private:
  uint64_t now_ = 0;
};

DeviceOpener openerOver(const std::map<std::string, std::string>& env) {
  return mappedDeviceOpener(
      [env](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
      },
      ProgramFolders{});
}

// The script backend for keys and screen, with its ports replaced by the
// real mapping over the given environment.
class MappedPortsPlatform : public ScriptPlatform {
 public:
  explicit MappedPortsPlatform(const std::map<std::string, std::string>& env) : mapped_(openerOver(env), waiter_) {}
  Ports& ports() override { return mapped_; }

 private:
  VirtualWaiter waiter_;
  Ports mapped_;
};

std::string asString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

int starsOnScreen(const ScriptPlatform& p) {
  int stars = 0;
  for (int row = 1; row <= Console::kRows; ++row) {
    std::string text = p.rowText(row);
    stars += static_cast<int>(std::count(text.begin(), text.end(), '*'));
  }
  return stars;
}

TEST(SerialPty, SlipReachesTheLineUnchangedAt9600EightNoneTwo) {
  TestPty pty;
  ASSERT_GE(pty.master, 0) << "openpty failed";
  MappedPortsPlatform p({{"MARCATTO_COM2", pty.name}});
  PrintSettings settings;  // comPort 1: COM2
  settings.serial.externalUnit = 1;
  // Stakes whose bytes a cooked line would eat or change: 0x7F, 0xFF, XOFF.
  settings.slip.stakes = {32767, 255, 0x1311, 0, 10};
  Ui ui{p, settings};
  p.console().setWindow(36, 16, 77, 21);
  // Numbers that are line-discipline controls: ^C, ^D, LF, CR, XON, XOFF, ^Z.
  const std::vector<uint8_t> numbers = {3, 4, 10, 13, 17, 19, 26, 90};
  SerialSlipRecord record;
  buildSerialSlip(record, settings, numbers, static_cast<int>(numbers.size()), "2.08", "Ric. Lotto N.");
  const std::string expected = asString(serialLineBytes(record, settings.serial.externalUnit));
  ASSERT_EQ(expected.front(), 'K');
  ASSERT_EQ(expected.substr(expected.size() - 2), "\x1B\x1B");

  PrinterJob line(ui, PortKind::Com, "bolletta", PrinterJob::OnEscape::StopMessage);
  int result = 0;
  ASSERT_TRUE(p.run([&] { result = sendSerialSlip(line, record); }).returned);
  EXPECT_EQ(result, kSerialSent);
  EXPECT_EQ(pty.drain(), expected);
  EXPECT_EQ(starsOnScreen(p), static_cast<int>(expected.size()));

  termios t{};
  ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_cflag & PARENB, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);

  // The next slip sets the line again and goes out the same way.
  ASSERT_TRUE(p.run([&] { result = sendSerialSlip(line, record); }).returned);
  EXPECT_EQ(result, kSerialSent);
  EXPECT_EQ(pty.drain(), expected);
}

TEST(SerialPty, TestSlipFromTheSetupScreenGoesOutOnThePortItShows) {
  TestPty pty;
  ASSERT_GE(pty.master, 0) << "openpty failed";
  MappedPortsPlatform p({{"MARCATTO_COM1", pty.name}});
  PrintSettings settings;
  settings.serial.comPort = 3;        // COM4, which Alt_U turns into COM1
  settings.serial.serialShiftX = 19;  // XOFF: a cooked line would swallow it
  Ui ui{p, settings};
  // Alt_U, Alt_K (external unit on), Alt_P; the slip's poll finds nothing.
  p.key(kKeyAltU).key(kKeyAltK).key(kKeyAltP).pause(1).key(kKeyEscape);
  int code = 0;
  ASSERT_TRUE(p.run([&] { code = serialSetupScreen(ui, 10); }).returned) << p.screenDump();
  EXPECT_EQ(code, 27);

  const std::string got = pty.drain();
  ASSERT_EQ(got.size(), 1u + 160u + 2u);
  EXPECT_EQ(got.substr(0, 6), std::string("K\x1C\x24\x61\x13\x7F", 6));
  EXPECT_EQ(got.substr(16, 38), "Prova di stampa bolletta su Nivex 2/3\r");
  EXPECT_EQ(static_cast<uint8_t>(got[54]), 90);
  for (int n = 1; n <= 90; ++n) EXPECT_EQ(static_cast<uint8_t>(got[54 + n]), n);
  // Reserved, multiple code 20, Tutte, 5000, the five stakes, ESC ESC.
  EXPECT_EQ(got.substr(145),
            std::string("\x00\x14\x00\x10\x88\x13\xE8\x03\xD0\x07\xE8\x03\x20\x03\xC8\x00\x1B\x1B", 18));
}

TEST(SerialPty, PortsSerialServiceSendsTheRecordBytes) {
  TestPty pty;
  ASSERT_GE(pty.master, 0) << "openpty failed";
  std::map<std::string, std::string> env = {{"MARCATTO_COM2", pty.name}};
  VirtualWaiter waiter;
  Ports ports(openerOver(env), waiter);
  PrintSettings settings;
  SerialSlipRecord record;
  const std::vector<uint8_t> numbers = {1, 2, 3, 4, 5, 6};
  buildSerialSlip(record, settings, numbers, 6, "2.08", "Ric. Lotto N.");
  const std::vector<uint8_t> bytes = serialLineBytes(record, 0);
  ASSERT_EQ(bytes.size(), 5u + 10u + 32u + 1u + 6u + 6u + 10u);

  ports.serialInit(1, kSerialLineParameters);
  for (uint8_t b : bytes) ports.serialSend(1, b);
  EXPECT_TRUE(ports.flush());
  EXPECT_EQ(pty.drain(), asString(bytes));
}

TEST(SerialPty, MissingDeviceIsReportedOnceAndNothingIsCreated) {
  const std::string missing = "/dev/marcatto-no-such-serial-port";
  MappedPortsPlatform p({{"MARCATTO_COM2", missing}});
  PrintSettings settings;
  Ui ui{p, settings};
  p.console().setWindow(36, 16, 77, 21);
  SerialSlipRecord record;
  buildSerialSlip(record, settings, {}, 0, "2.08", "Ric. Lotto N.");
  bool boxSeen = false;
  p.pause(1).then([&](ScriptPlatform& s) {
    for (int row = 1; row <= Console::kRows; ++row)
      boxSeen |= s.rowText(row).find("La stampante non risponde") != std::string::npos;
  });
  p.key('x');
  PrinterJob line(ui, PortKind::Com, "bolletta", PrinterJob::OnEscape::StopMessage);
  int first = 0, second = 0;
  ASSERT_TRUE(p.run([&] {
                 first = sendSerialSlip(line, record);
                 second = sendSerialSlip(line, record);
               }).returned)
      << p.screenDump();
  EXPECT_EQ(first, kSerialNotSent);
  EXPECT_EQ(second, kSerialNotSent);
  EXPECT_TRUE(boxSeen);
  EXPECT_EQ(starsOnScreen(p), 0);
  EXPECT_NE(::access(missing.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace marcatto
