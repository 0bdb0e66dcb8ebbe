/*
 * Drives PrinterJob against memory devices that fail, stall or refuse a job at a set point, while
 * a scripted operator answers the boxes. printSlips sends a run of 300-byte slips through one job
 * and collects what complete returned for each. The tests then compare these results with the
 * bytes the device received, the lines of the log and the number of times the job was ended.
 * Faults and keys must be set before printSlips, since the whole run takes place inside it.
 */
#include "ui/printer_job.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/script_platform.h"
#include "ui/printer_log.h"

namespace marcatto {
namespace {

struct JobFixture {
  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};

  // The paths set here come back in the expected log lines, such as "LPT1 /dev/usb/lp0: ". The
  // ports are the ones the default settings name: index 0 for LPT, index 1 for COM.
  JobFixture() {
    p.setEnv("MARCATTO_LPT1", "/dev/usb/lp0");
    p.setEnv("MARCATTO_COM2", "/dev/ttyS1");
  }
  // The log's lines without their time stamps.
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    const std::string text = p.readFile(kPrinterLogName).value_or("");
    // Cuts the first 20 characters, the time stamp, off each line. Every line must end in a
    // newline, since end + 1 is where the next one starts. A log never written reads as empty text
    // and gives no lines.
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at + 20, end - at - 20));
      at = end + 1;
    }
    return lines;
  }
  // A run of slips through one job, each 300 bytes; it ends at the first stop.
  std::vector<int> printSlips(PortKind kind, int count) {
    std::vector<int> results;
    EXPECT_TRUE(p.run([&] {
                   // The job lives inside run, so its destructor, which ends the job and writes
                   // the account, still works with the running script.
                   PrinterJob job(ui, kind, "bolletta", PrinterJob::OnEscape::StopMessage);
                   for (int slip = 1; slip <= count; ++slip) {
                     job.setSlip(slip);
                     job.queue(std::vector<uint8_t>(300, static_cast<uint8_t>('a' + slip)));
                     results.push_back(job.complete());
                     // Only a stop ends the run; after kPrinterNotReady the next slip is tried. A
                     // run of 3 stopped in its second slip therefore gives two results.
                     if (results.back() == kPrintStopped) break;
                   }
                 }).returned)
        << p.screenDump();
    return results;
  }
};

