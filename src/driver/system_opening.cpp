#include "driver/system_opening.h"

#include <string>

#include "driver/combination_count.h"
#include "ui/events.h"
#include "ui/frame.h"

namespace marcatto {
namespace {

[[noreturn]] void cannotOpen(Program& program, const char* format, const std::string& path) {
  program.ui.console().writeFormatted(format, path.c_str());
  // The system was most likely picked with a click: its button, still down,
  // would answer at once and the program would end unread.
  waitForAnswer(program.ui);
  terminate(program);
}

}  // namespace

Opening openChosenSystem(Program& program, SystemType type, std::string_view name, std::string_view extension) {
  Ui& ui = program.ui;
  Console& c = ui.console();
  FileSystem& files = ui.platform.files();
  OpenSystem& system = program.system;
  system.indexStream.reset();
  system.systemType = type;
  system.systemName = name;

  if (type == kRidotto || type == kCondizionato) {
    const std::string headerPath = systemFilePath(name, headerExtension(type));
    bool opened = false;
    if (type == kRidotto) {
      if (std::optional<RidottoHeader> header = readRidottoHeader(files, headerPath)) {
        takeRidottoHeader(system, *header);
        opened = true;
      }
    } else if (std::optional<CondizionatoHeader> header = readCondizionatoHeader(files, headerPath)) {
      takeCondizionatoHeader(system, *header, program.chosenNumbers);
      opened = true;
    }
    if (!opened) {
      beep(ui);
      cannotOpen(program, "\n\r Errore apertura file intestazione [%s]\n\r Spoglio non possibile !", headerPath);
    }
  }

  const std::string indexPath = systemFilePath(name, extension);
  if (type == kCondotto || type == kNSystem || type == kCapogioco) {
    const CountResult counted = countSystemCombinations(ui, indexPath);
    if (counted.outcome == CountOutcome::kStopped) return Opening::kBackToMenu;
    if (counted.outcome == CountOutcome::kCannotOpen) {
      c.writeFormatted("\n\n\rErrore di apertura del file [%s]\n\r", indexPath.c_str());
      waitForAnswer(ui);
    }
    takeCountedSystem(system, counted.outcome == CountOutcome::kCounted ? counted.count : 1);
  }
  ui.settings.slip.lastSlip = system.combinationCount;

  system.indexStream = openIndexStream(files, indexPath);
  if (!system.indexStream) cannotOpen(program, "\n\r Errore apertura file indici [%s]", indexPath);

  if (type == kRidotto) {
    // A Ridotto's positions need the numbers chosen on the grid, which is
    // not here yet: back to the menu.
    system.indexStream.reset();
    return Opening::kBackToMenu;
  }
  return Opening::kOpened;
}

}  // namespace marcatto
