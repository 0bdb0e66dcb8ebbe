// The 80 x 25 text console: the screen cells as a DOS text screen holds them
// (character byte, attribute byte), the text window, the cursor and the
// current attribute. Everything here changes memory only; the backends send
// the cells to a terminal.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace marcatto {

// The text window and cursor as one record, to be set again later.
struct WindowInfo {
  int left = 1, top = 1, right = 80, bottom = 25;  // screen coordinates
  int cursorColumn = 1, cursorRow = 1;             // relative to the window
  uint8_t attribute = 0x07;
};

class Console {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kCellBytes = kColumns * kRows * 2;  // 4000

  Console();

  // screenCells: cell (column, row) at offset (row-1)*160 + (column-1)*2,
  // its attribute in the next byte. Writers through this pointer must call
  // markChanged() so the flusher knows.
  uint8_t* screenCells() { return cells_.data(); }
  const uint8_t* screenCells() const { return cells_.data(); }
  void markChanged() { ++changes_; }
  // Grows with every change to the cells, the cursor or its shape.
  uint64_t changeCount() const { return changes_; }

  // Direct cell access in screen coordinates (1-based). Positions outside
  // the screen read as a blank and are not written.
  uint8_t charAt(int column, int row) const;
  uint8_t attributeAt(int column, int row) const;
  void putCell(int column, int row, uint8_t character, uint8_t attribute);
  void putChar(int column, int row, uint8_t character);
  void putAttribute(int column, int row, uint8_t attribute);

  // A window outside the screen or upside down is ignored; a valid one puts
  // the cursor at its top-left corner.
  void setWindow(int left, int top, int right, int bottom);
  // Blanks in the current attribute; the cursor goes to the top-left corner.
  void clearWindow();
  // Relative to the window; a position outside it is ignored.
  void moveCursor(int column, int row);
  int cursorColumn() const { return window_.cursorColumn; }
  int cursorRow() const { return window_.cursorRow; }
  WindowInfo readWindowInfo() const { return window_; }
  void setWindowInfo(const WindowInfo& info);
  int windowLeft() const { return window_.left; }
  int windowTop() const { return window_.top; }
  int windowRight() const { return window_.right; }
  int windowBottom() const { return window_.bottom; }

  // Bits 0-3 and 7 from the colour (142 is blinking yellow).
  void setForeground(int colour);
  // Bits 4-6 from the colour's low three bits (12 gives red).
  void setBackground(int colour);
  uint8_t attribute() const { return window_.attribute; }
  void setAttribute(uint8_t attribute) { window_.attribute = attribute; }

  // printf-style output at the cursor: "\n" one line down in the same
  // column, "\r" back to the window's first column, "\a" rings the bell,
  // "\b" one column left; output wraps at the right edge and scrolls the
  // window up at its bottom. Every other byte is a glyph.
  void writeFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void writeFormattedV(const char* format, va_list args);
  void writeText(std::string_view text);
  void writeChar(uint8_t character);
  // count times writeChar(glyph) for a character that is not a control
  // (LF, CR, BEL, BS), a row of the window at a time.
  void writeRepeated(uint8_t glyph, size_t count);
  // The byte as its glyph, whatever it is (a control byte from a file is
  // shown, never obeyed), with the same wrapping and scrolling.
  void writeGlyph(uint8_t character);

  // Two bytes a cell, rows one after another, screen coordinates whatever
  // the window. Rectangles are clipped to the screen. The buffer holds
  // (right-left+1)*(bottom-top+1)*2 bytes.
  void saveRect(int left, int top, int right, int bottom, uint8_t* buffer) const;
  void restoreRect(int left, int top, int right, int bottom, const uint8_t* buffer);

  // 0 hidden, 1 solid block, 2 normal underline.
  void setCursorShape(int shape);
  int cursorShape() const { return cursorShape_; }
  // The cursor in screen coordinates, for the flusher.
  int cursorScreenColumn() const { return window_.left + window_.cursorColumn - 1; }
  int cursorScreenRow() const { return window_.top + window_.cursorRow - 1; }

  // Bells rung by "\a" since the last call; the backend sounds them.
  int takeBells();

 private:
  void lineFeed();
  void scrollWindowUp();
  void fillCells(int column, int row, int count, uint8_t glyph);

  std::array<uint8_t, kCellBytes> cells_{};
  WindowInfo window_;
  int cursorShape_ = 2;
  uint64_t changes_ = 0;
  int bells_ = 0;
};

}  // namespace marcatto
