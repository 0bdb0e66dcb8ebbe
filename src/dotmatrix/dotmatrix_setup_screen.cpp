#include "dotmatrix/dotmatrix_setup_screen.h"

#include <algorithm>
#include <string>

#include "dotmatrix/dotmatrix_print.h"
#include "dotmatrix/slip_bytes.h"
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
constexpr int kPageForeground = 0;
constexpr int kPageBackground = 7;
constexpr int kFieldForeground = 14;
constexpr int kSpacingMaximum = 216;
constexpr int32_t kTestSlipNumber = 12345;
constexpr std::string_view kTestSystemName = "Centraggio";

// One line per spacing entry, in the order of `spacing`; the number in
// brackets is the entry's factory value, which its field proposes.
struct SpacingLine {
  uint8_t key;
  int column, row;
  std::string_view label;
  int direction;  // the only direction in which the key acts
};
constexpr SpacingLine kSpacingLines[kSpacingCount] = {
    {'0', 2, 4, " - 50-100      ( 3): ", kVerticale},
    {'1', 2, 5, " - 500-1000    ( 7): ", kVerticale},
    {'2', 2, 6, " - 5000-10000  (11): ", kVerticale},
    {'3', 2, 7, " - Ruote-50000 ( 2): ", kVerticale},
    {'4', 2, 8, " - Seriale-Num (14): ", kVerticale},
    {'5', 2, 12, " - 100-50      ( 3): ", kVerticaleInverso},
    {'6', 2, 13, " - 1000-500    ( 8): ", kVerticaleInverso},
    {'7', 2, 14, " - 10000-5000  (11): ", kVerticaleInverso},
    {'8', 2, 15, " - Ruote-50000 ( 1): ", kVerticaleInverso},
    {'9', 2, 16, " - Seriale-Num ( 4): ", kVerticaleInverso},
    {'A', 36, 4, " - Ruote-50000 (3): ", kOrizzontale},
    {'B', 36, 5, " - 10000-5000  (5): ", kOrizzontale},
    {'C', 36, 6, " - 1000-500    (4): ", kOrizzontale},
    {'D', 36, 7, " - 100-50      (2): ", kOrizzontale},
    {'E', 36, 12, " - 10000-5000 (12): ", kOrizzontaleInverso},
    {'F', 36, 13, " - 1000-500   ( 7): ", kOrizzontaleInverso},
    {'G', 36, 14, " - 100-50     ( 4): ", kOrizzontaleInverso},
};

struct DirectionHeader {
  int direction;
  int column, row;
};
constexpr DirectionHeader kHeaders[] = {
    {kVerticale, 2, 2},
    {kVerticaleInverso, 2, 10},
    {kOrizzontale, 36, 2},
    {kOrizzontaleInverso, 36, 10},
};

// Indexed by `printDirection` 1-4.
constexpr std::string_view kDirectionNames[] = {"?", "Verticale", "Orizzontale", "Verticale INVerso",
                                                "Orizzontale INVerso"};
bool knownDirection(int direction) { return direction >= kVerticale && direction <= kOrizzontaleInverso; }
std::string_view directionName(int direction) { return kDirectionNames[knownDirection(direction) ? direction : 0]; }

// The three offsets: their fields start from the current value, and
// their ranges hold -1, so an Escape in the field stores -1.
struct OffsetLine {
  int key;
  int row;
  std::string_view keyName;
  std::string_view label;
  int32_t minimum, maximum;
  int16_t SlipSettings::*value;
};
constexpr int kRightColumn = 36;
constexpr OffsetLine kOffsetLines[] = {
    {kKeyAltX, 17, "Alt_X", " - Spostamento laterale: ", -216, 32000, &SlipSettings::lateralShift},
    {kKeyAltJ, 18, "Alt_J", " - Laterale (fine): ", -216, 216, &SlipSettings::lateralFine},
    {kKeyAltY, 19, "Alt_Y", " - Spostamento dall'alto (fine): ", -216, 216, &SlipSettings::topFine},
};

void pageColours(Console& c) {
  c.setForeground(kPageForeground);
  c.setBackground(kPageBackground);
}

