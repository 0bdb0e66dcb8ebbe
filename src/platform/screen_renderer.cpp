#include "platform/screen_renderer.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "platform/vga_palette.h"

namespace marcatto {
namespace {

constexpr int kPointerInversion = 0x77;

int offsetOf(int column, int row) { return (row - 1) * Console::kColumns * 2 + (column - 1) * 2; }

// Every number sent (coordinates, SGR codes, colour components) is below 1000.
int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

void appendNumber(std::string& out, int n) {
  if (n >= 100) out.push_back(static_cast<char>('0' + n / 100));
  if (n >= 10) out.push_back(static_cast<char>('0' + n / 10 % 10));
  out.push_back(static_cast<char>('0' + n % 10));
}

// CUP, with the defaults left out: ESC[H, ESC[5H, ESC[5;12H.
void appendCursorPosition(std::string& out, int column, int row) {
  out += "\x1b[";
  if (row != 1 || column != 1) appendNumber(out, row);
  if (column != 1) {
    out.push_back(';');
    appendNumber(out, column);
  }
  out.push_back('H');
}

// CUF: ESC[C or ESC[nC.
int cursorForwardCost(int n) { return n == 1 ? 3 : 3 + digits(n); }

void appendCursorForward(std::string& out, int n) {
  out += "\x1b[";
  if (n != 1) appendNumber(out, n);
  out.push_back('C');
}

}  // namespace

void ScreenRenderer::setMode(Mode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  valid_ = false;
}

ScreenRenderer::Pen ScreenRenderer::penFor(uint8_t attribute) const {
  Pen pen;
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  pen.blink = (attribute & 0x80) != 0;
  switch (mode_) {
    case Mode::Colour:
    case Mode::DirectColour:
      pen.foreground = static_cast<uint8_t>(1 + foreground);
      pen.background = static_cast<uint8_t>(1 + background);
      break;
    case Mode::LinuxConsole:
      // That console takes bold as the bright foreground and shows blink as
      // a bright background.
      pen.foreground = static_cast<uint8_t>(1 + (foreground & 0x07));
      pen.background = static_cast<uint8_t>(1 + background);
      pen.bold = foreground >= 8;
      break;
    case Mode::Monochrome:
      // The MDA reads only a few patterns: black on black is invisible,
      // foreground 1 on black underlined, light grey background reverse;
      // every other colour is plain text. Bit 3 brightens.
      switch (attribute & 0x77) {
        case 0x00:
          return Pen{};
        case 0x01:
          pen.underline = true;
          break;
        case 0x70:
          pen.reverse = true;
          break;
        default:
          break;
      }
      pen.bold = (attribute & 0x08) != 0;
      break;
  }
  return pen;
}

std::string_view ScreenRenderer::glyphFor(uint8_t character, uint8_t attribute) const {
  // Invisible monochrome cells keep no glyph; a blank shows them exactly.
  if (mode_ == Mode::Monochrome && (attribute & 0x77) == 0) return " ";
  return cp437ToUtf8(character);
}

// Only what differs is sent; a flag that must go off costs a reset first, as
// the monochrome terminal may know no other way (SGR 22/24/25/27).
void ScreenRenderer::appendPen(const Pen& pen, std::string& out) {
  if (pen == pen_) return;
  Pen from = pen_;
  bool reset = (from.bold && !pen.bold) || (from.underline && !pen.underline) || (from.blink && !pen.blink) ||
               (from.reverse && !pen.reverse) || (from.foreground && !pen.foreground) ||
               (from.background && !pen.background);
  out += "\x1b[";
  bool first = true;
  auto separate = [&] {
    if (!first) out.push_back(';');
    first = false;
  };
  auto add = [&](int value) {
    separate();
    appendNumber(out, value);
  };
  if (reset) {
    add(0);
    from = Pen{};
  }
  if (pen.bold && !from.bold) add(1);
  if (pen.underline && !from.underline) add(4);
  if (pen.blink && !from.blink) add(5);
  if (pen.reverse && !from.reverse) add(7);
  if (pen.foreground != from.foreground) {
    separate();
    appendColour(true, pen.foreground - 1, out);
  }
  if (pen.background != from.background) {
    separate();
    appendColour(false, pen.background - 1, out);
  }
  out.push_back('m');
  pen_ = pen;
}

void ScreenRenderer::appendColour(bool foreground, int biosColour, std::string& out) const {
  if (mode_ == Mode::DirectColour) {
    const Rgb& rgb = kVgaColours[biosColour];
    out += foreground ? "38;2;" : "48;2;";
    appendNumber(out, rgb.red);
    out.push_back(';');
    appendNumber(out, rgb.green);
    out.push_back(';');
    appendNumber(out, rgb.blue);
    return;
  }
  int ansi = kAnsiOfBios[biosColour & 0x07];
  if (foreground) {
    appendNumber(out, biosColour < 8 ? 30 + ansi : 90 + ansi);
  } else {
    appendNumber(out, 40 + ansi);
  }
}

// Brings the terminal's cursor to the cell, by the cheapest of: nothing,
// printing the unchanged cells between (when they need no SGR), CUF (never
// dearer than CUP on the same row), CUP.
void ScreenRenderer::moveTo(int column, int row, const uint8_t* target, std::string& out) {
  if (shownCursorRow_ == row && shownCursorColumn_ == column) return;
  if (shownCursorRow_ == row && shownCursorColumn_ > 0 && shownCursorColumn_ < column) {
    int gap = column - shownCursorColumn_;
    int reprintCost = 0;
    for (int c = shownCursorColumn_; c < column && reprintCost < cursorForwardCost(gap); ++c) {
      const uint8_t* cell = target + offsetOf(c, row);
      if (!(penFor(cell[1]) == pen_)) {
        reprintCost = cursorForwardCost(gap);
        break;
      }
      reprintCost += static_cast<int>(glyphFor(cell[0], cell[1]).size());
    }
    if (reprintCost < cursorForwardCost(gap)) {
      for (int c = shownCursorColumn_; c < column; ++c) {
        const uint8_t* cell = target + offsetOf(c, row);
        out += glyphFor(cell[0], cell[1]);
      }
    } else {
      appendCursorForward(out, gap);
    }
    shownCursorColumn_ = column;
    return;
  }
  appendCursorPosition(out, column, row);
  shownCursorColumn_ = column;
  shownCursorRow_ = row;
}

void ScreenRenderer::paintCell(int column, int row, const uint8_t* target, std::string& out) {
  const uint8_t* cell = target + offsetOf(column, row);
  appendPen(penFor(cell[1]), out);
  out += glyphFor(cell[0], cell[1]);
  // Past the last column the terminal's cursor depends on its autowrap
  // state; the next cell is placed afresh.
  shownCursorColumn_ = column < Console::kColumns ? column + 1 : 0;
}

void ScreenRenderer::placeCursor(const Frame& frame, std::string& out) {
  int shape = frame.cursorShape == 1 || frame.cursorShape == 2 ? frame.cursorShape : 0;
  if (shape == 0) {
    if (shownCursorShape_ != 0) out += "\x1b[?25l";
    shownCursorShape_ = 0;
    return;
  }
  int column = std::clamp(frame.cursorColumn, 1, Console::kColumns);
  int row = std::clamp(frame.cursorRow, 1, Console::kRows);
  if (shownCursorColumn_ != column || shownCursorRow_ != row) {
    appendCursorPosition(out, column, row);
    shownCursorColumn_ = column;
    shownCursorRow_ = row;
  }
  if (shapeSent_ != shape) {
    if (linuxCursor_ || mode_ == Mode::LinuxConsole) {
      out += shape == 1 ? "\x1b[?6c" : "\x1b[?2c";  // full block, underline
    } else {
      out += shape == 1 ? "\x1b[2 q" : "\x1b[4 q";  // steady block, steady underline
    }
    shapeSent_ = shape;
  }
  if (shownCursorShape_ <= 0) out += "\x1b[?25h";
  shownCursorShape_ = shape;
}

void ScreenRenderer::render(const Frame& frame, std::string& out) {
  std::array<uint8_t, Console::kCellBytes> target;
  std::memcpy(target.data(), frame.cells, target.size());
  if (frame.pointerVisible && frame.pointerColumn >= 1 && frame.pointerColumn <= Console::kColumns &&
      frame.pointerRow >= 1 && frame.pointerRow <= Console::kRows) {
    target[offsetOf(frame.pointerColumn, frame.pointerRow) + 1] ^= kPointerInversion;
  }

  if (!valid_) {
    out += "\x1b[0m\x1b[2J";
    pen_ = Pen{};
    shownCursorColumn_ = shownCursorRow_ = 0;
    shownCursorShape_ = -1;
    shapeSent_ = 0;
  }
  if (!valid_ || std::memcmp(target.data(), shown_.data(), target.size()) != 0) {
    for (int row = 1; row <= Console::kRows; ++row) {
      const uint8_t* line = target.data() + offsetOf(1, row);
      const uint8_t* shownLine = shown_.data() + offsetOf(1, row);
      if (valid_ && std::memcmp(line, shownLine, Console::kColumns * 2) == 0) continue;
      for (int column = 1; column <= Console::kColumns; ++column) {
        int at = (column - 1) * 2;
        if (valid_ && line[at] == shownLine[at] && line[at + 1] == shownLine[at + 1]) continue;
        moveTo(column, row, target.data(), out);
        paintCell(column, row, target.data(), out);
      }
    }
    shown_ = target;
  }
  valid_ = true;
  placeCursor(frame, out);
}

}  // namespace marcatto
