/*
 * Reads the command line and the VIDEO variable into the display adapter code and the LCD flag,
 * then starts the menu. The adapter is set before the mouse check, so the NO_MOUSE text already
 * appears on the chosen display. The screen copy is made last, because the code behind the menu
 * uses it without asking again whether it is ok.
 */
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/program.h"
#include "ui/error_text.h"
#include "ui/message_box.h"
#include "ui/result_codes.h"

namespace marcatto {

int leadingNumber(const std::string& argument) {
  // atoi's reading into the 16-bit signed adapter code: the digits wrap as
  // they always have, and nothing overflows on the way.
  size_t i = 0;
  while (i < argument.size() && (argument[i] == ' ' || (argument[i] >= '\t' && argument[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < argument.size() && (argument[i] == '+' || argument[i] == '-')) negative = argument[i++] == '-';
  uint16_t value = 0;
  for (; i < argument.size() && argument[i] >= '0' && argument[i] <= '9'; ++i) {
    // The product is at most 655359 and fits an unsigned int; the cast keeps its low 16 bits.
    // "70000" gives 4464, and "40000" comes back from the signed return as -25536.
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(argument[i] - '0'));
  }
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

namespace {

// For the last line on standard error: the text file the operator was
// shown the built-in words of instead.
std::string helpTrouble(Platform& platform, std::string_view key) {
  const std::string trouble = errorTextTrouble(platform.files(), key);
  return trouble.empty() ? trouble : " (" + trouble + ": mostrato il testo interno)";
}

}  // namespace

void runProgram(Platform& platform, const std::vector<std::string>& arguments) {
  Program program(platform);
  Ui& ui = program.ui;
  Console& c = ui.console();

  std::optional<std::string> video = platform.getEnv("VIDEO");
  ui.lcdMode = video && *video == "LCD";

  // The limit of 10 applies to a lone argument. "abc" reads as 0 and "-1" as -1, and both pass.
  // With no argument, or more than two, the code keeps its starting value.
  if (arguments.size() == 1) {
    int value = leadingNumber(arguments[0]);
    if (value > 10) {
      c.clearWindow();
      c.writeText("\n\r Modalita' grafica errata");
      platform.exitProgram(1, "Modalita' grafica errata: " + arguments[0]);
    }
    program.adapterCode = value;
  } else if (arguments.size() == 2) {
    program.adapterCode = leadingNumber(arguments[0]);
  }
  platform.setDisplayAdapter(program.adapterCode);

  if (!platform.mouseDriverPresent()) {
    showErrorText(ui, "NO_MOUSE");
    std::optional<std::string> term = platform.getEnv("TERM");
    platform.exitProgram(1, "nessun mouse: il terminale (TERM=" + term.value_or("") +
                                ") non segnala il mouse; serve xterm, tmux, screen o gpm sulla console" +
                                helpTrouble(platform, "NO_MOUSE"));
  }

  program.screenSave = std::make_unique<ScreenCopy>(ui);
  if (!program.screenSave->ok()) {
    platform.exitProgram(kLeftWithEscape, "memoria insufficiente" + helpTrouble(platform, "MEMORIA"));
  }
  mainMenu(program);
}

}  // namespace marcatto
