/*
 * Fills program.system for the chosen system and leaves its index stream open for the slips. A
 * Ridotto or Condizionato takes its data from a header file; a Condotto, N-system or Capogioco has
 * its combinations counted from the index file. Only then is the last slip set and the index
 * opened, and a Ridotto asks for its numbers at the very end. An unopenable file ends the program,
 * while an operator who goes back, or a damaged header, leads to the menu with no stream open.
 */
#include "driver/system_opening.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "dotmatrix/screen_printout.h"
#include "driver/combination_count.h"
#include "ui/events.h"
#include "ui/frame.h"
#include "ui/message_box.h"

namespace marcatto {
namespace {

// The format must hold exactly one %s, which takes the path. Callers rely on this not returning:
// openChosenSystem goes on as if the header was taken or the stream is open.
[[noreturn]] void cannotOpen(Program& program, const char* format, const std::string& path) {
  program.ui.console().writeFormatted(format, path.c_str());
  // The system was most likely picked with a click: its button, still down,
  // would answer at once and the program would end unread.
  waitForAnswer(program.ui);
  terminate(program);
}

// The Ridotto's numbers on the grid, over the saved screen, until the
// operator gives as many as the system is built on; false when they left.
bool chooseRidottoNumbers(Program& program) {
  Ui& ui = program.ui;
  ScreenCopy& screen = *program.screenSave;
  ui.mouse().hide();
  ui.console().setForeground(0);
  screen.saveScreen(ui);
  ui.mouse().show();
  const int needed = program.system.numbersNeeded;
  // Room for any int: 8 characters, up to 11 for the number, 10 more and the closing NUL make 30.
  char message[32];
  std::snprintf(message, sizeof message, "Servono %d numeri !!", needed);
  for (;;) {
    // With 12 needed and 9 chosen, the message appears, the saved screen is put back and the grid
    // opens again on the same program.numbers. Only an exact count returns true; Escape at the
    // message or a count of -1 returns false.
    const int count = chooseNumbers(ui, program.numbers, kHighestNumber, printScreenRegion);
    if (count != needed && messageBox(ui, message, true) == kEventEscape) return false;
    ui.mouse().hide();
    screen.restoreScreen(ui);
    ui.mouse().show();
    if (count == -1) return false;
    if (count == needed) return true;
  }
}

// "Intestazione danneggiata [SISTEMI\RID12.RH]: -5 numeri (1-90)": at
// most 73 characters for the longest name and count.
std::string damagedHeader(const std::string& path, const RidottoHeader& header, RidottoHeaderFault fault,
                          size_t bytesRead) {
  std::string text = "Intestazione danneggiata [" + path + "]: ";
  switch (fault) {
    case RidottoHeaderFault::kCutShort:
      return text + std::to_string(bytesRead) + " byte su " + std::to_string(kRidottoHeaderBytes);
    case RidottoHeaderFault::kNumbers:
      return text + std::to_string(header.numbersCount) + " numeri (1-90)";
    default:
      return text + std::to_string(header.combinationCount) + " combinazioni";
  }
}

}  // namespace

// Drops the stream and path of a system opened earlier, so that describeSystem gives an empty
// index path and the slip comes from program.combination.
void openManualSystem(Program& program) {
  OpenSystem& system = program.system;
  system.indexStream.reset();
  system.indexPath.clear();
  system.systemType = kManual;
  takeManualSystem(system);
  program.ui.settings.slip.firstSlip = 1;
  program.ui.settings.slip.lastSlip = 1;
}

Opening openChosenSystem(Program& program, SystemType type, std::string_view name, std::string_view extension) {
  Ui& ui = program.ui;
  Console& c = ui.console();
  FileSystem& files = ui.platform.files();
  OpenSystem& system = program.system;
  // The earlier stream goes first, so each return to the menu below leaves none open. The type and
  // name are already the new ones by then.
  system.indexStream.reset();
  system.systemType = type;
  system.systemName = name;

  if (type == kRidotto || type == kCondizionato) {
    const std::string headerPath = systemFilePath(name, headerExtension(type));
    bool opened = false;
    if (type == kRidotto) {
      size_t bytesRead = 0;
      if (std::optional<RidottoHeader> header = readRidottoHeader(files, headerPath, &bytesRead)) {
        // A header that asks for what cannot be given is said, not taken:
        // the grid would ask for 0 or -5 numbers for ever.
        if (const RidottoHeaderFault fault = ridottoHeaderFault(*header, bytesRead);
            fault != RidottoHeaderFault::kNone) {
          beep(ui);
          messageBox(ui, damagedHeader(headerPath, *header, fault, bytesRead), true);
          return Opening::kBackToMenu;
        }
        takeRidottoHeader(system, *header);
        opened = true;
      }
    } else if (std::optional<CondizionatoHeader> header = readCondizionatoHeader(files, headerPath)) {
      takeCondizionatoHeader(system, *header, program.chosenNumbers);
      opened = true;
    }
    // Reached with opened false only when the header could not be read at all; a Ridotto header
    // that was read but is damaged has already gone back to the menu.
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
    // An index that could not be opened counts as 1 here and does not end the program yet:
    // openIndexStream below tries the same path and decides.
    takeCountedSystem(system, counted.outcome == CountOutcome::kCounted ? counted.count : 1);
  }
  // Must come after the take... calls above, which fill in the system, or the last slip would be
  // that of the system opened before.
  ui.settings.slip.lastSlip = system.combinationCount;

  system.indexPath = indexPath;
  system.indexStream = openIndexStream(files, indexPath);
  if (!system.indexStream) cannotOpen(program, "\n\r Errore apertura file indici [%s]", indexPath);

  // Asked once the index is open, so nobody fills in the grid for a system that cannot be read.
  // Leaving the grid closes the stream again.
  if (type == kRidotto && !chooseRidottoNumbers(program)) {
    system.indexStream.reset();
    return Opening::kBackToMenu;
  }
  return Opening::kOpened;
}

SystemDescription describeSystem(const Program& program) {
  const OpenSystem& system = program.system;
  SystemDescription d;
  d.systemType = system.systemType;
  d.systemName = std::string(system.systemName.view());
  d.producerText = std::string(system.producerText.view());
  d.dateText = std::string(system.dateText.view());
  d.combinationCount = system.combinationCount;
  d.ridottoGuarantee = system.ridottoHeader.guarantee;
  d.ridottoCoverage = system.ridottoHeader.coverage;
  d.slips.systemType = system.systemType;
  d.slips.systemName = d.systemName;
  d.slips.indexPath = system.indexPath;
  d.slips.manual = program.combination;
  // The destination must be at least as long as program.chosenNumbers, since std::copy checks no
  // bounds.
  std::copy(program.chosenNumbers.begin(), program.chosenNumbers.end(), d.slips.chosenNumbers.begin());
  d.slips.agencyLabel = kAgencyLabel;
  return d;
}

}  // namespace marcatto
