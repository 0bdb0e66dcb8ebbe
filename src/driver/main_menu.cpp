/*
 * Runs the main menu as an endless loop: draw it, read a choice, open the chosen system, show the
 * print control screen and print if the operator asks for it. Type 1 takes its numbers from the
 * keyboard; the others take a file from SISTEMI, and types 4 and 5 first ask for a number that
 * selects the file extension. The opened system, the values and the slip image live in Program and
 * pass from step to step there. The loop has no exit of its own: the program ends through
 * exitProgram.
 */
#include "dotmatrix/screen_printout.h"
#include "driver/print_run.h"
#include "driver/program.h"
#include "driver/system_opening.h"
#include "numbers/file_chooser.h"
#include "printcontrol/print_control_screen.h"
#include "settings/settings_file.h"
#include "ui/events.h"
#include "ui/fields.h"
#include "ui/frame.h"
#include "ui/help_viewer.h"

namespace marcatto {
namespace {

constexpr const char* kMenuLines[] = {
    "\n\r  1  Numeri introdotti manualmente", "\n\r  2  Ridotti (Normali/Mixed)", "\n\r  3  Condizionati",
    "\n\r  4  Condotti  (in bolletta X)",     "\n\r  5  N-  (a garanzia X)",      "\n\r  6  Capogioco manuale",
};

void drawMenu(Program& program) {
  Ui& ui = program.ui;
  Console& c = ui.console();
  resetFullScreen(ui);
  drawDesktop(ui);
  // Read again at every drawing, so the saved settings are back in force before the next system is
  // chosen.
  loadSettings(ui);
  ui.mouse().hide();
  drawFramedWindow(ui, 22, 5, 60, 16, 7, "Quale vuoi stampare  ESC");
  c.writeFormatted("\n\r         Marcatto! v.%s", kVersionText);
  c.writeText("\n");
  for (const char* line : kMenuLines) c.writeText(line);
  ui.mouse().reset();
  ui.mouse().show();
  resetFullScreen(ui);
}

}  // namespace

// Restores the screen and ends with status 0. readMenuChoice has no return after calling this and
// would go on reading events if exitProgram came back.
void terminate(Program& program) {
  Ui& ui = program.ui;
  Console& c = ui.console();
  ui.mouse().show();
  resetFullScreen(ui);
  program.screenSave.reset();
  c.setCursorShape(2);
  c.setBackground(0);
  c.setForeground(7);
  c.clearWindow();
  // The index file is closed first, because exitProgram is the last step and nothing after it can
  // release what Program holds.
  program.system.indexStream.reset();
  ui.platform.exitProgram(0);
}

namespace {

// Reads events until the operator picks a system type; ends the program on
// Escape or F10.
int readMenuChoice(Program& program) {
  Ui& ui = program.ui;
  for (;;) {
    EventCode e = nextEvent(ui);
    // The digit becomes the system type itself: '4' - '0' is 4, which mainMenu compares with
    // kCondotto.
    if (e >= '1' && e <= '6') return e - '0';
    if (e == kEventEscape || e == kEventQuit) terminate(program);
    if (e == kEventHelp) {
      showHelp(ui, "HELP", "GO_PRINT", "HLG", "AIUTO SU:");
      // The menu is not redrawn after the help: the viewer puts the cells back, and only the text
      // window has to be reset.
      resetFullScreen(ui);
    }
  }
}

// The slip size of a Condotto or the guarantee of an N- system, as the
// index extension (O2I-O9I, O1I for 10; N2I-N9I); empty after Escape.
std::string askIndexExtension(Program& program, int type) {
  Ui& ui = program.ui;
  Console& c = ui.console();
  const bool condotto = type == kCondotto;
  drawFramedWindow(ui, 23, 17, 59, 21, 3, condotto ? "In bolletta da ??" : "A granzia di ??");
  c.writeText(condotto ? "\n\r (2=Ambo) 2 3 4 5 6 7 8 9 10 : " : "\n\r (2=Ambo) 2 3 4 5 6 7 8 9 : ");
  c.setCursorShape(1);
  const uint8_t key = keyChoice(ui, condotto ? "234567891" : "23456789", true, condotto ? "BOLLdi" : "GARdi");
  c.setCursorShape(0);
  if (key == kChoiceEscape) return std::string();
  ui.platform.delayMs(200);
  if (condotto && key == '1') {
    // The key 1 stands for 10.
    c.setForeground(14);
    c.writeText("0");
    c.setForeground(0);
    ui.platform.delayMs(500);
  }
  // Key 7 gives O7I for a Condotto and N7I for an N- system; key 1 gives 10 and so O1I. An N-
  // system never gets 10, since 1 is not among its keys.
  return indexExtension(condotto ? kCondotto : kNSystem, key == '1' ? 10 : key - '0');
}

}  // namespace

void mainMenu(Program& program) {
  Ui& ui = program.ui;
  for (;;) {
    drawMenu(program);
    const int type = readMenuChoice(program);
    if (type == kManual) {
      // A negative count means that the entry was abandoned, and the menu is drawn again.
      const int count = manualNumbers(ui, program.numbers, program.combination.numbers, printScreenRegion);
      if (count >= 0) {
        // Must be set before printing: runPrint copies this combination at its start and gives the
        // copy back for every slip number of type 1.
        program.combination.count = static_cast<int16_t>(count);
        openManualSystem(program);
        if (printControlScreen(ui, program.values, describeSystem(program), kVersionText, program.slipImage) ==
            kStartPrinting) {
          runPrint(program);
        }
      }
      continue;
    }
    std::string extension = indexExtension(static_cast<SystemType>(type));
    if (type == kCondotto || type == kNSystem) {
      extension = askIndexExtension(program, type);
      if (extension.empty()) continue;
    }
    std::string name;
    const int chosen = chooseFile(ui, "SISTEMI", extension, "Scegli un sistema per la stampa", name, printScreenRegion);
    if (chosen == kChooserCancelled) {
      ui.console().setCursorShape(0);
      continue;
    }
    if (chosen == kLeftWithEscape) ui.platform.exitProgram(1, "memoria insufficiente per la scelta del sistema");
    // The order of the conditions matters: the control screen describes the opened system, so it
    // appears only after kOpened. A failed opening or a count stopped with Escape skips it and
    // still reaches the reset below.
    if (openChosenSystem(program, static_cast<SystemType>(type), name, extension) == Opening::kOpened &&
        printControlScreen(ui, program.values, describeSystem(program), kVersionText, program.slipImage) ==
            kStartPrinting) {
      runPrint(program);
    }
    // Every path ends here: the menu closes the index file.
    program.system.indexStream.reset();
  }
}

}  // namespace marcatto
