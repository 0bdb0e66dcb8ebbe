// The one event reader of every screen: keyboard and mouse merged into an
// EventCode. A click stands for the word under the pointer: a hot word or
// arrow glyph gives its special code, any other word its first character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/key_codes.h"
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
constexpr EventCode kEventEnter = kKeyEnter;
constexpr EventCode kEventPrint = 14;
constexpr EventCode kEventQuit = 15;
constexpr EventCode kEventEscape = kKeyEscape;
constexpr EventCode kEventLineUp = kKeyUp;
constexpr EventCode kEventPageUp = kKeyPageUp;
constexpr EventCode kEventLeft = kKeyLeft;
constexpr EventCode kEventRight = kKeyRight;
constexpr EventCode kEventEnd = kKeyEnd;
constexpr EventCode kEventLineDown = kKeyDown;
constexpr EventCode kEventPageDown = kKeyPageDown;

// Key codes (platform/key_codes.h) pass through nextEvent unchanged,
// except F1 and F10 (kEventHelp, kEventQuit).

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
// The answer to a box that waits: a key or a click that came after the box
// was drawn. Input that arrived before it is dropped, a button still held
// from before does not answer it, and the click that answers is taken with
// its release, so that neither reaches the screen below the box.
EventCode waitBoxAnswer(Ui& ui, int readingMs);
// Waits for a key from the keyboard; clicks do not answer it.
int waitKey(Ui& ui);

}  // namespace marcatto
