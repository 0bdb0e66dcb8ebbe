/*
 * Translates the settings record to and from its 110 bytes, field by field at fixed offsets, so
 * the file does not depend on struct padding. The two directions mirror each other: an offset
 * changed in one must change in the other, and files already written would then be misread. The
 * fields cover every byte without a gap and no value is checked.
 */
#include "settingsrecord/settings_record.h"

#include "platform/little_endian.h"

namespace marcatto {

SettingsBytes encodeSettings(const PrintSettings& s) {
  SettingsBytes b{};
  uint8_t* p = b.data();
  store32(p + 0, s.slip.firstSlip);
  store32(p + 4, s.slip.lastSlip);
  for (int i = 0; i < kWheelCount; ++i) store16(p + 8 + 2 * i, s.slip.wheels[i]);
  // The eleven wheels fill bytes 8 to 29, so the stakes start at 30, which is no multiple of 4:
  // the layout is packed.
  for (int i = 0; i < kBetCount; ++i) store32(p + 30 + 4 * i, s.slip.stakes[i]);
  store16(p + 50, s.slip.topFine);
  store16(p + 52, s.slip.lateralShift);
  store16(p + 54, s.slip.lateralFine);
  p[56] = s.slip.printDirection;
  p[57] = s.slip.forceCarriageReturn;
  p[58] = s.slip.lptPort;
  p[59] = s.slip.printNameSerial;
  p[60] = s.slip.paperSensor;
  p[61] = s.slip.pauseEachSlip;
  store16(p + 62, s.slip.multiple);
  store16(p + 64, s.slip.forceEject);
  store16(p + 66, s.slip.printerKind);
  // The last of the 17 entries is at 68 + 2 * 16 = 100, just before the serial fields at 102.
  for (int i = 0; i < kSpacingCount; ++i) store16(p + 68 + 2 * i, s.spacing.spacing[i]);
  store16(p + 102, s.serial.serialShiftX);
  store16(p + 104, s.serial.serialShiftY);
  store16(p + 106, s.serial.comPort);
  store16(p + 108, s.serial.externalUnit);
  return b;
}

PrintSettings decodeSettings(std::span<const uint8_t, kSettingsFileBytes> bytes) {
  const uint8_t* p = bytes.data();
  PrintSettings s;
  s.slip.firstSlip = load32(p + 0);
  s.slip.lastSlip = load32(p + 4);
  for (int i = 0; i < kWheelCount; ++i) s.slip.wheels[i] = load16(p + 8 + 2 * i);
  for (int i = 0; i < kBetCount; ++i) s.slip.stakes[i] = load32(p + 30 + 4 * i);
  s.slip.topFine = load16(p + 50);
  s.slip.lateralShift = load16(p + 52);
  s.slip.lateralFine = load16(p + 54);
  s.slip.printDirection = p[56];
  s.slip.forceCarriageReturn = p[57];
  s.slip.lptPort = p[58];
  s.slip.printNameSerial = p[59];
  s.slip.paperSensor = p[60];
  s.slip.pauseEachSlip = p[61];
  s.slip.multiple = load16(p + 62);
  s.slip.forceEject = load16(p + 64);
  s.slip.printerKind = load16(p + 66);
  for (int i = 0; i < kSpacingCount; ++i) s.spacing.spacing[i] = load16(p + 68 + 2 * i);
  s.serial.serialShiftX = load16(p + 102);
  s.serial.serialShiftY = load16(p + 104);
  s.serial.comPort = load16(p + 106);
  s.serial.externalUnit = load16(p + 108);
  return s;
}

// Returns a static string, never null. The range test protects the table, as a decoded kind may be
// anything: -1 and 4 both give "?".
const char* printerName(int printerKind) {
  static const char* const kNames[] = {"EPSON", "NIVEX 2/3", "HP", "IBM"};
  return printerKind >= 0 && printerKind < 4 ? kNames[printerKind] : "?";
}

}  // namespace marcatto
