// F6 on the print-control page: a look at the slips of the range before a
// card is used. The window draws the card's fields as boxes (the 90 numbers
// in their decade columns, the multiple, the wheels, the total and the five
// stake columns with their denominations), the boxes the printer will mark
// shown marked, and beside them in words what the slip says. Nothing is
// sent to any printer.
#pragma once

#include <string_view>

#include "printcontrol/preview_slips.h"
#include "settings/settings_file.h"
#include "ui/ui.h"

namespace marcatto {

// Opens on the first slip of the range (what F5 would print first). PgDn,
// the down and right arrows step forward, PgUp, up and left back, Home and
// End go to the range's ends; Escape during a long step stops it. Escape or
// F6 puts the screen, the text window and the cursor back as they were.
void slipPreviewWindow(Ui& ui, const PrintValues& values, const SlipSource& source, std::string_view versionText);

}  // namespace marcatto
