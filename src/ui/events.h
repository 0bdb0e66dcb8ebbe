// The one event reader of every screen: keyboard and mouse merged into an
// EventCode. A click stands for the word under the pointer: a hot word or
// arrow glyph gives its special code, any other word its first character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/ui.h"

namespace marcatto {

using EventCode = int16_t;

// Special event codes.
constexpr EventCode kNoEvent = -1;
constexpr EventCode kBlankClick = 0;
constexpr EventCode kEventRidotti = 2;
constexpr EventCode kEventCondizionati = 3;
constexpr EventCode kEventCondotti = 9;
constexpr EventCode kEventHelp = 10;
constexpr EventCode kEventEnter = 13;
constexpr EventCode kEventPrint = 14;
constexpr EventCode kEventQuit = 15;
constexpr EventCode kEventEscape = 27;
constexpr EventCode kEventLineUp = 328;
constexpr EventCode kEventPageUp = 329;
constexpr EventCode kEventLeft = 331;
constexpr EventCode kEventRight = 333;
constexpr EventCode kEventEnd = 335;
constexpr EventCode kEventLineDown = 336;
constexpr EventCode kEventPageDown = 337;

// Raw key codes (pollKey) that differ from their events.
constexpr int kKeyF1 = 315;
constexpr int kKeyF5 = 319;
constexpr int kKeyF9 = 323;
constexpr int kKeyF10 = 324;
constexpr int kKeyDel = 339;
constexpr int kKeyBackspace = 8;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;

// Alt+letter keys: 256 + the letter's scan code, the same as their events.
constexpr int kKeyAltK = 293;
constexpr int kKeyAltP = 281;
constexpr int kKeyAltU = 278;
constexpr int kKeyAltX = 301;
constexpr int kKeyAltY = 277;

// The BIOS keyboard: 0 when nothing waits, never waits.
int pollKey(Ui& ui);
EventCode translateKey(Ui& ui, int key);
// key is 13 when Enter asks for the translation, 0 for a click.
EventCode hotWordCode(std::string_view word, int key);
// The word under the pointer's cell (screen coordinates, whatever the
// window); empty when the cell holds a blank. Moves neither cursor nor pointer.
std::string readWordAtPointer(Ui& ui);
// Never waits; kNoEvent when nothing happened.
EventCode nextEvent(Ui& ui);
// Waits (without burning the CPU) for anything but kNoEvent.
EventCode waitEvent(Ui& ui);
// waitEvent for "a key or a click" that follows a click: the click's button,
// still held, does not answer it; a key typed while it is held does.
void waitForAnswer(Ui& ui);
// Waits for a key from the keyboard; clicks do not answer it.
int waitKey(Ui& ui);

}  // namespace marcatto
