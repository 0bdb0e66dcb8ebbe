// The shared pieces every screen is drawn from: the desktop (menu bar, shaded
// background, key bar), framed windows with a title and a shadow, key labels,
// and the call that gives the text window and the pointer the whole screen.
#pragma once

#include <string_view>

#include "ui/ui.h"

namespace marcatto {

constexpr uint8_t kBorderAttribute = 0x1E;  // yellow on blue
constexpr uint8_t kShadowAttribute = 0x07;
constexpr uint8_t kDesktopAttribute = 0x71;
constexpr uint8_t kLightShade = 0xB0;

// Draws the box (border included) with its title on the top border and its
// shadow. Afterwards the text window is the cleared interior, the attribute
// yellow on the background colour, the cursor at the interior's top-left.
void drawFramedWindow(Ui& ui, int left, int top, int right, int bottom, int background, std::string_view title);
// Text window (1, 1, 80, 25) and the pointer confined to the whole screen.
void resetFullScreen(Ui& ui);
void drawDesktop(Ui& ui);
// Character and attribute into every cell of the rectangle (1-based, inclusive).
void fillCells(Ui& ui, int left, int top, int right, int bottom, uint8_t character, uint8_t attribute);
// The key name in yellow, then the text in black, at (column, row) of the window.
void drawKeyLabel(Ui& ui, int column, int row, std::string_view key, std::string_view text);
// The console's bell; returns 0.
int beep(Ui& ui);

}  // namespace marcatto