// The field's prompt repeats the line's key and label, all in black. The
// field writes its proposal over the value shown, so the old value's digits
// are blanked first (up to the field's width, within the row): a proposed 2
// over a shown 100 must not read as 200.
int32_t askNumber(Ui& ui, int column, int row, std::string_view prompt, int32_t minimum, int32_t maximum,
                  int32_t proposed) {
  constexpr int kFieldWidth = 9;
  Console& c = ui.console();
  pageColours(c);
  c.moveCursor(column, row);
  c.writeText(prompt);
  const int field = column + static_cast<int>(prompt.size());
  c.writeText(std::string(static_cast<size_t>(std::min(kFieldWidth, Console::kColumns + 1 - field)), ' '));
  c.moveCursor(field, row);
  return numberField(ui, false, minimum, maximum, proposed, kTopic, kFieldForeground, kPageBackground, kPageForeground,
                     WindowRect{});
}

// A spacing key of the active direction; false for any other event.
bool editSpacing(Ui& ui, EventCode e) {
  const int direction = ui.settings.slip.printDirection;
  for (int i = 0; i < kSpacingCount; ++i) {
    const SpacingLine& line = kSpacingLines[i];
    if (e != line.key || direction != line.direction) continue;
    const std::string prompt = std::string(1, static_cast<char>(line.key)) + std::string(line.label);
    const int32_t v = askNumber(ui, line.column, line.row, prompt, 0, kSpacingMaximum, SpacingTable{}.spacing[i]);
    // Escape gives -1, below the range: the entry stays as it was.
    if (v >= 0) ui.settings.spacing.spacing[i] = static_cast<int16_t>(v);
    return true;
  }
  return false;
}

bool editOffset(Ui& ui, EventCode e) {
  for (const OffsetLine& line : kOffsetLines) {
    if (e != line.key) continue;
    int16_t& value = ui.settings.slip.*line.value;
    value =
        static_cast<int16_t>(askNumber(ui, kRightColumn, line.row, std::string(line.keyName) + std::string(line.label),
                                       line.minimum, line.maximum, value));
    return true;
  }
  return false;
}

// The cycles step from the last value to the first; a value that an edited
// file left outside the cycle steps to the first as well.
uint8_t nextDirection(uint8_t direction) {
  return static_cast<uint8_t>(direction >= kVerticale && direction < kOrizzontaleInverso ? direction + 1 : kVerticale);
}
uint8_t nextLptPort(uint8_t port) { return static_cast<uint8_t>(port < 3 ? port + 1 : 0); }

// The keys that change something and redraw; false for any other event.
bool act(Ui& ui, EventCode e, int32_t combinationCount) {
  SlipSettings& slip = ui.settings.slip;
  if (editSpacing(ui, e) || editOffset(ui, e)) return true;
  switch (e) {
    case kKeyAltF:
      slip.paperSensor = toggled(slip.paperSensor);
      return true;
    case kKeyAltI:
      slip.forceEject = slip.forceEject == 0 ? 1 : 0;
      return true;
    case kKeyAltL:
      slip.forceCarriageReturn = toggled(slip.forceCarriageReturn);
      return true;
    case kKeyAltV:
      slip.printDirection = nextDirection(slip.printDirection);
      return true;
    case kKeyAltU:
      slip.lptPort = nextLptPort(slip.lptPort);
      return true;
    case kKeyAltS:
    case kKeyAltR:
    case kKeyAltO:
      settingsCommand(ui, e, combinationCount);
      ui.console().setBackground(kPageBackground);
      return true;
    default:
      return false;
  }
}

}  // namespace

