// How the program talks to the operator in short: the one-line red
// "Attenzione" box, the red error-text box read from HELP\<key>.ERG, and the
// buzz of a rejected entry. Each box saves what it covers and puts it back.
#pragma once

#include <string_view>

#include "ui/events.h"

namespace marcatto {

// text: at most 73 characters. With wait, pauses 800 ms and returns the
// event that closed the box; without, returns 0 at once. 27 when no memory
// for the screen copy could be had.
EventCode messageBox(Ui& ui, std::string_view text, bool wait);
// The same box one row taller, with detail (at most 73 characters, control
// bytes shown as blanks) on the row below the text: what the printer's
// not-ready box says about the port, the device and the reason.
EventCode messageBox(Ui& ui, std::string_view text, std::string_view detail, bool wait);
// The first 16 lines of HELP\<key>.ERG; returns the event that closed the
// box, -1 when the file cannot be read. Without a mouse driver the box stays.
// The texts shown before the program ends (NO_MOUSE, MEMORIA) have built-in
// words for a damaged file (ui/error_text.h).
EventCode showErrorText(Ui& ui, std::string_view key);
// Ten quick 100 Hz / 1000 Hz chirps, then silence; returns 0.
int errorBuzz(Ui& ui);

}  // namespace marcatto
