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

// Key codes as pollKey gives them: 256 + the BIOS scan code for function
// and Alt keys. nextEvent passes them on unchanged, except F1 and F10
// (kEventHelp, kEventQuit). Every screen names its keys from here.
constexpr int kKeyF1 = 315;
constexpr int kKeyF2 = 316;
constexpr int kKeyF3 = 317;
constexpr int kKeyF4 = 318;
constexpr int kKeyF5 = 319;
constexpr int kKeyF6 = 320;
constexpr int kKeyF7 = 321;
constexpr int kKeyF8 = 322;
constexpr int kKeyF9 = 323;
constexpr int kKeyF10 = 324;
constexpr int kKeyDel = 339;
constexpr int kKeyBackspace = 8;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;

constexpr int kKeyAltQ = 272, kKeyAltW = 273, kKeyAltE = 274, kKeyAltR = 275, kKeyAltT = 276;
constexpr int kKeyAltY = 277, kKeyAltU = 278, kKeyAltI = 279, kKeyAltO = 280, kKeyAltP = 281;
constexpr int kKeyAltA = 286, kKeyAltS = 287, kKeyAltD = 288, kKeyAltF = 289, kKeyAltG = 290;
constexpr int kKeyAltH = 291, kKeyAltJ = 292, kKeyAltK = 293, kKeyAltL = 294;
constexpr int kKeyAltZ = 300, kKeyAltX = 301, kKeyAltC = 302, kKeyAltV = 303, kKeyAltB = 304;
constexpr int kKeyAltN = 305, kKeyAltM = 306;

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
