/*
 * Checks the drawing helpers by reading characters and attributes back from a scripted platform's
 * console. Each test draws with the real functions and then looks at chosen cells, at the text
 * window and at the pointer. The fixture's console is the one the Ui draws on, so colours set
 * through it before a call show in the result.
 */
#include "ui/frame.h"

#include <gtest/gtest.h>

#include "support/script_platform.h"

namespace marcatto {
namespace {

class FrameTest : public ::testing::Test {
 protected:
  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};
  Console& c = p.console();
};

// The title is 10 characters long, so it starts at window column (30 - 2 - 10) / 2 = 9, which is
// screen column 10. With its two end pieces and spaces it takes 14 cells, up to column 23.
TEST_F(FrameTest, FramedWindowBorderTitleShadowAndInterior) {
  c.setBackground(7);
  c.clearWindow();
  drawFramedWindow(ui, 2, 19, 30, 23, 12, "Attenzione");
  EXPECT_EQ(p.text(10, 19, 14), "\xB4 Attenzione \xC3");
  EXPECT_EQ(p.attributeAt(12, 19), 0x4E) << "title in yellow on the box colour";
  EXPECT_EQ(p.attributeAt(10, 19), 0x4E);
  EXPECT_EQ(c.charAt(2, 19), 0xDA);
  EXPECT_EQ(c.charAt(30, 19), 0xBF);
  EXPECT_EQ(c.charAt(2, 23), 0xC0);
  EXPECT_EQ(c.charAt(30, 23), 0xD9);
  EXPECT_EQ(c.charAt(2, 21), 0xB3);
  EXPECT_EQ(c.charAt(15, 23), 0xC4);
  for (int column : {2, 9, 25, 30}) EXPECT_EQ(p.attributeAt(column, 19), 0x1E) << column;
  EXPECT_EQ(p.attributeAt(30, 21), 0x1E);
  EXPECT_EQ(p.attributeAt(15, 21), 0x4E) << "interior cleared in yellow on red";
  // The shadow starts one row below the top and one column right of the left edge, and both strips
  // meet at (31, 24).
  for (int row = 20; row <= 24; ++row) EXPECT_EQ(p.attributeAt(31, row), 0x07) << row;
  for (int column = 3; column <= 31; ++column) EXPECT_EQ(p.attributeAt(column, 24), 0x07) << column;
  EXPECT_EQ(p.attributeAt(32, 20), 0x77) << "nothing beyond the shadow";
  EXPECT_EQ(p.attributeAt(2, 24), 0x77);
  WindowInfo w = c.readWindowInfo();
  EXPECT_EQ(std::make_tuple(w.left, w.top, w.right, w.bottom, w.cursorColumn, w.cursorRow),
            std::make_tuple(3, 20, 29, 22, 1, 1));
  EXPECT_EQ(c.attribute(), 0x4E);
}

// The title has 21 characters: (80 - 60 - 21) / 2 is -1 / 2, which truncates to 0. The shadow
// would fall on column 81 and row 26, both off the screen.
TEST_F(FrameTest, LongTitleStartsAtTheLeftBorderAndOffScreenShadowIsClipped) {
  drawFramedWindow(ui, 60, 20, 80, 25, 2, "Un titolo lunghissimo");
  EXPECT_EQ(c.charAt(60, 20), 0xB4);
  EXPECT_EQ(c.charAt(80, 25), 0xD9);
  EXPECT_EQ(p.attributeAt(80, 25), 0x1E);
}

TEST_F(FrameTest, DesktopBarsAndColours) {
  // The second pass draws over the first desktop, so the LCD colours must replace the normal ones.
  for (bool lcd : {false, true}) {
    ui.lcdMode = lcd;
    drawDesktop(ui);
    EXPECT_EQ(p.rowText(1), " \xF0  Ridotti   Condizionati  Integrali   condOtti   Libreria  Spoglio   Utility  ");
    EXPECT_EQ(p.rowText(25), " F1_Aiuto   F2_Disco   F3_Cale   F4_Conf   F5_Stampe   F9_Collega  F10_Uscita   ");
    const uint8_t normal = lcd ? 0x72 : 0x70;
    EXPECT_EQ(p.attributeAt(2, 1), 0x74) << "the \xF0 is hot";
    EXPECT_EQ(p.attributeAt(5, 1), 0x74) << "R of Ridotti";
    EXPECT_EQ(p.attributeAt(6, 1), normal);
    EXPECT_EQ(p.attributeAt(45, 1), 0x74) << "O of condOtti";
    EXPECT_EQ(p.attributeAt(2, 25), 0x74);
    EXPECT_EQ(p.attributeAt(3, 25), 0x74);
    EXPECT_EQ(p.attributeAt(4, 25), normal);
    EXPECT_EQ(p.text(68, 25, 3), "F10");
    for (int column : {68, 69, 70}) EXPECT_EQ(p.attributeAt(column, 25), 0x74) << column;
    EXPECT_EQ(p.attributeAt(71, 25), normal);
    // Only the background half is compared, as drawDesktop clears before it sets a foreground.
    EXPECT_EQ(p.attributeAt(79, 1) & 0xF0, 0x70) << "columns 79-80 keep the clear's colours";
    EXPECT_EQ(c.charAt(40, 12), 0xB0);
    EXPECT_EQ(p.attributeAt(40, 12), 0x71);
    EXPECT_EQ(c.cursorShape(), 0);
  }
}

TEST_F(FrameTest, KeyLabelAndReset) {
  drawFramedWindow(ui, 1, 2, 79, 23, 7, "Stampa");
  // Label positions count from the interior, which starts at (2, 3), so (3, 4) is screen cell (4,
  // 6).
  drawKeyLabel(ui, 3, 4, "Alt_S", " - Salva");
  EXPECT_EQ(p.text(4, 6, 13), "Alt_S - Salva");
  EXPECT_EQ(p.attributeAt(4, 6), 0x7E);
  EXPECT_EQ(p.attributeAt(10, 6), 0x70);
  // A narrow pointer range, on top of the box's smaller text window, gives the reset something to
  // undo.
  ui.mouse().confine(5, 5, 6, 6);
  resetFullScreen(ui);
  ui.mouse().moveTo(80, 25);
  EXPECT_EQ(ui.mouse().status().column, 80);
  EXPECT_EQ(c.windowRight(), 80);
}

}  // namespace
}  // namespace marcatto
