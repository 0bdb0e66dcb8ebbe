// What stands behind each printer port, found out without printing: where
// LPT1-4 and COM1-4 lead (MARCATTO_LPTn / MARCATTO_COMn or the default),
// whether that exists and may be written by this user, and why not, and
// the status a parallel or USB printer answers; for an lp or lpr command,
// whether its print queue exists, is enabled and accepts jobs (asked of
// lpstat). Nothing is written and no spooler command is run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/device.h"

namespace marcatto {

enum class PortTarget {
  kMissing,        // a path that does not exist and will not be created (under /dev, or no folder)
  kNewPrintFile,   // a path that does not exist yet: the first job creates it
  kPrintFile,      // a regular file, appended to
  kPrinterDevice,  // a parallel port or a USB printer (it answers a status)
  kSerialDevice,   // a terminal line (/dev/ttyS0, /dev/ttyUSB0)
  kOtherDevice,    // another character device (/dev/null)
  kFifo,
  kFolder,       // a folder or anything else that cannot take bytes
  kCommand,      // "|command"
  kProgramFile,  // one of the program's own files: never a printer
};

// A print queue behind an lp or lpr command, as lpstat tells it.
struct PrintQueue {
  std::string name;          // empty: the command names none and there is no default
  bool named = false;        // named in the command (-d, -P); else the default
  bool lpstatFound = false;  // false: nothing could be asked
  bool answered = false;     // the print system answered (its scheduler runs)
  bool exists = false;
  bool enabled = false;
  bool accepting = false;
  std::string said;  // lpstat's own words when it did not answer (a line)
  // Whether a job sent there now gets printed (or cannot be told: no lpstat).
  bool usable() const { return !lpstatFound || (answered && exists && enabled && accepting); }
};

struct PortProbe {
  PortKind kind = PortKind::Lpt;
  int index = 0;                 // 0-3
  std::string variable;          // "MARCATTO_LPT1"
  std::string mapping;           // the path or "|command"
  bool fromEnvironment = false;  // false: the default mapping
  PortTarget target = PortTarget::kMissing;
  bool writable = false;  // it opened for writing (or its folder takes a new file)
  int error = 0;          // errno of the failed open or look-up; 0 when none failed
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
  // The queue of an lp or lpr command.
  std::optional<PrintQueue> queue;
  // Why the device layer refuses the mapping (one of the program's own
  // files, a link whose target is not there).
  std::string refusal;
  // A print file's owner, when it is not this user.
  std::string owner;
};

// The queue an lp or lpr command prints to ("-d Q", "-dQ", "-P Q", "-PQ");
// empty when it names none. Exposed for tests.
std::string queueNamedIn(const std::string& command);

// Looks at port index (0-3) of the kind through the environment; opens a
// device or FIFO for writing without blocking and closes it at once. The
// program's own files (folders) are refused as the print job would. For
// lp and lpr, lpstat (found on getEnv's PATH, run with LC_ALL=C and a
// time-out) is asked about the queue: named in the command, else LPDEST,
// PRINTER or the print system's default.
PortProbe probePort(PortKind kind, int index, const EnvironmentReader& getEnv, const ProgramFolders& folders);

// Whether a print job to this port can get through now: it is writable, a
// printer that answers a status answers exactly ready (0x90), a command's
// program exists and its print queue (when lpstat could be asked) exists,
// is enabled and accepts jobs.
bool portUsable(const PortProbe& probe);

}  // namespace marcatto
