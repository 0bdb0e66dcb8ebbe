/*
 * Checks the mouse code without a running gpm: the terminfo lookup is asked about terminal names,
 * and the gpm decoding gets numbers and bytes made here. The button rule is tested first, one
 * event at a time. Whole records then go through the decoder, which applies that same rule and
 * carries the held buttons from one record to the next.
 */
#include "platform/terminal_mouse.h"

#include <gtest/gtest.h>

#include <cstring>

namespace marcatto {
namespace {

// The terminfo database ships xterm, screen and vt100 entries everywhere
// ncurses is installed.
TEST(TerminalMouseTest, TerminalTypesWithKmousReportTheMouse) {
  struct Case {
    const char* term;
    bool reports;
  };
  // Null, empty, "dumb" and "vt100" are refused before terminfo is consulted; the other names
  // depend on the installed database.
  const Case cases[] = {
      {"xterm", true},  {"xterm-256color", true},
      {"screen", true}, {"vt100", false},
      {"dumb", false},  {"", false},
      {nullptr, false}, {"no-such-terminal-type", false},
      {"vt220", false}, {"ansi", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminalTypeReportsMouse(c.term), c.reports) << "TERM=" << (c.term ? c.term : "(unset)");
  }
}

TEST(TerminalMouseTest, GpmEventsBecomeTheButtonsHeld) {
  // kSingle lies outside the low four bits that pick the event kind: 4 | 16 = 20, and 20 & 0x0F is
  // 4 again, a press.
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

// One record as gpm's socket sends it: buttons at 0, x and y (16-bit) at 8
// and 10, the event type (32-bit) at 12; 28 bytes in all.
std::vector<uint8_t> gpmRecord(uint8_t buttons, int16_t x, int16_t y, int32_t type) {
  // Bytes left at zero are fields the decoder copies but does not use.
  std::vector<uint8_t> r(GpmRecordDecoder::kRecordBytes, 0);
  r[0] = buttons;
  std::memcpy(&r[8], &x, 2);
  std::memcpy(&r[10], &y, 2);
  std::memcpy(&r[12], &type, 4);
  return r;
}

TEST(TerminalMouseTest, GpmRecordsSplitAnywhereAndKeptOnTheScreen) {
  constexpr int kDrag = 2, kDown = 4, kUp = 8, kLeft = 4;
  std::vector<uint8_t> stream;
  // Positions are clamped: 200, 60 becomes 80, 25, and 0, -3 becomes 1, 1.
  for (const auto& r : {gpmRecord(kLeft, 10, 5, kDown), gpmRecord(kLeft, 200, 60, kDrag), gpmRecord(kLeft, 0, -3, kUp),
                        gpmRecord(0, 80, 25, kUp)}) {
    stream.insert(stream.end(), r.begin(), r.end());
  }
  const std::vector<InputEvent> expected = {InputEvent::mouseEvent(1, 10, 5), InputEvent::mouseEvent(1, 80, 25),
                                            InputEvent::mouseEvent(0, 1, 1), InputEvent::mouseEvent(0, 80, 25)};
  // The stream is 112 bytes, so a cut of 41 gives pieces of 41, 41 and 30, with records straddling
  // them.
  for (size_t cut : {size_t{1}, size_t{27}, size_t{28}, size_t{41}, stream.size()}) {
    // A fresh decoder for each cut, since held buttons and leftover bytes outlast a feed.
    GpmRecordDecoder decoder;
    std::vector<InputEvent> got;
    for (size_t at = 0; at < stream.size(); at += cut) {
      decoder.feed(std::span(stream).subspan(at, std::min(cut, stream.size() - at)), got);
    }
    EXPECT_EQ(got, expected) << "pieces of " << cut;
  }
  GpmRecordDecoder decoder;
  std::vector<InputEvent> got;
  decoder.feed(std::span(stream).first(27), got);
  EXPECT_TRUE(got.empty()) << "a record cut short waits for its rest";
}

}  // namespace
}  // namespace marcatto
