// Number archives: a grid selection kept as a small text file in COMMON,
// one "%2d," entry per number in ascending order, and the window that lists
// the programs whose archives can be loaded. Other programs write the same
// format, so the reading is tolerant and bounded.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "numbers/file_chooser.h"
#include "ui/ui.h"

namespace marcatto {

// Indexed by number 0-90: entry n is n when n is selected, else 0; entry 0 stays 0.
using NumberList = std::array<int16_t, 91>;

constexpr int kHighestNumber = 90;
constexpr int kArchiveFailed = 99;
constexpr const char* kArchiveFolder = "COMMON";
constexpr const char* kSaveWord = "SALVA";
constexpr const char* kPersonalExtension = "PER";

// The reading stops at the end of the file or after this many bytes: 90
// entries need at most a few hundred, even with line breaks between them.
constexpr size_t kArchiveReadLimit = 4096;

// One word of the source window: the archives of one program.
struct ArchiveSource {
  std::string_view word;       // as shown in the source window
  std::string_view extension;  // of its archives in COMMON
  std::string_view title;      // of the list of its archives
};

// The load sources in the order of the window; PERSONALE is last.
std::span<const ArchiveSource> archiveSources();
// The source shown as exactly this word; nullptr for any other word.
const ArchiveSource* findArchiveSource(std::string_view word);

// The framed window under the grid with the source words on row 20.
void showArchiveSources(Ui& ui);

// Marks from an archive's bytes: every entry (blanks or line breaks, at most
// two digits, a comma) whose value is 1-highest; marks are cleared first. A
// byte that fits no entry is skipped alone.
void parseArchive(std::span<const uint8_t> bytes, NumberList& marks, int highest);
// The archive's text for the marks: "%2d," for each marked number, ascending.
std::string archiveText(const NumberList& marks, int highest);
// Whether the name may become an archive file's base name: 1-8 letters,
// digits or "_", the word field's characters.
bool isArchiveName(std::string_view name);

// 0 when an archive was read into marks, -1 when the operator cancelled (or
// deleted a file), 99 when it cannot be read, 27 when no memory for the
// screen copy. The grid is redrawn from marks before it returns.
int loadFromArchive(Ui& ui, NumberList& marks, std::string_view folder, std::string_view extension,
                    std::string_view title, int highest, const PrintRegion& printRegion = {});
// 0 when read, 99 when the name is empty or not an archive name, or the file
// cannot be read ("Errore in lettura aggancio: [%s]" after the operator
// answered); the marks change only on success.
int readArchive(Ui& ui, NumberList& marks, std::string_view folder, std::string_view name, std::string_view extension,
                int highest);
// 0 when written, -1 when the name dialogue gave no name (nothing is
// written), 99 when the file cannot be written ("File non valido o errore di
// scrittura"; the old archive of that name is left intact). The folder is
// made when it is missing.
int saveArchive(Ui& ui, const NumberList& marks, std::string_view folder, std::string_view extension, int highest);
// The name typed in the "Dimmi nome archivio" box; empty on Escape, on an
// empty Enter and when the operator refused to overwrite an existing archive.
std::string askArchiveName(Ui& ui, std::string_view folder, std::string_view extension);

}  // namespace marcatto
