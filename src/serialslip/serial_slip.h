// The NIVEX 2/3 serial slip printer: the `SerialSlipRecord` of one slip, how
// it is filled from the settings and the slip's numbers, and how it goes out
// on the COM port with one "*" on screen per byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "settingsrecord/settings_record.h"
#include "ui/printer_job.h"
#include "ui/ui.h"

namespace marcatto {

// The code the printer expects in both header fields of every record: four
// decimal digits and "!", no terminator.
constexpr char kSerialHeaderCode[] = "5127!";
constexpr size_t kSerialHeaderCodeBytes = 5;
static_assert(sizeof kSerialHeaderCode == kSerialHeaderCodeBytes + 1);

constexpr uint8_t kSerialStart = 0x1C;
constexpr uint8_t kSerialCommand = 0x24;           // "$"
constexpr uint8_t kSerialKindWithStakes = 0x61;    // "a": the record carries the stake block
constexpr uint8_t kSerialExternalUnitLead = 0x4B;  // "K", before a record for the external unit
constexpr uint8_t kSerialExternalUnitEnd = 0x1B;   // sent twice after it
// Interrupt 0x14 function 0 form: 9600 baud, no parity, 2 stop bits, 8 data bits.
constexpr uint8_t kSerialLineParameters = 0xE7;

constexpr size_t kSerialCaptionBytes = 50;  // at most 49 characters and their zero
constexpr size_t kSerialMaxNumbers = 90;
constexpr size_t kSerialSlipRecordBytes = 172;
constexpr uint16_t kSerialWheelTutte = 0x1000;

// `sendSerialSlip` results.
constexpr int kSerialSent = 1;
constexpr int kSerialStopped = kPrintStopped;  // Escape: the print run ends
constexpr int kSerialNotSent = -1;             // the line could not be opened or did not drain

constexpr std::array<char, kSerialHeaderCodeBytes> serialHeaderCode() {
  return {kSerialHeaderCode[0], kSerialHeaderCode[1], kSerialHeaderCode[2], kSerialHeaderCode[3], kSerialHeaderCode[4]};
}

// One slip for the serial printer, a 172-byte record (multi-byte values
// little-endian on the line):
//    0 u8 start (0x1C)          1 u8 command (0x24)      2 u8 kind (0x61)
//    3 u8 shiftX                4 u8 shiftY
//    5 char headerCode1[5]     10 char headerCode2[5]
//   15 char caption[50]         zero-terminated, empty without a caption
//   65 u8 numberCount          66 u8 numbers[90]         1-90 each
//  156 u8 reserved (0)        157 u8 multipleCode
//  158 u16 wheelMask           bit 0 Bari ... bit 9 Venezia, 0x1000 Tutte
//  160 u16 stakeTotal         162 u16 stakeAmounts[5]   Estratto ... Cinquina
struct SerialSlipRecord {
  uint8_t start = kSerialStart;
  uint8_t command = kSerialCommand;
  uint8_t kind = kSerialKindWithStakes;
  uint8_t shiftX = 0;
  uint8_t shiftY = 0;
  std::array<char, kSerialHeaderCodeBytes> headerCode1 = serialHeaderCode();
  std::array<char, kSerialHeaderCodeBytes> headerCode2 = serialHeaderCode();
  std::array<char, kSerialCaptionBytes> caption{};
  uint8_t numberCount = 0;
  std::array<uint8_t, kSerialMaxNumbers> numbers{};
  uint8_t reserved = 0;
  uint8_t multipleCode = 0;
  uint16_t wheelMask = 0;
  uint16_t stakeTotal = 0;
  std::array<uint16_t, kBetCount> stakeAmounts{};
};

// The caption field: at most 49 characters of text, then zeros.
void setSerialCaption(SerialSlipRecord& record, std::string_view text);

// `buildSerialSlip`: rewrites every field of the record for the slip about to
// be printed, from serialShiftX/Y (low 8 bits), printNameSerial (caption
// "Marcatto! <versionText> di <agencyLabel>\r" when 'S', the two texts cut to
// 9 and 19 characters so the caption keeps its carriage return), multiple,
// wheels and stakes (low 16 bits, total modulo 65536). numberCount and numbers
// come from the first `count` of `numbers`, in order; count is bounded by 0,
// 90 and numbers.size(), and a value outside 1-90 (a damaged system file) is
// left out, so nothing outside either buffer is read or written.
void buildSerialSlip(SerialSlipRecord& record, const PrintSettings& settings, std::span<const uint8_t> numbers,
                     int count, std::string_view versionText, std::string_view agencyLabel);
// Only numberCount and numbers, as buildSerialSlip sets them: a run builds
// its record once and changes the numbers from slip to slip. The record's
// numbers past numberCount must be zero, as every record built here has them.
void setSerialNumbers(SerialSlipRecord& record, std::span<const uint8_t> numbers, int count);

// The bytes of the record on the line, in order: "K" when externalUnit is 1;
// start, command, kind, the shifts, both header codes; the caption up to its
// zero (at most 49); numberCount and that many numbers (at most 90); reserved,
// multipleCode, wheelMask, stakeTotal; the five stakes when kind is 0x61;
// two ESC when externalUnit is 1.
std::vector<uint8_t> serialLineBytes(const SerialSlipRecord& record, int16_t externalUnit);
// The same into a buffer of the caller's, without allocating: how many bytes.
constexpr size_t kSerialLineMostBytes = kSerialSlipRecordBytes + 3;
size_t serialLineBytes(const SerialSlipRecord& record, int16_t externalUnit,
                       std::span<uint8_t, kSerialLineMostBytes> out);

// `openSerialLine`: sets the job's line (COM comPort+1) to 9600 8N2 raw.
// False when comPort is outside 0-3 or its device cannot be opened (logged;
// sendSerialSlip shows the box).
bool openSerialLine(PrinterJob& job);

// `sendSerialByte`: queues the byte for the job's line and writes "*" at the
// cursor of the current window. It leaves with the job's next send.
void sendSerialByte(PrinterJob& job, uint8_t byte);

// `sendSerialSlip`: opens the line of the job (COM comPort+1, 9600 8N2
// raw), sends every byte of serialLineBytes with its "*", and waits until
// the line has taken them all (PrinterJob::complete: the keyboard read
// meanwhile, Escape answered at once, a stalled line reported with the
// not-ready box and sent on after the answer); then polls the keyboard
// once. Escape writes "\n\rEsecuzione TERMINATA dall'utente !!\n\r", waits
// 1000 ms and gives kSerialStopped; any other key is dropped. Otherwise
// kSerialSent, or kSerialNotSent when the line could not be opened (nothing
// is sent, no "*") or refused the bytes; that failure shows the printer's
// not-ready box, waiting for the operator, unless the job has reported one
// already. The current window and cursor survive the box. A printer that is
// off behind a port that opens is not detected.
int sendSerialSlip(PrinterJob& job, const SerialSlipRecord& record);

}  // namespace marcatto
