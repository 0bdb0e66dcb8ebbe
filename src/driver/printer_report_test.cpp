/*
 * Checks the port report and the printer status texts against made-up probes, so no real port is
 * opened here. The prober describes each port as a writable print file, a table row then alters
 * one of them, and printerReport turns the probes and the settings bytes into text and an exit
 * status. The status must match exactly, while the text is searched for fragments. A fragment that
 * spans a line break also fixes which line follows which. Two further tests cover the tail of the
 * failure log and the wording for single status bytes.
 */
#include "driver/printer_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "settings/settings_file.h"
#include "support/script_platform.h"

namespace marcatto {
namespace {

// The baseline: a port that can print, so a row states just what differs from it. The index counts
// from 0 and the variable's number from 1: Com with index 2 gives MARCATTO_COM3 but
// /tmp/port2.prn. An LPT and a COM port with the same index share that path, so a fragment needs
// the port or variable name to tell them apart.
PortProbe printFile(PortKind kind, int index) {
  PortProbe p;
  p.kind = kind;
  p.index = index;
  p.variable = std::string(kind == PortKind::Lpt ? "MARCATTO_LPT" : "MARCATTO_COM") + std::to_string(index + 1);
  p.mapping = "/tmp/port" + std::to_string(index) + ".prn";
  p.fromEnvironment = true;
  p.target = PortTarget::kPrintFile;
  p.writable = true;
  return p;
}

// LPT1 through "|lp -d ..." with the queue as lpstat told it.
void spooler(PortProbe& p, PrintQueue queue) {
  // The name has to be read before the last line moves the queue into the probe. An empty name
  // gives "|lp -d  -o raw".
  p.mapping = "|lp -d " + queue.name + " -o raw";
  p.target = PortTarget::kCommand;
  p.program = "lp";
  // writable keeps the true set by printFile, so when a queue row expects status 1, the cause is
  // the queue's flags and not the port.
  p.programFound = true;
  p.queue = std::move(queue);
}

// Ports count from 0: lptPort 1 is LPT2 and comPort 2 is COM3. In the rows below printerKind 0 is
// the EPSON on an LPT port, 1 the NIVEX on a COM port and 2 the HP. Both ports are stored whatever
// the kind, so the one the kind does not use is a filler.
std::string settingsFile(int printerKind, int lptPort, int comPort) {
  PrintSettings s;
  s.slip.printerKind = static_cast<int16_t>(printerKind);
  s.slip.lptPort = static_cast<uint8_t>(lptPort);
  s.serial.comPort = static_cast<int16_t>(comPort);
  // Encoding with the program's own function yields a file of the length the report accepts. The
  // row with 60 bytes shows the other path, where the initial values apply.
  SettingsBytes b = encodeSettings(s);
  return std::string(b.begin(), b.end());
}

TEST(PrinterReport, SaysWhetherTheChosenPrinterCanPrintAndHowToMendIt) {
  struct Case {
    const char* what;
    std::optional<std::string> settings;  // MARCATTO.PRN; nothing: missing
    PortKind kind;                        // the port the case changes
    int index;
    std::function<void(PortProbe&)> change;
    int status;
    std::vector<std::string> lines;  // each must appear
  } cases[] = {
      {"no settings file: EPSON on LPT1, a print file",
       std::nullopt,
       PortKind::Lpt,
       0,
       [](PortProbe&) {},
       0,
       {"LPT1  /tmp/port0.prn  (da MARCATTO_LPT1)\n      file di stampa: scrivibile (si aggiunge in fondo)\n",
        "Stampante scelta in MARCATTO.PRN (MARCATTO.PRN manca: valgono i valori iniziali): EPSON (ad aghi) su LPT1\n"
        "Esito: si puo' stampare.\n"}},
      {"a settings file of another length",
       std::string(60, 'x'),
       PortKind::Lpt,
       0,
       [](PortProbe&) {},
       0,
       {"(MARCATTO.PRN non e' di 110 byte: valgono i valori iniziali): EPSON (ad aghi) su LPT1\n"}},
      {"serial printer on COM3, not in dialout",
       settingsFile(1, 0, 2),
       PortKind::Com,
       2,
       [](PortProbe& p) {
         // userInGroup is not set here, which is what leads to the usermod remedy; the next row
         // has the same error with that flag set and gets another remedy.
         p.mapping = "/dev/ttyUSB0";
         p.target = PortTarget::kSerialDevice;
         p.writable = false;
         p.error = EACCES;
         p.group = "dialout";
         p.groupMayWrite = true;
       },
       1,
       {"COM3  /dev/ttyUSB0  (da MARCATTO_COM3)\n      linea seriale: non si puo' aprire (permesso negato)\n"
        "      gruppo del dispositivo: dialout\n"
        "      rimedio: aggiungere l'utente al gruppo dialout (sudo usermod -aG dialout $USER), poi uscire e "
        "rientrare\n",
        "NIVEX 2/3 (bollette, seriale) su COM3\nEsito: NON si puo' stampare (linea seriale: non si puo' aprire "
        "(permesso negato)).\n"}},
      {"in the lp group since this session began",
       settingsFile(0, 0, 1),
       PortKind::Lpt,
       0,
       [](PortProbe& p) {
         // The group may write and the user belongs to it, yet opening fails: group membership is
         // fixed at login, so the remedy is a new session. fromEnvironment false changes the note
         // after the mapping to "predefinita".
         p.mapping = "/dev/usb/lp0";
         p.fromEnvironment = false;
         p.target = PortTarget::kPrinterDevice;
         p.writable = false;
         p.error = EACCES;
         p.group = "lp";
         p.groupMayWrite = true;
         p.userInGroup = true;
       },
       1,
       {"LPT1  /dev/usb/lp0  (predefinita: MARCATTO_LPT1 non impostata)\n",
        "rimedio: l'utente e' gia' nel gruppo lp, ma questa sessione no: uscire e rientrare (o aprire una shell con: "
        "newgrp lp)\n"}},
      {"a device only root may write",
       settingsFile(1, 0, 0),
       PortKind::Com,
       0,
       [](PortProbe& p) {
         // groupMayWrite is not set, so joining the device's group would not help. The remedy
         // starts with a udev rule and names dialout, although the probe's group is root.
         p.mapping = "/dev/ttyS0";
         p.target = PortTarget::kSerialDevice;
         p.writable = false;
         p.error = EACCES;
         p.group = "root";
       },
       1,
       {"rimedio: il dispositivo non e' scrivibile dal suo gruppo: una regola udev con GROUP=\"dialout\", "
        "MODE=\"0660\", poi aggiungere l'utente al gruppo dialout"}},
      {"parallel printer out of paper on LPT2",
       settingsFile(0, 1, 1),
       PortKind::Lpt,
       1,
       [](PortProbe& p) {
         // The device opens, since writable stays true, and the status byte alone makes the port
         // unusable: 0xB0 is the ready value 0x90 plus the paper bit 0x20.
         p.target = PortTarget::kPrinterDevice;
         p.status = 0xB0;
       },
       1,
       {"      stampante: apribile, ma non pronta\n      stato della stampante: 0xB0, carta esaurita\n"
        "      rimedio: accendere la stampante, metterla in linea (tasto ON LINE) e caricare la carta\n",
        "EPSON (ad aghi) su LPT2\nEsito: NON si puo' stampare"}},
      {"ready printer on LPT2",
       settingsFile(0, 1, 1),
       PortKind::Lpt,
       1,
       [](PortProbe& p) {
         p.target = PortTarget::kPrinterDevice;
         p.status = 0x90;
       },
       0,
       {"      stampante: apribile\n      stato della stampante: 0x90, pronta\n", "Esito: si puo' stampare.\n"}},
      {"a spooler command whose program is missing",
       settingsFile(0, 0, 1),
       PortKind::Lpt,
       0,
       [](PortProbe& p) {
         // Filled in by hand instead of through spooler, because the program is not found and no
         // queue was asked about. The queue name in the expected remedy can therefore come only
         // from the command text.
         p.mapping = "|lp -d bollette -o raw";
         p.target = PortTarget::kCommand;
         p.program = "lp";
         p.writable = false;
         p.error = ENOENT;
       },
       1,
       {"comando di stampa: il programma lp non si trova (non esiste)\n      rimedio: installare cups-client (sudo "
        "apt-get install cups-client) e creare una coda CUPS raw: sudo lpadmin -p bollette -E -v usb://... -m raw"}},
      {"a missing default LPT2 does not matter to a printer on LPT1, and says no fix",
       settingsFile(0, 0, 1),
       PortKind::Lpt,
       1,
       [](PortProbe& p) {
         // The first fragment runs from "non esiste" straight into "LPT3", which proves that no
         // remedy line stands between them. The status stays 0 because the chosen printer is on
         // LPT1.
         p.mapping = "/dev/lp1";
         p.fromEnvironment = false;
         p.target = PortTarget::kMissing;
         p.writable = false;
         p.error = ENOENT;
       },
       0,
       {"LPT2  /dev/lp1  (predefinita: MARCATTO_LPT2 non impostata)\n      dispositivo: non esiste\nLPT3",
        "Esito: si puo' stampare.\n"}},
      {"LPT1 mapped onto the settings file",
       settingsFile(0, 0, 1),
       PortKind::Lpt,
       0,
       [](PortProbe& p) {
         // No errno is set; the refusal carries the reason. The report says it in Italian and
         // keeps the file name from the brackets.
         p.mapping = "/home/op/lotto/MARCATTO.PRN";
         p.target = PortTarget::kProgramFile;
         p.writable = false;
         p.refusal = "is one of the program's own files (MARCATTO.PRN)";
       },
       1,
       {"      e' un file del programma (MARCATTO.PRN): la stampa non vi scrive mai\n"
        "      rimedio: impostare MARCATTO_LPT1 su un file di stampa a parte (per esempio stampa.prn) o sul "
        "dispositivo della stampante\n"}},
      {"COM2 through a link to an adapter unplugged",
       settingsFile(1, 0, 1),
       PortKind::Com,
       1,
       [](PortProbe& p) {
         // Same target and errno as a plain missing device, but the refusal turns the message into
         // one about a link. The expected /dev/ttyUSB0 comes from that text, as the mapping is a
         // different path.
         p.mapping = "/home/op/nivex";
         p.target = PortTarget::kMissing;
         p.writable = false;
         p.error = ENOENT;
         p.refusal = "is a link to /dev/ttyUSB0, which is not there";
       },
       1,
       {"      e' un collegamento a /dev/ttyUSB0, che non c'e': la stampa non crea un file al suo posto\n"
        "      rimedio: collegare l'adattatore seriale, o correggere MARCATTO_COM2\n"}},
      {"a print file of root's, not writable",
       settingsFile(0, 0, 1),
       PortKind::Lpt,
       0,
       [](PortProbe& p) {
         // The target is still a print file, so the remedy concerns its owner, with a chown on the
         // mapping's path, and not a device group.
         p.writable = false;
         p.error = EACCES;
         p.owner = "root";
       },
       1,
       {"      file di stampa: non scrivibile (permesso negato), ed e' di root\n"
        "      rimedio: chiedere a root o all'amministratore di cederlo a questo utente (sudo chown $USER "
        "/tmp/port0.prn), o impostare MARCATTO_LPT1 su un file proprio\n"}},
      {"a ready print queue",
       settingsFile(0, 0, 1),
       PortKind::Lpt,
       0,
       [](PortProbe& p) {
         // The flags are positional. As the rows below show, the first is false for the default
         // queue, the third when the print system does not answer, the fourth when the queue does
         // not exist, the fifth when it is stopped and the sixth when it rejects jobs.
         spooler(p, {"bollette", true, true, true, true, true, true, ""});
       },
       0,
       {"il programma lp c'e'; coda bollette: abilitata, accetta lavori\n", "Esito: si puo' stampare.\n"}},
      {"a stopped print queue",
       settingsFile(0, 0, 1),
       PortKind::Lpt,
       0,
       [](PortProbe& p) {
         spooler(p, {"bollette", true, true, true, true, false, false, ""});
       },
       1,
       {"il programma lp c'e', ma la coda bollette e' ferma e rifiuta i lavori\n"
        "      rimedio: rimetterla in funzione: sudo cupsenable bollette e sudo cupsaccept bollette\n",
        "Esito: NON si puo' stampare"}},
      {"a default queue that rejects jobs",
       settingsFile(0, 0, 1),
       PortKind::Lpt,
       0,
       [](PortProbe& p) {
         // The queue is enabled and merely rejects jobs, so the remedy has cupsaccept without
         // cupsenable.
         spooler(p, {"bollette", false, true, true, true, true, false, ""});
       },
       1,
       {"ma la coda bollette (predefinita) rifiuta i lavori\n      rimedio: rimetterla in funzione: sudo cupsaccept "
        "bollette\n"}},
      {"a missing print queue",
       settingsFile(0, 0, 1),
       PortKind::Lpt,
       0,
       [](PortProbe& p) {
         spooler(p, {"nonesiste", true, true, true, false, false, false,
                     "lpstat: Invalid destination name in list \"nonesiste\"."});
       },
       1,
       {"ma la coda nonesiste non esiste (lpstat: Invalid destination name in list \"nonesiste\".)\n"
        "      rimedio: crearla: sudo lpadmin -p nonesiste -E -v usb://... -m raw (lpinfo -v elenca le stampanti), o "
        "correggere MARCATTO_LPT1\n"}},
      {"no default print queue",
       settingsFile(0, 0, 1),
       PortKind::Lpt,
       0,
       [](PortProbe& p) {
         spooler(p, {"", false, true, true, false, false, false, "no system default destination"});
       },
       1,
       {"ma non c'e' una coda predefinita\n      rimedio: indicare la coda nel comando"}},
      {"a print system that does not answer",
       settingsFile(0, 0, 1),
       PortKind::Lpt,
       0,
       [](PortProbe& p) {
         spooler(p, {"bollette", true, true, false, false, false, false, "lpstat: Scheduler is not running."});
       },
       1,
       {"ma il sistema di stampa non risponde (lpstat: Scheduler is not running.)\n"
        "      rimedio: avviare CUPS (sudo systemctl start cups), o controllare CUPS_SERVER\n"}},
      {"HP prints nothing",
       settingsFile(2, 0, 1),
       PortKind::Lpt,
       0,
       [](PortProbe&) {},
       1,
       {"HP: con questo tipo la stampa non invia nulla\nEsito: NON si puo' stampare.\n"}},
      {"a port out of range",
       settingsFile(1, 0, 7),
       PortKind::Com,
       0,
       [](PortProbe&) {},
       1,
       {"su una porta COM che non c'e'\nEsito: NON si puo' stampare.\n"}},
  };
  // The rows for HP and for comPort 7 leave the ports printable, so their status 1 comes from the
  // settings alone.
  for (const Case& c : cases) {
    ScriptPlatform p;
    if (c.settings) p.writeFile(kSettingsFile, *c.settings);
    int probes = 0;
    std::string out;
    const int status = printerReport(
        p.files(),
        [&](PortKind kind, int index) {
          // Counted to show that all eight ports are probed in each row, even when the settings
          // name a port that does not exist.
          ++probes;
          PortProbe probe = printFile(kind, index);
          if (kind == c.kind && index == c.index) c.change(probe);
          return probe;
        },
        out);
    EXPECT_EQ(status, c.status) << c.what << "\n" << out;
    EXPECT_EQ(probes, 8) << c.what << ": four LPT and four COM ports";
    for (const std::string& line : c.lines)
      EXPECT_NE(out.find(line), std::string::npos) << c.what << ": " << line << "\n" << out;
  }
}

// The log's newest lines come before the verdict; without a log, nothing.
TEST(PrinterReport, ShowsTheLastPrinterFailures) {
  // The log has six lines, counting the empty one, and the last three are shown, so "tre" must be
  // absent. The escape byte comes out as '?', which keeps text from the log from driving the
  // terminal.
  for (const bool withLog : {true, false}) {
    ScriptPlatform p;
    if (withLog) p.writeFile("MARCATTO.LOG", "uno\ndue\ntre\nquattro\n\ncin\x1b[2Jque");
    std::string out;
    printerReport(p.files(), printFile, out);
    const size_t heading =
        out.find("\nUltimi guasti di stampa (MARCATTO.LOG):\n  quattro\n  \n  cin?[2Jque\n\nStampante scelta");
    EXPECT_EQ(heading != std::string::npos, withLog) << out;
    EXPECT_EQ(out.find("tre"), std::string::npos) << out;
  }
}

// Ready is 0x90, that is 0x80 and 0x10 set with no fault bit. A missing 0x80 reads "occupata", a
// missing 0x10 "non in linea"; a set 0x20, 0x08 or 0x01 adds its own words. So 0x09 lacks both and
// has two faults, giving four phrases. 0xD0 has 0x40 besides the ready bits, which no phrase
// covers, hence the general "non pronta".
TEST(PrinterStatusText, NamesWhatKeepsThePrinterFromBeingReady) {
  struct Case {
    uint8_t status;
    const char* text;
  } cases[] = {
      {0x90, "pronta"},       {0x10, "occupata"},         {0xB0, "carta esaurita"},
      {0x80, "non in linea"}, {0x18, "occupata, errore"}, {0x09, "non risponde, occupata, non in linea, errore"},
      {0xD0, "non pronta"},
  };
  // The cast prints the status as a number; a uint8_t would go to the stream as a character.
  for (const Case& c : cases) EXPECT_EQ(printerStatusText(c.status), c.text) << int{c.status};
}

}  // namespace
}  // namespace marcatto
