// The file chooser: the matching files of a folder listed as words in a
// framed window, seven to a row; the operator points at one with the mouse
// (or moves the pointer with the arrow keys) and clicks or presses Enter.
// The list also offers "Annulla", a name filter, help, and deletion.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/ui.h"

namespace marcatto {

constexpr int kChooserCancelled = -2;

// Prints a rectangle of the screen on Ctrl+N (columns and rows from 1);
// empty: Ctrl+N does nothing.
using PrintRegion = std::function<void(Ui&, int left, int top, int right, int bottom)>;

// The rectangle Ctrl+N prints of a file list, the chooser's and the
// archives' alike: the list's whole inside, so that a name in the last
// column keeps its last letter.
constexpr int kListPrintLeft = 2, kListPrintTop = 3, kListPrintRight = 78, kListPrintBottom = 20;

// 1 when a file was chosen (its base name in nameOut), -2 when cancelled
// (nameOut "Annulla"), 27 when no memory for the screen copy.
int chooseFile(Ui& ui, std::string_view folder, std::string_view extension, std::string_view title,
               std::string& nameOut, const PrintRegion& printRegion = {});

// Draws the list window with the files of folder matching the pattern and
// the extension; asks for the pattern first when askPattern.
void listFiles(Ui& ui, std::string_view folder, std::string_view extension, std::string_view title, bool askPattern);

// The pattern typed by the operator: empty on Escape or an empty Enter.
std::string askNamePattern(Ui& ui);

// 0 when the operator took the word under the pointer (nameOut holds it,
// empty on a blank), 27 on Escape or after the deletion dialogue (nameOut
// "Annulla"). Ctrl+N prints the list's inside (kListPrint...).
int pickListedName(Ui& ui, std::string_view folder, std::string_view extension, std::string& nameOut,
                   const PrintRegion& printRegion = {});

// Deletes the files of a listed name: for an extension beginning with "C"
// the name's "C" and "C?" files (a system's header and index go together),
// else the one file. Only a valid DOS name is deleted, never a pattern.
void deleteListedFiles(Ui& ui, std::string_view folder, std::string_view name, std::string_view extension);

}  // namespace marcatto
