// Any 110 bytes are a settings file the program takes as they are: every
// later use of its values (slip image, ESC/P bytes, serial record, the
// print-control page and its totals, the printer set-up screen) must stay
// within its buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dotmatrix/dotmatrix_setup_screen.h"
#include "dotmatrix/slip_bytes.h"
#include "printcontrol/print_control_screen.h"
#include "serialslip/serial_slip.h"
#include "support/script_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marcatto;
  if (size < kSettingsFileBytes) return 0;
  SettingsBytes bytes;
  std::memcpy(bytes.data(), data, bytes.size());
  PrintSettings settings = decodeSettings(bytes);
  // The bytes after the record are the slip's numbers, as a damaged file could hold them.
  std::span<const uint8_t> numbers(data + kSettingsFileBytes, size - kSettingsFileBytes);

  SlipImage image;
  composeSlipFields(image, settings);
  markSlipNumbers(image, numbers, static_cast<int>(numbers.size()));
  for (int direction : {static_cast<int>(settings.slip.printDirection), 1, 2, 3, 4}) {
    SlipImage copy = image;
    slipBytes(copy, settings, direction, settings.slip.lastSlip, "FUZZ", "2.08");
  }
  SerialSlipRecord record;
  buildSerialSlip(record, settings, numbers, static_cast<int>(numbers.size()), "2.08", "Ric. Lotto N.");
  serialLineBytes(record, settings.serial.externalUnit);
  printControlTotals(settings.slip, settings.slip.lastSlip);

  static ScriptPlatform platform;
  Ui ui{platform, settings};
  PrintValues values;
  SystemDescription system;
  system.combinationCount = settings.slip.firstSlip;
  platform.run([&] { drawPrintControl(ui, values, system, "2.08"); });
  platform.run([&] { drawDotMatrixSetup(ui); });
  return 0;
}
