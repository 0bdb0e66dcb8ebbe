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
#include "platform/ports.h"
#include "ui/ui.h"

namespace marcatto {

constexpr char kPrinterLogName[] = "MARCATTO.LOG";
// A line that would take the log past kPrinterLogLimit moves the log here
// (replacing an older one) and starts it afresh: a run's first failure is
// never trimmed away by the lines after it.
constexpr char kOlderPrinterLogName[] = "MARCATTO.LOG.1";
constexpr uint64_t kPrinterLogLimit = 64 * 1024;

// The reason as the shop reads it, in Italian; one the log does not know
// comes as it is.
std::string printerReasonText(std::string_view reason);

// "2026-12-25 15:04:05 LPT1 /dev/usb/lp0: bolletta 4: non accetta byte entro 5 s\n";
// the job's part is left out when job is empty, the device when it is
// unknown.
std::string printerLogLine(const LocalTime& time, PortKind kind, int port, std::string_view device,
                           std::string_view job, std::string_view reason);

// Appends the line of this failure of the job named job ("bolletta 4"). A
// failure that names no device is put down under the port's mapping.
void logPrinterFailure(Ui& ui, PortKind kind, int port, std::string_view job, const PrinterFailure& failure);

// The log's last count lines, oldest first, without their line ends and
// with control bytes as "?"; none when there is no log.
std::vector<std::string> lastPrinterLogLines(FileSystem& files, size_t count);

}  // namespace marcatto
