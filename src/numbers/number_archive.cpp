#include "numbers/number_archive.h"

#include <algorithm>
#include <vector>

#include "numbers/number_grid.h"
#include "ui/events.h"
#include "ui/fields.h"
#include "ui/frame.h"
#include "ui/help_viewer.h"
#include "ui/message_box.h"
#include "ui/result_codes.h"
#include "ui/screen_copy.h"

namespace marcatto {
namespace {

// The programs whose archives share COMMON with ours; each writes its own
// extension. Our own selections are PERSONALE, last in the window. No
// extension begins with C: the list's Del treats such an extension as a
// system's header and index pair and would not remove the archive.
constexpr ArchiveSource kSources[] = {
    {"RITARDI", "RIT", "Numeri ricavati da: Ritardix 3.0"},
    {"FREQUENZE", "FRQ", "Numeri ricavati da: Frequentor 2.1"},
    {"CICLOMETRIA", "MTR", "Numeri ricavati da: Ciclomix 1.5"},
    {"AMBATE", "AMB", "Numeri ricavati da: Ambatario 4.2"},
    {"CABALA", "KAB", "Numeri ricavati da: Cabalix 2.0"},
    {"PERSONALE", kPersonalExtension, "Numeri ricavati da: Elaborazioni personali)"},
};

constexpr const char* kCancel = "Annulla";

std::string archivePath(std::string_view folder, std::string_view name, std::string_view extension) {
  std::string path(folder);
  path.append("\\").append(name).append(".").append(extension);
  return path;
}

int clampHighest(int highest) { return std::clamp(highest, 0, kHighestNumber); }

bool isBlank(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '\v' || b == '\f'; }
bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

}  // namespace

std::span<const ArchiveSource> archiveSources() { return kSources; }

const ArchiveSource* findArchiveSource(std::string_view word) {
  for (const ArchiveSource& source : kSources) {
    if (source.word == word) return &source;
  }
  return nullptr;
}

void showArchiveSources(Ui& ui) {
  Console& c = ui.console();
  drawFramedWindow(ui, 3, 18, 77, 22, 3, "Scegli da dove prelevare le combinazioni archiviate");
  c.writeText("\n\r");
  // From column 7 of row 20; the blanks place PERSONALE at column 59.
  std::string row = "   ";
  const std::span<const ArchiveSource> sources = archiveSources();
  for (size_t i = 0; i + 1 < sources.size(); ++i) row.append(sources[i].word).append("  ");
  row.append("-- ").append(sources.back().word);
  c.writeText(row);
  resetFullScreen(ui);
}

void parseArchive(std::span<const uint8_t> bytes, NumberList& marks, int highest) {
  highest = clampHighest(highest);
  std::fill(marks.begin(), marks.begin() + highest + 1, int16_t{0});
  size_t i = 0;
  while (i < bytes.size()) {
    if (isBlank(bytes[i])) {
      ++i;
      continue;
    }
    // A sign takes one of the entry's two places, as the writers' own
    // readers count it: "-5," is -5, skipped, never 5.
    const bool negative = bytes[i] == '-' && i + 1 < bytes.size() && isDigit(bytes[i + 1]);
    if (negative) ++i;
    if (!isDigit(bytes[i])) {
      ++i;  // a byte that begins no entry: skipped alone, the rest still read
      continue;
    }
    int value = bytes[i++] - '0';
    if (!negative && i < bytes.size() && isDigit(bytes[i])) value = value * 10 + (bytes[i++] - '0');
    if (negative) value = -value;
    if (i < bytes.size() && bytes[i] == ',') ++i;
    if (value >= 1 && value <= highest) marks[static_cast<size_t>(value)] = static_cast<int16_t>(value);
  }
}

std::string archiveText(const NumberList& marks, int highest) {
  highest = clampHighest(highest);
  std::string text;
  char entry[8];
  for (int n = 1; n <= highest; ++n) {
    if (marks[static_cast<size_t>(n)] == 0) continue;
    std::snprintf(entry, sizeof entry, "%2d,", n);
    text += entry;
  }
  return text;
}

bool isArchiveName(std::string_view name) {
  if (name.empty() || name.size() > 8) return false;
  return std::all_of(name.begin(), name.end(), [](char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
  });
}

int readArchive(Ui& ui, NumberList& marks, std::string_view folder, std::string_view name, std::string_view extension,
                int highest) {
  if (name.empty()) return kArchiveFailed;
  const std::string path = archivePath(folder, name, extension);
  // The name was read off the screen: it must name one file, never a pattern.
  std::unique_ptr<InputFile> file;
  if (name.find('.') == std::string_view::npos && isDos83Name(name)) file = ui.platform.files().openRead(path);
  std::vector<uint8_t> bytes;
  if (file) {
    bytes.resize(kArchiveReadLimit);
    size_t got = 0;
    while (got < bytes.size()) {
      const size_t n = file->read(std::span<uint8_t>(bytes).subspan(got));
      if (n == 0) break;
      got += n;
    }
    bytes.resize(got);
    if (file->failed()) file.reset();
  }
  if (!file) {
    ui.console().writeFormatted("Errore in lettura aggancio: [%s]", path.c_str());
    // The name was picked with a click: its button, still held, must not
    // answer the message before it is read.
    waitForAnswer(ui);
    return kArchiveFailed;
  }
  file.reset();
  parseArchive(bytes, marks, highest);
  ui.platform.delayMs(200);
  return 0;
}

int loadFromArchive(Ui& ui, NumberList& marks, std::string_view folder, std::string_view extension,
                    std::string_view title, int highest, const PrintRegion& printRegion) {
  ScreenCopy copy(ui);
  if (!copy.ok()) return kLeftWithEscape;
  ui.mouse().hide();
  // The whole screen, not only what the list covers: the message of an
  // archive that cannot be read is written at the cursor, on the menu bar,
  // and must not stay there.
  copy.saveScreen(ui);
  listFiles(ui, folder, extension, title, false);
  listFiles(ui, folder, extension, title, true);
  ui.mouse().show();
  int result = 0;
  std::string name;
  while (name.empty()) {
    pickListedName(ui, folder, extension, name, printRegion);
    if (name == kCancel) {
      ui.mouse().hide();
      resetFullScreen(ui);
      copy.restoreScreen(ui);
      ui.platform.delayMs(300);
      ui.mouse().show();
      return -1;
    }
    if (!name.empty()) result = readArchive(ui, marks, folder, name, extension, highest);
  }
  ui.mouse().hide();
  copy.restoreScreen(ui);
  drawNumberGrid(ui, marks, highest);
  ui.platform.delayMs(200);
  ui.mouse().show();
  return result;
}

std::string askArchiveName(Ui& ui, std::string_view folder, std::string_view extension) {
  ScreenCopy copy(ui);
  if (!copy.ok()) return std::string();
  Console& c = ui.console();
  ui.mouse().hide();
  copy.saveScreen(ui);
  drawFramedWindow(ui, 17, 10, 43, 14, 7, "Dimmi nome archivio");
  c.writeText("\n\r   Nome ? : ");
  std::string name = wordField(ui, 8, ' ', "NOMEFILE", 0, 7, 0, WindowRect{17, 10, 43, 14});
  if (!name.empty() && fileExists(ui, archivePath(folder, name, extension))) {
    drawFramedWindow(ui, 20, 13, 56, 17, 7, "Attenzione, il  file esiste !!");
    c.writeText("\n\r  ");
    c.writeText("  Sovrascrivo (S/[N]) ? ");
    c.setCursorShape(1);
    const uint8_t answer = keyChoice(ui, "SN@", true, "NOMEARCH");
    if (answer == 'N' || answer == kChoiceEscape) name.clear();
    c.setCursorShape(0);
  }
  copy.restoreScreen(ui);
  ui.mouse().show();
  resetFullScreen(ui);
  c.setCursorShape(0);
  return name;
}

int saveArchive(Ui& ui, const NumberList& marks, std::string_view folder, std::string_view extension, int highest) {
  const std::string name = askArchiveName(ui, folder, extension);
  // No name, no file: a save without one is a cancel, never a file named ".PER".
  if (!isArchiveName(name)) return -1;
  FileSystem& files = ui.platform.files();
  const std::string text = archiveText(marks, highest);
  // The new archive is written beside the old one and takes its place only
  // once every byte is on the disk: other programs read these files too.
  std::unique_ptr<ReplacementFile> file;
  if (files.makeFolder(folder)) file = files.beginReplace(archivePath(folder, name, extension));
  const bool written =
      file && file->write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())) && file->commit();
  if (!written) {
    messageBox(ui, "File non valido o errore di scrittura", true);
    return kArchiveFailed;
  }
  return 0;
}

}  // namespace marcatto
