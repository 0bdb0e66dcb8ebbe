#include "platform/terminal_mouse.h"

#include <gtest/gtest.h>

namespace marcatto {
namespace {

// The terminfo database ships xterm, screen and vt100 entries everywhere
// ncurses is installed.
TEST(TerminalMouseTest, TerminalTypesWithKmousReportTheMouse) {
  struct Case {
    const char* term;
    bool reports;
  };
  const Case cases[] = {
      {"xterm", true},  {"xterm-256color", true}, {"screen", true},         {"vt100", false},
      {"dumb", false},  {"", false},              {nullptr, false},         {"no-such-terminal-type", false},
      {"vt220", false}, {"ansi", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminalTypeReportsMouse(c.term), c.reports) << "TERM=" << (c.term ? c.term : "(unset)");
  }
}

TEST(TerminalMouseTest, GpmEventsBecomeTheButtonsHeld) {
  constexpr int kMove = 1, kDrag = 2, kDown = 4, kUp = 8, kSingle = 16;
  constexpr int kLeft = 4, kMiddle = 2, kRight = 1;
  struct Case {
    int type, gpmButtons;
    uint16_t heldBefore, heldAfter;
  };
  const Case cases[] = {
      {kDown | kSingle, kLeft, 0, 1},
      {kDown, kRight, 0, 2},
      {kDown, kMiddle, 0, 4},
      {kDown, kLeft | kRight, 1, 3},
      {kDrag, kLeft, 1, 1},
      {kUp | kSingle, kLeft, 1, 0},
      {kUp, kLeft, 3, 2},  // the right button still down
      {kMove, 0, 0, 0},
      {kMove, 0, 1, 0},  // a move without buttons: nothing is held
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GpmMouse::buttonsAfter(c.type, c.gpmButtons, c.heldBefore), c.heldAfter)
        << "type " << c.type << " buttons " << c.gpmButtons << " held " << c.heldBefore;
  }
}

}  // namespace
}  // namespace marcatto
