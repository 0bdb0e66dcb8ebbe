#include "driver/print_run.h"

#include <optional>
#include <string_view>

#include "dotmatrix/dotmatrix_print.h"
#include "serialslip/serial_slip.h"
#include "ui/events.h"
#include "ui/numbered_text.h"
#include "ui/printer_log.h"

namespace marcatto {
namespace {

void selectProgressWindow(Console& c) { c.setWindow(36, 16, 77, 21); }

// The next combination into program.combination; false once the stream has
// ended (type 1 always has its one manual combination).
bool nextCombination(Program& program, const Combination& manual) {
  if (program.system.systemType == kManual) {
    program.combination = manual;
    return true;
  }
  if (!program.system.indexStream) return false;
  return program.system.indexStream->readCombination(program.combination) >= 0;
}

}  // namespace

void runPrint(Program& program) {
  Ui& ui = program.ui;
  Console& c = ui.console();
  const SlipSettings& slip = ui.settings.slip;
  const int printerKind = slip.printerKind;
  const Combination manual = program.combination;
  SerialSlipRecord record;

  selectProgressWindow(c);
  c.setBackground(0);
  c.clearWindow();
  // Each road's slip is composed once for the run; only its numbers change
  // from slip to slip.
  std::optional<SlipStream> stream;
  // However the run ends, its job ends with it: a spooler command gets the
  // end of its input and prints it now, not when the program ends.
  std::optional<PrinterJob> job;
  if (printerKind == kDotMatrixPrinter || printerKind == kSerialSlipPrinter) {
    job.emplace(ui, printerKind == kDotMatrixPrinter ? PortKind::Lpt : PortKind::Com, "bolletta",
                PrinterJob::OnEscape::StopMessage);
  }
  if (printerKind == kDotMatrixPrinter) {
    composeSlipFields(program.slipImage, ui.settings);
    stream.emplace(ui.settings, slip.printDirection, program.system.systemName.view(), kVersionText);
    stream->lookAtRows(kNumberTopRow, kNumberTopRow + kNumberRows - 1);  // the slips differ in their numbers alone
  } else if (printerKind == kSerialSlipPrinter) {
    buildSerialSlip(record, ui.settings, {}, 0, kVersionText, kAgencyLabel);
  }

  // Written for every copy, without stdio.
  NumberedText progressLine("\n\r Bolletta ", " in stampa ... ");

  // 64 bits: a lastSlip of INT32_MAX from an edited file must not overflow the count.
  for (int64_t number = 1; number <= slip.lastSlip; ++number) {
    const int32_t slipNumber = static_cast<int32_t>(number);
    const bool inRange = slip.firstSlip <= slipNumber && slipNumber <= slip.lastSlip;
    if (inRange) {
      selectProgressWindow(c);
      c.setForeground(14);
      if (isYes(slip.pauseEachSlip)) {
        c.writeFormatted("\n\r Per stampare la bolletta [%d] ...\n\r premi un tasto !", slipNumber);
        if (waitKey(ui) == kKeyEscape) {
          if (job) job->stopQuietly();
          return;
        }
      } else if (nextEvent(ui) == kEventEscape) {
        if (job) job->stopQuietly();
        return;
      }
    }
    // Once the stream has ended no slip number can print anything more: a
    // header that overstates its count ends the run here, not millions of
    // empty slip numbers later.
    if (!nextCombination(program, manual)) return;
    Combination& combination = program.combination;
    clearSlipNumbers(program.slipImage);
    completeSlipNumbers(combination, program.system.systemType, program.chosenNumbers, program.values.fixedNumber);
    markSlipNumbers(program.slipImage, combination.numbers, combination.count);
    if (printerKind == kSerialSlipPrinter) setSerialNumbers(record, combination.numbers, combination.count);

    for (int copy = 0; copy < program.values.repetitions; ++copy) {
      if (!inRange) continue;
      c.writeText(progressLine.show(slipNumber));
      if (!job) continue;  // a printer kind that has no road: nothing is sent
      job->setSlip(slipNumber);
      if (printerKind == kDotMatrixPrinter) {
        if (printDotMatrixSlip(*job, program.slipImage, *stream, slipNumber) == kPrintStopped) return;
      } else if (sendSerialSlip(*job, record) == kSerialStopped) {
        return;
      }
    }
  }
}

}  // namespace marcatto
