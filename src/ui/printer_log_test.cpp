#include "ui/printer_log.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/script_platform.h"
#include "ui/printer_job.h"

namespace marcatto {
namespace {

constexpr char kStamp[] = "2026-12-25 15:04:05 ";

struct LogFixture {
  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};

  std::string log() const { return p.readFile(kPrinterLogName).value_or("<none>"); }
  // One job of 300 bytes on the port, its failure answered with a key.
  int job(PortKind kind, int port, int waitMs = 0) {
    const std::string bytes(300, 'a');
    for (char c : bytes) {
      if (kind == PortKind::Lpt) {
        p.ports().printByte(port, static_cast<uint8_t>(c));
      } else {
        p.ports().serialSend(port, static_cast<uint8_t>(c));
      }
    }
    p.pause(waitMs).key('x');
    int result = -9;
    const PrinterJobName name(ui, "bolletta 4");
    EXPECT_TRUE(p.run([&] { result = completePrinterJob(ui, kind, port); }).returned) << p.screenDump();
    return result;
  }
};

// Each way a printer lets a job down gives one line, in Italian, naming
// the port, the device, the job and the reason.
TEST(PrinterLog, EveryFailureKindGivesItsLine) {
  enum class Fault { FailWrite, FailJob, Stall, Unplugged };
  struct Case {
    const char* what;
    PortKind kind;
    int port;
    Fault fault;
    const char* reason;  // the device's own, where it gives one
    const char* line;
  };
  const Case kCases[] = {
      {"write error", PortKind::Lpt, 0, Fault::FailWrite, "Input/output error",
       "LPT1 memory: bolletta 4: errore di ingresso/uscita"},
      {"disk or device full", PortKind::Lpt, 1, Fault::FailWrite, "No space left on device",
       "LPT2 memory: bolletta 4: dispositivo pieno"},
      {"spooler's exit status", PortKind::Lpt, 0, Fault::FailJob, "exited with status 3",
       "LPT1 memory: bolletta 4: uscito con stato 3"},
      {"spooler that left input unread", PortKind::Lpt, 0, Fault::FailJob,
       "ended without reading the last 120 bytes of its job",
       "LPT1 memory: bolletta 4: uscito senza leggere gli ultimi 120 byte del lavoro"},
      {"a reason no table knows", PortKind::Com, 0, Fault::FailWrite, "Strange fault",
       "COM1 memory: bolletta 4: Strange fault"},
      {"stall past the time-out", PortKind::Lpt, 0, Fault::Stall, "", "LPT1 /dev/usb/lp0: bolletta 4: non accetta byte entro 5 s"},
      {"printer that cannot be opened", PortKind::Lpt, 0, Fault::Unplugged, "",
       "LPT1 /dev/usb/lp0: bolletta 4: non si apre"},
      {"serial line that cannot be opened", PortKind::Com, 1, Fault::Unplugged, "",
       "COM2 /dev/ttyS1: bolletta 4: non si apre"},
      {"port number from an edited file", PortKind::Lpt, -1, Fault::Unplugged, "", "LPT?: bolletta 4: porta inesistente"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    LogFixture f;
    f.p.setEnv("MARCATTO_LPT1", "/dev/usb/lp0");
    f.p.writeFile(kPrinterLogName, "earlier line\n");
    if (c.port >= 0) {
      MemoryDevice& device = f.p.device(c.kind, c.port);
      device.failReason = c.reason;
      if (c.fault == Fault::FailWrite) device.failAfter = 100;
      if (c.fault == Fault::FailJob) device.failJob = 1;
      // The stalled job: its box after the time-out, a key sends the rest on.
      if (c.fault == Fault::Stall) {
        device.stallAfter = 100;
        device.stallMs = 8000;
      }
      if (c.fault == Fault::Unplugged) f.p.unplug(c.kind, c.port);
    }
    EXPECT_EQ(f.job(c.kind, c.port, c.fault == Fault::Stall ? 6000 : 0),
              c.fault == Fault::Stall ? kPrintDone : kPrinterNotReady);
    EXPECT_EQ(f.log(), std::string("earlier line\n") + kStamp + c.line + "\n");
  }
}

TEST(PrinterLog, ReasonsOfSpoolersAndPorts) {
  const struct {
    const char* english;
    const char* italian;
  } kCases[] = {
      {"did not finish its job within 5 s", "non ha finito il lavoro entro 5 s"},
      {"ended by signal 9", "terminato dal segnale 9"},
      {"status 0x18", "stato 0x18"},
      {"Broken pipe", "chi leggeva ha chiuso"},
      {"Permission denied", "permesso negato"},
      {"the job's input was already ended", "il lavoro era gia' stato chiuso"},
      {"the line hung up", "la linea e' caduta"},
      {"line sent no byte within 5 s (40 bytes left)", "la linea non ha inviato byte entro 5 s (40 byte rimasti)"},
      {"is one of the program's own files (MARCATTO.PRN)", "e' un file del programma (MARCATTO.PRN)"},
      {"is a link to /dev/ttyUSB0, which is not there", "e' un collegamento a /dev/ttyUSB0, che non c'e'"},
      {"was a device and is not there any more", "era un dispositivo e non c'e' piu'"},
      {"exited with status 1: lp: The printer or class does not exist.",
       "uscito con stato 1: lp: The printer or class does not exist."},
  };
  for (const auto& c : kCases) EXPECT_EQ(printerReasonText(c.english), c.italian) << c.english;
}

TEST(PrinterLog, LineLeavesOutWhatIsNotKnownAndStaysOneLine) {
  const LocalTime t{2027, 1, 2, 3, 4, 5};
  EXPECT_EQ(printerLogLine(t, PortKind::Com, 3, "", "", "non si apre"), "2027-01-02 03:04:05 COM4: non si apre\n");
  EXPECT_EQ(printerLogLine(t, PortKind::Lpt, -1, "", "", "no such port"), "2027-01-02 03:04:05 LPT?: porta inesistente\n");
  EXPECT_EQ(printerLogLine(t, PortKind::Lpt, 0, "|lp\n-d x", "", "exited\rbadly"),
            "2027-01-02 03:04:05 LPT1 |lp -d x: exited badly\n");
}

// A log grown to its limit keeps its newer half, from a line's start,
// then the new line; it never passes the limit.
TEST(PrinterLog, BoundedToItsNewerHalf) {
  LogFixture f;
  std::string old;
  for (int i = 0; old.size() < kPrinterLogLimit - 40; ++i) old += "riga vecchia " + std::to_string(i) + "\n";
  f.p.writeFile(kPrinterLogName, old);
  f.p.device(PortKind::Lpt, 0).failAfter = 0;
  EXPECT_EQ(f.job(PortKind::Lpt, 0), kPrinterNotReady);
  const std::string log = f.log();
  const std::string added = std::string(kStamp) + "LPT1 memory: bolletta 4: errore di ingresso/uscita\n";
  ASSERT_GT(log.size(), added.size());
  EXPECT_LE(log.size(), kPrinterLogLimit / 2 + added.size());
  EXPECT_TRUE(log.ends_with(added));
  const std::string kept = log.substr(0, log.size() - added.size());
  EXPECT_TRUE(kept.starts_with("riga vecchia ")) << kept.substr(0, 40);
  EXPECT_TRUE(old.ends_with(kept)) << "the newest old lines, whole";
  EXPECT_GE(kept.size(), kPrinterLogLimit / 2 - 30);
}

// A log that cannot be written changes nothing for the job: the same box,
// the same result, and the next job prints.
TEST(PrinterLog, LogThatCannotBeWrittenNeverStopsPrinting) {
  enum class Broken { ReadOnlyFolder, NameIsAFolder };
  for (Broken broken : {Broken::ReadOnlyFolder, Broken::NameIsAFolder}) {
    SCOPED_TRACE(broken == Broken::ReadOnlyFolder ? "read-only folder" : "a folder by that name");
    LogFixture f;
    if (broken == Broken::ReadOnlyFolder) {
      auto files = std::make_unique<FailingFileSystem>(makeDiskFileSystem(f.p.root()));
      files->failAppend = true;
      files->failBegin = true;
      f.p.setFiles(std::move(files));
    } else {
      f.p.writeFile("MARCATTO.LOG/x", "");
    }
    MemoryDevice& lpt1 = f.p.device(PortKind::Lpt, 0);
    lpt1.failAfter = 100;
    bool boxSeen = false;
    f.p.then([&](ScriptPlatform& s) {
      for (int row = 1; row <= Console::kRows; ++row)
        boxSeen = boxSeen || s.rowText(row).find("La stampante non risponde") != std::string::npos;
    });
    EXPECT_EQ(f.job(PortKind::Lpt, 0), kPrinterNotReady);
    EXPECT_TRUE(boxSeen);
    EXPECT_TRUE(f.p.scriptSpent()) << "one box, one key";
    lpt1.received.clear();
    EXPECT_EQ(f.job(PortKind::Lpt, 0), kPrintDone);
    EXPECT_EQ(lpt1.received.size(), 300u);
  }
}

}  // namespace
}  // namespace marcatto
