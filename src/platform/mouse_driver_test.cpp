#include "platform/mouse_driver.h"

#include <gtest/gtest.h>

#include <ostream>

namespace marcatto {
namespace {

// Where the driver puts the pointer, as the program reads it back.
struct Cell {
  int column;
  int row;
  bool operator==(const Cell&) const = default;
};

Cell cellOf(const MouseDriver& m) { return Cell{m.status().column, m.status().row}; }

std::ostream& operator<<(std::ostream& os, const Cell& c) { return os << "(" << c.column << "," << c.row << ")"; }

TEST(MouseDriver, ShowAndHideFollowTheHideCount) {
  // 's' is a show, 'h' a hide, both after a reset.
  struct Case {
    const char* calls;
    bool visible;
    int count;
  };
  const Case kCases[] = {
      {"", false, -1},      // reset leaves the pointer hidden
      {"s", true, 0},       //
      {"ss", true, 0},      // a show on a visible pointer changes nothing
      {"ssh", false, -1},   // ... so one hide hides it again
      {"shh", false, -2},   //
      {"shhs", false, -1},  // two hides need two shows
      {"shhss", true, 0},   //
      {"hh", false, -3},    //
      {"hhss", false, -1},  //
      {"hhsss", true, 0},   //
      {"shshs", true, 0},   // the drawing pattern of a screen
  };
  for (const Case& c : kCases) {
    MouseDriver m;
    m.show();  // reset must undo this
    m.reset();
    for (const char* p = c.calls; *p; ++p) *p == 's' ? m.show() : m.hide();
    EXPECT_EQ(m.pointerVisible(), c.visible) << "calls '" << c.calls << "'";
    EXPECT_EQ(m.hideCount(), c.count) << "calls '" << c.calls << "'";
  }
}

TEST(MouseDriver, StartsHiddenAtTheCentreOfTheWholeScreen) {
  MouseDriver fresh;
  EXPECT_FALSE(fresh.pointerVisible());
  EXPECT_EQ(fresh.hideCount(), -1);
  EXPECT_EQ(cellOf(fresh), (Cell{41, 13}));

  MouseDriver m;
  m.show();
  m.confine(2, 2, 5, 5);
  m.reset();
  EXPECT_EQ(m.hideCount(), -1);
  EXPECT_EQ(cellOf(m), (Cell{41, 13}));
  // The earlier range is gone: both corners of the screen are reachable.
  m.moveTo(80, 25);
  EXPECT_EQ(cellOf(m), (Cell{80, 25}));
  m.moveTo(1, 1);
  EXPECT_EQ(cellOf(m), (Cell{1, 1}));
}

TEST(MouseDriver, SetPositionUsesTheEightPixelCellGrid) {
  struct Case {
    int column, row;  // asked for, 1-based
    int x, y;         // pixels
    Cell cell;        // read back
  };
  const Case kCases[] = {
      {1, 1, 0, 0, {1, 1}},
      {2, 1, 8, 0, {2, 1}},
      {1, 2, 0, 8, {1, 2}},
      {10, 5, 72, 32, {10, 5}},
      {80, 25, 632, 192, {80, 25}},
      {41, 13, 320, 96, {41, 13}},
      // Off the screen: kept on it.
      {0, 0, 0, 0, {1, 1}},
      {81, 26, 632, 192, {80, 25}},
      {-7, 30, 0, 192, {1, 25}},
      {200, 12, 632, 88, {80, 12}},
  };
  for (const Case& c : kCases) {
    MouseDriver m;
    m.setPosition(c.column, c.row);
    EXPECT_EQ(m.pixelX(), c.x) << "setPosition(" << c.column << "," << c.row << ")";
    EXPECT_EQ(m.pixelY(), c.y) << "setPosition(" << c.column << "," << c.row << ")";
    EXPECT_EQ(cellOf(m), c.cell) << "setPosition(" << c.column << "," << c.row << ")";
  }
}

TEST(MouseDriver, ConfineKeepsThePointerInsideTheRange) {
  // confine(10, 5, 20, 8) counts cells from 0: columns 11-21, rows 6-9.
  struct Case {
    bool physical;  // moveTo (the mouse itself) rather than setPosition (the program)
    int column, row;
    Cell cell;
  };
  const Case kCases[] = {
      {false, 15, 7, {15, 7}},  {false, 11, 6, {11, 6}}, {false, 21, 9, {21, 9}}, {false, 10, 5, {11, 6}},
      {false, 22, 10, {21, 9}}, {false, 1, 25, {11, 9}}, {true, 80, 1, {21, 6}},  {true, 1, 7, {11, 7}},
      {true, 16, 25, {16, 9}},  {true, 18, 8, {18, 8}},
  };
  for (const Case& c : kCases) {
    MouseDriver m;
    m.confine(10, 5, 20, 8);
    c.physical ? m.moveTo(c.column, c.row) : m.setPosition(c.column, c.row);
    EXPECT_EQ(cellOf(m), c.cell) << (c.physical ? "moveTo(" : "setPosition(") << c.column << "," << c.row << ")";
  }
}

TEST(MouseDriver, ConfineMovesAPointerOutsideTheRangeIntoIt) {
  struct Case {
    Cell before;
    int left, top, right, bottom;
    Cell after;
  };
  const Case kCases[] = {
      {{1, 1}, 10, 5, 20, 8, {11, 6}},       // up and left of it: to the near corner
      {{80, 25}, 10, 5, 20, 8, {21, 9}},     // down and right of it
      {{15, 1}, 10, 5, 20, 8, {15, 6}},      // above: only the row changes
      {{15, 7}, 10, 5, 20, 8, {15, 7}},      // inside: stays
      {{40, 12}, 0, 0, 79, 24, {40, 12}},    // the whole screen
      {{40, 12}, 33, 17, 33, 17, {34, 18}},  // a single cell
  };
  for (const Case& c : kCases) {
    MouseDriver m;
    m.setPosition(c.before.column, c.before.row);
    m.confine(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(cellOf(m), c.after) << "from " << c.before << " confine(" << c.left << "," << c.top << "," << c.right
                                  << "," << c.bottom << ")";
  }
}

TEST(MouseDriver, RangeBeyondTheScreenStillReportsACellOnIt) {
  MouseDriver m;
  m.confine(0, 0, 100, 40);
  m.moveTo(95, 35);
  EXPECT_EQ(cellOf(m), (Cell{80, 25}));
}

TEST(MouseDriver, StatusReportsTheButtonsAsTheMouseHoldsThem) {
  MouseDriver m;
  m.setPosition(7, 3);
  for (uint16_t buttons : {1, 2, 3, 4, 7, 0}) {
    m.setButtons(buttons);
    MouseState s = m.status();
    EXPECT_EQ(s.buttons, buttons);
    EXPECT_EQ(s.column, 7) << "buttons " << buttons;
    EXPECT_EQ(s.row, 3) << "buttons " << buttons;
  }
  // Moving keeps the buttons; a reset does too, as the mouse still holds them.
  m.setButtons(1);
  m.moveTo(30, 20);
  EXPECT_EQ(m.status().buttons, 1);
  m.reset();
  EXPECT_EQ(m.status().buttons, 1);
  // And the buttons never move the pointer or change its visibility.
  m.setButtons(2);
  EXPECT_EQ(cellOf(m), (Cell{41, 13}));
  EXPECT_FALSE(m.pointerVisible());
}

}  // namespace
}  // namespace marcatto
