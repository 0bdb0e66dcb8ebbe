// MARCATTO.LOG in the working folder: one line for every printer failure
// the operator was told of (or would have been), with the time, the port,
// the device, the job and the reason, so the shop can tell afterwards what
// happened once the box was closed. Writing it is best effort: a log that
// cannot be written is skipped without a word and never holds a print job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.h"
#include "platform/platform.h"
#include "ui/ui.h"

namespace marcatto {

constexpr char kPrinterLogName[] = "MARCATTO.LOG";
// Once a new line would take the log past this size, only its newer half
// (whole lines) is kept, followed by the new line.
constexpr uint64_t kPrinterLogLimit = 64 * 1024;

// Names the print job in the log's lines while it lives ("bolletta 4",
// numbered with setNumber); the name before it comes back at its end.
class PrinterJobName {
 public:
  PrinterJobName(Ui& ui, std::string name) : ui_(ui), previous_(std::move(ui.printJob)) {
    ui.printJob = {std::move(name), -1};
  }
  ~PrinterJobName() { ui_.printJob = std::move(previous_); }
  PrinterJobName(const PrinterJobName&) = delete;
  PrinterJobName& operator=(const PrinterJobName&) = delete;
  void setNumber(int64_t number) { ui_.printJob.number = number; }

 private:
  Ui& ui_;
  Ui::PrintJob previous_;
};

// The reason as the shop reads it, in Italian; one the log does not know
// comes as it is.
std::string printerReasonText(std::string_view reason);

// "2026-12-25 15:04:05 LPT1 /dev/usb/lp0: bolletta 4: non accetta byte entro 5 s\n";
// the job's part is left out when job is empty, the device when it is
// unknown.
std::string printerLogLine(const LocalTime& time, PortKind kind, int port, std::string_view device,
                           std::string_view job, std::string_view reason);

// Appends the line of this failure, for the job ui.printJob names. A failure
// that names no device is put down under the port's mapping.
void logPrinterFailure(Ui& ui, PortKind kind, int port, const PrinterFailure& failure);

// The log's last count lines, oldest first, without their line ends and
// with control bytes as "?"; none when there is no log.
std::vector<std::string> lastPrinterLogLines(FileSystem& files, size_t count);

}  // namespace marcatto
