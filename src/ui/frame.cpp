/*
 * Draws the fixed parts of a screen: framed boxes, the desktop with its two bars, and key labels.
 * Borders, shading and shadows are written to cells by screen position, while text goes through
 * the console's cursor and so depends on the current text window and colours. drawFramedWindow
 * leaves that window on the box's interior, where the caller's later text lands, and
 * resetFullScreen widens it to the whole screen again.
 */
#include "ui/frame.h"

#include <string>

namespace marcatto {
namespace {

// The attribute of each bar letter: 'p' 0x70, 'r' 0x72, 't' 0x74 (hot).
constexpr std::string_view kMenuColours =
    "ptpptppppppppptppppppppppppptppppppppppppppptpppppptppppppppptppppppppptpppppp";
constexpr std::string_view kKeyColours =
    "pttpppppppppttpppppppppttppppppppttppppppppttppppppppppttpppppppppptttpppppppp";
constexpr std::string_view kLcdMenuColours =
    "rtrrtrrrrrrrrrtrrrrrrrrrrrrrtrrrrrrrrrrrrrrrtrrrrrrtrrrrrrrrrtrrrrrrrrrtrrrrrr";
constexpr std::string_view kLcdKeyColours =
    "rttrrrrrrrrrttrrrrrrrrrttrrrrrrrrttrrrrrrrrttrrrrrrrrrrttrrrrrrrrrrtttrrrrrrrr";

constexpr std::string_view kMenuBar =
    " \xF0  Ridotti   Condizionati  Integrali   condOtti   Libreria  Spoglio   Utility";
constexpr std::string_view kKeyBar = " F1_Aiuto   F2_Disco   F3_Cale   F4_Conf   F5_Stampe   F9_Collega  F10_Uscita";

// Recolours one cell per letter from column 1 on and keeps the characters already there. The bar
// strings have 78 letters, so columns 79 and 80 keep the colours they had.
void paintBar(Console& c, int row, std::string_view colours) {
  for (size_t i = 0; i < colours.size(); ++i) {
    c.putAttribute(static_cast<int>(i) + 1, row, static_cast<uint8_t>(colours[i]) - 'p' + 0x70);
  }
}

}  // namespace

void drawFramedWindow(Ui& ui, int left, int top, int right, int bottom, int background, std::string_view title) {
  Console& c = ui.console();
  const int length = static_cast<int>(title.size());
  c.setWindow(left, top, right, bottom);
  c.setBackground(background);
  c.setForeground(14);
  c.clearWindow();
  // Centred on the top border; a title too long for that starts at the left border.
  c.moveCursor((right - left - length) / 2, 1);
  // These cell writes leave the cursor where it was put above, so the title still lands on the
  // border.
  for (int column = left; column <= right; ++column) {
    c.putCell(column, top, 0xC4, kBorderAttribute);
    c.putCell(column, bottom, 0xC4, kBorderAttribute);
  }
  for (int row = top; row <= bottom; ++row) {
    c.putCell(left, row, 0xB3, kBorderAttribute);
    c.putCell(right, row, 0xB3, kBorderAttribute);
  }
  // The corners come after both loops, which have put line pieces into the same four cells.
  c.putCell(left, top, 0xDA, kBorderAttribute);
  c.putCell(left, bottom, 0xC0, kBorderAttribute);
  c.putCell(right, bottom, 0xD9, kBorderAttribute);
  c.putCell(right, top, 0xBF, kBorderAttribute);
  c.writeText("\xB4 ");
  c.writeText(title);
  c.writeText(" \xC3");
  // Shrinking the window by one cell on each side keeps this clear, and the caller's text, off the
  // border.
  c.setWindow(left + 1, top + 1, right - 1, bottom - 1);
  c.clearWindow();
  // putAttribute ignores cells off the screen: the shadow is clipped there.
  for (int row = top + 1; row <= bottom + 1; ++row) c.putAttribute(right + 1, row, kShadowAttribute);
  // Both strips start one cell in, so the shadow looks shifted one cell right and down.
  for (int column = left + 1; column <= right + 1; ++column) c.putAttribute(column, bottom + 1, kShadowAttribute);
}

void resetFullScreen(Ui& ui) {
  ui.console().setWindow(1, 1, Console::kColumns, Console::kRows);
  // The pointer's range counts from 0 and the text window from 1: 0 to 79 here means columns 1 to
  // 80.
  ui.mouse().confine(0, 0, Console::kColumns - 1, Console::kRows - 1);
}

void fillCells(Ui& ui, int left, int top, int right, int bottom, uint8_t character, uint8_t attribute) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) ui.console().putCell(column, row, character, attribute);
  }
}

// Needs the text window to cover the whole screen beforehand: the clear and both cursor moves work
// inside the current window, which is not set here.
void drawDesktop(Ui& ui) {
  Console& c = ui.console();
  c.setBackground(7);
  c.clearWindow();
  ui.mouse().hide();
  fillCells(ui, 1, 2, Console::kColumns, Console::kRows - 1, kLightShade, kDesktopAttribute);
  c.setForeground(0);
  c.moveCursor(1, 1);
  c.writeText(kMenuBar);
  c.moveCursor(1, Console::kRows);
  c.writeText(kKeyBar);
  // The colours follow the text, because writeText gives the characters it writes the current
  // attribute.
  paintBar(c, 1, ui.lcdMode ? kLcdMenuColours : kMenuColours);
  paintBar(c, Console::kRows, ui.lcdMode ? kLcdKeyColours : kKeyColours);
  c.setCursorShape(0);
  ui.mouse().show();
}

void drawKeyLabel(Ui& ui, int column, int row, std::string_view key, std::string_view text) {
  Console& c = ui.console();
  c.moveCursor(column, row);
  c.setForeground(14);
  c.writeText(key);
  // The foreground stays black for the caller; the background is whatever was set before.
  c.setForeground(0);
  c.writeText(text);
}

int beep(Ui& ui) {
  ui.platform.bell();
  return 0;
}

}  // namespace marcatto
