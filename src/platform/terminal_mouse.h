// Where the terminal backend's mouse comes from: the terminal's own mouse
// reports (a terminal type whose terminfo entry has kmous), or gpm, the
// Linux console's mouse server, reached through libgpm loaded at run time
// so that the program also runs where it is not installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/input_decoder.h"

namespace marcatto {

// Whether a terminal of this type reports the mouse: its terminfo entry has
// kmous. A type that is unset, empty, "dumb", "vt100" or unknown never does.
bool terminalTypeReportsMouse(const char* term);

// gpm's event records as its socket sends them, split anywhere, turned into
// mouse events: cells 1-based and kept on the 80 x 25 screen (a larger
// console reports beyond it), buttons as the mouse driver counts them.
class GpmRecordDecoder {
 public:
  static constexpr size_t kRecordBytes = 28;
  void feed(std::span<const uint8_t> bytes, std::vector<InputEvent>& out);

 private:
  uint16_t held_ = 0;
  std::vector<uint8_t> partial_;  // the start of a record the socket split
};

// A connection to gpm for the virtual console the program runs on.
class GpmMouse {
 public:
  // Connects for the console behind ttyFd. nullptr when libgpm is not
  // installed or no gpm answers.
  static std::unique_ptr<GpmMouse> connect(int ttyFd);
  ~GpmMouse();
  GpmMouse(const GpmMouse&) = delete;
  GpmMouse& operator=(const GpmMouse&) = delete;

  // Non-blocking; readable when gpm has sent events.
  int fd() const { return fd_; }
  // Reads what gpm has sent (one read) and appends it as mouse events, in
  // 1-based cells with the buttons as the mouse driver counts them. False
  // once gpm has closed the connection.
  bool read(std::vector<InputEvent>& out);

  // gpm's button bits (left 4, middle 2, right 1) and event kinds turned
  // into the buttons held afterwards. Exposed for tests.
  static uint16_t buttonsAfter(int eventType, int gpmButtons, uint16_t held);

 private:
  GpmMouse() = default;

  void* library_ = nullptr;
  int (*close_)() = nullptr;
  int fd_ = -1;
  GpmRecordDecoder decoder_;
};

}  // namespace marcatto
