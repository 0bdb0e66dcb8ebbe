/*
 * Turns the keyboard and mouse state into one stream of event codes. nextEvent looks for a key
 * first and at the buttons only when no key waits. Keys go through translateKey, clicks through
 * readWordAtPointer and hotWordCode, and Enter joins the two by asking for the word under the
 * pointer. No earlier button state is kept, so a held button reports again at each call, and the
 * functions that wait for an answer must sit out the old press themselves.
 */
#include "ui/events.h"

namespace marcatto {

int pollKey(Ui& ui) { return ui.platform.pollKey(); }

// The whole word is compared first, then its first byte as an arrow glyph, so byte 24 followed by
// "x" still gives kEventPageUp. Failing both, Enter stays 13, while a click gives the first byte:
// "Ridotti)" is not in the table and gives 'R'.
EventCode hotWordCode(std::string_view word, int key) {
  static const struct {
    std::string_view word;
    EventCode code;
  } kHotWords[] = {
      {"F1_Aiuto", kEventHelp},     {"F10_Uscita", kEventQuit}, {"ESC", kEventEscape},
      {"Fine", kEventEnd},          {"Ridotti", kEventRidotti}, {"Condizionati", kEventCondizionati},
      {"condOtti", kEventCondotti},
  };
  for (const auto& hot : kHotWords) {
    if (word == hot.word) return hot.code;
  }
  if (!word.empty()) {
    switch (static_cast<uint8_t>(word[0])) {
      case 24:
        return kEventPageUp;
      case 25:
        return kEventPageDown;
      case 30:
        return kEventLineUp;
      case 31:
        return kEventLineDown;
      case 16:
        return kEventRight;
      case 17:
        return kEventLeft;
      default:
        break;
    }
  }
  if (key == kKeyEnter) return kEventEnter;
  return word.empty() ? 0 : static_cast<uint8_t>(word[0]);
}

std::string readWordAtPointer(Ui& ui) {
  const MouseState s = ui.mouse().status();
  const Console& c = ui.console();
  std::string word;
  if (c.charAt(s.column, s.row) == ' ') return word;
  int start = s.column;
  while (start > 1 && c.charAt(start - 1, s.row) != ' ') --start;
  for (int column = start; column <= Console::kColumns && c.charAt(column, s.row) != ' '; ++column) {
    word.push_back(static_cast<char>(c.charAt(column, s.row)));
  }
  return word;
}

EventCode translateKey(Ui& ui, int key) {
  if (key == kKeyEnter) {
    std::string word = readWordAtPointer(ui);
    if (!word.empty()) key = hotWordCode(word, kKeyEnter);
  }
  if (key <= 255 && key >= 'a' && key <= 'z') key -= 'a' - 'A';
  switch (key) {
    case kKeyF1:
      return kEventHelp;
    case kKeyF10:
      return kEventQuit;
    case 'O':
      return kEventCondotti;
    default:
      return static_cast<EventCode>(key);
  }
}

EventCode nextEvent(Ui& ui) {
  int key = pollKey(ui);
  if (key != 0) return translateKey(ui, key);
  const MouseState s = ui.mouse().status();
  // The right button alone (2) is no event, but both together (3) count as a click.
  if (s.buttons == 0 || s.buttons == 2) return kNoEvent;
  return hotWordCode(readWordAtPointer(ui), 0);
}

EventCode waitEvent(Ui& ui) {
  for (;;) {
    EventCode e = nextEvent(ui);
    if (e != kNoEvent) return e;
  }
}

void waitForAnswer(Ui& ui) {
  while (ui.mouse().status().buttons != 0) {
    if (pollKey(ui) != 0) return;
  }
  waitEvent(ui);
}

EventCode waitBoxAnswer(Ui& ui, int readingMs) {
  ui.platform.dropTypeAhead();
  ui.platform.delayMs(readingMs);
  EventCode answer = kNoEvent;
  // The old press must end before waitEvent runs, which would take the held button for a new
  // click.
  while (ui.mouse().status().buttons != 0 && answer == kNoEvent) {
    if (const int key = pollKey(ui)) answer = translateKey(ui, key);
  }
  if (answer == kNoEvent) answer = waitEvent(ui);
  while (ui.mouse().status().buttons != 0) pollKey(ui);  // keys meanwhile have no effect
  return answer;
}

int waitKey(Ui& ui) {
  for (;;) {
    int key = pollKey(ui);
    if (key != 0) return key;
  }
}

}  // namespace marcatto
