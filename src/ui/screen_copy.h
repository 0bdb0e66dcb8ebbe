// The 4096-byte buffer each box or screen takes to save the screen area it
// covers and put it back when it closes (the whole screen is 4000 bytes).
#pragma once

#include <cstdint>
#include <memory>

#include "ui/ui.h"

namespace marcatto {

class ScreenCopy {
 public:
  static constexpr size_t kBytes = 4096;

  // Takes the buffer. When it cannot be had, the operator is shown the
  // "MEMORIA" error text and ok() is false: the screen then gives up as
  // if left with Escape.
  explicit ScreenCopy(Ui& ui);
  // Takes the buffer without a word: for the error-text box itself.
  ScreenCopy() : bytes_(new (std::nothrow) uint8_t[kBytes]) {}
  bool ok() const { return bytes_ != nullptr; }

  void save(Ui& ui, int left, int top, int right, int bottom) {
    ui.console().saveRect(left, top, right, bottom, bytes_.get());
  }
  void restore(Ui& ui, int left, int top, int right, int bottom) {
    ui.console().restoreRect(left, top, right, bottom, bytes_.get());
  }
  void saveScreen(Ui& ui) { save(ui, 1, 1, Console::kColumns, Console::kRows); }
  void restoreScreen(Ui& ui) { restore(ui, 1, 1, Console::kColumns, Console::kRows); }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
};

}  // namespace marcatto
