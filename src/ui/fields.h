// The three small editors that read typed values at the text cursor: a
// signed number within bounds, a word (file names and name patterns), and
// a single-key choice. They read the keyboard only (raw key codes: F1 is
// 315 here) and offer F1 help on the caller's topic.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/ui.h"

namespace marcatto {

// The caller's text window (screen coordinates), set again after the help.
struct WindowRect {
  int left = 1, top = 1, right = 80, bottom = 25;
};

// Returns the accepted value, or -1 on Escape and when minimum > maximum
// (after the range-error message). A value out of bounds at Enter buzzes
// and shows the initial value again.
int32_t numberField(Ui& ui, bool showRange, int32_t minimum, int32_t maximum, int32_t initial, std::string_view topic,
                    int foreground, int background, int colourAfter, WindowRect window);
// The field as numberField shows it, at (column, row) of the window.
void redrawNumberField(Ui& ui, int column, int row, int32_t value, int foreground, int background);

// Letters, digits and "_" (and "*", "?" when mode is '*'), at most
// maxLength; empty after Escape or Enter on an empty field. frame is the
// caller's framed window, whose interior is the text window after the help.
// maxLength of 80 or more ends the program ("Parola troppo lunga").
std::string wordField(Ui& ui, int maxLength, char mode, std::string_view topic, int foreground, int background,
                      int colourAfter, WindowRect frame);

// One key out of allowed (letters in upper case; typed letters are folded),
// written in yellow when echo; 255 on Escape.
uint8_t keyChoice(Ui& ui, std::string_view allowed, bool echo, std::string_view topic);

constexpr uint8_t kChoiceEscape = 255;

}  // namespace marcatto
