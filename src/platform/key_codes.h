// Every key code of the program, named once: what the keyboard reader gives
// and what the screens compare against. A code is the character (1-255) or
// 256 + the key's BIOS scan code, as the DOS keyboard service reports it.
#pragma once

#include <array>
#include <cstdint>

namespace marcatto {

constexpr int scanKey(int scan) { return 256 + scan; }

constexpr int kKeyCtrlC = 3;
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;

constexpr int kKeyCtrlAt = scanKey(3);  // NUL: Ctrl+@ / Ctrl+2, no character
constexpr int kKeyShiftTab = scanKey(15);

constexpr int kKeyF1 = scanKey(59);
constexpr int kKeyF2 = scanKey(60);
constexpr int kKeyF3 = scanKey(61);
constexpr int kKeyF4 = scanKey(62);
constexpr int kKeyF5 = scanKey(63);
constexpr int kKeyF6 = scanKey(64);
constexpr int kKeyF7 = scanKey(65);
constexpr int kKeyF8 = scanKey(66);
constexpr int kKeyF9 = scanKey(67);
constexpr int kKeyF10 = scanKey(68);
constexpr int kKeyF11 = scanKey(133);
constexpr int kKeyF12 = scanKey(134);

constexpr int kKeyHome = scanKey(71);
constexpr int kKeyUp = scanKey(72);
constexpr int kKeyPageUp = scanKey(73);
constexpr int kKeyLeft = scanKey(75);
constexpr int kKeyRight = scanKey(77);
constexpr int kKeyEnd = scanKey(79);
constexpr int kKeyDown = scanKey(80);
constexpr int kKeyPageDown = scanKey(81);
constexpr int kKeyIns = scanKey(82);
constexpr int kKeyDel = scanKey(83);

// The scan code of each letter key, a to z, which Alt+letter reports.
constexpr std::array<uint8_t, 26> kLetterScanCodes = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr int altKey(char lowerLetter) { return scanKey(kLetterScanCodes[static_cast<size_t>(lowerLetter - 'a')]); }

constexpr int kKeyAltQ = altKey('q'), kKeyAltW = altKey('w'), kKeyAltE = altKey('e'), kKeyAltR = altKey('r');
constexpr int kKeyAltT = altKey('t'), kKeyAltY = altKey('y'), kKeyAltU = altKey('u'), kKeyAltI = altKey('i');
constexpr int kKeyAltO = altKey('o'), kKeyAltP = altKey('p'), kKeyAltA = altKey('a'), kKeyAltS = altKey('s');
constexpr int kKeyAltD = altKey('d'), kKeyAltF = altKey('f'), kKeyAltG = altKey('g'), kKeyAltH = altKey('h');
constexpr int kKeyAltJ = altKey('j'), kKeyAltK = altKey('k'), kKeyAltL = altKey('l'), kKeyAltZ = altKey('z');
constexpr int kKeyAltX = altKey('x'), kKeyAltC = altKey('c'), kKeyAltV = altKey('v'), kKeyAltB = altKey('b');
constexpr int kKeyAltN = altKey('n'), kKeyAltM = altKey('m');

static_assert(kKeyF1 == 315 && kKeyF10 == 324 && kKeyDel == 339 && kKeyAltQ == 272 && kKeyAltM == 306);

}  // namespace marcatto
