#include "numbers/number_grid.h"

#include <algorithm>
#include <string>

#include "ui/events.h"
#include "ui/frame.h"
#include "ui/help_viewer.h"
#include "ui/message_box.h"
#include "ui/result_codes.h"

namespace marcatto {
namespace {

constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;

// The number a word of the grid stands for: its leading digits (0 when it
// has none). Three digits are enough to tell every word above 90 apart.
int leadingDigits(const std::string& word) {
  int n = 0;
  for (size_t i = 0; i < word.size() && i < 3 && word[i] >= '0' && word[i] <= '9'; ++i) n = n * 10 + (word[i] - '0');
  return n;
}

void drawPanelNumbers(Console& c, const NumberList& marks, int highest, int column, bool chosen) {
  c.moveCursor(column, 5);
  for (int n = 1; n <= highest; ++n) {
    if ((marks[static_cast<size_t>(n)] != 0) == chosen) {
      c.writeFormatted(" %02d", n);
    } else {
      c.writeText("   ");
    }
    if (n % 10 == 0) c.moveCursor(column, 5 + n / 10);
  }
}

void toggle(NumberList& marks, int n) { marks[static_cast<size_t>(n)] = marks[static_cast<size_t>(n)] == 0 ? n : 0; }

// Selects 1-n when n is not selected, else clears 1-n.
void setRun(NumberList& marks, int n) {
  const bool select = marks[static_cast<size_t>(n)] == 0;
  for (int i = 1; i <= n; ++i) marks[static_cast<size_t>(i)] = static_cast<int16_t>(select ? i : 0);
}

}  // namespace

void drawNumberGrid(Ui& ui, const NumberList& marks, int highest) {
  Console& c = ui.console();
  highest = std::clamp(highest, 0, kHighestNumber);
  c.setBackground(3);
  // The panels' own colour: a box or a list shown over the grid may have left another.
  c.setForeground(14);
  ui.mouse().hide();
  drawPanelNumbers(c, marks, highest, 5, false);
  const int count =
      static_cast<int>(std::count_if(marks.begin() + 1, marks.begin() + highest + 1, [](int16_t m) { return m != 0; }));
  c.moveCursor(49, 3);
  c.writeFormatted("Scelti (%2d su %2d)", count, highest);
  drawPanelNumbers(c, marks, highest, 45, true);
  ui.mouse().show();
}

int chooseNumbers(Ui& ui, NumberSelection& selection, int highest, const PrintRegion& printRegion) {
  Console& c = ui.console();
  MouseDriver& mouse = ui.mouse();
  highest = std::clamp(highest, 0, kHighestNumber);
  NumberList& marks = selection.numberMarks;
  NumberList& chosen = selection.chosenNumbers;
  const auto upTo = [highest](NumberList& list) { return list.begin() + highest + 1; };

  if (selection.chosenCount == 0) std::fill(chosen.begin(), upTo(chosen), int16_t{0});
  std::fill(marks.begin(), upTo(marks), int16_t{0});
  if (selection.chosenCount != 0) {
    for (int i = 0; i <= highest; ++i) {
      const int n = chosen[static_cast<size_t>(i)];
      if (n >= 0 && n <= highest) marks[static_cast<size_t>(n)] = static_cast<int16_t>(n);
    }
    marks[0] = 0;
  }

  showArchiveSources(ui);
  mouse.hide();
  drawFramedWindow(ui, 3, 3, 37, 15, 3, "Numeri Giocabili  ESC  FINE");
  drawFramedWindow(ui, 43, 3, 77, 15, 3, "Scelti (   su   )  SALVA");
  mouse.show();
  mouse.setPosition(6, 4);
  resetFullScreen(ui);
  drawNumberGrid(ui, marks, highest);

  // A button acts once per press: one held a little too long must not turn
  // the number on and off again. The click that opened the grid counts as held.
  int heldButtons = mouse.status().buttons;
  for (;;) {
    const EventCode e = nextEvent(ui);
    if (e == kEventEnd) break;
    if (e == kEventHelp) {
      showHelp(ui, "HELP", "GET_NUME", "HLG", "AIUTO SU:");
      resetFullScreen(ui);
    } else if (e == kEventLineUp || e == kEventLineDown || e == kEventRight || e == kEventLeft) {
      const MouseState at = mouse.status();
      const int column = at.column + (e == kEventRight) - (e == kEventLeft);
      const int row = at.row + (e == kEventLineDown) - (e == kEventLineUp);
      c.moveCursor(column, row);
      mouse.setPosition(column, row);
    }
    const MouseState s = mouse.status();
    const int pressed = s.buttons & ~heldButtons;
    heldButtons = s.buttons;
    int action = pressed != 0 && (s.buttons == kLeftButton || s.buttons == kRightButton) ? s.buttons : 0;
    if (e == ' ' || e == kEventEnter) action = kLeftButton;
    if (e == kKeyDel) action = kRightButton;
    if (e == kEventPrint && printRegion) printRegion(ui, 43, 3, 77, 15);
    if (e == kEventEscape) {
      selection.chosenCount = -1;
      ui.platform.delayMs(200);
      resetFullScreen(ui);
      return -1;
    }
    // Rows 1 and 2 hold no number; row 3's counts must not act as numbers,
    // while its title words do.
    if (s.row <= 2 || action == 0) continue;
    const std::string word = readWordAtPointer(ui);
    int archiveResult = 0;
    if (const ArchiveSource* source = findArchiveSource(word)) {
      archiveResult =
          loadFromArchive(ui, marks, kArchiveFolder, source->extension, source->title, highest, printRegion);
    } else if (word == kSaveWord) {
      archiveResult = saveArchive(ui, marks, kArchiveFolder, kPersonalExtension, highest);
    }
    // Without the memory to show the list the grid ends as it found the
    // selection. A load or save that failed has said so: the operator stays
    // in the grid with every number picked so far.
    if (archiveResult == kLeftWithEscape) {
      resetFullScreen(ui);
      return selection.chosenCount;
    }
    heldButtons = mouse.status().buttons;
    if (word == "FINE") break;
    const int n = leadingDigits(word);
    if (n >= 1 && n <= highest && s.row >= 4) {
      if (action == kLeftButton) {
        toggle(marks, n);
      } else {
        setRun(marks, n);
      }
      drawNumberGrid(ui, marks, highest);
    }
  }

  int count = 0;
  for (int n = 1; n <= highest; ++n) {
    if (marks[static_cast<size_t>(n)] != 0) chosen[static_cast<size_t>(count++)] = static_cast<int16_t>(n);
  }
  std::fill(chosen.begin() + count, upTo(chosen), int16_t{0});
  selection.chosenCount = static_cast<int16_t>(count);
  resetFullScreen(ui);
  return count;
}

int manualNumbers(Ui& ui, NumberSelection& selection, std::span<uint8_t, 10> combination,
                  const PrintRegion& printRegion) {
  int n = chooseNumbers(ui, selection, kHighestNumber, printRegion);
  while (n > 10) {
    messageBox(ui, "Non puoi giocare pi\x97 di 10 numeri ...", true);
    n = chooseNumbers(ui, selection, kHighestNumber, printRegion);
  }
  if (n == 0) messageBox(ui, "Bolletta vuota !! compilo solo il resto ...", true);
  if (n < 0) return -1;
  for (int i = 0; i < n; ++i)
    combination[static_cast<size_t>(i)] = static_cast<uint8_t>(selection.chosenNumbers[static_cast<size_t>(i)]);
  return n;
}

}  // namespace marcatto
