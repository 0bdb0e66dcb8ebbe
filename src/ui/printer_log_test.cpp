/*
 * Checks the printer log from a failure's parts to the bytes in the file, on a scripted platform
 * whose files are filled beforehand and read back afterwards. Tests that go through
 * logPrinterFailure compare the whole log text, so time stamp, port, device, job, reason and line
 * ends are checked together. Wording and line layout are also tested directly through
 * printerReasonText and printerLogLine, which need no platform. The last test reaches the log
 * through a PrinterJob instead, with the log made unwritable before the job runs.
 */
#include "ui/printer_log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/script_platform.h"
#include "ui/printer_job.h"

namespace marcatto {
namespace {

// Ends with the blank that printerLogLine puts after the seconds, so a case's line can be joined
// straight on.
constexpr char kStamp[] = "2026-12-25 15:04:05 ";

// ui holds references to p and settings, so both stand before it and must live as long as it does.
struct LogFixture {
  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};

  std::string log() const { return p.readFile(kPrinterLogName).value_or("<none>"); }
  void logFailure(PortKind kind, int port, PrinterFailure failure) {
    logPrinterFailure(ui, kind, port, "bolletta 4", failure);
  }
};

// Each failure gives one line, in Italian, naming the port, the device (the
// port's mapping when the failure names none), the job and the reason.
TEST(PrinterLog, EveryFailureGivesItsLine) {
  struct Case {
    const char* what;
    PortKind kind;
    // Counted from 0, so 0 is LPT1 or COM1; -1 is outside 0-3 and is written as "?".
    int port;
    PrinterFailure failure;
    const char* line;
  };
  // A device equal to the port's own name counts as none: {"LPT1", ...} on port 0 is logged under
  // the mapping, /dev/usb/lp0, while "memory" and "|lp" are kept. Port -1 skips the mapping
  // altogether, so its line goes from "LPT?" straight to the colon.
  const Case kCases[] = {
      {"write error",
       PortKind::Lpt,
       0,
       {"memory", "Input/output error"},
       "LPT1 memory: bolletta 4: errore di ingresso/uscita"},
      {"spooler that left input unread",
       PortKind::Lpt,
       0,
       {"|lp", "ended without reading the last 120 bytes of its job"},
       "LPT1 |lp: bolletta 4: uscito senza leggere gli ultimi 120 byte del lavoro"},
      {"a reason no table knows",
       PortKind::Com,
       0,
       {"memory", "Strange fault"},
       "COM1 memory: bolletta 4: Strange fault"},
      {"stall named by its port",
       PortKind::Lpt,
       0,
       {"LPT1", "takes no byte within 5 s"},
       "LPT1 /dev/usb/lp0: bolletta 4: non accetta byte entro 5 s"},
      {"printer that cannot be opened",
       PortKind::Lpt,
       0,
       {"", "cannot be opened"},
       "LPT1 /dev/usb/lp0: bolletta 4: non si apre"},
      {"serial line that cannot be opened",
       PortKind::Com,
       1,
       {"", "cannot be opened"},
       "COM2 /dev/ttyS1: bolletta 4: non si apre"},
      {"port number from an edited file",
       PortKind::Lpt,
       -1,
       {"LPT?", "no such port"},
       "LPT?: bolletta 4: porta inesistente"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    LogFixture f;
    f.p.setEnv("MARCATTO_LPT1", "/dev/usb/lp0");
    // A line already there shows that the failure is appended and the log not started again.
    f.p.writeFile(kPrinterLogName, "earlier line\n");
    f.logFailure(c.kind, c.port, c.failure);
    EXPECT_EQ(f.log(), std::string("earlier line\n") + kStamp + c.line + "\n");
  }
}

TEST(PrinterLog, ReasonsOfSpoolersAndPorts) {
  // A system error must match strerror's text whole; otherwise one opening phrase is replaced,
  // then the tails wherever they occur. "line sent no byte within 5 s (40 bytes left)" takes one
  // phrase and two tails, and the numbers pass through untouched.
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
  EXPECT_EQ(printerLogLine(t, PortKind::Lpt, -1, "", "", "no such port"),
            "2027-01-02 03:04:05 LPT?: porta inesistente\n");
  // The line feed in the device and the carriage return in the reason each become one blank.
  EXPECT_EQ(printerLogLine(t, PortKind::Lpt, 0, "|lp\n-d x", "", "exited\rbadly"),
            "2027-01-02 03:04:05 LPT1 |lp -d x: exited badly\n");
}

// A log grown to its limit becomes the older log whole, and the new line
// starts the log afresh: the first failure of a long run is never trimmed.
TEST(PrinterLog, FullLogMovesToTheOlderOne) {
  LogFixture f;
  std::string old;
  // Stops at 65508 bytes, the first size not below 65536 - 40. The failure's line has 71 bytes,
  // and 65508 + 71 passes the limit, so the log moves.
  for (int i = 0; old.size() < kPrinterLogLimit - 40; ++i) old += "riga vecchia " + std::to_string(i) + "\n";
  f.p.writeFile(kPrinterLogName, old);
  f.p.writeFile(kOlderPrinterLogName, "older still\n");
  f.logFailure(PortKind::Lpt, 0, {"memory", "Input/output error"});
  EXPECT_EQ(f.p.readFile(kOlderPrinterLogName), old);
  EXPECT_EQ(f.log(), std::string(kStamp) + "LPT1 memory: bolletta 4: errore di ingresso/uscita\n");
  // The new log holds only 71 bytes, so this line is appended to it without another move.
  f.logFailure(PortKind::Lpt, 0, {"memory", "Broken pipe"});
  EXPECT_EQ(f.log(), std::string(kStamp) + "LPT1 memory: bolletta 4: errore di ingresso/uscita\n" + kStamp +
                         "LPT1 memory: bolletta 4: chi leggeva ha chiuso\n");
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
      // A file below that name makes MARCATTO.LOG itself a folder.
      f.p.writeFile("MARCATTO.LOG/x", "");
    }
    MemoryDevice& lpt1 = f.p.device(PortKind::Lpt, 0);
    lpt1.failAfter = 100;
    bool boxSeen = false;
    f.p.then([&](ScriptPlatform& s) {
      for (int row = 1; row <= Console::kRows; ++row)
        boxSeen = boxSeen || s.rowText(row).find("La stampante non risponde") != std::string::npos;
    });
    // Queued after the look at the screen, because this key closes the box.
    f.p.key('x');
    const std::vector<uint8_t> bytes(300, 'a');
    int first = -9, second = -9;
    EXPECT_TRUE(f.p.run([&] {
                     PrinterJob job(f.ui, PortKind::Lpt, "bolletta", PrinterJob::OnEscape::StopMessage);
                     job.queue(bytes);
                     first = job.complete();
                     job.queue(bytes);
                     second = job.complete();
                   })
                    .returned);
    EXPECT_EQ(first, kPrinterNotReady);
    EXPECT_TRUE(boxSeen);
    EXPECT_TRUE(f.p.scriptSpent()) << "one box, one key";
    EXPECT_EQ(second, kPrintDone);
    // The first job's 100 bytes before the failure and the second's 300; the rest of the first is
    // not sent later.
    EXPECT_EQ(lpt1.received.size(), 400u);
  }
}

}  // namespace
}  // namespace marcatto
