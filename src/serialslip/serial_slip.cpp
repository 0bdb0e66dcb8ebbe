#include "serialslip/serial_slip.h"

#include <algorithm>
#include <cstdio>

#include "ui/events.h"
#include "ui/message_box.h"
#include "ui/printer_job.h"
#include "ui/printer_log.h"

namespace marcatto {

static_assert(offsetof(SerialSlipRecord, shiftY) == 4);
static_assert(offsetof(SerialSlipRecord, headerCode1) == 5);
static_assert(offsetof(SerialSlipRecord, headerCode2) == 10);
static_assert(offsetof(SerialSlipRecord, caption) == 15);
static_assert(offsetof(SerialSlipRecord, numberCount) == 65);
static_assert(offsetof(SerialSlipRecord, numbers) == 66);
static_assert(offsetof(SerialSlipRecord, reserved) == 156);
static_assert(offsetof(SerialSlipRecord, multipleCode) == 157);
static_assert(offsetof(SerialSlipRecord, wheelMask) == 158);
static_assert(offsetof(SerialSlipRecord, stakeTotal) == 160);
static_assert(offsetof(SerialSlipRecord, stakeAmounts) == 162);
static_assert(sizeof(SerialSlipRecord) == kSerialSlipRecordBytes);

namespace {

// The room the start-up values have in the caption.
constexpr int kVersionTextChars = 9;
constexpr int kAgencyLabelChars = 19;

// The multiple goes out as one less, but "none" (0, and a stored 1) stays 0
// and 20 comes right after 10. A negative value from an edited file also
// means none rather than a wrapped byte.
uint8_t multipleCode(int16_t multiple) {
  if (multiple <= 1) return 0;
  if (multiple == 20) return 10;
  return static_cast<uint8_t>(multiple - 1);
}

uint16_t wheelMask(const PrintSettings& settings) {
  uint16_t mask = 0;
  for (int wheel = kBari; wheel <= kVenezia; ++wheel) {
    if (settings.slip.wheels[static_cast<size_t>(wheel)] != 0) mask |= static_cast<uint16_t>(1u << wheel);
  }
  if (settings.slip.wheels[kTutte] != 0) mask |= kSerialWheelTutte;
  return mask;
}

// COM comPort+1; an edited file's value outside 0-3 names no port (-1).
int boundedComPort(const PrintSettings& settings) {
  const int port = settings.serial.comPort;
  return port >= 0 && port < 4 ? port : -1;
}

void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

void setSerialCaption(SerialSlipRecord& record, std::string_view text) {
  record.caption.fill(0);
  const size_t length = std::min(text.size(), kSerialCaptionBytes - 1);
  std::copy_n(text.begin(), length, record.caption.begin());
}

void buildSerialSlip(SerialSlipRecord& record, const PrintSettings& settings, std::span<const uint8_t> numbers,
                     int count, std::string_view versionText, std::string_view agencyLabel) {
  record.start = kSerialStart;
  record.command = kSerialCommand;
  record.kind = kSerialKindWithStakes;
  record.shiftX = static_cast<uint8_t>(settings.serial.serialShiftX & 0xFF);
  record.shiftY = static_cast<uint8_t>(settings.serial.serialShiftY & 0xFF);
  record.headerCode1 = serialHeaderCode();
  record.headerCode2 = serialHeaderCode();

  if (isYes(settings.slip.printNameSerial)) {
    char text[kSerialCaptionBytes];
    std::snprintf(text, sizeof text, "Marcatto! %.*s di %.*s\r",
                  static_cast<int>(std::min<size_t>(versionText.size(), kVersionTextChars)), versionText.data(),
                  static_cast<int>(std::min<size_t>(agencyLabel.size(), kAgencyLabelChars)), agencyLabel.data());
    setSerialCaption(record, text);
  } else {
    setSerialCaption(record, {});
  }

  const size_t wanted = std::min({static_cast<size_t>(std::max(count, 0)), numbers.size(), kSerialMaxNumbers});
  record.numbers.fill(0);
  size_t kept = 0;
  for (size_t i = 0; i < wanted; ++i) {
    // A position the Ridotto mapping could not resolve, or a damaged byte,
    // marks nothing on the slip; the printer is never sent it.
    if (numbers[i] >= 1 && numbers[i] <= 90) record.numbers[kept++] = numbers[i];
  }
  record.numberCount = static_cast<uint8_t>(kept);

  record.reserved = 0;
  record.multipleCode = multipleCode(settings.slip.multiple);
  record.wheelMask = wheelMask(settings);
  uint16_t total = 0;
  for (size_t bet = 0; bet < kBetCount; ++bet) {
    record.stakeAmounts[bet] = static_cast<uint16_t>(settings.slip.stakes[bet] & 0xFFFF);
    total = static_cast<uint16_t>(total + record.stakeAmounts[bet]);
  }
  record.stakeTotal = total;
}

std::vector<uint8_t> serialLineBytes(const SerialSlipRecord& record, int16_t externalUnit) {
  std::vector<uint8_t> out;
  out.reserve(kSerialSlipRecordBytes + 3);
  const bool external = externalUnit == 1;
  if (external) out.push_back(kSerialExternalUnitLead);
  out.insert(out.end(), {record.start, record.command, record.kind, record.shiftX, record.shiftY});
  out.insert(out.end(), record.headerCode1.begin(), record.headerCode1.end());
  out.insert(out.end(), record.headerCode2.begin(), record.headerCode2.end());
  // The caption's own carriage return ends it on the line; its zero stays home.
  const auto captionEnd = std::find(record.caption.begin(), record.caption.end() - 1, '\0');
  out.insert(out.end(), record.caption.begin(), captionEnd);
  const size_t count = std::min<size_t>(record.numberCount, kSerialMaxNumbers);
  out.push_back(static_cast<uint8_t>(count));
  out.insert(out.end(), record.numbers.begin(), record.numbers.begin() + static_cast<std::ptrdiff_t>(count));
  out.push_back(record.reserved);
  out.push_back(record.multipleCode);
  put16(out, record.wheelMask);
  put16(out, record.stakeTotal);
  if (record.kind == kSerialKindWithStakes) {
    for (uint16_t stake : record.stakeAmounts) put16(out, stake);
  }
  if (external) out.insert(out.end(), {kSerialExternalUnitEnd, kSerialExternalUnitEnd});
  return out;
}

bool openSerialLine(Ui& ui) {
  const int port = boundedComPort(ui.settings);
  if (port < 0) return false;
  Ports& ports = ui.platform.ports();
  ports.serialInit(port, kSerialLineParameters);
  // Asked after the initialisation, which may have had to reopen the device.
  return ports.serialAvailable(port);
}

void sendSerialByte(Ui& ui, uint8_t byte) {
  ui.platform.ports().serialSend(boundedComPort(ui.settings), byte);
  ui.console().writeChar('*');
}

int sendSerialSlip(Ui& ui, const SerialSlipRecord& record, SerialLine& line) {
  const int port = boundedComPort(ui.settings);
  const bool opened = openSerialLine(ui);
  int result = kPrinterNotReady;
  if (opened) {
    for (uint8_t byte : serialLineBytes(record, ui.settings.serial.externalUnit)) sendSerialByte(ui, byte);
    // One write for the record, waited for with the keyboard read; a line
    // that refuses it is reported the first time only.
    result = completePrinterJob(ui, PortKind::Com, port, !line.failureReported);
    if (result == kPrintStopped) return kSerialStopped;
  }
  // Looked at even when nothing went out: it is the only place a run of
  // copies on a dead line can be stopped.
  if (pollKey(ui) == kKeyEscape) return stoppedByOperator(ui);
  if (result == kPrintDone) return kSerialSent;
  if (!opened) logPrinterFailure(ui, PortKind::Com, port, {{}, "cannot be opened"});
  if (!opened && !line.failureReported) {
    const WindowInfo window = ui.console().readWindowInfo();
    messageBox(ui, kPrinterNotReadyText, true);
    ui.console().setWindowInfo(window);
  }
  line.failureReported = true;
  return kSerialNotSent;
}

}  // namespace marcatto
