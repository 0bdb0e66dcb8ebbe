/*
 * Builds an Italian text that tells the operator where each printer port leads, what state it is
 * in and how to mend it, and ends with a verdict on the selected printer. The settings give the
 * printer kind and its port; a prober passed in by the caller then examines the eight ports, and
 * each result becomes one block of text. A single function turns a probe into a finding and a
 * remedy, and the verdict uses it again, so the two agree. Nothing is sent to a printer here: all
 * output is appended to the caller's string.
 */
#include "driver/printer_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "settings/settings_file.h"
#include "settingsrecord/settings_record.h"
#include "ui/printer_job.h"
#include "ui/printer_log.h"

namespace marcatto {
namespace {

// The index counts from 0 while the name counts from 1, so Com with index 1 gives "COM2".
std::string portName(PortKind kind, int index) {
  return std::string(kind == PortKind::Lpt ? "LPT" : "COM") + std::to_string(index + 1);
}

// The reasons an operator meets, in Italian; anything else with its number.
std::string errorText(int error) {
  // The texts have no capital and no final stop because describe() puts them in parentheses inside
  // a sentence.
  switch (error) {
    case EACCES:
    case EPERM:
      return "permesso negato";
    case ENOENT:
      return "non esiste";
    case EBUSY:
      return "occupato da un altro programma";
    case ENXIO:
      return "nessuno dall'altra parte";
    case ENODEV:
      return "nessun dispositivo collegato";
    case EIO:
      return "errore di ingresso/uscita";
    case EROFS:
      return "disco in sola lettura";
    case EISDIR:
      return "e' una cartella";
    case ENOTDIR:
      return "una parte del percorso non e' una cartella";
    case ELOOP:
      return "troppi collegamenti simbolici";
    default:
      return "errore " + std::to_string(error) + " (" + std::strerror(error) + ")";
  }
}

// The group that opens the device, and how this user gets into it.
std::string groupFix(const PortProbe& p, const char* usualGroup) {
  // Joining the group helps only if the group can write to the device. Where it can't, or the
  // group is unknown or root, the advice is first a udev rule that gives the device to usualGroup,
  // so that nobody is told to join root.
  if (!p.groupMayWrite || p.group.empty() || p.group == "root") {
    return std::string("il dispositivo non e' scrivibile dal suo gruppo: una regola udev con GROUP=\"") + usualGroup +
           "\", MODE=\"0660\", poi aggiungere l'utente al gruppo " + usualGroup + " (sudo usermod -aG " + usualGroup +
           " $USER) e rientrare";
  }
  const std::string& group = p.group;
  // A process keeps the groups it got at login. A user added to the group since then is listed in
  // it while this session still lacks it, so another usermod would change nothing and a new login
  // is what helps.
  if (p.userInGroup && !p.processInGroup) {
    return "l'utente e' gia' nel gruppo " + group +
           ", ma questa sessione no: uscire e rientrare (o aprire una shell con: newgrp " + group + ")";
  }
  return "aggiungere l'utente al gruppo " + group + " (sudo usermod -aG " + group + " $USER), poi uscire e rientrare";
}

bool isCupsCommand(const PortProbe& p) { return p.program == "lp" || p.program == "lpr"; }

// Worded to be joined to the end of a longer sentence, hence no capital and no full stop.
constexpr const char* kCupsRawQueue =
    "una coda CUPS raw: sudo lpadmin -p bollette -E -v usb://... -m raw, e MARCATTO_LPT1='|lp -d bollette -o raw'";

struct Finding {
  std::string what;  // what the mapping is, and its state
  std::string fix;   // empty when nothing is to be done
};

// What lpstat said of an lp or lpr command's queue, and how to mend it.
Finding describeQueue(const PortProbe& p, const PrintQueue& q) {
  const std::string program = "comando di stampa (sh -c per ogni lavoro): il programma " + p.program + " c'e'";
  // lpstat's own words, named once ("lpstat: Scheduler is not running.").
  const std::string said =
      q.said.empty() ? "" : " (" + (q.said.starts_with("lpstat") ? q.said : "lpstat: " + q.said) + ")";
  // The tests run from the general to the particular, and each one relies on those before it:
  // without lpstat there is no answer, without an answer no queue name, without a name nothing to
  // say of its existence or state. Changing the order would blame the queue for a fault of the
  // print system.
  if (!q.lpstatFound) {
    return {program + "; lpstat non c'e': lo stato della coda non si puo' sapere",
            "installare cups-client (sudo apt-get install cups-client), che ha lpstat"};
  }
  if (!q.answered) {
    return {program + ", ma il sistema di stampa non risponde" + said,
            "avviare CUPS (sudo systemctl start cups), o controllare CUPS_SERVER"};
  }
  if (q.name.empty()) {
    return {program + ", ma non c'e' una coda predefinita",
            "indicare la coda nel comando (" + p.variable +
                "='|lp -d bollette -o raw'), o sceglierne una predefinita "
                "(lpoptions -d bollette)"};
  }
  // Marks a queue that the command did not name, so the operator can see that the default one was
  // taken.
  const std::string queue = "coda " + q.name + (q.named ? "" : " (predefinita)");
  if (!q.exists) {
    return {program + ", ma la " + queue + " non esiste" + said,
            "crearla: sudo lpadmin -p " + q.name +
                " -E -v usb://... -m raw (lpinfo -v elenca le stampanti), o "
                "correggere " +
                p.variable};
  }
  // A queue can be stopped and refusing jobs at once, and each condition has its own command. With
  // both, the state reads "e' ferma e rifiuta i lavori" and the fix joins cupsenable and
  // cupsaccept with " e ".
  if (!q.enabled || !q.accepting) {
    std::string state, fix;
    if (!q.enabled) {
      state = "e' ferma";
      fix = "sudo cupsenable " + q.name;
    }
    if (!q.accepting) {
      state += std::string(state.empty() ? "" : " e ") + "rifiuta i lavori";
      fix += std::string(fix.empty() ? "" : " e ") + "sudo cupsaccept " + q.name;
    }
    return {program + ", ma la " + queue + " " + state, "rimetterla in funzione: " + fix};
  }
  // The fix is filled in even though the queue works: whether it is raw is not among the things
  // tested above, so the operator is reminded of it.
  return {program + "; " + queue + ": abilitata, accetta lavori",
          "la coda CUPS deve essere raw (lpadmin ... -m raw): i byte ESC/P passano cosi' come sono"};
}

Finding describe(const PortProbe& p) {
  // Empty when the probe recorded no error, so it can be added to any sentence without a check.
  const std::string why = p.error != 0 ? " (" + errorText(p.error) + ")" : "";
  const bool lpt = p.kind == PortKind::Lpt;
  switch (p.target) {
    case PortTarget::kProgramFile:
      return {printerReasonText(p.refusal) + ": la stampa non vi scrive mai",
              "impostare " + p.variable +
                  " su un file di stampa a parte (per esempio stampa.prn) o sul dispositivo "
                  "della stampante"};
    case PortTarget::kMissing:
      if (!p.refusal.empty()) {
        return {printerReasonText(p.refusal) + ": la stampa non crea un file al suo posto",
                lpt ? "collegare e accendere la stampante, o correggere " + p.variable
                    : "collegare l'adattatore seriale, o correggere " + p.variable};
      }
      // A prefix test: rfind from position 0 can match only at the start. A missing path under
      // /dev/ means a device that is not connected; any other missing path is taken as a print
      // file whose folder is absent.
      if (p.mapping.rfind("/dev/", 0) == 0) {
        return {"dispositivo: non esiste",
                lpt ? "collegare e accendere la stampante (USB: /dev/usb/lp0, modulo usblp), o impostare " + p.variable
                    : "collegare la porta seriale (adattatore USB: /dev/ttyUSB0), o impostare " + p.variable};
      }
      return {"file di stampa: la sua cartella non c'e'" + why, "creare la cartella, o correggere " + p.variable};
    case PortTarget::kNewPrintFile:
      if (p.writable) return {"file di stampa: ancora da creare, la prima stampa lo crea", ""};
      return {"file di stampa: la cartella non permette di crearlo" + why,
              "dare il permesso di scrittura sulla cartella, o scegliere un altro file in " + p.variable};
    case PortTarget::kPrintFile:
      if (p.writable) return {"file di stampa: scrivibile (si aggiunge in fondo)", ""};
      // An owner's name here changes the remedy: chmod would be refused to this user, so the
      // advice is to ask for the file or choose another.
      if (!p.owner.empty()) {
        // Only its owner (or root) may change its mode.
        return {"file di stampa: non scrivibile" + why + ", ed e' di " + p.owner,
                "chiedere a " + p.owner + " o all'amministratore di cederlo a questo utente (sudo chown $USER " +
                    p.mapping + "), o impostare " + p.variable + " su un file proprio"};
      }
      return {"file di stampa: non scrivibile" + why,
              "dare il permesso di scrittura (chmod u+w " + p.mapping + "), o scegliere un altro file"};
    case PortTarget::kPrinterDevice:
      if (!p.writable) {
        // Permission and busy errors have remedies of their own; any other error falls through to
        // the advice to connect and switch on the printer.
        if (p.error == EACCES || p.error == EPERM) return {"stampante: non si puo' aprire" + why, groupFix(p, "lp")};
        if (p.error == EBUSY)
          return {"stampante: non si puo' aprire" + why,
                  "se la usa CUPS, stampare attraverso " + std::string(kCupsRawQueue)};
        return {"stampante: non si puo' aprire" + why, "collegare e accendere la stampante"};
      }
      // Being able to open the device is not enough. A status that is absent also compares unequal
      // to kPrinterReady, so it leads to the "non pronta" answer below.
      if (p.status == kPrinterReady) return {"stampante: apribile", ""};
      return {"stampante: apribile, ma non pronta",
              "accendere la stampante, metterla in linea (tasto ON LINE) e caricare la carta"};
    case PortTarget::kSerialDevice:
      if (p.writable)
        return {"linea seriale: apribile (la stampa la porta a 9600 baud, 8 bit, nessuna parita', 2 stop)", ""};
      if (p.error == EACCES || p.error == EPERM)
        return {"linea seriale: non si puo' aprire" + why, groupFix(p, "dialout")};
      if (p.error == EIO)
        return {"linea seriale: non si puo' aprire" + why + ": la porta non ha un'interfaccia vera",
                "collegare l'adattatore seriale e impostare " + p.variable + "=/dev/ttyUSB0"};
      return {"linea seriale: non si puo' aprire" + why, "controllare il cavo e l'adattatore"};
    case PortTarget::kOtherDevice:
      if (p.writable) return {"dispositivo (non una stampante): apribile", ""};
      if (p.error == EACCES || p.error == EPERM) return {"dispositivo: non si puo' aprire" + why, groupFix(p, "lp")};
      return {"dispositivo: non si puo' aprire" + why, "correggere " + p.variable};
    case PortTarget::kFifo:
      if (p.writable) return {"FIFO: un programma la legge", ""};
      // Opening a FIFO for writing without blocking fails with ENXIO while no process has it open
      // for reading, so the remedy is to start the reader, not to change permissions.
      if (p.error == ENXIO)
        return {"FIFO: nessun programma la legge", "avviare il programma che legge la FIFO prima di stampare"};
      return {"FIFO: non si puo' aprire" + why, "dare il permesso di scrittura sulla FIFO"};
    case PortTarget::kFolder:
      return {"non e' un file ne' un dispositivo" + why, "correggere " + p.variable};
    case PortTarget::kCommand:
      // Queue details take precedence when the probe has them. A program found without them gets
      // the plain answer below, with the raw queue reminder for lp and lpr only.
      if (p.programFound && p.queue) return describeQueue(p, *p.queue);
      if (p.programFound) {
        return {"comando di stampa (sh -c per ogni lavoro): il programma " + p.program + " c'e'",
                isCupsCommand(p)
                    ? "la coda CUPS deve essere raw (lpadmin ... -m raw): i byte ESC/P passano cosi' come sono"
                    : ""};
      }
      // Tested before the "non si trova" answer, which would otherwise name a program with an
      // empty name.
      if (p.program.empty()) return {"comando di stampa vuoto", "correggere " + p.variable};
      return {"comando di stampa: il programma " + p.program + " non si trova" + why,
              isCupsCommand(p)
                  ? "installare cups-client (sudo apt-get install cups-client) e creare " + std::string(kCupsRawQueue)
                  : "installare " + p.program + ", o correggere " + p.variable};
  }
  // Reached only if target holds a value that no case names.
  return {"", ""};
}

// The fix is shown where the operator looks: the chosen port and the ports
// set in the environment; a default port nobody uses only says what it is.
void appendPort(const PortProbe& p, bool chosen, std::string& out) {
  out += portName(p.kind, p.index) + "  " + p.mapping;
  out += p.fromEnvironment ? "  (da " + p.variable + ")\n" : "  (predefinita: " + p.variable + " non impostata)\n";
  // The finding is worked out for every port, but its fix is printed only under the condition at
  // the end.
  const Finding f = describe(p);
  out += "      " + f.what + "\n";
  if (p.group.size() > 0) {
    out +=
        "      gruppo del dispositivo: " + p.group + (p.processInGroup ? " (questa sessione ne fa parte)" : "") + "\n";
  }
  if (p.status) {
    // The text before the status words takes 35 characters with a two-digit status, so it fits the
    // buffer; the words themselves are added through std::string, with no limit of length.
    char line[64];
    std::snprintf(line, sizeof line, "      stato della stampante: 0x%02X, ", *p.status);
    out += line + printerStatusText(*p.status) + "\n";
  }
  if (!f.fix.empty() && (chosen || p.fromEnvironment)) out += "      rimedio: " + f.fix + "\n";
}

// The settings as the program would take them at its start.
PrintSettings settingsInUse(FileSystem& files, std::string& note) {
  std::unique_ptr<InputFile> file = files.openRead(kSettingsFile);
  if (!file) {
    // Tells a file that is there but can't be opened from one that is missing; the initial values
    // apply in both cases.
    note = files.exists(kSettingsFile) ? " (MARCATTO.PRN non si legge: valgono i valori iniziali)"
                                       : " (MARCATTO.PRN manca: valgono i valori iniziali)";
    return PrintSettings{};
  }
  SettingsBytes bytes{};
  size_t got = 0;
  // A file of another size is not read at all: got stays 0 and the check after the loop rejects
  // it, as it does a file whose reading ends early.
  if (file->size() == kSettingsFileBytes) {
    // One read may return fewer bytes than asked, so reading goes on from where it stopped until
    // the record is full or a read gives 0.
    while (got < bytes.size()) {
      const size_t n = file->read(std::span(bytes).subspan(got));
      if (n == 0) break;
      got += n;
    }
  }
  if (got != bytes.size()) {
    note = " (MARCATTO.PRN non e' di 110 byte: valgono i valori iniziali)";
    return PrintSettings{};
  }
  return decodeSettings(bytes);
}

}  // namespace

// Lists each condition found, separated by commas. Not-busy and selected are good signs when set,
// so they are tested for being clear: with both clear and paper-out set the text is "occupata,
// carta esaurita, non in linea".
std::string printerStatusText(uint8_t status) {
  if (status == kPrinterReady) return "pronta";
  std::string text;
  auto add = [&text](const char* what) {
    if (!text.empty()) text += ", ";
    text += what;
  };
  if (status & kStatusTimeOut) add("non risponde");
  if (!(status & kStatusNotBusy)) add("occupata");
  if (status & kStatusPaperOut) add("carta esaurita");
  if (!(status & kStatusSelected)) add("non in linea");
  if (status & kStatusIoError) add("errore");
  if (text.empty()) add("non pronta");  // only the acknowledge line differs
  return text;
}

// Returns 0 if the selected printer's port is usable and 1 otherwise. Text is added to the end of
// out, which is not cleared first.
int printerReport(FileSystem& files, const PortProber& probe, std::string& out) {
  std::string note;
  const PrintSettings settings = settingsInUse(files, note);
  const int kind = settings.slip.printerKind;
  PortKind chosenKind = PortKind::Lpt;
  // Stays -1 for a printer kind that sends nothing. No port in the loop below has that index, so
  // chosen stays empty and the verdict is negative.
  int chosenIndex = -1;
  std::string chosenText;
  if (kind == kDotMatrixPrinter) {
    chosenIndex = lptPortOf(settings);
    chosenText = "EPSON (ad aghi) su " +
                 (chosenIndex >= 0 ? portName(PortKind::Lpt, chosenIndex) : "una porta LPT che non c'e'");
  } else if (kind == kSerialSlipPrinter) {
    chosenKind = PortKind::Com;
    chosenIndex = comPortOf(settings);
    chosenText = "NIVEX 2/3 (bollette, seriale) su " +
                 (chosenIndex >= 0 ? portName(PortKind::Com, chosenIndex) : "una porta COM che non c'e'");
  } else {
    chosenText = std::string(printerName(kind)) + ": con questo tipo la stampa non invia nulla";
  }

  out += "Porte delle stampanti di Marcatto! (MARCATTO_LPT1..4, MARCATTO_COM1..4)\n\n";
  std::optional<PortProbe> chosen;
  for (PortKind portKind : {PortKind::Lpt, PortKind::Com}) {
    for (int i = 0; i < 4; ++i) {
      const PortProbe p = probe(portKind, i);
      const bool isChosen = portKind == chosenKind && i == chosenIndex;
      // Keeps the probe for the verdict, which then rests on the same state the list shows,
      // without asking the port a second time.
      if (isChosen) chosen = p;
      appendPort(p, isChosen, out);
    }
  }

  // What went wrong while printing, for whoever looks after the fact.
  const std::vector<std::string> failures = lastPrinterLogLines(files, 3);
  // The heading appears only when the log gave some lines; three at most are requested.
  if (!failures.empty()) {
    out += std::string("\nUltimi guasti di stampa (") + kPrinterLogName + "):\n";
    for (const std::string& line : failures) out += "  " + line + "\n";
  }

  // The note brings its own leading space and parentheses, and is empty when the settings were
  // read in full.
  out += "\nStampante scelta in MARCATTO.PRN" + note + ": " + chosenText + "\n";
  if (chosen && portUsable(*chosen)) {
    out += "Esito: si puo' stampare.\n";
    return 0;
  }
  out += "Esito: NON si puo' stampare";
  // Without a chosen port there is no finding to quote; the line above already says that the port
  // doesn't exist or that this kind sends nothing.
  if (chosen) out += " (" + describe(*chosen).what + ")";
  out += ".\n";
  return 1;
}

}  // namespace marcatto
