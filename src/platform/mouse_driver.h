// The mouse driver as DOS programs see it (interrupt 0x33): a pointer in
// pixels of an 8 x 8 grid per text cell, a hide count, a confine range.
// The backends feed it what the real mouse does; the program calls the
// driver functions. Pure state, no I/O.
#pragma once

#include <cstdint>

namespace marcatto {

struct MouseState {
  uint16_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  int column = 1;        // 1-80
  int row = 1;           // 1-25
};

class MouseDriver {
 public:
  static constexpr int kCellPixels = 8;

  // Function 0: pointer hidden (count -1), at the screen's centre, free
  // to move over the whole screen; the buttons stay as the mouse holds them.
  void reset();
  // Function 1: one step towards visible; never beyond visible.
  void show();
  // Function 2: one step away from visible.
  void hide();
  bool pointerVisible() const { return hideCount_ >= 0; }
  int hideCount() const { return hideCount_; }

  // Function 3.
  // Inline: every poll of a busy loop asks for it.
  MouseState status() const { return MouseState{buttons_, x_ / kCellPixels + 1, y_ / kCellPixels + 1}; }
  int pixelX() const { return x_; }
  int pixelY() const { return y_; }

  // Function 4: pixel ((column-1)*8, (row-1)*8), kept inside the range.
  void setPosition(int column, int row);
  // Functions 7 and 8: cells counted from 0.
  void confine(int left, int top, int right, int bottom);

  // What the physical mouse did, in 1-based cells; kept inside the range.
  void moveTo(int column, int row);
  void setButtons(uint16_t buttons) { buttons_ = buttons; }

 private:
  void clamp();

  int x_ = 320, y_ = 96;
  int minX_ = 0, maxX_ = 79 * kCellPixels, minY_ = 0, maxY_ = 24 * kCellPixels;
  int hideCount_ = -1;
  uint16_t buttons_ = 0;
};

}  // namespace marcatto
