// The numbers grid: the 90 Lotto numbers ten to a row, playable on the left
// and chosen on the right, each in the same place in both panels. The
// operator toggles numbers with the mouse or the keyboard, loads and saves
// selections as archives, and confirms with "FINE" or End. It serves the
// manual slip and the Ridotto systems.
#pragma once

#include <cstdint>
#include <span>

#include "numbers/file_chooser.h"
#include "numbers/number_archive.h"
#include "ui/ui.h"

namespace marcatto {

// The grid's state, which lives for the whole run of the program.
struct NumberSelection {
  NumberList numberMarks{};    // the working selection while the grid is open
  NumberList chosenNumbers{};  // the confirmed selection, ascending from entry 0, then zeros
  int16_t chosenCount = 0;     // entries in chosenNumbers; -1 after a grid left with Escape
};

// The count confirmed with "FINE" or End (chosenNumbers rebuilt from the
// marks), or -1 after Escape (chosenNumbers as it was). A failed archive
// load or save keeps the grid open with its selection. printRegion prints
// the chosen panel on Ctrl+N.
int chooseNumbers(Ui& ui, NumberSelection& selection, int highest, const PrintRegion& printRegion = {});

// Both panels' numbers and the "Scelti (%2d su %2d)" count from the marks.
void drawNumberGrid(Ui& ui, const NumberList& marks, int highest);

// The manual slip's numbers: the grid until at most 10 are chosen (the
// warning, then the grid again with the same selection), the empty-slip
// warning for none. The numbers go into combination (its first entries);
// returns their count, or -1 when the grid was abandoned.
int manualNumbers(Ui& ui, NumberSelection& selection, std::span<uint8_t, 10> combination,
                  const PrintRegion& printRegion = {});

}  // namespace marcatto
