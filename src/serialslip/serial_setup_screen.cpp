#include "serialslip/serial_setup_screen.h"

#include <cstdio>
#include <string_view>

#include "settings/settings_file.h"
#include "ui/events.h"
#include "ui/fields.h"
#include "ui/frame.h"
#include "ui/help_viewer.h"
#include "ui/message_box.h"
#include "ui/screen_copy.h"

namespace marcatto {
namespace {

constexpr std::string_view kTopic = "GO_PRINT";
constexpr int kScreenForeground = 0;
constexpr int kScreenBackground = 7;
constexpr int kFieldForeground = 14;
constexpr int kKeyColumn = 39;
constexpr int kCommandColumn = 2;

// The test slip's progress window, without a frame.
constexpr int kSlipLeft = 36, kSlipTop = 16, kSlipRight = 77, kSlipBottom = 21;
constexpr int kSlipPauseMs = 1000;

constexpr std::string_view kTestCaption = "Prova di stampa bolletta su Nivex 2/3\r";
constexpr uint8_t kTestMultipleCode = 20;
constexpr std::array<uint16_t, kBetCount> kTestStakes = {1000, 2000, 1000, 800, 200};

// The number at the end is a stand-in that no telephone can ring: an area
// code followed by zeros.
constexpr std::string_view kWarning =
    "\n\n\r Attenzione: Non tutte le stampanti NIVEX sono abilitate alla stampa"
    "\n\r             delle schedine Lotto, telefonare alla Nordasoft per"
    "\n\r             avere la conferma della compatibilit\x85."
    " (Tel 051/000000)";

void screenColours(Console& c) {
  c.setForeground(kScreenForeground);
  c.setBackground(kScreenBackground);
}

// The prompt a key writes over its own line before it acts.
void writePrompt(Ui& ui, int row, std::string_view text) {
  Console& c = ui.console();
  screenColours(c);
  c.moveCursor(kKeyColumn, row);
  c.writeText(text);
}

// The byte the record carries, as the screen shows a shift outside 0-256.
int32_t shownShift(int16_t shift) {
  return shift < kSerialShiftMinimum || shift > kSerialShiftMaximum ? shift & 0xFF : shift;
}

// Escape in the field gives -1, below the range: the shift stays. A shift
// from an edited file that the field could not take is proposed as shown.
void askShift(Ui& ui, int row, std::string_view prompt, int16_t& shift) {
  writePrompt(ui, row, prompt);
  const int32_t v = numberField(ui, false, kSerialShiftMinimum, kSerialShiftMaximum, shownShift(shift), kTopic,
                                kFieldForeground, kScreenBackground, kScreenForeground, WindowRect{});
  if (v >= kSerialShiftMinimum) shift = static_cast<int16_t>(v);
}

// COM1 follows COM4; a value from an edited file that names no port goes
// to COM1 as well, so the cycle always comes back to the four ports.
int16_t nextComPort(int16_t comPort) {
  return comPort >= 0 && comPort < 3 ? static_cast<int16_t>(comPort + 1) : int16_t{0};
}

}  // namespace

std::string serialShiftText(int16_t shift) {
  const int value = shownShift(shift);
  char text[16];
  std::snprintf(text, sizeof text, "%d (&%x)", value, static_cast<unsigned>(value));
  return text;
}

void drawSerialSetup(Ui& ui) {
  Console& c = ui.console();
  const SerialPrinterSettings& serial = ui.settings.serial;
  c.setWindow(1, 1, Console::kColumns, Console::kRows);
  screenColours(c);
  c.clearWindow();
  c.moveCursor(1, 1);
  c.writeText(kWarning);

  drawKeyLabel(ui, kKeyColumn, 19, "Alt_X", " - Spostamento Laterale : ");
  c.writeText(serialShiftText(serial.serialShiftX));
  drawKeyLabel(ui, kKeyColumn, 20, "Alt_Y", " - Spostamento Verticale: ");
  c.writeText(serialShiftText(serial.serialShiftY));
  drawKeyLabel(ui, kKeyColumn, 22, "Alt_U", " - Stampa su: COM");
  c.writeFormatted("%d", serial.comPort + 1);
  drawKeyLabel(ui, kKeyColumn, 23, "Alt_K", " - Unita' esterna ");
  c.writeText(serial.externalUnit == 1 ? "Si" : "No");
  drawKeyLabel(ui, kKeyColumn, 24, "Alt_P", " - Stampa bolletta x allineamento");

  drawKeyLabel(ui, kCommandColumn, 19, " F1  ", " - Aiuto all'impostazione");
  drawKeyLabel(ui, kCommandColumn, 20, " Esc ", " - Ritorno menu' precedente");
  drawKeyLabel(ui, kCommandColumn, 22, "Alt_S", " - Salva parametri (TUTTI:)");
  drawKeyLabel(ui, kCommandColumn, 23, "Alt_R", " - Ripristino parametri");
  drawKeyLabel(ui, kCommandColumn, 24, "Alt_O", " - parametri Originali");
}

int serialSetupScreen(Ui& ui, int32_t combinationCount) {
  ScreenCopy copy(ui);
  if (!copy.ok()) return kKeyEscape;
  Console& c = ui.console();
  SerialPrinterSettings& serial = ui.settings.serial;
  ui.mouse().hide();
  screenColours(c);
  copy.saveScreen(ui);
  drawSerialSetup(ui);
  for (;;) {
    const EventCode e = nextEvent(ui);
    switch (e) {
      case kEventHelp:
        showHelp(ui, "HELP", kTopic, "HLG", "AIUTO SU:");
        screenColours(c);
        continue;
      case kKeyAltX:
        askShift(ui, 19, "Alt_X - Spostamento laterale : ", serial.serialShiftX);
        break;
      case kKeyAltY:
        askShift(ui, 20, "Alt_Y - Spostamento Verticale: ", serial.serialShiftY);
        break;
      case kKeyAltU:
        writePrompt(ui, 22, "Alt_U - Stampa su: COM");
        serial.comPort = nextComPort(serial.comPort);
        break;
      case kKeyAltK:
        writePrompt(ui, 23, "Alt_K - Unita' esterna ");
        serial.externalUnit = serial.externalUnit == 1 ? 0 : 1;
        break;
      case kKeyAltP:
        printSerialTestSlip(ui);
        break;
      case kKeyAltS:
      case kKeyAltR:
      case kKeyAltO:
        settingsCommand(ui, e, combinationCount);
        c.setBackground(kScreenBackground);
        break;
      case kEventEscape:
        copy.restoreScreen(ui);
        return kKeyEscape;
      default:
        continue;
    }
    drawSerialSetup(ui);
  }
}

SerialSlipRecord serialTestRecord(const SerialPrinterSettings& serial) {
  SerialSlipRecord record;  // start, command, kind and both codes as in every record
  record.shiftX = static_cast<uint8_t>(serial.serialShiftX & 0xFF);
  record.shiftY = static_cast<uint8_t>(serial.serialShiftY & 0xFF);
  setSerialCaption(record, kTestCaption);
  record.numberCount = static_cast<uint8_t>(kSerialMaxNumbers);
  for (size_t i = 0; i < kSerialMaxNumbers; ++i) record.numbers[i] = static_cast<uint8_t>(i + 1);
  record.reserved = 0;
  record.multipleCode = kTestMultipleCode;
  record.wheelMask = kSerialWheelTutte;
  record.stakeAmounts = kTestStakes;
  uint16_t total = 0;
  for (uint16_t stake : kTestStakes) total = static_cast<uint16_t>(total + stake);
  record.stakeTotal = total;
  return record;
}

int printSerialTestSlip(Ui& ui) {
  Console& c = ui.console();
  c.setWindow(kSlipLeft, kSlipTop, kSlipRight, kSlipBottom);
  c.setBackground(0);
  c.clearWindow();
  const SerialSlipRecord record = serialTestRecord(ui.settings.serial);
  c.setForeground(kFieldForeground);
  c.writeText(" Sto spedendo la bolletta\n\r di prova alla stampante!\n\r");
  // A job of its own: a port that cannot be opened is reported every time.
  PrinterJob job(ui, PortKind::Com, "bolletta di prova", PrinterJob::OnEscape::StopMessage);
  const int result = sendSerialSlip(job, record);
  job.end();
  c.setBackground(kScreenBackground);
  ui.platform.delayMs(kSlipPauseMs);
  c.clearWindow();
  resetFullScreen(ui);
  return result;
}

}  // namespace marcatto
