/*
 * Lists a folder's files as words on the screen and takes the word under the pointer as the
 * choice. No table of names is kept: listFiles writes the words, pickListedName reads one back
 * from the screen cells, and "Annulla" is simply one more word there. An empty name therefore
 * means a blank was picked, and kCancel stands for every way of leaving. chooseFile saves the
 * screen, runs both steps and restores it, while archives can call the two steps themselves.
 */
#include "numbers/file_chooser.h"

#include <algorithm>
#include <cctype>

#include "ui/events.h"
#include "ui/fields.h"
#include "ui/frame.h"
#include "ui/help_viewer.h"
#include "ui/message_box.h"
#include "ui/result_codes.h"
#include "ui/screen_copy.h"

namespace marcatto {
namespace {

constexpr const char* kCancel = "Annulla";

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The list's inside, as the driver counts cells (from 0).
void confineToList(Ui& ui) { ui.mouse().confine(1, 2, 77, 21); }

void deletionDialogue(Ui& ui, std::string_view folder, std::string_view extension, const std::string& word) {
  Console& c = ui.console();
  drawFramedWindow(ui, 24, 10, 54, 14, 12, "Cancello questo file ?");
  c.writeText("\n\r   [ ");
  c.writeText(word);
  c.writeText(" ]  (S/N) ");
  if (keyChoice(ui, "SN", true, "RIMUOVO") == 'S') deleteListedFiles(ui, folder, word, extension);
}

}  // namespace

void deleteListedFiles(Ui& ui, std::string_view folder, std::string_view name, std::string_view extension) {
  // The name comes from the screen: it must name files, never match others.
  if (name.find('.') != std::string_view::npos || !isDos83Name(name)) return;
  FileSystem& files = ui.platform.files();
  const std::string prefix = std::string(folder) + "\\";
  // For extension CI, the name PROVA loses PROVA.CI and PROVA.CH, but PROVA2.CI and PROVA.CIX
  // stay. Base and extension are compared exactly, without wildcards.
  if (!extension.empty() && (extension[0] == 'C' || extension[0] == 'c')) {
    const std::string base = upper(name);
    for (const std::string& file : files.findFiles(prefix + "*.*")) {
      const size_t dot = file.find('.');
      // The base is in upper case and the extension is tested against a capital C, so this matches
      // only names that findFiles gives in upper case.
      if (dot == std::string::npos || file.substr(0, dot) != base) continue;
      const std::string ext = file.substr(dot + 1);
      if (ext.empty() || ext[0] != 'C' || ext.size() > 2) continue;
      files.remove(prefix + file);
    }
  } else {
    files.remove(prefix + std::string(name) + "." + std::string(extension));
  }
}

std::string askNamePattern(Ui& ui) {
  Console& c = ui.console();
  if (fileExists(ui, "HELP\\TIPO.HLG")) showHelp(ui, "HELP", "TIPO", "HLG", "AIUTO SU:");
  ui.mouse().hide();
  drawFramedWindow(ui, 20, 10, 50, 14, 7, "Tipo => [Invio] = *");
  c.setCursorShape(2);
  c.writeText("\n > ");
  std::string word = wordField(ui, 8, '*', "TIPOFILE", 0, 7, 0, WindowRect{20, 10, 50, 14});
  c.setCursorShape(0);
  ui.mouse().show();
  return word;
}

void listFiles(Ui& ui, std::string_view folder, std::string_view extension, std::string_view title, bool askPattern) {
  Console& c = ui.console();
  c.setCursorShape(0);
  std::string pattern = askPattern ? askNamePattern(ui) : std::string();
  if (pattern.empty()) pattern.push_back('*');  // an empty pattern means every name
  drawFramedWindow(ui, 1, 2, 79, 23, 7, title);
  c.writeText("\n\r");
  std::string path(folder);
  path.append("\\").append(pattern).append(".").append(extension);
  for (const std::string& file : ui.platform.files().findFiles(path)) {
    // Two blanks, eight cells and one blank make 11 columns, so seven names fill the 77 columns
    // inside the frame and the text wraps by itself. A longer format would break the rows and the
    // cells names are read from.
    c.writeFormatted("  %8s ", file.substr(0, file.find('.')).c_str());
  }
  c.writeText("\n\r  Annulla");
  resetFullScreen(ui);
}

int pickListedName(Ui& ui, std::string_view folder, std::string_view extension, std::string& nameOut,
                   const PrintRegion& printRegion) {
  ui.mouse().show();
  resetFullScreen(ui);
  ui.platform.delayMs(200);
  confineToList(ui);
  MouseState s = ui.mouse().status();
  EventCode e = kNoEvent;
  // Help and printing may leave the pointer with other limits, so both confine it to the list
  // again. Arrow keys move the cursor and the pointer together by one cell.
  do {
    e = nextEvent(ui);
    if (e == kEventEscape) {
      nameOut = kCancel;
      resetFullScreen(ui);
      return kLeftWithEscape;
    }
    if (e == kEventHelp) {
      showHelp(ui, "HELP", "CARICA", "HLG", "AIUTO SU:");
      confineToList(ui);
    } else if (e == kEventPrint) {
      if (printRegion) printRegion(ui, kListPrintLeft, kListPrintTop, kListPrintRight, kListPrintBottom);
      confineToList(ui);
    } else if (e == kEventLineUp || e == kEventLineDown || e == kEventRight || e == kEventLeft) {
      MouseState at = ui.mouse().status();
      int column = at.column + (e == kEventRight) - (e == kEventLeft);
      int row = at.row + (e == kEventLineDown) - (e == kEventLineUp);
      ui.console().moveCursor(column, row);
      ui.mouse().setPosition(column, row);
    }
    s = ui.mouse().status();
    // Read on every pass, after any movement, so that on leaving the loop nameOut is the word at
    // the pointer's last place. Del on a blank ends the loop with an empty name.
    nameOut = readWordAtPointer(ui);
    if (!nameOut.empty() && e == kKeyDel) {
      deletionDialogue(ui, folder, extension, nameOut);
      nameOut = kCancel;
      resetFullScreen(ui);
      return kLeftWithEscape;
    }
  } while (e != kEventEnter && e != ' ' && e != kKeyDel && s.buttons != 1);
  resetFullScreen(ui);
  return 0;
}

int chooseFile(Ui& ui, std::string_view folder, std::string_view extension, std::string_view title,
               std::string& nameOut, const PrintRegion& printRegion) {
  ScreenCopy copy(ui);
  if (!copy.ok()) return kLeftWithEscape;
  ui.mouse().hide();
  copy.saveScreen(ui);
  // The whole list is drawn first, so the operator sees the names behind the pattern box; the
  // second call asks for the pattern and draws the filtered list over it.
  listFiles(ui, folder, extension, title, false);
  listFiles(ui, folder, extension, title, true);
  resetFullScreen(ui);
  nameOut.clear();
  ui.mouse().show();
  while (nameOut.empty()) pickListedName(ui, folder, extension, nameOut, printRegion);
  // The result of pickListedName is not needed: Escape and the deletion dialogue both put
  // "Annulla" in the name, just as a click on that word does.
  const int result = nameOut == kCancel ? kChooserCancelled : 1;
  ui.mouse().hide();
  copy.restoreScreen(ui);
  ui.mouse().show();
  return result;
}

}  // namespace marcatto