// Every way a printer lets a run down ends in a box or a log line for the
// slip concerned, and in the run's account when a slip was not printed.
TEST(PrinterJob, EveryFaultIsAccountedForInTheSlipItHits) {
  struct Case {
    const char* what;
    PortKind kind;
    std::function<void(MemoryDevice&)> fault;
    std::function<void(ScriptPlatform&)> operatorDoes;
    std::vector<int> results;
    size_t received;
    std::vector<std::string> log;
  };
  // 400 bytes are slip 1 whole and 100 bytes of slip 2. The rest of slip 2 is dropped and slip 3
  // goes through: 300 + 100 + 300 = 700 received. The account names no cut slip, because only a
  // cut in the last unit is kept.
  const auto failAt400 = [](const char* reason) {
    return [reason](MemoryDevice& d) {
      d.failAfter = 400;
      d.failReason = reason;
    };
  };
  const auto answerBox = [](ScriptPlatform& p) { p.key('x'); };
  // The stall of 8 s outlasts the 5 s time-out, so the box comes up unless Escape arrives first. A
  // key after 6 s answers the box; Escape after 1 s interrupts the wait, and no time-out is
  // logged.
  const auto stallAt400 = [](MemoryDevice& d) {
    d.stallAfter = 400;
    d.stallMs = 8000;
  };
  const std::string lpt1 = "LPT1 /dev/usb/lp0: ";
  const Case kCases[] = {
      {"write error",
       PortKind::Lpt,
       failAt400("Input/output error"),
       answerBox,
       {kPrintDone, kPrinterNotReady, kPrintDone},
       700,
       {"LPT1 memory: bolletta 2: errore di ingresso/uscita",
        lpt1 + "bolletta: stampa finita; ultima bolletta intera 3; 1 bolletta non stampata"}},
      {"full device",
       PortKind::Lpt,
       failAt400("No space left on device"),
       answerBox,
       {kPrintDone, kPrinterNotReady, kPrintDone},
       700,
       {"LPT1 memory: bolletta 2: dispositivo pieno",
        lpt1 + "bolletta: stampa finita; ultima bolletta intera 3; 1 bolletta non stampata"}},
      {"reader gone",
       PortKind::Lpt,
       failAt400("Broken pipe"),
       answerBox,
       {kPrintDone, kPrinterNotReady, kPrintDone},
       700,
       {"LPT1 memory: bolletta 2: chi leggeva ha chiuso",
        lpt1 + "bolletta: stampa finita; ultima bolletta intera 3; 1 bolletta non stampata"}},
      {"spooler failed",
       PortKind::Lpt,
       [](MemoryDevice& d) {
         // The failure comes when the second slip is finished, after its bytes were taken: all 900
         // arrive, yet slip 2 counts as not printed. It is not called cut, since no byte of it was
         // missing.
         d.failJob = 2;
         d.failReason = "exited with status 1";
       },
       answerBox,
       {kPrintDone, kPrinterNotReady, kPrintDone},
       900,
       {"LPT1 memory: bolletta 2: uscito con stato 1",
        lpt1 + "bolletta: stampa finita; ultima bolletta intera 3; 1 bolletta non stampata"}},
      {"the same failure on every slip, logged once",
       PortKind::Lpt,
       [](MemoryDevice& d) {
         // Every slip fails and shows its own box, hence three keys, but device and reason repeat,
         // so the log gets one line besides the account.
         d.failJob = -1;
         d.failReason = "exited with status 1";
       },
       [](ScriptPlatform& p) { p.keys("xyz"); },
       {kPrinterNotReady, kPrinterNotReady, kPrinterNotReady},
       900,
       {"LPT1 memory: bolletta 1: uscito con stato 1",
        lpt1 + "bolletta: stampa finita; nessuna bolletta intera; 3 bollette non stampate"}},
      {"stall, then the rest after the box",
       PortKind::Lpt,
       stallAt400,
       [](ScriptPlatform& p) { p.pause(6000).key('x'); },
       {kPrintDone, kPrintDone, kPrintDone},
       900,
       {lpt1 + "bolletta 2: non accetta byte entro 5 s"}},
      {"stall, then Escape on the box",
       PortKind::Lpt,
       stallAt400,
       [](ScriptPlatform& p) { p.pause(6000).key(kKeyEscape); },
       {kPrintDone, kPrintStopped},
       400,
       {lpt1 + "bolletta 2: non accetta byte entro 5 s",
        lpt1 + "bolletta: stampa interrotta; ultima bolletta intera 1; 1 bolletta non stampata; "
               "bolletta 2 tagliata dopo 100 di 300 byte"}},
      {"stall, then Escape while it is waited for",
       PortKind::Lpt,
       stallAt400,
       [](ScriptPlatform& p) { p.pause(1000).key(kKeyEscape); },
       {kPrintDone, kPrintStopped},
       400,
       {lpt1 + "bolletta: stampa interrotta; ultima bolletta intera 1; 1 bolletta non stampata; "
               "bolletta 2 tagliata dopo 100 di 300 byte"}},
      {"serial line hung up",
       PortKind::Com,
       failAt400("Input/output error"),
       answerBox,
       {kPrintDone, kPrinterNotReady, kPrintDone},
       700,
       {"COM2 memory: bolletta 2: errore di ingresso/uscita",
        "COM2 /dev/ttyS1: bolletta: stampa finita; ultima bolletta intera 3; 1 bolletta non stampata"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    JobFixture f;
    // Index 1 is COM2, the port the fixture's settings give a serial job.
    MemoryDevice& device = f.p.device(c.kind, c.kind == PortKind::Lpt ? 0 : 1);
    c.fault(device);
    c.operatorDoes(f.p);
    EXPECT_EQ(f.printSlips(c.kind, 3), c.results);
    EXPECT_EQ(device.received.size(), c.received);
    EXPECT_EQ(f.log(), c.log);
    // Together with the run having returned, this shows that there were as many boxes as answers.
    EXPECT_TRUE(f.p.scriptSpent()) << "every answer taken by a box";
    EXPECT_EQ(device.jobsEnded, 1) << "the job ends once";
  }
}

// Keys typed while the printer was waited for came before the box: they do
// not answer it (the operator never read it); the next key does.
TEST(PrinterJob, BoxIsNotAnsweredByKeysTypedBeforeIt) {
  JobFixture f;
  MemoryDevice& lpt1 = f.p.device(PortKind::Lpt, 0);
  lpt1.stallAfter = 400;
  // Just past the 5 s time-out: the box must come up, and the device takes bytes again soon after.
  lpt1.stallMs = 5500;
  bool boxSeen = false;
  // The x is there before the box. The look stands between the two keys, so it finds the box only
  // if the x did not close it.
  f.p.key('x').then([&](ScriptPlatform& s) {
    for (int row = 1; row <= Console::kRows; ++row)
      boxSeen = boxSeen || s.rowText(row).find("La stampante non risponde") != std::string::npos;
  });
  f.p.key('y');
  EXPECT_EQ(f.printSlips(PortKind::Lpt, 2), (std::vector<int>{kPrintDone, kPrintDone}));
  EXPECT_TRUE(boxSeen) << "the box waited for the key after it";
  EXPECT_TRUE(f.p.scriptSpent());
  // Two slips of 300 bytes: what was queued during the stall was sent on after the answer.
  EXPECT_EQ(lpt1.received.size(), 600u);
}

TEST(PrinterJob, EndsOnceWhetherEndedOrLeft) {
  JobFixture f;
  EXPECT_TRUE(f.p.run([&] {
                   PrinterJob job(f.ui, PortKind::Lpt, "copia dello schermo", PrinterJob::OnEscape::Quiet);
                   job.queue(std::vector<uint8_t>(10, 'x'));
                   EXPECT_EQ(job.complete(), kPrintDone);
                   // The destructor calls end again when the job goes out of scope; the second
                   // call must do nothing.
                   job.end();
                 })
                  .returned);
  EXPECT_EQ(f.p.device(PortKind::Lpt, 0).jobsEnded, 1);
  EXPECT_EQ(f.p.device(PortKind::Lpt, 0).received.size(), 10u);
  // A job that was not stopped and left nothing unprinted writes no account.
  EXPECT_TRUE(f.log().empty());
}

// A port number outside 0-3 (an edited settings file) names no device:
// the job refuses at once, and says so in the log.
TEST(PrinterJob, PortsOutsideTheRangeNameNoPrinter) {
  struct Case {
    PortKind kind;
    int stored;
    int port;
  };
  const Case kCases[] = {{PortKind::Lpt, 0, 0}, {PortKind::Lpt, 3, 3},   {PortKind::Lpt, 200, -1},
                         {PortKind::Com, 1, 1}, {PortKind::Com, -1, -1}, {PortKind::Com, 4, -1}};
  for (const Case& c : kCases) {
    JobFixture f;
    if (c.kind == PortKind::Lpt) {
      // The parallel port is stored unsigned and the serial one signed, so only the latter can be
      // tried with -1.
      f.settings.slip.lptPort = static_cast<uint8_t>(c.stored);
    } else {
      f.settings.serial.comPort = static_cast<int16_t>(c.stored);
    }
    const PrinterJob job(f.ui, c.kind, "x", PrinterJob::OnEscape::Quiet);
    EXPECT_EQ(job.port(), c.port) << c.stored;
  }
  JobFixture f;
  f.settings.slip.lptPort = 9;
  // The refusal still shows the not-ready box, which waits for this key.
  f.p.key('x');
  EXPECT_EQ(f.printSlips(PortKind::Lpt, 1), std::vector<int>{kPrinterNotReady});
  ASSERT_FALSE(f.log().empty());
  // Only the first line is compared, as the account of the one slip not printed follows it.
  EXPECT_EQ(f.log().front(), "LPT?: bolletta 1: porta inesistente");
}

}  // namespace
}  // namespace marcatto
