// The one place where bytes leave for a printer or a serial line, and the
// mapping of the DOS ports LPT1-4 / COM1-4 onto Linux devices.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace marcatto {

enum class PortKind { Lpt, Com };

// BIOS printer status bits (interrupt 0x17). Only exactly kPrinterReady is
// ready: not busy, selected, no time-out, no I/O error, paper present.
constexpr uint8_t kStatusTimeOut = 0x01;
constexpr uint8_t kStatusIoError = 0x08;
constexpr uint8_t kStatusSelected = 0x10;
constexpr uint8_t kStatusPaperOut = 0x20;
constexpr uint8_t kStatusAcknowledge = 0x40;
constexpr uint8_t kStatusNotBusy = 0x80;
constexpr uint8_t kPrinterReady = 0x90;

// What a device did with the bytes or the job it was handed.
enum class DeviceProgress {
  Done,     // all taken (write), or the job is complete (finishJob)
  Waiting,  // it takes no more now; waitFds says what to wait on
  Failed,   // it will not take them: failure() says why
};

// Why a device did not take a job: its name as the operator mapped it and
// the reason (the system's error text, a spooler's exit status).
struct PrinterFailure {
  std::string device;
  std::string reason;
};

// What a device still holds of a job that finishJob answered Waiting for.
struct JobBacklog {
  // Bytes not yet on their way (a serial line's output queue): a job whose
  // backlog shrinks is making progress, however long it takes. nullopt when
  // the device cannot tell (a spooler command).
  std::optional<size_t> bytes;
  // Ask again after at most this long; -1: when waitFds says so.
  int retryMs = -1;
  // What a backlog that stops shrinking is called when the job times out.
  const char* stalled = "line sent no byte";
};

// The one place where bytes leave for a printer or a serial line. Nothing
// here waits: the caller polls waitFds, so the keyboard is read and the
// screen drawn while a printer is slow.
class Device {
 public:
  virtual ~Device() = default;
  // BIOS printer status byte.
  virtual uint8_t status() = 0;
  // Takes what it can of bytes now, in order, and counts it in taken.
  virtual DeviceProgress write(std::span<const uint8_t> bytes, size_t& taken) = 0;
  // Up to two descriptors whose readiness lets write or finishJob go on;
  // none when only time tells (a device poll cannot watch).
  virtual int waitFds(pollfd (&fds)[2]) {
    (void)fds;
    return 0;
  }
  // Whether every byte of the job has been taken: for a spooler command,
  // its input ended, read to the last byte and the command exited with 0;
  // for a serial line, its output queue sent down the line (a line that
  // hung up fails). Called again while it answers Waiting.
  virtual DeviceProgress finishJob() { return DeviceProgress::Done; }
  // While finishJob answers Waiting: what is left and when to look again.
  virtual JobBacklog backlog() const { return {}; }
  // Gives the job up: a spooler command still running is ended, what a
  // serial line still holds of it is discarded.
  virtual void abandonJob() {}
  // The end of a run of jobs: a print file is closed.
  virtual void endJob() {}
  // Why the last write or job failed.
  virtual PrinterFailure failure() const { return {}; }
  // The device as the operator mapped it ("/dev/usb/lp0", "|lp -d slips").
  virtual std::string name() const { return {}; }
  // Serial line parameters, BIOS interrupt 0x14 function 0 form (0xE7 is
  // 9600 baud, no parity, 2 stop bits, 8 data bits); false when they cannot be set.
  virtual bool configureSerial(uint8_t parameters) {
    (void)parameters;
    return true;
  }
};

// A serial line's settings as the BIOS parameter byte gives them.
struct SerialLineSettings {
  int baud;      // 110, 150, 300, 600, 1200, 2400, 4800 or 9600
  int dataBits;  // 5-8
  char parity;   // 'N', 'O' or 'E'
  int stopBits;  // 1 or 2
  bool operator==(const SerialLineSettings&) const = default;
};

