// The colours the screens were drawn for, as a VGA card shows them, in BIOS
// order (blue-green-red in bits 0-2, bit 3 bright). A terminal's own
// 16-colour palette is often far from them (xterm's yellow on light grey
// can hardly be read), so the renderer sends them as direct colour or the
// session sets the palette to them.
#pragma once

#include <cstdint>

namespace marcatto {

struct Rgb {
  uint8_t red, green, blue;
};

inline constexpr Rgb kVgaColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// BIOS and ANSI swap red and blue: the ANSI colour of a BIOS colour 0-7,
// and (the swap being its own inverse) the BIOS colour of an ANSI one.
inline constexpr uint8_t kAnsiOfBios[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace marcatto
