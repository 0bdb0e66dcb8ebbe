/*
 * Keeps the pointer's pixel position, its range and the hide count; a move or a new range is
 * stored first and then passed through clamp, which pulls the pointer back inside.
 */
#include "platform/mouse_driver.h"

#include <algorithm>

namespace marcatto {

void MouseDriver::reset() {
  hideCount_ = -1;
  minX_ = 0;
  maxX_ = 79 * kCellPixels;
  minY_ = 0;
  maxY_ = 24 * kCellPixels;
  x_ = 40 * kCellPixels;
  y_ = 12 * kCellPixels;
}

void MouseDriver::show() {
  if (hideCount_ < 0) ++hideCount_;
}

void MouseDriver::hide() { --hideCount_; }

void MouseDriver::setPosition(int column, int row) {
  // Cells count from 1 here but from 0 in confine: column 41 becomes pixel 320.
  x_ = (column - 1) * kCellPixels;
  y_ = (row - 1) * kCellPixels;
  clamp();
}

void MouseDriver::confine(int left, int top, int right, int bottom) {
  // Corners may come swapped; std::clamp requires low <= high.
  minX_ = std::min(left, right) * kCellPixels;
  maxX_ = std::max(left, right) * kCellPixels;
  minY_ = std::min(top, bottom) * kCellPixels;
  maxY_ = std::max(top, bottom) * kCellPixels;
  clamp();
}

void MouseDriver::moveTo(int column, int row) { setPosition(column, row); }

void MouseDriver::clamp() {
  x_ = std::clamp(x_, minX_, maxX_);
  y_ = std::clamp(y_, minY_, maxY_);
  // A range set beyond the screen still leaves the pointer on it.
  x_ = std::clamp(x_, 0, 79 * kCellPixels);
  y_ = std::clamp(y_, 0, 24 * kCellPixels);
}

}  // namespace marcatto
