// PrintSettings: every choice that lasts from one run to the next, stored as
// the 110-byte memory image MARCATTO.PRN, recognised by its length alone.
// This piece is the record and its byte codec; loading and saving with their
// messages are in settings_file.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace marcatto {

// Yes/no settings are 'S' and 'N'; only 'S' counts as yes.
constexpr uint8_t kYes = 'S';
constexpr uint8_t kNo = 'N';
inline bool isYes(uint8_t flag) { return flag == kYes; }
// Toggling anything that is not 'S' gives 'S'.
inline uint8_t toggled(uint8_t flag) { return isYes(flag) ? kNo : kYes; }

enum Wheel { kBari, kCagliari, kFirenze, kGenova, kMilano, kNapoli, kPalermo, kRoma, kTorino, kVenezia, kTutte };
constexpr int kWheelCount = 11;
enum Bet { kEstratto, kAmbo, kTerno, kQuaterna, kCinquina };
constexpr int kBetCount = 5;
constexpr int kSpacingCount = 17;

// Settings file layout, little-endian, no header:
//    0 int32 firstSlip          4 int32 lastSlip
//    8 int16 wheels[11]        30 int32 stakes[5] (Lire)
//   50 int16 topFine           52 int16 lateralShift     54 int16 lateralFine
//   56 u8 printDirection       57 u8 forceCarriageReturn 58 u8 lptPort
//   59 u8 printNameSerial      60 u8 paperSensor         61 u8 pauseEachSlip
//   62 int16 multiple          64 int16 forceEject       66 int16 printerKind
//   68 int16 spacing[17]
//  102 int16 serialShiftX     104 int16 serialShiftY    106 int16 comPort
//  108 int16 externalUnit
// What printerKind selects: the dot-matrix printer on LPT, the serial slip
// printer on COM; the other two kinds have a name and no road (nothing is sent).
enum PrinterKind : int16_t {
  kDotMatrixPrinter = 0,
  kSerialSlipPrinter = 1,
  kHpPrinter = 2,
  kIbmPrinter = 3,
};

struct SlipSettings {
  int32_t firstSlip = 1;
  int32_t lastSlip = 1;
  std::array<int16_t, kWheelCount> wheels{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::array<int32_t, kBetCount> stakes{0, 1000, 0, 0, 0};
  int16_t topFine = -5;
  int16_t lateralShift = 0;
  int16_t lateralFine = 0;
  uint8_t printDirection = 4;
  uint8_t forceCarriageReturn = kNo;
  uint8_t lptPort = 0;
  uint8_t printNameSerial = kYes;
  uint8_t paperSensor = kNo;
  uint8_t pauseEachSlip = kYes;
  int16_t multiple = 0;
  int16_t forceEject = 1;
  int16_t printerKind = kDotMatrixPrinter;  // a PrinterKind; an edited file may hold any value

  bool operator==(const SlipSettings&) const = default;
};

struct SpacingTable {
  std::array<int16_t, kSpacingCount> spacing{3, 7, 11, 2, 14, 3, 8, 11, 1, 4, 3, 5, 4, 2, 12, 7, 4};
};

struct SerialPrinterSettings {
  int16_t serialShiftX = 127;
  int16_t serialShiftY = 127;
  int16_t comPort = 1;
  int16_t externalUnit = 0;
};

constexpr size_t kSlipSettingsBytes = 68;
constexpr size_t kSpacingTableBytes = 34;
constexpr size_t kSerialSettingsBytes = 8;
constexpr size_t kSettingsFileBytes = kSlipSettingsBytes + kSpacingTableBytes + kSerialSettingsBytes;
static_assert(kSettingsFileBytes == 110);

struct PrintSettings {
  SlipSettings slip;
  SpacingTable spacing;
  SerialPrinterSettings serial;
};

using SettingsBytes = std::array<uint8_t, kSettingsFileBytes>;

SettingsBytes encodeSettings(const PrintSettings& settings);
// Takes the 110 bytes as they are; no value is range-checked here.
PrintSettings decodeSettings(std::span<const uint8_t, kSettingsFileBytes> bytes);

// The names shown for printerKind: 0 "EPSON", 1 "NIVEX 2/3", 2 "HP", 3 "IBM".
// A kind outside 0-3 (an edited file) shows "?".
const char* printerName(int printerKind);

}  // namespace marcatto
