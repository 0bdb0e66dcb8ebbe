// The printer and serial services driven by any series of calls, on any
// port number (the settings file chooses them), over devices that refuse to
// open, stall after some bytes or answer any status: a device receives only
// bytes sent to its own port, in order, never one twice; with no stall it
// receives all of them. The port mapping's names follow the variables.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/ports.h"

namespace marcatto {
namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

struct Line {
  bool refuses = false;
  size_t stallAfter = SIZE_MAX;
  uint8_t status = kPrinterReady;
  std::vector<uint8_t> received;
  std::vector<uint8_t> sent;  // what the program handed to this port
};

class FuzzDevice : public Device {
 public:
  explicit FuzzDevice(Line& line) : line_(line) {}
  uint8_t status() override { return line_.status; }
  DeviceProgress write(std::span<const uint8_t> bytes, size_t& taken) override {
    const size_t room = line_.stallAfter > line_.received.size() ? line_.stallAfter - line_.received.size() : 0;
    const size_t now = std::min(room, bytes.size());
    line_.received.insert(line_.received.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(now));
    taken += now;
    return now == bytes.size() ? DeviceProgress::Done : DeviceProgress::Waiting;
  }

 private:
  Line& line_;
};

// A clock that jumps over every wait: a stalled device times out at once.
class InstantWaiter : public PortWaiter {
 public:
  uint64_t nowMs() override { return now_; }
  bool waitForDevice(std::span<pollfd>, int ms, bool) override {
    now_ += static_cast<uint64_t>(ms > 0 ? ms : 1);
    return false;
  }

 private:
  uint64_t now_ = 0;
};

// received is sent with some bytes left out, none added or reordered.
bool inOrderWithin(const std::vector<uint8_t>& received, const std::vector<uint8_t>& sent) {
  size_t at = 0;
  for (uint8_t b : received) {
    while (at < sent.size() && sent[at] != b) ++at;
    if (at == sent.size()) return false;
    ++at;
  }
  return true;
}

}  // namespace
}  // namespace marcatto

// Layout: per port (LPT1-4, COM1-4) a behaviour byte and a status byte,
// then calls of three bytes each: the call, a port number (-4..11), a byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marcatto;
  if (size < 16) return 0;
  std::array<Line, 8> lines;
  for (size_t i = 0; i < 8; ++i) {
    lines[i].refuses = (data[2 * i] & 0x03) == 0x03;
    if (data[2 * i] & 0x04) lines[i].stallAfter = data[2 * i] >> 3;
    lines[i].status = data[2 * i + 1];
  }
  InstantWaiter waiter;
  Ports ports(
      [&](PortKind kind, int index) -> std::unique_ptr<Device> {
        require(index >= 0 && index < 4);
        Line& line = lines[static_cast<size_t>(kind == PortKind::Lpt ? index : 4 + index)];
        if (line.refuses) return nullptr;
        return std::make_unique<FuzzDevice>(line);
      },
      waiter);
  auto sentTo = [&](PortKind kind, int port) -> std::vector<uint8_t>* {
    if (port < 0 || port > 3) return nullptr;
    return &lines[static_cast<size_t>(kind == PortKind::Lpt ? port : 4 + port)].sent;
  };
  for (size_t at = 16; at + 3 <= size; at += 3) {
    const int port = data[at + 1] % 16 - 4;
    const uint8_t byte = data[at + 2];
    switch (data[at] % 9) {
      case 0:
        ports.printByte(port, byte);
        if (auto* s = sentTo(PortKind::Lpt, port)) s->push_back(byte);
        break;
      case 1: {
        std::vector<uint8_t> run(byte % 40, byte);
        ports.printBytes(port, run);
        if (auto* s = sentTo(PortKind::Lpt, port)) s->insert(s->end(), run.begin(), run.end());
        break;
      }
      case 2: {
        const uint8_t status = ports.printerStatus(port);
        if (port < 0 || port > 3 || lines[static_cast<size_t>(port)].refuses) require(status != kPrinterReady);
        break;
      }
      case 3:
        ports.serialInit(port, byte);
        break;
      case 4:
        ports.serialSend(port, byte);
        if (auto* s = sentTo(PortKind::Com, port)) s->push_back(byte);
        break;
      case 5:
        require(ports.serialAvailable(port) ==
                (port >= 0 && port < 4 && !lines[static_cast<size_t>(4 + port)].refuses));
        break;
      case 6:
        ports.send(byte & 1 ? PortKind::Com : PortKind::Lpt, port);
        break;
      case 7:
        ports.flush();
        break;
      default:
        ports.endJobs();
        break;
    }
  }
  ports.endJobs();
  for (const Line& line : lines) {
    if (line.refuses) require(line.received.empty());
    require(inOrderWithin(line.received, line.sent));
    if (line.stallAfter == SIZE_MAX && !line.refuses) require(line.received == line.sent);
  }

  // The names behind the ports: the variable's value when set and not empty.
  const std::string value(reinterpret_cast<const char*>(data), std::min<size_t>(size, 24));
  for (PortKind kind : {PortKind::Lpt, PortKind::Com}) {
    for (int index = -1; index <= 4; ++index) {
      const std::string name = mappedDeviceName(kind, index, [&](const char* variable) -> std::optional<std::string> {
        if (std::string(variable).back() - '1' == data[0] % 4) return value;
        return std::nullopt;
      });
      if (index < 0 || index > 3) {
        require(name.empty());
      } else {
        require(!name.empty());
        if (index == data[0] % 4 && !value.empty()) require(name == value);
      }
    }
  }
  // A print file is never created in /dev, however the value spells it.
  // (Paths through ".." are left out: a link such as /lib -> usr/lib makes
  // their lexical reading differ from the real one.)
  if (value.find("..") == std::string::npos && mayCreatePrintFile(value)) {
    std::string lexical;
    for (char c : value) {
      if (c == '/' && !lexical.empty() && lexical.back() == '/') continue;
      lexical += c;
    }
    for (size_t dot; (dot = lexical.find("/./")) != std::string::npos;) lexical.erase(dot, 2);
    require(!lexical.starts_with("/dev/"));
  }
  const SerialLineSettings line = decodeSerialParameters(data[1]);
  require(line.dataBits >= 5 && line.dataBits <= 8 && (line.stopBits == 1 || line.stopBits == 2));
  return 0;
}
