/*
 * Keeps the settings in memory and their 110-byte file in step. Loading accepts a file by its
 * length alone and decodes it; in the other cases it shows a message and takes the reset path,
 * which writes the defaults before they become current. Reset and save share one writer, and a
 * failed write ends the program, so a normal return from either means that file and memory agree.
 * The key commands wrap these calls with a message and, after a reload or reset, the open system's
 * combination count.
 */
#include "settings/settings_file.h"

#include <array>
#include <string>

#include "ui/message_box.h"

namespace marcatto {
namespace {

// Writes the record through a temporary file: a full disk or a failed
// write never leaves a half-written MARCATTO.PRN behind.
bool writeSettingsFile(Ui& ui, const PrintSettings& settings) {
  std::unique_ptr<ReplacementFile> file = ui.platform.files().beginReplace(kSettingsFile);
  if (!file) return false;
  const SettingsBytes bytes = encodeSettings(settings);
  const std::span<const uint8_t> all(bytes);
  // The pieces of 68, 34 and 8 bytes start at offsets 0, 68 and 102 and cover the whole record.
  // The chain stops at the first failure, so commit is reached only after all three writes
  // succeed.
  return file->write(all.subspan(0, kSlipSettingsBytes)) &&
         file->write(all.subspan(kSlipSettingsBytes, kSpacingTableBytes)) &&
         file->write(all.subspan(kSlipSettingsBytes + kSpacingTableBytes, kSerialSettingsBytes)) && file->commit();
}

[[noreturn]] void writeFailed(Ui& ui, const char* first, const char* second) {
  Console& c = ui.console();
  c.setForeground(142);
  c.setBackground(0);
  c.clearWindow();
  c.writeText(first);
  c.writeText(second);
  ui.platform.delayMs(0);
  // The screen goes with the terminal's own at the exit: the same words stay
  // behind on standard error, in one line.
  std::string line;
  for (const char* text : {first, second}) {
    for (const char* ch = text; *ch != '\0'; ++ch) {
      const char shown = (*ch == '\n' || *ch == '\r') ? ' ' : *ch;
      // A space is dropped at the start and after another space, so the line breaks around the two
      // texts shrink to a single space between them.
      if (shown == ' ' && (line.empty() || line.back() == ' ')) continue;
      line.push_back(shown);
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  ui.platform.exitProgram(1, line);
}

}  // namespace

int resetSettings(Ui& ui) {
  const PrintSettings defaults;
  if (!writeSettingsFile(ui, defaults)) {
    writeFailed(
        ui, "\n\n\n\rErrore in scrittura della configurazione : ", "\n\n\r disco chiuso o spazio insufficiente \n\n\r");
  }
  // Memory changes only now: after a failed write this line is not reached.
  ui.settings = defaults;
  return 0;
}

int saveSettings(Ui& ui) {
  if (!writeSettingsFile(ui, ui.settings)) {
    writeFailed(ui, "\n\n\rErrore in scrittura della configurazione di default:",
                "\n\rdisco chiuso o spazio insufficiente \n\r");
  }
  return 0;
}

int loadSettings(Ui& ui) {
  FileSystem& files = ui.platform.files();
  if (!files.exists(kSettingsFile)) {
    messageBox(ui, "Configurazione errata o mancante : Risettaggio in corso ", false);
    return resetSettings(ui);
  }
  std::unique_ptr<InputFile> file = files.openRead(kSettingsFile);
  if (!file) {
    messageBox(ui, "Errore nella configurazione del programma di stampa di Zefo!", false);
    resetSettings(ui);
    return -1;
  }
  if (file->size() != kSettingsFileBytes) {
    // Closes the input before the reset replaces the file of the same name.
    file.reset();
    messageBox(ui, "Configurazione Vecchia! : I vecchi parametri sono persi !!", true);
    return resetSettings(ui);
  }
  SettingsBytes bytes{};
  size_t got = 0;
  while (got < bytes.size()) {
    // A read may give fewer bytes than asked, so the loop goes on until the record is full or a
    // read gives nothing.
    size_t n = file->read(std::span(bytes).subspan(got));
    if (n == 0) break;
    got += n;
  }
  if (got != bytes.size()) {
    // Opened but unreadable: the same as a file that cannot be opened.
    file.reset();
    messageBox(ui, "Errore nella configurazione del programma di stampa di Zefo!", false);
    resetSettings(ui);
    return -1;
  }
  ui.settings = decodeSettings(bytes);
  return 0;
}

bool settingsCommand(Ui& ui, int key, int32_t combinationCount) {
  switch (key) {
    case kKeyAltS:
      saveSettings(ui);
      messageBox(ui, "Configurazione attuale salvata", true);
      return true;
    case kKeyAltR:
      loadSettings(ui);
      // The count belongs to the open system, so it overrides the loaded value in memory only; the
      // file keeps its own.
      ui.settings.slip.lastSlip = combinationCount;
      messageBox(ui, "Configurazione programma ripristinata", true);
      return true;
    case kKeyAltO:
      resetSettings(ui);
      ui.settings.slip.lastSlip = combinationCount;
      messageBox(ui, "Configurazione originale ripristinata", true);
      return true;
    default:
      return false;
  }
}

}  // namespace marcatto
