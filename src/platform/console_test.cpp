/*
 * Checks the in-memory text console: where cells lie, how the window and cursor bound output, how
 * colours combine, and how text wraps, scrolls, is saved and is restored. Most tests prepare a
 * known screen, make one change, and read the cells back through charAt and attributeAt in screen
 * coordinates, which do not depend on the window under test. The faster writers, writeText and
 * writeRepeated, are compared with a second console written through writeChar one byte at a time.
 * Neighbouring cells are checked as well, since a wrong bound shows up there first.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace marcatto {
namespace {

// The characters of screen row `row`, columns left to right.
std::string rowText(const Console& console, int row, int left, int right) {
  // Both ends are included, and the columns are screen columns whatever the window is.
  std::string text;
  for (int column = left; column <= right; ++column) text += static_cast<char>(console.charAt(column, row));
  return text;
}

// The characters of the window's row `row` (1-based inside the window).
std::string windowRowText(const Console& console, int row) {
  // Window row 1 is the screen row windowTop(), hence the - 1.
  return rowText(console, console.windowTop() + row - 1, console.windowLeft(), console.windowRight());
}

// putCell takes screen coordinates and its own attribute, so this leaves the window, the cursor
// and the current attribute as they were.
void fillScreen(Console& console, uint8_t character, uint8_t attribute) {
  for (int row = 1; row <= Console::kRows; ++row) {
    for (int column = 1; column <= Console::kColumns; ++column) console.putCell(column, row, character, attribute);
  }
}

// A different character and attribute in every cell, so a misplaced copy shows.
uint8_t patternChar(int column, int row) { return static_cast<uint8_t>(0x21 + (column * 7 + row * 13) % 200); }
// The largest value is 80 + 25 * 3 = 155, so the cast to a byte loses nothing.
uint8_t patternAttribute(int column, int row) { return static_cast<uint8_t>(column + row * 3); }

// patternChar gives 33 to 232 (0x21 plus 0 to 199), never the blank 32, so a cell that was cleared
// cannot pass for one left alone.
void fillPattern(Console& console) {
  for (int row = 1; row <= Console::kRows; ++row) {
    for (int column = 1; column <= Console::kColumns; ++column) {
      console.putCell(column, row, patternChar(column, row), patternAttribute(column, row));
    }
  }
}

// Uses EXPECT, so a failure reports its position and the remaining cells are still compared.
void expectCell(const Console& console, int column, int row, uint8_t character, uint8_t attribute) {
  EXPECT_EQ(console.charAt(column, row), character) << "character at (" << column << ", " << row << ")";
  EXPECT_EQ(console.attributeAt(column, row), attribute) << "attribute at (" << column << ", " << row << ")";
}

TEST(ConsoleCells, EachCellLiesAtItsScreenOffsetWithItsAttributeNext) {
  struct Case {
    int column, row, offset;
  };
  // The offset is (row - 1) * 160 + (column - 1) * 2: for (5, 3) it is 320 + 8 = 328, and for (80,
  // 25) it is 3840 + 158 = 3998, the last cell of the 4000 bytes.
  const Case kCases[] = {{1, 1, 0}, {2, 1, 2}, {80, 1, 158}, {1, 2, 160}, {5, 3, 328}, {80, 25, 3998}};
  for (const Case& c : kCases) {
    Console console;
    console.putCell(c.column, c.row, 'Q', 0x1E);
    EXPECT_EQ(console.screenCells()[c.offset], 'Q') << "(" << c.column << ", " << c.row << ")";
    EXPECT_EQ(console.screenCells()[c.offset + 1], 0x1E) << "(" << c.column << ", " << c.row << ")";

    // The other direction: bytes stored through the raw pointer are read back by the accessors.
    // markChanged() is not needed here because it only moves the change count.
    console.screenCells()[c.offset] = 0xDA;
    console.screenCells()[c.offset + 1] = 0x4F;
    expectCell(console, c.column, c.row, 0xDA, 0x4F);
  }
}

TEST(ConsoleCells, PutCharKeepsTheAttributeAndPutAttributeKeepsTheCharacter) {
  Console console;
  console.putCell(10, 4, 'a', 0x17);
  console.putChar(10, 4, 'b');
  expectCell(console, 10, 4, 'b', 0x17);
  console.putAttribute(10, 4, 0x4E);
  expectCell(console, 10, 4, 'b', 0x4E);
}

TEST(ConsoleCells, PositionsOffTheScreenReadBlankAndAreNotWritten) {
  Console console;
  // Filled with something other than a blank, so that a blank read back has to come from the
  // bounds check and not from a cell.
  fillScreen(console, 'x', 0x4F);
  const std::vector<uint8_t> before(console.screenCells(), console.screenCells() + Console::kCellBytes);
  struct Case {
    int column, row;
  };
  // Column and row have to be tested separately: (81, 1) works out to offset 160, which is inside
  // the array but belongs to (1, 2), while (81, 25) gives 4000, one past the end.
  const Case kCases[] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {81, 25}, {0, 26}, {-3, -3}, {200, 200}};
  for (const Case& c : kCases) {
    console.putCell(c.column, c.row, 'A', 0x12);
    console.putChar(c.column, c.row, 'B');
    console.putAttribute(c.column, c.row, 0x34);
    EXPECT_EQ(console.charAt(c.column, c.row), ' ') << "(" << c.column << ", " << c.row << ")";
  }
  const std::vector<uint8_t> after(console.screenCells(), console.screenCells() + Console::kCellBytes);
  EXPECT_EQ(after, before);
}

TEST(ConsoleWindow, FreshConsoleHasTheWholeScreenAsWindow) {
  Console console;
  const WindowInfo info = console.readWindowInfo();
  EXPECT_EQ(info.left, 1);
  EXPECT_EQ(info.top, 1);
  EXPECT_EQ(info.right, 80);
  EXPECT_EQ(info.bottom, 25);
  EXPECT_EQ(info.cursorColumn, 1);
  EXPECT_EQ(info.cursorRow, 1);
}

TEST(ConsoleWindow, ValidWindowPutsTheCursorAtItsTopLeftCorner) {
  struct Case {
    int left, top, right, bottom;
  };
  // Includes the smallest windows allowed: a single cell in the bottom right corner, a single row
  // and a single column.
  const Case kCases[] = {{1, 1, 80, 25},   {10, 5, 30, 12}, {2, 3, 78, 22},
                         {80, 25, 80, 25}, {1, 25, 80, 25}, {7, 1, 7, 25}};
  for (const Case& c : kCases) {
    Console console;
    // Moves the cursor away first, since a fresh console already has it at (1, 1) and a missing
    // reset would go unseen.
    console.moveCursor(60, 20);
    console.setWindow(c.left, c.top, c.right, c.bottom);
    SCOPED_TRACE(testing::Message() << "window " << c.left << "," << c.top << "," << c.right << "," << c.bottom);
    EXPECT_EQ(console.windowLeft(), c.left);
    EXPECT_EQ(console.windowTop(), c.top);
    EXPECT_EQ(console.windowRight(), c.right);
    EXPECT_EQ(console.windowBottom(), c.bottom);
    EXPECT_EQ(console.cursorColumn(), 1);
    EXPECT_EQ(console.cursorRow(), 1);
    // With the cursor at (1, 1) its screen position is the window's own corner, because left + 1 -
    // 1 is left.
    EXPECT_EQ(console.cursorScreenColumn(), c.left);
    EXPECT_EQ(console.cursorScreenRow(), c.top);
  }
}

TEST(ConsoleWindow, WindowOutsideTheScreenOrUpsideDownIsIgnored) {
  struct Case {
    int left, top, right, bottom;
    const char* what;
  };
  const Case kCases[] = {
      {0, 1, 80, 25, "left of the screen"},         {1, 0, 80, 25, "above the screen"},
      {1, 1, 81, 25, "right of the screen"},        {1, 1, 80, 26, "below the screen"},
      {31, 5, 30, 12, "left beyond right"},         {10, 13, 30, 12, "top below bottom"},
      {-5, -5, 100, 100, "larger than the screen"},
  };
  for (const Case& c : kCases) {
    Console console;
    // A valid window and a cursor off its corner come first: a refused call has to leave both, so
    // a cursor reset before the check would fail here.
    console.setWindow(10, 5, 30, 12);
    console.moveCursor(4, 3);
    console.setWindow(c.left, c.top, c.right, c.bottom);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(console.windowLeft(), 10);
    EXPECT_EQ(console.windowTop(), 5);
    EXPECT_EQ(console.windowRight(), 30);
    EXPECT_EQ(console.windowBottom(), 12);
    EXPECT_EQ(console.cursorColumn(), 4);
    EXPECT_EQ(console.cursorRow(), 3);
  }
}

TEST(ConsoleWindow, CursorMovesOnlyInsideTheWindow) {
  // Window 21 columns by 8 rows; the cursor starts at (3, 2).
  struct Case {
    int column, row;
    bool inside;
  };
  // The window's size is 30 - 10 + 1 = 21 by 12 - 5 + 1 = 8. Column 40 is on the screen but
  // outside the window, so it is refused too.
  const Case kCases[] = {
      {1, 1, true},  {21, 1, true},  {1, 8, true},  {21, 8, true},  {11, 4, true},   {0, 1, false},
      {1, 0, false}, {22, 1, false}, {1, 9, false}, {22, 9, false}, {-1, -1, false}, {40, 4, false},
  };
  for (const Case& c : kCases) {
    Console console;
    console.setWindow(10, 5, 30, 12);
    console.moveCursor(3, 2);
    console.moveCursor(c.column, c.row);
    // A refused move leaves the cursor at (3, 2); it is not pulled to the nearest edge.
    const int column = c.inside ? c.column : 3;
    const int row = c.inside ? c.row : 2;
    SCOPED_TRACE(testing::Message() << "move to (" << c.column << ", " << c.row << ")");
    EXPECT_EQ(console.cursorColumn(), column);
    EXPECT_EQ(console.cursorRow(), row);
    // The window's left edge 10 and top edge 5 add 9 and 4 to the cursor's own position.
    EXPECT_EQ(console.cursorScreenColumn(), 9 + column);
    EXPECT_EQ(console.cursorScreenRow(), 4 + row);
  }
}

TEST(ConsoleWindow, ClearWindowBlanksOnlyTheWindowInTheCurrentAttribute) {
  Console console;
  fillScreen(console, 'x', 0x07);
  console.setWindow(10, 5, 30, 12);
  // Off the corner, so that the cursor checks at the end prove that clearing brings it home.
  console.moveCursor(5, 5);
  console.setAttribute(0x1E);
  console.clearWindow();

  for (int row = 5; row <= 12; ++row) EXPECT_EQ(rowText(console, row, 10, 30), std::string(21, ' ')) << "row " << row;
  // Two opposite corners inside the window, then one cell beyond each of its four sides.
  expectCell(console, 10, 5, ' ', 0x1E);
  expectCell(console, 30, 12, ' ', 0x1E);
  expectCell(console, 9, 5, 'x', 0x07);
  expectCell(console, 31, 5, 'x', 0x07);
  expectCell(console, 10, 4, 'x', 0x07);
  expectCell(console, 30, 13, 'x', 0x07);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.cursorRow(), 1);
}

TEST(ConsoleWindow, WindowInfoIsSetAgainAsRead) {
  Console console;
  console.setWindow(3, 4, 40, 20);
  console.moveCursor(6, 7);
  console.setAttribute(0x4E);
  const WindowInfo saved = console.readWindowInfo();
  EXPECT_EQ(saved.left, 3);
  EXPECT_EQ(saved.top, 4);
  EXPECT_EQ(saved.right, 40);
  EXPECT_EQ(saved.bottom, 20);
  EXPECT_EQ(saved.cursorColumn, 6);
  EXPECT_EQ(saved.cursorRow, 7);
  EXPECT_EQ(saved.attribute, 0x4E);

  // Window, cursor and attribute are all changed before the record is set again, so none of them
  // can match by having stayed.
  console.setWindow(1, 1, 80, 25);
  console.moveCursor(50, 20);
  console.setAttribute(0x07);
  // setWindowInfo has to set the window before the cursor, because setWindow puts the cursor at
  // (1, 1) and moveCursor checks against the window in force.
  console.setWindowInfo(saved);

  const WindowInfo again = console.readWindowInfo();
  EXPECT_EQ(again.left, 3);
  EXPECT_EQ(again.top, 4);
  EXPECT_EQ(again.right, 40);
  EXPECT_EQ(again.bottom, 20);
  EXPECT_EQ(again.cursorColumn, 6);
  EXPECT_EQ(again.cursorRow, 7);
  EXPECT_EQ(again.attribute, 0x4E);
  console.writeText("Z");
  // Cursor (6, 7) in a window at (3, 4) is screen cell (3 + 6 - 1, 4 + 7 - 1) = (8, 10).
  expectCell(console, 8, 10, 'Z', 0x4E);
}

TEST(ConsoleColours, ForegroundAndBackgroundTakeTheirBitsOfTheColour) {
  struct Case {
    uint8_t start;
    bool foreground;
    int colour;
    uint8_t expected;
    const char* what;
  };
  // The foreground replaces the bits of 0x8F and keeps those of 0x70; the background does the
  // reverse. So 142 (0x8E) over 0x17 gives 0x10 | 0x8E = 0x9E, and background 12 keeps its low
  // three bits, 4, which turn 0x0E into 0x4E.
  const Case kCases[] = {
      {0x17, true, 14, 0x1E, "yellow on blue"},
      {0x17, true, 142, 0x9E, "142 is blinking yellow"},
      {0x9E, true, 15, 0x1F, "a plain colour ends the blinking"},
      {0x20, true, 31, 0x2F, "colour bit 4 leaves the background"},
      {0x10, true, 0x73, 0x13, "colour bits 4-6 leave the background"},
      {0xFF, true, 0, 0x70, "black keeps the background only"},
      {0x0E, false, 12, 0x4E, "background 12 gives red"},
      {0x0F, false, 14, 0x6F, "background 14 gives brown"},
      {0x8E, false, 7, 0xFE, "the background keeps the blink bit"},
      {0xFF, false, 0, 0x8F, "black background keeps foreground and blink"},
      {0x07, false, 0x89, 0x17, "only the low three bits count"},
  };
  for (const Case& c : kCases) {
    Console console;
    console.setAttribute(c.start);
    if (c.foreground) {
      console.setForeground(c.colour);
    } else {
      console.setBackground(c.colour);
    }
    EXPECT_EQ(console.attribute(), c.expected) << c.what;
  }
}

TEST(ConsoleOutput, FormatsLikePrintfAtTheCursorInTheCurrentAttribute) {
  Console console;
  console.setWindow(5, 3, 60, 10);
  console.moveCursor(2, 2);
  console.setForeground(14);
  console.setBackground(1);
  // The fields take 5 + 1 + 4 + 1 + 1 + 1 + 3 = 16 cells. Window position (2, 2) is screen (6, 4),
  // so they cover columns 6 to 21 and the cursor ends at 2 + 16 = 18.
  console.writeFormatted("%5d|%-4s|%c|%03X", 42, "ab", 'Q', 0xAB);

  EXPECT_EQ(rowText(console, 4, 6, 22), "   42|ab  |Q|0AB ");
  for (int column = 6; column <= 21; ++column) EXPECT_EQ(console.attributeAt(column, 4), 0x1E) << "column " << column;
  // The cells on either side keep the attribute of a fresh console, so the colours reach no
  // further than the text.
  expectCell(console, 5, 4, ' ', 0x07);
  expectCell(console, 22, 4, ' ', 0x07);
  EXPECT_EQ(console.cursorColumn(), 18);
  EXPECT_EQ(console.cursorRow(), 2);
}

TEST(ConsoleOutput, LongFormattedOutputIsWrittenWhole) {
  Console console;
  std::string text;
  // 300 characters do not fit the 256-byte buffer that writeFormattedV tries first, so this goes
  // through its second formatting into a vector. Cutting the text at the first buffer's size would
  // show from character 255 on.
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  console.writeFormatted("%s", text.c_str());
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(console.charAt(1 + i % 80, 1 + i / 80), text[i]) << "character " << i;
  }
  // 300 is three rows of 80 and 60 more, so the cursor stands on column 61 of row 4.
  EXPECT_EQ(console.cursorColumn(), 61);
  EXPECT_EQ(console.cursorRow(), 4);
}

TEST(ConsoleOutput, CursorAfterOutputInAWindow) {
  // Window 20 columns by 10 rows at (11, 6); the cursor starts at (5, 3).
  struct Case {
    std::string text;
    int column, row;
    const char* what;
  };
  // From column 5 of 20 there is room for 16 glyphs. Eight line feeds from row 3 are one more than
  // the seven that reach row 10, so the last one scrolls. 16 + 20 * 7 glyphs fill rows 3 to 10
  // completely, which scrolls once and leaves the cursor at the start of row 10.
  const Case kCases[] = {
      {"ab", 7, 3, "two glyphs"},
      {"\n", 5, 4, "line feed keeps the column"},
      {"\r", 1, 3, "carriage return to the first column"},
      {"\r\n", 1, 4, "new line"},
      {"\b", 4, 3, "backspace one column left"},
      {"\b\b\b\b\b\b\b", 1, 3, "backspace stops at the first column"},
      {"\a", 5, 3, "bell does not move"},
      {std::string(15, 'x'), 20, 3, "up to the last column"},
      {std::string(16, 'x'), 1, 4, "filling the last column wraps at once"},
      {std::string(17, 'x'), 2, 4, "and goes on in the next row"},
      {std::string(8, '\n'), 5, 10, "line feeds stop at the bottom row"},
      {std::string(16 + 20 * 7, 'x'), 1, 10, "wrapping down to the bottom row scrolls"},
  };
  for (const Case& c : kCases) {
    Console console;
    console.setWindow(11, 6, 30, 15);
    console.moveCursor(5, 3);
    console.writeText(c.text);
    EXPECT_EQ(console.cursorColumn(), c.column) << c.what;
    EXPECT_EQ(console.cursorRow(), c.row) << c.what;
  }
}

TEST(ConsoleOutput, LineFeedCarriageReturnAndBackspaceMoveWithoutWriting) {
  Console console;
  console.setWindow(11, 6, 30, 15);
  console.setAttribute(0x1E);
  // The line feed after "ab" keeps column 3, so "cd" starts there. The carriage return after "ef"
  // lets X overwrite the e, and the backspace after "gh" lets Y overwrite the h.
  console.writeText("ab\ncd\r\nef\rX\n\rgh\bY");
  EXPECT_EQ(rowText(console, 6, 11, 15), "ab   ");
  EXPECT_EQ(rowText(console, 7, 11, 15), "  cd ");
  EXPECT_EQ(rowText(console, 8, 11, 15), "Xf   ");
  EXPECT_EQ(rowText(console, 9, 11, 15), "gY   ");
  // A cell passed over by the line feed keeps its old attribute: moving the cursor paints nothing.
  expectCell(console, 11, 7, ' ', 0x07);
  expectCell(console, 13, 7, 'c', 0x1E);
  EXPECT_EQ(console.cursorColumn(), 3);
  EXPECT_EQ(console.cursorRow(), 4);
}

TEST(ConsoleOutput, BellIsCountedAndNotWritten) {
  Console console;
  console.putCell(1, 1, 'x', 0x07);
  console.writeText("\a");
  // Formatted output ends in writeText too, so a bell that comes from an argument is counted like
  // one in the text.
  console.writeFormatted("%c", 7);
  EXPECT_EQ(console.charAt(1, 1), 'x');
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.takeBells(), 2);
  // takeBells() hands the count over and sets it to zero, so no bell is reported twice.
  EXPECT_EQ(console.takeBells(), 0);
}

TEST(ConsoleOutput, EveryOtherControlByteIsWrittenAsItsGlyph) {
  // Includes tab, form feed and escape, which a terminal would act on; here each fills one cell
  // and moves the cursor one column.
  const uint8_t kBytes[] = {0x00, 0x01, 0x09, 0x0B, 0x0C, 0x0E, 0x1A, 0x1B, 0x1F, 0x7F, 0xB3, 0xFF};
  for (uint8_t byte : kBytes) {
    Console console;
    console.setAttribute(0x2F);
    console.writeChar(byte);
    expectCell(console, 1, 1, byte, 0x2F);
    EXPECT_EQ(console.cursorColumn(), 2) << "byte 0x" << std::hex << int{byte};
    EXPECT_EQ(console.cursorRow(), 1) << "byte 0x" << std::hex << int{byte};
  }
}

TEST(ConsoleOutput, WriteGlyphShowsEvenTheBytesWriteCharObeys) {
  // The four bytes that writeChar treats as commands. writeGlyph goes round that choice, so each
  // is stored in a cell, the cursor moves on by one and no bell is counted.
  const uint8_t kBytes[] = {'\n', '\r', '\a', '\b'};
  for (uint8_t byte : kBytes) {
    Console console;
    console.moveCursor(5, 5);
    console.writeGlyph(byte);
    expectCell(console, 5, 5, byte, 0x07);
    EXPECT_EQ(console.cursorColumn(), 6) << "byte 0x" << std::hex << int{byte};
    EXPECT_EQ(console.cursorRow(), 5) << "byte 0x" << std::hex << int{byte};
    EXPECT_EQ(console.takeBells(), 0);
  }
}

TEST(ConsoleScroll, WindowScrollsUpInsideItselfOnly) {
  Console console;
  fillPattern(console);
  console.setWindow(11, 6, 20, 8);
  console.setAttribute(0x1E);
  console.clearWindow();
  console.writeText("row1\r\nrow2\r\nrow3");
  console.setAttribute(0x4F);
  // The cursor is on the last of three rows, so this line feed scrolls. The attribute is changed
  // just before it to tell the new row's colour from that of the rows moved up.
  console.writeText("\r\nrow4");

  EXPECT_EQ(windowRowText(console, 1), "row2      ");
  EXPECT_EQ(windowRowText(console, 2), "row3      ");
  EXPECT_EQ(windowRowText(console, 3), "row4      ");
  // Attributes move with their characters: the row that went up keeps 0x1E.
  expectCell(console, 11, 6, 'r', 0x1E);
  expectCell(console, 11, 8, 'r', 0x4F);
  expectCell(console, 20, 8, ' ', 0x4F);  // the new bottom row is blank in the current attribute
  // The pattern has to survive beside the window at columns 10 and 21 and, in the next loop, right
  // above and below it on rows 5 and 9.
  for (int row = 5; row <= 9; ++row) {
    for (int column : {1, 10, 21, 80})
      expectCell(console, column, row, patternChar(column, row), patternAttribute(column, row));
  }
  for (int column = 10; column <= 21; ++column) {
    expectCell(console, column, 5, patternChar(column, 5), patternAttribute(column, 5));
    expectCell(console, column, 9, patternChar(column, 9), patternAttribute(column, 9));
  }
  EXPECT_EQ(console.cursorColumn(), 5);
  EXPECT_EQ(console.cursorRow(), 3);
}

TEST(ConsoleScroll, LineFeedAtTheBottomScrollsAndKeepsTheColumn) {
  Console console;
  console.setWindow(11, 6, 20, 8);
  // The last line feed comes on row 3 with the cursor in column 2: row "a" is lost, the others go
  // up by one, and the column stays 2.
  console.writeText("a\r\nb\r\nc\n");
  EXPECT_EQ(windowRowText(console, 1), "b         ");
  EXPECT_EQ(windowRowText(console, 2), "c         ");
  EXPECT_EQ(windowRowText(console, 3), std::string(10, ' '));
  EXPECT_EQ(console.cursorColumn(), 2);
  EXPECT_EQ(console.cursorRow(), 3);
}

TEST(ConsoleScroll, GlyphFillingTheBottomRightCellScrollsAtOnce) {
  Console console;
  console.setWindow(11, 6, 20, 8);
  console.moveCursor(1, 3);
  // Ten glyphs fill the ten columns. The scroll comes with the tenth, not with the next character,
  // so the text is already on row 2.
  console.writeText("abcdefghij");
  EXPECT_EQ(windowRowText(console, 2), "abcdefghij");
  EXPECT_EQ(windowRowText(console, 3), std::string(10, ' '));
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.cursorRow(), 3);
}

// The cells, attributes and cursor of a console written in runs against
// one written a byte at a time.
void expectSameScreenAndCursor(const Console& run, const Console& one) {
  // Compares all 4000 bytes, so a stray write outside the window is caught too. The change counts
  // are left out because they may differ: a run of glyphs counts once, while writeChar counts
  // every byte.
  EXPECT_EQ(std::vector<uint8_t>(run.screenCells(), run.screenCells() + Console::kCellBytes),
            std::vector<uint8_t>(one.screenCells(), one.screenCells() + Console::kCellBytes));
  EXPECT_EQ(run.cursorColumn(), one.cursorColumn());
  EXPECT_EQ(run.cursorRow(), one.cursorRow());
}

// A run of one glyph (the serial road's asterisks) lands exactly as the
// glyphs written one at a time: the same cells, attributes and cursor, from
// any cursor, within a row, onto the next and through scrolls.
TEST(ConsoleScroll, RepeatedGlyphIsWrittenAsOneGlyphAtATime) {
  struct Case {
    int column, row;  // the cursor before, in the window
    size_t count;
  };
  // The cases cover no glyph at all, a run within a row, a bottom row filled exactly and a run
  // that ends at the bottom right corner. 67 from column 4 is 7 to finish the row and then six
  // full rows; 175 from column 10 is 1, then seventeen full rows and 4 more.
  const Case kCases[] = {{1, 1, 0}, {3, 2, 5}, {1, 3, 10}, {9, 3, 2}, {4, 1, 67}, {10, 3, 175}};
  for (const Case& c : kCases) {
    Console one, run;
    for (Console* console : {&one, &run}) {
      // With a dot in every cell, one that a run skips or wrongly overwrites differs between the
      // two consoles.
      fillScreen(*console, '.', 0x07);
      console->setWindow(11, 6, 20, 8);
      console->setForeground(14);
      console->writeText("xyz");
      console->moveCursor(c.column, c.row);
    }
    for (size_t i = 0; i < c.count; ++i) one.writeChar('*');
    run.writeRepeated('*', c.count);
    SCOPED_TRACE(testing::Message() << "from " << c.column << "," << c.row << ", " << c.count << " glyphs");
    expectSameScreenAndCursor(run, one);
  }
}

// Text is written a run of glyphs at a time: it must leave the screen and the
// cursor as writing it one byte at a time does, wherever the runs break (at
// the window's edge, at control bytes, at glyphs below 14 that are no control).
TEST(ConsoleScroll, TextIsWrittenAsOneByteAtATime) {
  struct Case {
    int column, row;  // the cursor before, in the window
    std::string text;
  };
  // writeText copies eight glyphs at once when eight fit in the row and none is below 14.
  // "12345678" from column 3 has exactly eight columns left and takes one such step.
  // "glyphs\x01\x0c" is refused because of its two low bytes, though neither is a control, and
  // goes byte by byte until the carriage return. "exactly8" from column 10 has room for one glyph
  // before it wraps.
  const Case kCases[] = {
      {1, 1, "\n\r Bolletta 123456 in stampa ... "},
      {4, 2, "abcdefghijklmnopqrstuvwxyz0123456789"},
      {3, 3, "12345678\a\b\bXY\r\n\n\nlast line, then some"},
      {1, 1, "glyphs\x01\x0c\x0d\x0e\x1b below fourteen \x9a\xfe"},
      {10, 3, "exactly8"},
      {9, 1, "\b\b\b\b\b\b\b\b\b\b\b\b overwritten from the left edge"},
  };
  for (const Case& c : kCases) {
    Console one, run;
    for (Console* console : {&one, &run}) {
      fillScreen(*console, '.', 0x07);
      console->setWindow(11, 6, 20, 8);
      console->setForeground(14);
      console->moveCursor(c.column, c.row);
    }
    for (char ch : c.text) one.writeChar(static_cast<uint8_t>(ch));
    run.writeText(c.text);
    SCOPED_TRACE(testing::Message() << "from " << c.column << "," << c.row << ": " << c.text);
    expectSameScreenAndCursor(run, one);
    // Bells leave no trace on the screen, so they are compared on their own.
    EXPECT_EQ(run.takeBells(), one.takeBells());
  }
}

// The file list: a 77 x 20 window, an empty first row, seven 11-column names a
// row, then "Annulla" on a new row. Up to 132 names all stay in the window.
TEST(ConsoleScroll, NameListScrollsOnlyFrom133Names) {
  struct Case {
    int names;
    int firstNameRow;  // window row holding the name `firstName`
    int firstName;
  };
  // Names start on row 2. 125 names end within row 19 and nothing scrolls. 126 fill row 19, the
  // cursor wraps to row 20, and the line feed before "Annulla" scrolls the empty row away. 132 end
  // within row 20 and scroll once as well. 133 fill row 20, which scrolls at once, and the line
  // feed scrolls again, so names 1 to 7 are lost and name 8 is on top.
  const Case kCases[] = {{125, 2, 1}, {126, 1, 1}, {132, 1, 1}, {133, 1, 8}};
  for (const Case& c : kCases) {
    Console console;
    console.setWindow(2, 3, 78, 22);
    console.clearWindow();
    console.writeFormatted("\n\r");
    // Starting at 1001 gives every name eight characters, so each entry is 2 + 8 + 1 = 11 columns
    // and seven of them fill the 77 columns exactly.
    for (int i = 1; i <= c.names; ++i) console.writeFormatted("  %8s ", ("NOME" + std::to_string(1000 + i)).c_str());
    console.writeFormatted("\n\r  Annulla");

    SCOPED_TRACE(testing::Message() << c.names << " names");
    const std::string first = "NOME" + std::to_string(1000 + c.firstName);
    EXPECT_EQ(windowRowText(console, c.firstNameRow).substr(0, 11), "  " + first + " ");
    if (c.firstNameRow == 2) {
      // The empty first row is still there when nothing has scrolled.
      EXPECT_EQ(windowRowText(console, 1), std::string(77, ' '));
    }
    // "Annulla" with its two blanks takes 9 columns, and 68 more make up the 77.
    EXPECT_EQ(windowRowText(console, 20), "  Annulla" + std::string(68, ' '));
  }
}

TEST(ConsoleRects, SaveCopiesCellsRowByRowInScreenCoordinates) {
  Console console;
  fillPattern(console);
  // A window that does not touch the rectangle: saveRect has to ignore it.
  console.setWindow(40, 10, 50, 12);
  // Three columns by two rows at two bytes a cell is 12 bytes; the thirteenth is a guard that has
  // to keep its value.
  uint8_t buffer[3 * 2 * 2 + 1];
  buffer[12] = 0xAA;
  console.saveRect(5, 3, 7, 4, buffer);
  int i = 0;
  for (int row = 3; row <= 4; ++row) {
    for (int column = 5; column <= 7; ++column, i += 2) {
      EXPECT_EQ(buffer[i], patternChar(column, row)) << "character of (" << column << ", " << row << ")";
      EXPECT_EQ(buffer[i + 1], patternAttribute(column, row)) << "attribute of (" << column << ", " << row << ")";
    }
  }
  EXPECT_EQ(buffer[12], 0xAA);
}

TEST(ConsoleRects, RestorePutsBackTheRectangleAndNothingElse) {
  Console console;
  fillPattern(console);
  // 11 columns by 4 rows at two bytes a cell, both ends of the rectangle included.
  std::vector<uint8_t> buffer(11 * 4 * 2);
  console.saveRect(10, 5, 20, 8, buffer.data());

  console.setAttribute(0x70);
  console.clearWindow();
  // Neither this small window nor the attribute 0x70 may affect the restore, which works in screen
  // coordinates with the attributes in the buffer.
  console.setWindow(1, 1, 5, 5);
  console.restoreRect(10, 5, 20, 8, buffer.data());

  for (int row = 5; row <= 8; ++row) {
    for (int column = 10; column <= 20; ++column) {
      expectCell(console, column, row, patternChar(column, row), patternAttribute(column, row));
    }
  }
  // One cell beyond each side of the rectangle still shows the cleared screen.
  expectCell(console, 9, 5, ' ', 0x70);
  expectCell(console, 21, 8, ' ', 0x70);
  expectCell(console, 10, 4, ' ', 0x70);
  expectCell(console, 20, 9, ' ', 0x70);
}

TEST(ConsoleRects, RectanglesAreClippedToTheScreen) {
  struct Case {
    int left, top, right, bottom;
  };
  // The first is cut to columns 77 to 80 of rows 24 and 25. The second keeps columns 1 and 2 of
  // row 1, the third columns 79 and 80 of row 1. The last two lie wholly off the screen, so
  // nothing is copied.
  const Case kCases[] = {{77, 24, 84, 27}, {-1, -2, 2, 1}, {79, 0, 82, 1}, {81, 1, 85, 3}, {1, 26, 3, 28}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "rectangle " << c.left << "," << c.top << "," << c.right << "," << c.bottom);
    // Sized for the whole rectangle, as a caller would do it. The rows are packed at their clipped
    // width: the first case uses 4 * 2 * 2 = 16 of its 64 bytes. Save and restore therefore have
    // to be given the same rectangle.
    const size_t bytes = static_cast<size_t>((c.right - c.left + 1) * (c.bottom - c.top + 1) * 2);
    std::vector<uint8_t> buffer(bytes + 16, 0xAA);
    Console console;
    fillPattern(console);
    console.saveRect(c.left, c.top, c.right, c.bottom, buffer.data());
    for (size_t i = bytes; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAA) << "byte " << i << " past the buffer";

    console.setAttribute(0x70);
    console.clearWindow();
    console.restoreRect(c.left, c.top, c.right, c.bottom, buffer.data());
    for (int row = 1; row <= Console::kRows; ++row) {
      for (int column = 1; column <= Console::kColumns; ++column) {
        // Needs no clipping of its own, because the loops visit positions on the screen and
        // nothing else.
        const bool inside = column >= c.left && column <= c.right && row >= c.top && row <= c.bottom;
        ASSERT_EQ(console.charAt(column, row), inside ? patternChar(column, row) : ' ')
            << "(" << column << ", " << row << ")";
        ASSERT_EQ(console.attributeAt(column, row), inside ? patternAttribute(column, row) : 0x70)
            << "(" << column << ", " << row << ")";
      }
    }
  }
}

TEST(ConsoleCursor, ShapeIsKept) {
  Console console;
  // A fresh console has shape 2, so beginning with 1 shows at once whether the call has any
  // effect.
  for (int shape : {1, 0, 2, 1}) {
    console.setCursorShape(shape);
    EXPECT_EQ(console.cursorShape(), shape);
  }
}

TEST(ConsoleChangeCount, GrowsWithEveryChangeToCellsCursorOrShape) {
  struct Case {
    const char* what;
    std::function<void(Console&)> change;
  };
  // Two cells, to match the rectangle of two columns and one row in the restoreRect case.
  const uint8_t cells[4] = {'a', 0x1E, 'b', 0x1E};
  const Case kCases[] = {
      {"putCell", [](Console& c) { c.putCell(1, 1, 'a', 0x1E); }},
      {"putChar", [](Console& c) { c.putChar(1, 1, 'a'); }},
      {"putAttribute", [](Console& c) { c.putAttribute(1, 1, 0x1E); }},
      {"screenCells and markChanged",
       [](Console& c) {
         // A store through the pointer does not count by itself; markChanged() is what moves the
         // count.
         c.screenCells()[0] = 'a';
         c.markChanged();
       }},
      {"setWindow", [](Console& c) { c.setWindow(2, 2, 40, 20); }},
      {"setWindowInfo",
       [](Console& c) {
         c.setWindowInfo(WindowInfo{3, 3, 30, 10, 2, 2, 0x1E});
       }},
      {"clearWindow", [](Console& c) { c.clearWindow(); }},
      {"moveCursor", [](Console& c) { c.moveCursor(9, 9); }},
      {"glyph", [](Console& c) { c.writeText("a"); }},
      {"writeGlyph", [](Console& c) { c.writeGlyph('\n'); }},
      {"line feed", [](Console& c) { c.writeText("\n"); }},
      {"carriage return", [](Console& c) { c.writeText("\r"); }},
      {"backspace", [](Console& c) { c.writeText("\b"); }},
      {"restoreRect", [&cells](Console& c) { c.restoreRect(1, 1, 2, 1, cells); }},
      {"setCursorShape", [](Console& c) { c.setCursorShape(1); }},
  };
  for (const Case& c : kCases) {
    Console console;
    // Away from column 1, so that carriage return and backspace have a real move to make.
    console.moveCursor(5, 5);
    const uint64_t before = console.changeCount();
    c.change(console);
    // Asks for growth and not for an exact step, since one call may count more than once:
    // setWindowInfo counts in setWindow and again in moveCursor.
    EXPECT_GT(console.changeCount(), before) << c.what;
  }
}

}  // namespace
}  // namespace marcatto
