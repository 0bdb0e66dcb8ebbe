// What every screen works with: the platform (console, mouse, keyboard,
// ports, files) and the program-wide settings record, which the help
// printout and the settings screens read.
#pragma once

#include "platform/platform.h"
#include "settingsrecord/settings_record.h"

namespace marcatto {

struct Ui {
  Platform& platform;
  PrintSettings& settings;
  // Set at start-up when VIDEO is "LCD": only the desktop bars change colour.
  bool lcdMode = false;

  Console& console() const { return platform.console(); }
  MouseDriver& mouse() const { return platform.mouse(); }
};

}  // namespace marcatto
