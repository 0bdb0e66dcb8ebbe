// The green help window: shows the text of HELP\<topic>.HLG, scrolls it by
// keys and by clicks on the arrow glyphs of its title, and prints it on the
// LPT printer after the operator confirms with Ctrl+N.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/text_lines.h"
#include "ui/ui.h"

namespace marcatto {

// 0 after the operator closed the window, -1 when the text cannot be read
// (the box stays on the screen with the message), 27 when no memory.
int showHelp(Ui& ui, std::string_view folder, std::string_view topic, std::string_view extension,
             std::string_view label);

// Fills lines (at most 999) from the file; the count, or -1 when it cannot
// be opened ("Errore in lettura del testo" written at the cursor).
int loadTextLines(Ui& ui, std::string_view path, std::vector<TextLine>& lines);

// Shows lines in the rectangle and lets the operator scroll them; 0 when
// closed with Escape, -1 when visible is below 1.
int textViewer(Ui& ui, const std::vector<TextLine>& lines, int left, int top, int right, int bottom, int visible,
               int total, std::string_view folder, std::string_view topic, std::string_view extension);

// Sends the file to the printer on lptPort (a CR after each LF when
// forceCarriageReturn is 'S'); 0, or -1 when it cannot be opened.
int printTextFile(Ui& ui, std::string_view folder, std::string_view topic, std::string_view extension);

bool fileExists(Ui& ui, std::string_view path);

}  // namespace marcatto
