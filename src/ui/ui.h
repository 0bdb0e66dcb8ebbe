// What every screen works with: the platform (console, mouse, keyboard,
// ports, files) and the program-wide settings record, which the help
// printout and the settings screens read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "settingsrecord/settings_record.h"

namespace marcatto {

struct Ui {
  Platform& platform;
  PrintSettings& settings;
  // Set at start-up when VIDEO is "LCD": only the desktop bars change colour.
  bool lcdMode = false;
  // The print job going on, as the printer log names it (PrinterJobName):
  // a slip's number is kept apart and put into words only for a log line,
  // not for every slip of a run.
  struct PrintJob {
    std::string name;
    int64_t number = -1;  // none
    std::string text() const { return number < 0 ? name : name + ' ' + std::to_string(number); }
  };
  PrintJob printJob{};

  Console& console() const { return platform.console(); }
  MouseDriver& mouse() const { return platform.mouse(); }
};

}  // namespace marcatto
