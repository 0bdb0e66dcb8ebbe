// Code page 437: the glyph of every byte as Unicode, and back.
// The screen holds CP437 bytes; the terminal is sent their glyphs, so a byte
// from a file or a setting can never reach the terminal as a control code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace marcatto {

// The glyph shown for the byte, including the 0x01-0x1F pictures and 0x7F (⌂).
// Byte 0 shows as a blank.
char32_t cp437ToUnicode(uint8_t byte);

// The glyph's UTF-8 form (1-3 bytes), for the terminal.
std::string_view cp437ToUtf8(uint8_t byte);

// The byte whose glyph is the code point; nothing when CP437 has no such glyph.
// Printable ASCII maps to itself; U+0000 maps to 0.
std::optional<uint8_t> unicodeToCp437(char32_t codePoint);

}  // namespace marcatto
