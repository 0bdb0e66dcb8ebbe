#include "printcontrol/print_control_screen.h"

#include <cstdio>
#include <initializer_list>

#include "dotmatrix/dotmatrix_print.h"
#include "dotmatrix/dotmatrix_setup_screen.h"
#include "printcontrol/slip_preview_window.h"
#include "serialslip/serial_setup_screen.h"
#include "serialslip/serial_slip.h"
#include "ui/events.h"
#include "ui/fields.h"
#include "ui/frame.h"
#include "ui/help_viewer.h"
#include "ui/message_box.h"
#include "ui/printer_job.h"

namespace marcatto {
namespace {

constexpr std::string_view kTopic = "GO_PRINT";
constexpr int kPageForeground = 0;
constexpr int kPageBackground = 7;
constexpr int kFieldForeground = 14;
constexpr int kAlarmBackground = 12;
constexpr int32_t kMaxStake = 50000;
constexpr int32_t kMaxSlipTotal = 50000;
constexpr int32_t kTotalStep = 1000;
constexpr int32_t kTutteMinimum = 2000;
constexpr int32_t kBeepAbove = 165000;
constexpr int kRedrawPauseMs = 300;
constexpr uint8_t kFormFeed = 12;
constexpr int kStay = 0;

struct StakeRow {
  EventCode key;
  Bet bet;
  std::string_view keyName;
  std::string_view label;
};
// One row each from row 2; the field's prompt is the key name and the label.
constexpr StakeRow kStakeRows[kBetCount] = {
    {kKeyAltE, kEstratto, "Alt_E", " - Estratto "}, {kKeyAltA, kAmbo, "Alt_A", " - Ambo     "},
    {kKeyAltT, kTerno, "Alt_T", " - Terno    "},    {kKeyAltQ, kQuaterna, "Alt_Q", " - Quaterna "},
    {kKeyAltC, kCinquina, "Alt_C", " - Cinquina "},
};

// In the order of `wheels`, one row each from row 10; the key is the letter.
constexpr std::string_view kWheelKeys = "BCFGMNPRTVX";
constexpr std::string_view kWheelLabels[kWheelCount] = {
    " - Bari     ", " - Cagliari ", " - Firenze  ", " - Genova   ", " - Milano   ", " - Napoli   ",
    " - Palermo  ", " - Roma     ", " - Torino   ", " - Venezia  ", " - Tutte    ",
};

constexpr std::string_view kTypeTexts[] = {
    "  Tipo [Manuale]",  "  Tipo [Ridotto]",    "  Tipo [Condizionato]",
    "  Tipo [Condotto]", "  Tipo [Ridotto N-]", "  Tipo [Capog. Man]",
};
constexpr int kRidottoType = 2;

int32_t wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
int32_t times(int32_t a, int32_t b) { return wrap32(int64_t{a} * b); }

void pageColours(Console& c) {
  c.setForeground(kPageForeground);
  c.setBackground(kPageBackground);
}

// The page is driven by the keyboard alone: a click lands on the blank
// top-left cell, which every screen ignores. Boxes opened from the page give
// the pointer the whole screen back, so this follows each of them too.
void holdPointerInCorner(Ui& ui) { ui.mouse().confine(0, 0, 0, 0); }

void writeNumber(Console& c, int32_t value) { c.writeFormatted("%ld", static_cast<long>(value)); }

std::string formatNumber(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  return text;
}

// The description lines of the right half hold texts from the system's files
// and 11-digit amounts; they stop at the screen's edge instead of wrapping
// over the stakes in column 2. Bytes are shown as glyphs, never obeyed.
void writeClipped(Console& c, int column, int row, std::initializer_list<std::string_view> pieces) {
  c.moveCursor(column, row);
  for (std::string_view piece : pieces) {
    for (char ch : piece) {
      if (column > Console::kColumns) return;
      c.writeGlyph(static_cast<uint8_t>(ch));
      ++column;
    }
  }
}

void drawSystemLines(Console& c, const SystemDescription& system, const PrintControlTotals& t) {
  writeClipped(c, 32, 2, {"Sistema [", system.systemName, "] realizzato il [", system.dateText, "]"});
  const bool knownType = system.systemType >= 1 && system.systemType <= 6;
  writeClipped(c, 32, 3,
               {"Da Zefo! versione [", system.producerText, "]",
                knownType ? kTypeTexts[system.systemType - 1] : std::string_view()});
  if (system.systemType == kRidottoType) {
    writeClipped(c, 32, 4,
                 {"Copertura [", system.ridottoCoverage == 1 ? "Normale]" : "Mixed-Mode]", " a Garanzia [",
                  system.ridottoGuarantee == 2 ? "Ambo]" : "Terno]"});
  }
  writeClipped(c, 32, 5, {"Numero globale bollette da stampare [", formatNumber(system.combinationCount), "]"});
  writeClipped(c, 32, 6, {"Costo complessivo del sistema [", formatNumber(t.systemCost), "]"});
  writeClipped(c, 32, 7, {"Numero scontrini da convalidare [", formatNumber(t.receipts), "]"});
  writeClipped(c, 32, 8,
               {"Bollette in stampa [", formatNumber(t.rangeSlips), "] per lire [", formatNumber(t.rangeCost), "]"});
}

// The prompt of a field, in the page's colours whatever box came before.
void writePrompt(Ui& ui, int column, int row, std::string_view text) {
  Console& c = ui.console();
  pageColours(c);
  c.moveCursor(column, row);
  c.writeText(text);
}

int32_t askNumber(Ui& ui, bool showRange, int32_t minimum, int32_t maximum, int32_t initial) {
  return numberField(ui, showRange, minimum, maximum, initial, kTopic, kFieldForeground, kPageBackground,
                     kPageForeground, WindowRect{});
}

// The allowed multiples are 0, 2-10 and 20.
int16_t allowedMultiple(int32_t v) {
  if (v <= 0) return 0;
  if (v >= 20) return 20;
  if (v <= 2) return 2;
  if (v > 10) return 10;
  return static_cast<int16_t>(v);
}

// The field reports -1 (below every lower bound here) after Escape and after
// an empty range: the setting then keeps its value.
void askSlip(Ui& ui, EventCode key, int32_t combinationCount) {
  SlipSettings& slip = ui.settings.slip;
  if (key == 'D') {
    writePrompt(ui, 32, 10, "Stampo  D - Da:");
    const int32_t v = askNumber(ui, false, 1, combinationCount, 1);
    if (v >= 1) slip.firstSlip = v;
  } else {
    char prompt[64];
    std::snprintf(prompt, sizeof prompt, "Stampo  D - Da:    [%ld]   A - a:", static_cast<long>(slip.firstSlip));
    writePrompt(ui, 32, 10, prompt);
    const int32_t v = askNumber(ui, false, 1, combinationCount, combinationCount);
    if (v >= 1) slip.lastSlip = v;
  }
}

void askStake(Ui& ui, const StakeRow& row, int screenRow) {
  writePrompt(ui, 2, screenRow, std::string(row.keyName) + std::string(row.label));
  const int32_t v = askNumber(ui, false, 0, kMaxStake, 0);
  if (v >= 0) ui.settings.slip.stakes[row.bet] = v / 10 * 10;
}

void askMultiple(Ui& ui) {
  writePrompt(ui, 2, 21, "Alt_M - Multiple ");
  const int32_t v = askNumber(ui, true, 0, 20, 0);
  if (v >= 0) ui.settings.slip.multiple = allowedMultiple(v);
}

void askFixedNumber(Ui& ui, PrintValues& values) {
  writePrompt(ui, 32, 11, "Alt_F - Fisso: [");
  const int32_t v = askNumber(ui, false, 1, 99, 1);
  if (v < 1) return;
  // 91-98 are no Lotto number: the same as none.
  values.fixedNumber = static_cast<int16_t>(v >= 91 ? 99 : v);
}

void askRepetitions(Ui& ui, PrintValues& values) {
  writePrompt(ui, 55, 11, "Alt_Z - Ripetizioni: [");
  const int32_t v = askNumber(ui, false, 1, 99, 1);
  if (v >= 1) values.repetitions = static_cast<int16_t>(v);
}

// The keys that change a value and redraw the page; false for any other.
bool changeSetting(Ui& ui, PrintValues& values, const SystemDescription& system, EventCode e) {
  SlipSettings& slip = ui.settings.slip;
  for (size_t i = 0; i < kWheelKeys.size(); ++i) {
    if (e == static_cast<uint8_t>(kWheelKeys[i])) {
      slip.wheels[i] = slip.wheels[i] == 0 ? 1 : 0;
      return true;
    }
  }
  for (int i = 0; i < kBetCount; ++i) {
    if (e == kStakeRows[i].key) {
      askStake(ui, kStakeRows[i], 2 + i);
      return true;
    }
  }
  switch (e) {
    case 'D':
    case 'A':
      askSlip(ui, e, system.combinationCount);
      return true;
    case kKeyAltM:
      askMultiple(ui);
      return true;
    case kKeyAltF:
      askFixedNumber(ui, values);
      return true;
    case kKeyAltZ:
      askRepetitions(ui, values);
      return true;
    case kKeyAltS:
    case kKeyAltR:
    case kKeyAltO:
      return settingsCommand(ui, e, system.combinationCount);
    case kKeyAltN:
      slip.printNameSerial = toggled(slip.printNameSerial);
      return true;
    case kKeyAltK:
      slip.pauseEachSlip = toggled(slip.pauseEachSlip);
      return true;
    case kKeyF9:
      slip.printerKind = static_cast<int16_t>(slip.printerKind + 1 > 1 ? 0 : slip.printerKind + 1);
      pageColours(ui.console());
      return true;
    default:
      return false;
  }
}

// Serial: a form feed on the line `comPort`. Parallel kinds (EPSON, and HP
// or IBM from an edited file): a form feed on `lptPort` once the printer
// answers. A port outside 0-3 names no device: the serial side sends
// nothing, the parallel side reports the printer not ready. The form feed
// is a job of its own: a device that refuses or stalls on it shows the
// not-ready box then and there.
void ejectSheet(Ui& ui) {
  const PrintSettings& s = ui.settings;
  constexpr uint8_t kFormFeedByte[] = {kFormFeed};
  switch (s.slip.printerKind) {
    case kSerialSlipPrinter: {
      PrinterJob job(ui, PortKind::Com, "espulsione del foglio", PrinterJob::OnEscape::Quiet);
      // A port outside 0-3 names no line: nothing to eject.
      if (job.port() < 0) return;
      if (!job.openLine(kSerialLineParameters)) {
        job.reportNotReady();
        return;
      }
      job.queue(kFormFeedByte);
      job.complete();
      break;
    }
    case kDotMatrixPrinter:
    case kHpPrinter:
    case kIbmPrinter: {
      PrinterJob job(ui, PortKind::Lpt, "espulsione del foglio", PrinterJob::OnEscape::Quiet);
      if (!job.checkPrinterReady()) return;
      job.queue(kFormFeedByte);
      job.complete();
      break;
    }
    default:
      return;
  }
}

// F2 and Alt_P: the selected printer's set-up screen or alignment slip; the
// other printer kinds have neither. True when the page is to be drawn again.
bool printerSetupKey(Ui& ui, EventCode key, int32_t combinationCount, std::string_view versionText, SlipImage& image) {
  const SlipSettings before = ui.settings.slip;
  switch (ui.settings.slip.printerKind) {
    case kDotMatrixPrinter:
      if (key == kKeyF2) {
        dotMatrixSetupScreen(ui, combinationCount);
      } else {
        printDotMatrixTestSlip(ui, image, versionText);
      }
      break;
    case kSerialSlipPrinter:
      if (key == kKeyF2) {
        serialSetupScreen(ui, combinationCount);
      } else {
        printSerialTestSlip(ui);
      }
      break;
    default:
      break;
  }
  // The set-up screens put this page back as they found it; the test slip
  // leaves its window cleared. Neither redraws the page, unless Alt_R or
  // Alt_O there changed what it shows (the printer kind, the stakes...).
  if (key == kKeyF2) ui.mouse().hide();
  pageColours(ui.console());
  holdPointerInCorner(ui);
  return ui.settings.slip != before;
}

// kStay to go on with the page (after a redraw), else the code to leave with.
int stakeCheck(Ui& ui, EventCode opener) {
  const SlipSettings& slip = ui.settings.slip;
  const PrintControlTotals t = printControlTotals(slip, 0);
  const int leaveOnEscape = opener == kEventEscape ? kLeaveToMenu : kStay;
  if (t.slipTotal % kTotalStep != 0) {
    messageBox(ui, "Il totale della bolletta deve essere multiplo di 1.000 Lire", true);
    return kStay;
  }
  if (t.slipTotal < kTutteMinimum && slip.wheels[kTutte] == 1) {
    messageBox(ui, "Su 'Tutte' implica un importo maggiore o uguale a Lire 2.000", true);
    return leaveOnEscape;
  }
  if (t.slipTotal > kMaxSlipTotal) {
    // Here the operator's answer to the message decides, not the key that
    // opened the check; a box without memory reports 27 and counts as Escape.
    const EventCode answer = messageBox(ui, "Il totale della bolletta non puo' essere superiore a Lire 50.000", true);
    return answer == kEventEscape ? kLeaveToMenu : kStay;
  }
  if (t.wheelsPlayed == 0) {
    messageBox(ui, "Inserire almeno una ruota !", true);
    return leaveOnEscape;
  }
  return opener;
}

}  // namespace

PrintControlTotals printControlTotals(const SlipSettings& slip, int32_t combinationCount) {
  PrintControlTotals t;
  for (int32_t stake : slip.stakes) t.slipTotal = wrap32(int64_t{t.slipTotal} + stake);
  for (int16_t flag : slip.wheels) t.wheelsPlayed += flag;
  t.plays = slip.multiple == 0 ? 1 : slip.multiple;
  t.rangeSlips = wrap32(int64_t{slip.lastSlip} - slip.firstSlip + 1);
  t.systemCost = times(times(times(t.plays, t.slipTotal), combinationCount), t.wheelsPlayed);
  t.receipts = times(t.wheelsPlayed, t.rangeSlips);
  t.rangeCost = times(times(times(t.plays, t.rangeSlips), t.slipTotal), t.wheelsPlayed);
  return t;
}

void drawPrintControl(Ui& ui, const PrintValues& values, const SystemDescription& system,
                      std::string_view versionText) {
  Console& c = ui.console();
  const SlipSettings& slip = ui.settings.slip;
  const PrintControlTotals t = printControlTotals(slip, system.combinationCount);
  c.setWindow(1, 1, Console::kColumns, Console::kRows);
  holdPointerInCorner(ui);
  ui.mouse().hide();
  pageColours(c);
  c.setCursorShape(1);
  c.clearWindow();

  for (int i = 0; i < kBetCount; ++i) {
    drawKeyLabel(ui, 2, 2 + i, kStakeRows[i].keyName, kStakeRows[i].label);
    writeNumber(c, slip.stakes[kStakeRows[i].bet]);
  }
  c.moveCursor(2, 8);
  c.writeText("Totale bolletta  ");
  if (t.slipTotal % kTotalStep != 0 || t.slipTotal > kMaxSlipTotal) c.setBackground(kAlarmBackground);
  writeNumber(c, t.slipTotal);
  c.setBackground(kPageBackground);
  if (t.slipTotal > kBeepAbove) beep(ui);

  for (int i = 0; i < kWheelCount; ++i) {
    drawKeyLabel(ui, 2, 10 + i, kWheelKeys.substr(static_cast<size_t>(i), 1), kWheelLabels[i]);
    c.writeText(slip.wheels[static_cast<size_t>(i)] == 1 ? "   Si" : "No   ");
  }
  drawKeyLabel(ui, 2, 21, "Alt_M", " - Multiple (0-20): ");
  c.writeFormatted("%d", slip.multiple);
  drawKeyLabel(ui, 2, 23, "Alt_S", " - Salva parametri (TUTTI:)");
  drawKeyLabel(ui, 2, 24, "Alt_R", " - Ripristino parametri");
  drawKeyLabel(ui, 2, 25, "Alt_O", " - parametri Originali");

  drawSystemLines(c, system, t);

  drawKeyLabel(ui, 32, 10, "", "Stampo");
  drawKeyLabel(ui, 40, 10, "D", " - Da:    [");
  c.writeFormatted("%ld]", static_cast<long>(slip.firstSlip));
  drawKeyLabel(ui, 55, 10, "A", " - a:    [");
  c.writeFormatted("%ld]", static_cast<long>(slip.lastSlip));
  drawKeyLabel(ui, 32, 11, "Alt_F", " - Fisso: [");
  c.writeFormatted("%d]", values.fixedNumber);
  drawKeyLabel(ui, 55, 11, "Alt_Z", " - Ripetizioni: [");
  c.writeFormatted("%d]", values.repetitions);

  const std::string_view printer = printerName(slip.printerKind);
  drawKeyLabel(ui, 36, 12, "F1", " - Aiuto sull'uso dei comandi");
  drawKeyLabel(ui, 36, 13, "F2", " - Setup stampante ");
  c.writeText(printer);
  drawKeyLabel(ui, 36, 14, "F5", " - Inizio Stampa Marcatto! ");
  c.writeText(versionText);
  drawKeyLabel(ui, 36, 15, "F9", " - Seleziona/Attiva -> ");
  c.writeText(printer);
  drawKeyLabel(ui, 36, 16, "Esc", " - Ferma tutto ed esce !!");
  drawKeyLabel(ui, 36, 22, "Alt_P", " - Stampa bolletta x allineamento");
  drawKeyLabel(ui, 36, 23, "Alt_B", " - Espelli foglio/bolletta in stampa");
  drawKeyLabel(ui, 36, 24, "Alt_K", " - Pausa ogni bolletta: ");
  c.writeText(isYes(slip.pauseEachSlip) ? "Si" : "No");
  drawKeyLabel(ui, 36, 25, "Alt_N", " - Stampo nome e numero seriale: ");
  c.writeText(isYes(slip.printNameSerial) ? "Si" : "No");

  // Every change pauses here, which also spaces out a held key.
  ui.platform.delayMs(kRedrawPauseMs);
}

int printControlScreen(Ui& ui, PrintValues& values, const SystemDescription& system, std::string_view versionText,
                       SlipImage& image) {
  auto redraw = [&] { drawPrintControl(ui, values, system, versionText); };
  redraw();
  for (;;) {
    const EventCode e = nextEvent(ui);
    switch (e) {
      case kNoEvent:
        continue;
      case kEventHelp:
        showHelp(ui, "HELP", kTopic, "HLG", "AIUTO SU:");
        ui.mouse().hide();
        pageColours(ui.console());
        holdPointerInCorner(ui);
        continue;
      case kKeyF2:
      case kKeyAltP:
        if (printerSetupKey(ui, e, system.combinationCount, versionText, image)) redraw();
        continue;
      case kKeyF6:
        // The preview puts the page back as it found it: no redraw.
        slipPreviewWindow(ui, values, system.slips, versionText);
        pageColours(ui.console());
        holdPointerInCorner(ui);
        continue;
      case kKeyAltB:
        ejectSheet(ui);
        holdPointerInCorner(ui);
        continue;
      case kEventEscape:
      case kKeyF5: {
        const int outcome = stakeCheck(ui, e);
        if (outcome != kStay) return outcome;
        redraw();
        continue;
      }
      default:
        if (changeSetting(ui, values, system, e)) redraw();
        continue;
    }
  }
}

}  // namespace marcatto