// Decodes the parameter byte of interrupt 0x14 function 0: bits 7-5 baud,
// bits 4-3 parity (x0 none, 01 odd, 11 even), bit 2 two stop bits, bits
// 1-0 word length (00 5 bits ... 11 8 bits).
SerialLineSettings decodeSerialParameters(uint8_t parameters);

// A device opened for a port, or why none could be.
struct OpenedDevice {
  // Implicit, so that an opener returns a device, nullptr or the failure.
  OpenedDevice() = default;
  OpenedDevice(std::nullptr_t) {}
  template <typename D>
  OpenedDevice(std::unique_ptr<D> opened) : device(std::move(opened)) {}
  OpenedDevice(PrinterFailure why) : failure(std::move(why)) {}
  std::unique_ptr<Device> device;
  // When device is null: the mapping and the reason ("is one of the
  // program's own files (MARCATTO.PRN)"); empty when the opener gave none.
  PrinterFailure failure;
};

// Opens the device behind a port (index 0-3).
using DeviceOpener = std::function<OpenedDevice(PortKind kind, int index)>;

using EnvironmentReader = std::function<std::optional<std::string>(const char*)>;

// Where the program keeps its own files, which are never a printer: the
// working folder (MARCATTO.PRN, MARCATTO.LOG, SISTEMI/, COMMON/, HELP/) and
// the data folders whose HELP/ is read when the working folder has none.
struct ProgramFolders {
  std::string workingFolder = ".";
  std::vector<std::string> dataFolders;
};

// Why path (after following its links; a path not there yet counts where it
// would be created) is one of the program's own files: "is one of the
// program's own files (MARCATTO.PRN)", "... (in SISTEMI)"; names compared
// whatever their letter case. nullopt for any other path.
std::optional<std::string> programFileReason(const std::string& path, const ProgramFolders& folders);

// The real mapping, as one opener for the life of a Ports:
// MARCATTO_LPT1-4 and MARCATTO_COM1-4 name a device path (opened
// non-blocking), a regular file (appended to, opened afresh for every run
// of jobs) or "|command" (run with /bin/sh -c per job, fed the job on its
// standard input). Unset: LPT1 /dev/usb/lp0 if it exists else /dev/lp0,
// LPTn /dev/lp(n-1); COMn /dev/ttyS(n-1).
// Refused, with the reason in the failure: one of the program's own files;
// a link whose target is not there; a path that was a device earlier in
// this opener's life and is gone now (unplugged). Only a path where nothing
// at all is, outside /dev, is created as a print file.
// A command runs in a process group of its own under a small supervisor
// that ends the whole group when the program dies, however it dies; its
// standard output goes to /dev/null, its standard error is kept (bounded)
// for the failure's reason. The job fails when the command exits with a
// failure or before it has read its whole input.
DeviceOpener mappedDeviceOpener(EnvironmentReader getEnv, ProgramFolders folders);

// Ends every spooler command still running (its whole process group).
// Async-signal-safe: the terminal's signal handlers call it on the way out.
void endRunningSpoolers();

// The BIOS status byte for what a Linux printer driver answers to
// LPGETSTATUS: a parallel port's status register (busy arrives inverted,
// acknowledge and error active low), or a USB printer's status byte, which
// has no busy or acknowledge line. Exposed for tests.
uint8_t biosPrinterStatus(int driverStatus, bool usbPrinter);

// Whether a missing print file may be created at path: anywhere but in
// /dev, where a missing printer must never turn into a regular file.
bool mayCreatePrintFile(const std::string& path);

// How long to wait before looking again at a serial line's output queue
// that holds queuedBytes: the time the line needs to send them, at least
// 1 ms and at most kSerialDrainPauseMs, so a record is counted as printed
// about as soon as its last byte left.
constexpr int kSerialDrainPauseMs = 20;
int serialDrainWaitMs(size_t queuedBytes, const SerialLineSettings& line);

// What the mapped opener would open, for messages and tests.
std::string mappedDeviceName(PortKind kind, int index, const EnvironmentReader& getEnv);

}  // namespace marcatto
