/*
 * Edits typed input in place by polling raw keys and redrawing the field after a change. The
 * number and word editors remember the cursor position at which they start and draw from there,
 * blanking old cells before writing the new text. Each editor opens the topic's help on F1, then
 * sets the caller's text window again, because editing goes on in the same loop with the value
 * typed so far. Enter hands back the value with cursor shape 2; Escape leaves at once without
 * restoring shape or colours.
 */
#include "ui/fields.h"

#include <algorithm>
#include <cstdio>

#include "ui/events.h"
#include "ui/help_viewer.h"
#include "ui/message_box.h"

namespace marcatto {
namespace {

// The limit on typed digits counts the minus sign: "-76543211" is already full.
constexpr int kNumberChars = 9;

// With a null buffer of size 0, snprintf writes nothing and returns the length the text would
// have.
int textLength(int32_t value) { return std::snprintf(nullptr, 0, "%ld", static_cast<long>(value)); }

// Wraps like the 32-bit arithmetic of the field: an edited file's extreme
// value never overflows.
int32_t wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

void help(Ui& ui, std::string_view topic) { showHelp(ui, "HELP", topic, "HLG", "AIUTO SU:"); }

// Only ASCII letters count, so CP437 accented letters, dots and blanks are refused.
bool wordCharacter(int key, char mode) {
  if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9') || key == '_') {
    return true;
  }
  return mode == '*' && (key == '*' || key == '?');
}

}  // namespace

void redrawNumberField(Ui& ui, int column, int row, int32_t value, int foreground, int background) {
  Console& c = ui.console();
  c.setForeground(foreground);
  c.setBackground(background);
  c.moveCursor(column, row);
  const int length = textLength(value);
  // At least one cell past the number is blanked, so a Backspace that shortens it by one character
  // leaves no old digit, even when the value is wider than the usual nine cells.
  c.writeText(std::string(length > 8 ? length + 1 : kNumberChars, ' '));
  c.moveCursor(column, row);
  c.writeFormatted("%ld", static_cast<long>(value));
}

int32_t numberField(Ui& ui, bool showRange, int32_t minimum, int32_t maximum, int32_t initial, std::string_view topic,
                    int foreground, int background, int colourAfter, WindowRect window) {
  Console& c = ui.console();
  int32_t value = initial;
  bool typing = false;
  c.setCursorShape(1);
  if (showRange) c.writeFormatted("(%ld - %ld) ", static_cast<long>(minimum), static_cast<long>(maximum));
  c.setForeground(foreground);
  c.setBackground(background);
  // Taken after the range text, so redraws start at the number and leave "(0 - 20) " standing.
  const int column = c.cursorColumn();
  const int row = c.cursorRow();
  c.writeFormatted("%ld", static_cast<long>(value));
  if (minimum > maximum) {
    messageBox(ui, "Errore nel range - Chiamare subito l'assistenza!", true);
    return -1;
  }
  auto redraw = [&] { redrawNumberField(ui, column, row, value, foreground, background); };
  for (;;) {
    const int key = pollKey(ui);
    if (key == kKeyF1) {
      const int atColumn = c.cursorColumn();
      const int atRow = c.cursorRow();
      c.setCursorShape(0);
      help(ui, topic);
      c.setCursorShape(1);
      ui.mouse().hide();
      c.setWindow(window.left, window.top, window.right, window.bottom);
      c.moveCursor(atColumn, atRow);
    } else if (key == kKeyDel) {
      value = 0;
      redraw();
    } else if (key == kKeyEnter) {
      if (value < minimum || value > maximum) {
        errorBuzz(ui);
        value = initial;
        // The next digit starts a new number instead of extending the initial value.
        typing = false;
        redraw();
        continue;
      }
      // The redraw sets the field's own foreground, so colourAfter has to be set after it.
      redraw();
      c.setCursorShape(2);
      c.setForeground(colourAfter);
      return value;
    } else if (key == kKeyEscape) {
      return -1;
    } else if (key == kKeyBackspace) {
      // Backspace counts as typing, so the digits left are kept: 127, Backspace, 5 gives 12 and
      // then 125.
      typing = true;
      value /= 10;
      redraw();
    } else if (key == '-') {
      // The sign flips at once and does not count as typing. Widening to 64 bits lets the lowest
      // 32-bit value be negated without overflow; it wraps back to itself.
      value = wrap(-static_cast<int64_t>(value));
      redraw();
    } else if (key >= '0' && key <= '9' && textLength(value) < kNumberChars) {
      if (!typing) {
        typing = true;
        value = 0;
      }
      // The digit is added whatever the sign: 5, minus, 3 goes 5, -5, then -50 + 3 = -47.
      value = wrap(static_cast<int64_t>(value) * 10 + (key - '0'));
      redraw();
    }
  }
}

