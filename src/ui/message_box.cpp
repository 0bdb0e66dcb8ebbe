/*
 * Opens red boxes over the screen for messages and waits for the operator's answer. messageBox
 * shows one text with an optional detail line near the bottom, while showErrorText shows a longer
 * text looked up by key. Both hand the answer back as an event code, which the help viewer uses to
 * confirm a printout.
 */
#include "ui/message_box.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ui/error_text.h"
#include "ui/frame.h"
#include "ui/screen_copy.h"
#include "ui/text_lines.h"

namespace marcatto {

EventCode messageBox(Ui& ui, std::string_view text, bool wait) { return messageBox(ui, text, {}, wait); }

// Leaves the text window on the whole screen and the colours yellow on black, not as the caller
// had them, so a caller that goes on writing must set its own again.
EventCode messageBox(Ui& ui, std::string_view text, std::string_view detail, bool wait) {
  ScreenCopy copy(ui);
  if (!copy.ok()) return kEventEscape;
  Console& c = ui.console();
  ui.mouse().hide();
  copy.save(ui, 1, 2, Console::kColumns, Console::kRows);
  constexpr size_t kMostChars = 73;
  std::string shown(detail.substr(0, kMostChars));
  for (char& ch : shown) {
    // The cast matters: where char is signed, bytes from 0x80 up would be negative and would be
    // blanked too.
    if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
  }
  const int width = static_cast<int>(std::max(text.size(), shown.size()));
  // 73 characters put the right border at column 79, which leaves column 80 for the shadow. Only
  // detail is cut to that length. The detail line moves the bottom from 23 to 24.
  drawFramedWindow(ui, 2, 19, width + 6, shown.empty() ? 23 : 24, 12, "Attenzione");
  c.writeText("\n\r ");
  c.writeText(text);
  if (!shown.empty()) {
    c.writeText("\n\r ");
    for (char ch : shown) c.writeGlyph(static_cast<uint8_t>(ch));
  }
  ui.mouse().show();
  EventCode code = 0;
  if (wait) code = waitBoxAnswer(ui, 800);
  ui.mouse().hide();
  copy.restore(ui, 1, 2, Console::kColumns, Console::kRows);
  resetFullScreen(ui);
  c.setBackground(0);
  c.setForeground(14);
  ui.mouse().show();
  return code;
}

EventCode showErrorText(Ui& ui, std::string_view key) {
  ScreenCopy copy;
  Console& c = ui.console();
  if (!copy.ok()) {
    c.writeText("\n\rMEMORIA finita ?!");
    ui.platform.exitProgram(1, "memoria insufficiente");
  }
  ui.mouse().hide();
  copy.saveScreen(ui);
  drawFramedWindow(ui, 20, 4, 60, 22, 12, " ! ATTENZIONE ! ESC");
  std::optional<ErrorText> text = loadErrorText(ui.platform.files(), key);
  if (!text) {
    // This box restores just what it covered; the larger box goes with the copy restored next.
    messageBox(ui, "Errore in lettura del testo", true);
    copy.restoreScreen(ui);
    ui.mouse().show();
    return kNoEvent;
  }
  const std::vector<std::string>& lines = text->lines;
  for (const std::string& line : lines) {
    c.writeText("  ");
    // The file's bytes are shown as glyphs; only its line end moves the cursor.
    for (char ch : line) {
      if (ch == '\n') {
        c.writeChar('\n');
      } else {
        c.writeGlyph(static_cast<uint8_t>(ch));
      }
    }
    // The line feed only moves down, so the CR is needed to start the next line at the left.
    c.writeChar('\r');
  }
  resetFullScreen(ui);
  ui.mouse().show();
  c.setCursorShape(0);
  EventCode code = waitBoxAnswer(ui, 250);
  if (ui.platform.mouseDriverPresent()) {
    ui.mouse().hide();
    copy.restoreScreen(ui);
  }
  ui.mouse().show();
  return code;
}

// Blocks for about 100 ms, ten passes of 10 ms; the tone would go on without the final toneOff.
int errorBuzz(Ui& ui) {
  for (int i = 0; i < 10; ++i) {
    ui.platform.toneOn(100);
    ui.platform.delayMs(10);
    ui.platform.toneOn(1000);
  }
  ui.platform.toneOff();
  return 0;
}

}  // namespace marcatto
