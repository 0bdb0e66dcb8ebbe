// The Epson ESC/P byte stream of one dot-matrix slip: the set-up bytes, the
// caption, and the body that walks the `SlipImage` in the card's print
// direction. Pure: it builds bytes, the print job sends them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dotmatrix/slip_image.h"
#include "settingsrecord/settings_record.h"

namespace marcatto {

// The values of `printDirection`.
constexpr int kVerticale = 1;
constexpr int kOrizzontale = 2;
constexpr int kVerticaleInverso = 3;
constexpr int kOrizzontaleInverso = 4;

// `printSetupSequence`: ESC @, ESC M (12 cpi), ESC E, ESC l and the low byte
// of `lateralShift`, then ESC J (`topFine` >= 0) or ESC j (negative) and the
// low byte of |`topFine`|. Defaults: 1B 40 1B 4D 1B 45 1B 6C 00 1B 6A 05.
std::array<uint8_t, 12> printSetupSequence(const PrintSettings& settings);

// `slipCaption`: "%sMarcatto! %s %s #.%ld" with five leading spaces in
// Orizzontale (2) only, then the version, the system name and the slip
// number. No terminating byte.
std::string slipCaption(int direction, std::string_view versionText, std::string_view systemName,
                        int32_t slipNumber);

// The bytes of one slip, in order: when `printNameSerial` is 'S' the caption
// is written into the image first (row 1 from column 7 in Verticale, row 0
// reversed ending at column 7 in Verticale INVerso; characters that would
// fall past column 39 are dropped, so it never writes outside the image);
// then the 12 set-up bytes, ESC 9 (`paperSensor` 'S') or ESC 8, the body for
// `direction` (any value other than 1-4 has none), and a form feed when
// `forceEject` is 1. 16-bit settings go out as their low byte.
std::vector<uint8_t> slipBytes(SlipImage& image, const PrintSettings& settings, int direction,
                               int32_t slipNumber, std::string_view systemName, std::string_view versionText);

}  // namespace marcatto
