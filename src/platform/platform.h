// What the program asks of its machine: the text console, the keyboard and
// mouse, the clock, tones, the printer and serial ports, the files and the
// process. Two backends: the terminal (the product) and the script (tests).
// Screen code reaches the outside world only through this interface.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/mouse_driver.h"
#include "platform/ports.h"

namespace marcatto {

// A moment on the wall clock, in the local time zone.
struct LocalTime {
  int year, month, day;  // month and day from 1
  int hour, minute, second;
};

class Platform {
 public:
  virtual ~Platform() = default;

  Console& console() { return console_; }
  MouseDriver& mouse() { return mouse_; }
  virtual Ports& ports() = 0;
  virtual FileSystem& files() = 0;

  // The BIOS keyboard: 0 when no key is waiting, else the character code
  // (1-255) or 256 + scan code. Never waits for a key; a poll that finds
  // nothing shows the screen and, when nothing changed since the previous
  // empty poll, rests until input arrives or the backend's next deadline
  // (the ESC time-out, a held button's next step; at most half a second),
  // so idle loops cost no CPU.
  // Mouse input that arrives meanwhile updates mouse().
  virtual int pollKey() = 0;

  // Drops the keys and clicks that have arrived and not been read yet: a box
  // the operator is about to read is answered only by what comes after it.
  // Mouse moves still place the pointer; a button held now stays held.
  virtual void dropTypeAhead() = 0;

  virtual uint64_t nowMs() = 0;
  // The date and time for the records the shop reads later; the system
  // clock unless a backend has its own.
  virtual LocalTime localTime() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  }
  // Shows the screen, then pauses.
  virtual void delayMs(int ms) = 0;
  virtual void toneOn(int hertz) = 0;
  virtual void toneOff() = 0;
  // BEL on the standard output: the console's beep.
  virtual void bell() = 0;
  // Sends what changed on the screen to the display now.
  virtual void flush() = 0;

  // Whether a mouse driver is present: a terminal that reports the mouse.
  virtual bool mouseDriverPresent() = 0;
  // Adapter code from the command line; 7 is the monochrome adapter.
  virtual void setDisplayAdapter(int code) = 0;

  virtual std::optional<std::string> getEnv(const char* name) = 0;
  // Ends the program: the terminal is restored, then stderrLine (when not
  // empty) is written as one line on standard error, then the process exits.
  [[noreturn]] void exitProgram(int status, std::string_view stderrLine = {}) {
    endProgram(status, stderrLine);
    std::abort();  // endProgram never returns
  }

 protected:
  // The backend's way out: exits the process (or unwinds a scripted run).
  virtual void endProgram(int status, std::string_view stderrLine) = 0;

 private:
  Console console_;
  MouseDriver mouse_;
};

}  // namespace marcatto
