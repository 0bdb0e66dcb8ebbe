// Turns the screen cells into the bytes a terminal needs to show them, sending
// only what differs from what the terminal already shows. Pure: it produces
// bytes and keeps its picture of the terminal; the backend writes the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace marcatto {

// What one frame shows.
struct Frame {
  const uint8_t* cells = nullptr;       // Console::kCellBytes bytes, as screenCells
  int cursorColumn = 1, cursorRow = 1;  // screen coordinates
  int cursorShape = 0;                  // 0 hidden, 1 block, 2 underline
  bool pointerVisible = false;          // the mouse pointer, drawn by inverting its cell
  int pointerColumn = 1, pointerRow = 1;
};

class ScreenRenderer {
 public:
  enum class Mode {
    Colour,        // xterm-compatible: SGR 30-37/90-97, 40-47/100-107
    DirectColour,  // the VGA colours themselves, through SGR 38;2 and 48;2
    LinuxConsole,  // bright backgrounds through blink-as-bright
    Monochrome,    // adapter code 7: intensity, underline and reverse only
  };

  explicit ScreenRenderer(Mode mode = Mode::Colour) : mode_(mode) {}
  // A new mode repaints everything at the next render.
  void setMode(Mode mode);
  // The cursor shape through the Linux console's own sequence (CSI ? n c),
  // which it understands in place of DECSCUSR. LinuxConsole mode implies it;
  // this covers the monochrome mode on that console.
  void setLinuxCursor(bool on) { linuxCursor_ = on; }

  // Appends to out the bytes that turn what the terminal shows into frame:
  // changed cells (UTF-8 glyphs of their CP437 bytes, never a control byte),
  // their colours, then the cursor's place and shape. Nothing when nothing
  // differs.
  void render(const Frame& frame, std::string& out);

  // The terminal's contents are unknown (start, resize, resume): the next
  // render clears and repaints everything.
  void invalidate() { valid_ = false; }

 private:
  // The SGR state of the terminal: BIOS colours plus one (0: the terminal's
  // default) and the flags this renderer uses.
  struct Pen {
    uint8_t foreground = 0, background = 0;
    bool bold = false, underline = false, blink = false, reverse = false;
    bool operator==(const Pen&) const = default;
  };
  Pen penFor(uint8_t attribute) const;
  std::string_view glyphFor(uint8_t character, uint8_t attribute) const;
  void appendPen(const Pen& pen, std::string& out);
  void appendColour(bool foreground, int biosColour, std::string& out) const;
  void moveTo(int column, int row, const uint8_t* target, std::string& out);
  void paintCell(int column, int row, const uint8_t* target, std::string& out);
  void placeCursor(const Frame& frame, std::string& out);

  Mode mode_;
  bool linuxCursor_ = false;
  bool valid_ = false;
  std::array<uint8_t, Console::kCellBytes> shown_{};  // with the pointer's inversion applied
  Pen pen_;
  // Where the terminal's cursor is (0: unknown) and the shape it shows
  // (-1 unknown, 0 hidden); shapeSent_ is the last shape sequence sent.
  int shownCursorColumn_ = 0, shownCursorRow_ = 0, shownCursorShape_ = -1;
  int shapeSent_ = 0;
};

}  // namespace marcatto
