#include "ui/printer_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace marcatto {
namespace {

// What the ports and devices say, as the start of their reason; the rest
// (a number, "within 5 s") follows translated by the tail table.
struct Phrase {
  const char* english;
  const char* italian;
};

constexpr Phrase kPhrases[] = {
    {"cannot be opened", "non si apre"},
    {"takes no byte", "non accetta byte"},
    {"did not finish its job", "non ha finito il lavoro"},
    {"status ", "stato "},
    {"exited with status ", "uscito con stato "},
    {"ended by signal ", "terminato dal segnale "},
    {"ended without reading the last ", "uscito senza leggere gli ultimi "},
    {"the job's input was already ended", "il lavoro era gia' stato chiuso"},
    {"no such port", "porta inesistente"},
    {"the line hung up", "la linea e' caduta"},
    {"line sent no byte", "la linea non ha inviato byte"},
    {"is one of the program's own files", "e' un file del programma"},
    {"is a link to ", "e' un collegamento a "},
    {"was a device and is not there any more", "era un dispositivo e non c'e' piu'"},
    {"is no longer a plain file", "non e' piu' un file normale"},
    {"is not a file or a device", "non e' ne' un file ne' un dispositivo"},
    {"names no command", "non indica un comando"},
};

constexpr Phrase kTails[] = {
    {" within ", " entro "},
    {" bytes of its job", " byte del lavoro"},
    {" bytes left)", " byte rimasti)"},
    {", which is not there", ", che non c'e'"},
};

// The system's errors a printer meets.
constexpr struct {
  int error;
  const char* italian;
} kErrors[] = {
    {ENOSPC, "dispositivo pieno"},
    {EPIPE, "chi leggeva ha chiuso"},
    {EIO, "errore di ingresso/uscita"},
    {EACCES, "permesso negato"},
    {EPERM, "permesso negato"},
    {ENOENT, "non esiste"},
    {ENODEV, "nessun dispositivo collegato"},
    {ENXIO, "nessuno dall'altra parte"},
    {EBUSY, "occupato da un altro programma"},
    {EROFS, "disco in sola lettura"},
    {EISDIR, "e' una cartella"},
    {ECONNRESET, "collegamento interrotto"},
};

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// "LPT?" for a port number outside 0-3 (from an edited settings file).
std::string portName(PortKind kind, int port) {
  const std::string number = port >= 0 && port < 4 ? std::to_string(port + 1) : "?";
  return (kind == PortKind::Lpt ? "LPT" : "COM") + number;
}

std::vector<uint8_t> readAll(FileSystem& files) {
  std::vector<uint8_t> bytes;
  std::unique_ptr<InputFile> file = files.openRead(kPrinterLogName);
  if (!file) return bytes;
  uint8_t block[4096];
  while (size_t n = file->read(block)) bytes.insert(bytes.end(), block, block + n);
  return bytes;
}

bool replaceWith(FileSystem& files, const char* name, std::span<const uint8_t> bytes) {
  std::unique_ptr<ReplacementFile> file = files.beginReplace(name);
  return file && file->write(bytes) && file->commit();
}

// The full log becomes the older one and the line starts a new log; false
// when either could not be written.
bool rotatedWith(FileSystem& files, std::string_view line) {
  const std::vector<uint8_t> old = readAll(files);
  return replaceWith(files, kOlderPrinterLogName, old) &&
         replaceWith(files, kPrinterLogName,
                     std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
}

}  // namespace

std::string printerReasonText(std::string_view reason) {
  for (const auto& e : kErrors) {
    if (reason == std::strerror(e.error)) return e.italian;
  }
  std::string text(reason);
  for (const Phrase& p : kPhrases) {
    if (!reason.starts_with(p.english)) continue;
    text = p.italian + std::string(reason.substr(std::strlen(p.english)));
    break;
  }
  for (const Phrase& p : kTails) replaceAll(text, p.english, p.italian);
  return text;
}

namespace {

// "LPT1 /dev/usb/lp0: bolletta 4: non si apre": the port, the device when
// known, the job when named and the reason, on one line whatever a device
// put in its reason.
std::string failureWords(PortKind kind, int port, std::string_view device, std::string_view job,
                         std::string_view reason) {
  std::string words = portName(kind, port);
  if (!device.empty()) {
    words += ' ';
    words += device;
  }
  words += ": ";
  if (!job.empty()) {
    words += job;
    words += ": ";
  }
  words += printerReasonText(reason);
  for (char& c : words) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return words;
}

}  // namespace

std::string printerLogLine(const LocalTime& t, PortKind kind, int port, std::string_view device, std::string_view job,
                           std::string_view reason) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return stamp + failureWords(kind, port, device, job, reason) + '\n';
}

namespace {

// The device as the operator mapped it, where the failure names none.
std::string failedDevice(Platform& platform, PortKind kind, int port, const PrinterFailure& failure) {
  if (port < 0 || port > 3) return {};  // no port, so nothing behind it
  if (!failure.device.empty() && failure.device != portName(kind, port)) return failure.device;
  return mappedDeviceName(kind, port, [&platform](const char* name) { return platform.getEnv(name); });
}

}  // namespace

std::string printerFailureText(Ui& ui, PortKind kind, int port, const PrinterFailure& failure) {
  return failureWords(kind, port, failedDevice(ui.platform, kind, port, failure), {}, failure.reason);
}

void logPrinterFailure(Ui& ui, PortKind kind, int port, std::string_view job, const PrinterFailure& failure) {
  Platform& platform = ui.platform;
  const std::string line = printerLogLine(platform.localTime(), kind, port, failedDevice(platform, kind, port, failure),
                                          job, failure.reason);
  FileSystem& files = platform.files();
  const std::unique_ptr<InputFile> old = files.openRead(kPrinterLogName);
  const uint64_t size = old ? old->size() : 0;
  if (size + line.size() > kPrinterLogLimit && rotatedWith(files, line)) return;
  // A log that cannot be moved still takes the line: it is the news.
  files.append(kPrinterLogName, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
}

std::vector<std::string> lastPrinterLogLines(FileSystem& files, size_t count) {
  const std::vector<uint8_t> bytes = readAll(files);
  std::vector<std::string> lines;
  size_t end = bytes.size();
  while (lines.size() < count && end > 0) {
    if (bytes[end - 1] == '\n') --end;
    size_t start = end;
    while (start > 0 && bytes[start - 1] != '\n') --start;
    std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                     bytes.begin() + static_cast<std::ptrdiff_t>(end));
    // A log edited by hand must not drive the terminal it is shown on.
    for (char& c : line) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    lines.push_back(std::move(line));
    end = start;
  }
  return {lines.rbegin(), lines.rend()};
}

}  // namespace marcatto
