// What stands behind each printer port, found out without printing: where
// LPT1-4 and COM1-4 lead (MARCATTO_LPTn / MARCATTO_COMn or the default),
// whether that exists and may be written by this user, and why not, and
// the status a parallel or USB printer answers. Nothing is written and no
// spooler command is run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/device.h"

namespace marcatto {

using EnvironmentReader = std::function<std::optional<std::string>(const char*)>;

enum class PortTarget {
  kMissing,         // a path that does not exist and will not be created (under /dev, or no folder)
  kNewPrintFile,    // a path that does not exist yet: the first job creates it
  kPrintFile,       // a regular file, appended to
  kPrinterDevice,   // a parallel port or a USB printer (it answers a status)
  kSerialDevice,    // a terminal line (/dev/ttyS0, /dev/ttyUSB0)
  kOtherDevice,     // another character device (/dev/null)
  kFifo,
  kFolder,          // a folder or anything else that cannot take bytes
  kCommand,         // "|command"
};

struct PortProbe {
  PortKind kind = PortKind::Lpt;
  int index = 0;             // 0-3
  std::string variable;      // "MARCATTO_LPT1"
  std::string mapping;       // the path or "|command"
  bool fromEnvironment = false;  // false: the default mapping
  PortTarget target = PortTarget::kMissing;
  bool writable = false;     // it opened for writing (or its folder takes a new file)
  int error = 0;             // errno of the failed open or look-up; 0 when none failed
  // The owning group of a device, and whether this user belongs to it in
  // the group database and in this very process (a group just added counts
  // only after logging in again).
  std::string group;
  bool userInGroup = false;
  bool processInGroup = false;
  bool groupMayWrite = false;  // the device's mode lets its group write
  // The BIOS status byte of a parallel or USB printer that opened.
  std::optional<uint8_t> status;
  // A command's program (its first word) and whether it was found on PATH.
  std::string program;
  bool programFound = false;
};

// Looks at port index (0-3) of the kind through the environment; opens a
// device or FIFO for writing without blocking and closes it at once.
PortProbe probePort(PortKind kind, int index, const EnvironmentReader& getEnv);

// Whether a print job to this port can get through now: it is writable, a
// printer that answers a status answers exactly ready (0x90), a command's
// program exists.
bool portUsable(const PortProbe& probe);

}  // namespace marcatto
