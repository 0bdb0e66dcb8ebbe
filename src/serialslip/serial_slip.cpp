#include "serialslip/serial_slip.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "ui/events.h"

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
static_assert(std::is_trivially_copyable_v<SerialSlipRecord>);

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
    // "Marcatto! %s di %s\r", put together without stdio: it is built for
    // every slip.
    char text[kSerialCaptionBytes];
    char* at = text;
    auto put = [&at](std::string_view part) { at = std::copy(part.begin(), part.end(), at); };
    put("Marcatto! ");
    put(versionText.substr(0, kVersionTextChars));
    put(" di ");
    put(agencyLabel.substr(0, kAgencyLabelChars));
    put("\r");
    setSerialCaption(record, std::string_view(text, static_cast<size_t>(at - text)));
  } else {
    setSerialCaption(record, {});
  }

  record.numbers.fill(0);
  record.numberCount = 0;
  setSerialNumbers(record, numbers, count);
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

void setSerialNumbers(SerialSlipRecord& record, std::span<const uint8_t> numbers, int count) {
  const size_t wanted = std::min({static_cast<size_t>(std::max(count, 0)), numbers.size(), kSerialMaxNumbers});
  // Only the numbers the last slip had are cleared: the rest are zero.
  std::fill_n(record.numbers.begin(), std::min<size_t>(record.numberCount, kSerialMaxNumbers), 0);
  size_t kept = 0;
  for (size_t i = 0; i < wanted; ++i) {
    // A position the Ridotto mapping could not resolve, or a damaged byte,
    // marks nothing on the slip; the printer is never sent it.
    if (numbers[i] >= 1 && numbers[i] <= 90) record.numbers[kept++] = numbers[i];
  }
  record.numberCount = static_cast<uint8_t>(kept);
}

size_t serialLineBytes(const SerialSlipRecord& record, int16_t externalUnit,
                       std::span<uint8_t, kSerialLineMostBytes> out) {
  uint8_t* at = out.data();
  auto put = [&at](uint8_t b) { *at++ = b; };
  auto put16 = [&put](uint16_t value) {
    put(static_cast<uint8_t>(value & 0xFF));
    put(static_cast<uint8_t>(value >> 8));
  };
  const bool external = externalUnit == 1;
  if (external) put(kSerialExternalUnitLead);
  // Start, command, kind, the shifts and both header codes lie in the record
  // as on the line: one copy, as every record of a run goes out this way.
  constexpr size_t kHeadBytes = offsetof(SerialSlipRecord, caption);
  std::memcpy(at, &record, kHeadBytes);
  at += kHeadBytes;
  // The caption's own carriage return ends it on the line; its zero stays home.
  const void* zero = std::memchr(record.caption.data(), '\0', record.caption.size() - 1);
  const size_t captionLength =
      zero ? static_cast<size_t>(static_cast<const char*>(zero) - record.caption.data()) : record.caption.size() - 1;
  std::memcpy(at, record.caption.data(), captionLength);
  at += captionLength;
  const size_t count = std::min<size_t>(record.numberCount, kSerialMaxNumbers);
  put(static_cast<uint8_t>(count));
  std::memcpy(at, record.numbers.data(), count);
  at += count;
  put(record.reserved);
  put(record.multipleCode);
  put16(record.wheelMask);
  put16(record.stakeTotal);
  if (record.kind == kSerialKindWithStakes) {
    for (uint16_t stake : record.stakeAmounts) put16(stake);
  }
  if (external) {
    put(kSerialExternalUnitEnd);
    put(kSerialExternalUnitEnd);
  }
  return static_cast<size_t>(at - out.data());
}

std::vector<uint8_t> serialLineBytes(const SerialSlipRecord& record, int16_t externalUnit) {
  std::array<uint8_t, kSerialLineMostBytes> line;
  const size_t size = serialLineBytes(record, externalUnit, line);
  return std::vector<uint8_t>(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(size));
}

bool openSerialLine(PrinterJob& job) { return job.openLine(kSerialLineParameters); }

void sendSerialByte(PrinterJob& job, uint8_t byte) {
  job.queue(std::span<const uint8_t>(&byte, 1));
  job.ui().console().writeChar('*');
}

int sendSerialSlip(PrinterJob& job, const SerialSlipRecord& record) {
  Ui& ui = job.ui();
  const bool opened = openSerialLine(job);
  int result = kPrinterNotReady;
  if (opened) {
    // Every byte with its "*", in one pass each.
    std::array<uint8_t, kSerialLineMostBytes> bytes;
    const size_t size = serialLineBytes(record, ui.settings.serial.externalUnit, bytes);
    job.queue(std::span<const uint8_t>(bytes.data(), size));
    ui.console().writeRepeated('*', size);
    // One write for the record, waited for with the keyboard read; a line
    // that refuses it is reported the first time only.
    result = job.complete(true);
    if (result == kPrintStopped) return kSerialStopped;
  }
  // Looked at even when nothing went out: it is the only place a run of
  // copies on a dead line can be stopped.
  if (pollKey(ui) == kKeyEscape) return job.stop();
  if (!opened) job.reportNotReady();
  return result == kPrintDone ? kSerialSent : kSerialNotSent;
}

}  // namespace marcatto