std::string wordField(Ui& ui, int maxLength, char mode, std::string_view topic, int foreground, int background,
                      int colourAfter, WindowRect frame) {
  Console& c = ui.console();
  if (maxLength >= 80) {
    c.writeText("Parola troppo lunga");
    ui.platform.exitProgram(1, "Parola troppo lunga");
  }
  std::string text;
  size_t shown = 0;
  c.setCursorShape(1);
  c.setForeground(foreground);
  c.setBackground(background);
  const int column = c.cursorColumn();
  const int row = c.cursorRow();
  auto redraw = [&] {
    c.setForeground(foreground);
    c.setBackground(background);
    c.moveCursor(column, row);
    // The longer of the old and new text is blanked, plus one cell: after Del on "LUNGO" the text
    // is empty but six cells are cleared. shown is updated last for this reason.
    c.writeText(std::string(std::max(text.size(), shown) + 1, ' '));
    c.moveCursor(column, row);
    c.writeText(text);
    shown = text.size();
  };
  for (;;) {
    const int key = pollKey(ui);
    if (key == kKeyF1) {
      c.setCursorShape(0);
      help(ui, topic);
      c.setCursorShape(1);
      ui.mouse().hide();
      c.setWindow(frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1);
    } else if (key == kKeyDel) {
      text.clear();
      redraw();
    } else if (key == kKeyEnter) {
      c.setCursorShape(2);
      redraw();
      c.setForeground(colourAfter);
      return text;
    } else if (key == kKeyEscape) {
      return std::string();
    } else if (key == kKeyBackspace) {
      if (!text.empty()) text.pop_back();
      redraw();
    } else if (static_cast<int>(text.size()) < maxLength && key >= 1 && key <= 255) {
      // A refused character changes nothing but is still consumed.
      if (wordCharacter(key, mode)) text.push_back(static_cast<char>(key));
      redraw();
    }
  }
}

uint8_t keyChoice(Ui& ui, std::string_view allowed, bool echo, std::string_view topic) {
  Console& c = ui.console();
  int key = 0;
  for (;;) {
    key = pollKey(ui);
    if (key == 0) continue;
    if (key == kKeyF1) {
      // Saved before the help opens, since the window and cursor must be as they were for the echo
      // to land in its place.
      const WindowInfo saved = c.readWindowInfo();
      c.setCursorShape(0);
      help(ui, topic);
      c.setWindowInfo(saved);
      c.setForeground(0);
      c.setBackground(7);
      c.moveCursor(saved.cursorColumn, saved.cursorRow);
      c.setCursorShape(2);
      continue;
    }
    if (key == kKeyEscape) return kChoiceEscape;
    // Must come before the cast to char: Del is 339, which would be cut to 83, the letter 'S', and
    // answer a yes/no question.
    if (key > 255) continue;
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (allowed.find(static_cast<char>(key)) != std::string_view::npos) break;
  }
  if (echo) {
    c.setForeground(14);
    c.writeChar(static_cast<uint8_t>(key));
    c.setForeground(0);
  }
  return static_cast<uint8_t>(key);
}

}  // namespace marcatto
