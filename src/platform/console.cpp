#include "platform/console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marcatto {
namespace {

int offsetOf(int column, int row) { return (row - 1) * Console::kColumns * 2 + (column - 1) * 2; }

bool onScreen(int column, int row) {
  return column >= 1 && column <= Console::kColumns && row >= 1 && row <= Console::kRows;
}

}  // namespace

Console::Console() {
  for (int i = 0; i < kCellBytes; i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = 0x07;
  }
}

uint8_t Console::charAt(int column, int row) const {
  return onScreen(column, row) ? cells_[offsetOf(column, row)] : ' ';
}

uint8_t Console::attributeAt(int column, int row) const {
  return onScreen(column, row) ? cells_[offsetOf(column, row) + 1] : 0x07;
}

void Console::putCell(int column, int row, uint8_t character, uint8_t attribute) {
  if (!onScreen(column, row)) return;
  cells_[offsetOf(column, row)] = character;
  cells_[offsetOf(column, row) + 1] = attribute;
  ++changes_;
}

void Console::putChar(int column, int row, uint8_t character) {
  if (!onScreen(column, row)) return;
  cells_[offsetOf(column, row)] = character;
  ++changes_;
}

void Console::putAttribute(int column, int row, uint8_t attribute) {
  if (!onScreen(column, row)) return;
  cells_[offsetOf(column, row) + 1] = attribute;
  ++changes_;
}

void Console::setWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right || top > bottom) return;
  window_.left = left;
  window_.top = top;
  window_.right = right;
  window_.bottom = bottom;
  window_.cursorColumn = 1;
  window_.cursorRow = 1;
  ++changes_;
}

void Console::setWindowInfo(const WindowInfo& info) {
  setWindow(info.left, info.top, info.right, info.bottom);
  moveCursor(info.cursorColumn, info.cursorRow);
  window_.attribute = info.attribute;
}

void Console::clearWindow() {
  for (int row = window_.top; row <= window_.bottom; ++row)
    fillCells(window_.left, row, window_.right - window_.left + 1, ' ');
  window_.cursorColumn = 1;
  window_.cursorRow = 1;
  ++changes_;
}

void Console::moveCursor(int column, int row) {
  if (column < 1 || row < 1 || column > window_.right - window_.left + 1 || row > window_.bottom - window_.top + 1)
    return;
  window_.cursorColumn = column;
  window_.cursorRow = row;
  ++changes_;
}

void Console::setForeground(int colour) {
  window_.attribute = static_cast<uint8_t>((window_.attribute & 0x70) | (colour & 0x8F));
}

void Console::setBackground(int colour) {
  window_.attribute = static_cast<uint8_t>((window_.attribute & 0x8F) | ((colour & 0x07) << 4));
}

void Console::writeFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeFormattedV(format, args);
  va_end(args);
}

void Console::writeFormattedV(const char* format, va_list args) {
  char small[256];
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof small) {
    writeText(std::string_view(small, length));
    return;
  }
  std::vector<char> big(static_cast<size_t>(length) + 1);
  std::vsnprintf(big.data(), big.size(), format, args);
  writeText(std::string_view(big.data(), length));
}

namespace {

// '\a', '\b', '\n' and '\r': one test of a bit, not four compares a glyph.
constexpr uint32_t kControlBits = (1u << '\a') | (1u << '\b') | (1u << '\n') | (1u << '\r');
bool isControl(uint8_t c) { return c <= '\r' && ((kControlBits >> c) & 1) != 0; }

// Whether any of eight glyphs is below 14 (a control character among them):
// the usual test for a byte below n, eight at a time.
bool maybeControl(const uint8_t* p) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return ((w - kOnes * ('\r' + 1)) & ~w & (kOnes * 0x80)) != 0;
}

// Eight glyphs with the attribute between them, into eight cells.
void putEight(uint8_t* cell, const uint8_t* glyphs, uint8_t attribute) {
#if defined(__SSE2__)
  const __m128i text = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(glyphs));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cell),
                   _mm_unpacklo_epi8(text, _mm_set1_epi8(static_cast<char>(attribute))));
#else
  for (int k = 0; k < 8; ++k) {
    cell[2 * k] = glyphs[k];
    cell[2 * k + 1] = attribute;
  }
#endif
}

}  // namespace

// Runs of glyphs go into their row in one step, as writeRepeated does: a
// progress line written for every slip of a run must cost next to nothing.
void Console::writeText(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = p + text.size();
  const int width = window_.right - window_.left + 1;
  while (p < end) {
    const int room = width - window_.cursorColumn + 1;
    if (isControl(*p) || room <= 0) {  // a cursor put past the window: writeGlyph's own way
      writeChar(*p++);
      continue;
    }
    uint8_t* cell = &cells_[offsetOf(window_.left + window_.cursorColumn - 1, window_.top + window_.cursorRow - 1)];
    const uint8_t attribute = window_.attribute;  // a local: the byte stores below may alias it
    const uint8_t* const last = p + std::min<ptrdiff_t>(end - p, room);
    const uint8_t* const start = p;
    for (; last - p >= 8 && !maybeControl(p); p += 8, cell += 16) putEight(cell, p, attribute);
    for (; p < last && !isControl(*p); ++p, cell += 2) {
      cell[0] = *p;
      cell[1] = attribute;
    }
    window_.cursorColumn += static_cast<int>(p - start);
    // As writeGlyph: a full row moves the cursor to the next one at once.
    if (window_.cursorColumn > width) {
      window_.cursorColumn = 1;
      lineFeed();
    }
    ++changes_;
  }
}