void drawDotMatrixSetup(Ui& ui) {
  Console& c = ui.console();
  const SlipSettings& slip = ui.settings.slip;
  c.setWindow(1, 1, Console::kColumns, Console::kRows);
  pageColours(c);
  c.clearWindow();

  for (const DirectionHeader& header : kHeaders) {
    const std::string_view name = directionName(header.direction);
    if (header.direction == slip.printDirection) {
      drawKeyLabel(ui, header.column, header.row, name, " (Spazio tra)");
    } else {
      drawKeyLabel(ui, header.column, header.row, "", std::string(name) + " (Spazio tra)");
    }
  }
  for (int i = 0; i < kSpacingCount; ++i) {
    const SpacingLine& line = kSpacingLines[i];
    drawKeyLabel(ui, line.column, line.row, std::string(1, static_cast<char>(line.key)), line.label);
    c.writeFormatted("%d", ui.settings.spacing.spacing[i]);
  }
  for (const OffsetLine& line : kOffsetLines) {
    drawKeyLabel(ui, kRightColumn, line.row, line.keyName, line.label);
    c.writeFormatted("%d", slip.*line.value);
  }
  drawKeyLabel(ui, kRightColumn, 20, "Alt_F", " - Sensore fine carta: ");
  c.writeText(isYes(slip.paperSensor) ? "Abilitato" : "Disabilitato");
  drawKeyLabel(ui, kRightColumn, 21, "Alt_I", " - Espulsione forzata fine bolletta: ");
  c.writeText(slip.forceEject == 1 ? "Si" : "No");
  drawKeyLabel(ui, kRightColumn, 22, "Alt_L", " - Ritorno del carrello forzato: ");
  c.writeText(isYes(slip.forceCarriageReturn) ? "Si" : "No");
  drawKeyLabel(ui, kRightColumn, 23, "Alt_V", " - Verso di stampa: ");
  c.writeText(directionName(slip.printDirection));
  drawKeyLabel(ui, kRightColumn, 24, "Alt_U", " - Stampa su: LPT");
  c.writeFormatted("%d", slip.lptPort + 1);

  drawKeyLabel(ui, 2, 19, " F1  ", " - Aiuto all'impostazione");
  drawKeyLabel(ui, 2, 20, " Esc ", " - Ritorno menu' precedente");
  drawKeyLabel(ui, 2, 22, "Alt_S", " - Salva parametri (TUTTI:)");
  drawKeyLabel(ui, 2, 23, "Alt_R", " - Ripristino parametri");
  drawKeyLabel(ui, 2, 24, "Alt_O", " - parametri Originali");
}

int dotMatrixSetupScreen(Ui& ui, int32_t combinationCount) {
  ScreenCopy copy(ui);
  if (!copy.ok()) return kEventEscape;
  ui.mouse().hide();
  // The print-control page holds the pointer in its top-left cell; here a
  // click on any word acts as its first character, so the pointer must
  // reach the whole screen. The page holds it again when it gets back.
  ui.mouse().confine(0, 0, Console::kColumns - 1, Console::kRows - 1);
  pageColours(ui.console());
  copy.saveScreen(ui);
  drawDotMatrixSetup(ui);
  for (;;) {
    const EventCode e = nextEvent(ui);
    if (e == kEventEscape) break;
    if (e == kEventHelp) {
      showHelp(ui, "HELP", kTopic, "HLG", "AIUTO SU:");
      pageColours(ui.console());
      continue;
    }
    if (act(ui, e, combinationCount)) drawDotMatrixSetup(ui);
  }
  ui.mouse().show();
  copy.restoreScreen(ui);
  return 0;
}

int printDotMatrixTestSlip(Ui& ui, SlipImage& image, std::string_view versionText) {
  Console& c = ui.console();
  auto progressWindow = [&c] {
    c.setWindow(36, 16, 77, 21);
    c.clearWindow();
  };
  c.setBackground(0);
  progressWindow();
  fillSlipTestPattern(image);
  c.setForeground(14);
  c.writeText("\n\n\r Sto spedendo la bolletta\n\r di prova alla stampante!");
  // A printer that is not ready, or an Escape, has been reported by the job.
  printDotMatrixSlip(ui, image, ui.settings.slip.printDirection, kTestSlipNumber, kTestSystemName, versionText);
  c.setBackground(kPageBackground);
  ui.platform.delayMs(1000);
  progressWindow();
  resetFullScreen(ui);
  return 0;
}

}  // namespace marcatto