void Console::writeChar(uint8_t character) {
  switch (character) {
    case '\n':
      lineFeed();
      break;
    case '\r':
      window_.cursorColumn = 1;
      break;
    case '\a':
      ++bells_;
      break;
    case '\b':
      if (window_.cursorColumn > 1) --window_.cursorColumn;
      break;
    default:
      writeGlyph(character);
      return;
  }
  ++changes_;
}

void Console::writeGlyph(uint8_t character) {
  const int width = window_.right - window_.left + 1;
  int column = window_.left + window_.cursorColumn - 1;
  int row = window_.top + window_.cursorRow - 1;
  cells_[offsetOf(column, row)] = character;
  cells_[offsetOf(column, row) + 1] = window_.attribute;
  // The cursor leaves the last column at once, as on the DOS console: a
  // full bottom row scrolls the window before the next character.
  if (++window_.cursorColumn > width) {
    window_.cursorColumn = 1;
    lineFeed();
  }
  ++changes_;
}

void Console::writeRepeated(uint8_t glyph, size_t count) {
  const int width = window_.right - window_.left + 1;
  while (count > 0) {
    const int column = window_.left + window_.cursorColumn - 1;
    const int row = window_.top + window_.cursorRow - 1;
    const int room = width - window_.cursorColumn + 1;
    if (room <= 0) {  // a cursor put past the window: writeGlyph's own way
      writeGlyph(glyph);
      --count;
      continue;
    }
    const int run = static_cast<int>(std::min<size_t>(count, static_cast<size_t>(room)));
    fillCells(column, row, run, glyph);
    count -= static_cast<size_t>(run);
    window_.cursorColumn += run;
    // As writeGlyph: a full row moves the cursor to the next one at once.
    if (window_.cursorColumn > width) {
      window_.cursorColumn = 1;
      lineFeed();
    }
    ++changes_;
  }
}

void Console::lineFeed() {
  if (window_.cursorRow < window_.bottom - window_.top + 1) {
    ++window_.cursorRow;
  } else {
    scrollWindowUp();
  }
}

void Console::scrollWindowUp() {
  // Rows are a screen line apart and at most a line long: they never
  // overlap, and the bounds are taken once.
  constexpr size_t kLine = kColumns * 2;
  const size_t bytes = static_cast<size_t>(window_.right - window_.left + 1) * 2;
  uint8_t* row = &cells_[offsetOf(window_.left, window_.top)];
  for (int rows = window_.bottom - window_.top; rows > 0; --rows, row += kLine) std::memcpy(row, row + kLine, bytes);
  fillCells(window_.left, window_.bottom, window_.right - window_.left + 1, ' ');
}

// count cells of one row from column on: glyph in the window's attribute,
// eight cells a copy, the bounds in locals so the stores need not reload them.
void Console::fillCells(int column, int row, int count, uint8_t glyph) {
  // Four cells in a register: a pattern built in memory byte by byte and
  // read back wider would stall every fill.
  const uint8_t pair[2] = {glyph, window_.attribute};
  uint16_t cellBits;
  std::memcpy(&cellBits, pair, 2);  // the cell as it lies in memory, whatever the byte order
  const uint64_t four = cellBits * uint64_t{0x0001000100010001u};
  uint8_t* cell = &cells_[offsetOf(column, row)];
  for (; count >= 4; count -= 4, cell += 8) std::memcpy(cell, &four, 8);
  for (; count > 0; --count, cell += 2) std::memcpy(cell, &four, 2);
}

void Console::saveRect(int left, int top, int right, int bottom, uint8_t* buffer) const {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, kColumns);
  bottom = std::min(bottom, kRows);
  if (left > right || top > bottom) return;
  const int bytes = (right - left + 1) * 2;
  for (int row = top; row <= bottom; ++row, buffer += bytes) {
    std::memcpy(buffer, &cells_[offsetOf(left, row)], bytes);
  }
}

void Console::restoreRect(int left, int top, int right, int bottom, const uint8_t* buffer) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, kColumns);
  bottom = std::min(bottom, kRows);
  if (left > right || top > bottom) return;
  const int bytes = (right - left + 1) * 2;
  for (int row = top; row <= bottom; ++row, buffer += bytes) {
    std::memcpy(&cells_[offsetOf(left, row)], buffer, bytes);
  }
  ++changes_;
}

void Console::setCursorShape(int shape) {
  if (shape < 0 || shape > 2) return;
  cursorShape_ = shape;
  ++changes_;
}

int Console::takeBells() {
  int bells = bells_;
  bells_ = 0;
  return bells;
}

}  // namespace marcatto
