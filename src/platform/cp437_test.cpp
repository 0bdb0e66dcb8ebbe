/*
 * Holds the byte-to-glyph, byte-to-UTF-8 and glyph-to-byte functions against each other over the
 * whole byte range, then against literal tables. The loops prove that the three agree, and the
 * tables pin the actual glyphs, which a consistent but wrong mapping would miss. The UTF-8 form is
 * read back by a small decoder written here, so the check does not lean on the code under test.
 * The tests share no state and can run in any order.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace marcatto {
namespace {

// Decodes one UTF-8 sequence that must fill the whole text; nothing if it is
// not exactly one well-formed, shortest-form code point.
std::optional<char32_t> decodeOneUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) {
    length = 1;
    code = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    // Continuation bytes (0x80-0xBF) and 0xF8-0xFF cannot start a sequence.
    return std::nullopt;
  }
  // Checked before the loop, which relies on it to index text up to length - 1; it also refuses
  // trailing bytes.
  if (text.size() != length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: for E2 96 91 the code goes 0x2, 0x96, 0x2591 (░).
    code = (code << 6) | (next & 0x3F);
  }
  // Indexed by length, the smallest code that needs that many bytes: C0 80 decodes to 0, below
  // 0x80, and is refused.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length]) return std::nullopt;
  return code;
}

// The C1 range counts too, but U+00A0, the glyph of byte 0xFF, lies just past it.
bool isControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

TEST(Cp437, EveryByteButZeroComesBackFromItsGlyph) {
  // Byte 0 is left out because its blank maps back to 0x20. The counter is an int since a uint8_t
  // would wrap at 255 and never end the loop.
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(byte)), std::optional<uint8_t>(byte)) << "byte 0x" << std::hex << b;
  }
}

TEST(Cp437, ByteZeroShowsAsABlankAndU0000MapsToZero) {
  EXPECT_EQ(cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(cp437ToUtf8(0x00), " ");
  EXPECT_EQ(unicodeToCp437(U'\0'), std::optional<uint8_t>(0x00));
  EXPECT_EQ(unicodeToCp437(U' '), std::optional<uint8_t>(0x20));
}

TEST(Cp437, NoByteShowsAsAControlCode) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_FALSE(isControl(cp437ToUnicode(static_cast<uint8_t>(b)))) << "byte 0x" << std::hex << b;
  }
}

TEST(Cp437, Utf8FormIsTheGlyphInOneToThreeBytes) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    const std::string_view utf8 = cp437ToUtf8(byte);
    EXPECT_GE(utf8.size(), 1u) << "byte 0x" << std::hex << b;
    EXPECT_LE(utf8.size(), 3u) << "byte 0x" << std::hex << b;
    // A malformed form decodes to nothing, which equals no glyph, so it fails here as well.
    EXPECT_EQ(decodeOneUtf8(utf8), std::optional<char32_t>(cp437ToUnicode(byte))) << "byte 0x" << std::hex << b;
  }
}

TEST(Cp437, PrintableAsciiIsItself) {
  // Stops short of 0x7F, whose glyph is ⌂ and not the ASCII delete.
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    EXPECT_EQ(cp437ToUnicode(static_cast<uint8_t>(c)), c) << "byte 0x" << std::hex << static_cast<int>(c);
    EXPECT_EQ(cp437ToUtf8(static_cast<uint8_t>(c)), std::string(1, static_cast<char>(c)));
    EXPECT_EQ(unicodeToCp437(c), std::optional<uint8_t>(static_cast<uint8_t>(c)));
  }
}

TEST(Cp437, GlyphsOfTheScreens) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
    const char* utf8;
  };
  const Case kCases[] = {
      // Shades, lines and corners of the frames and bars.
      {0xB0, U'░', "░"},
      {0xB1, U'▒', "▒"},
      {0xB2, U'▓', "▓"},
      {0xDB, U'█', "█"},
      {0xB3, U'│', "│"},
      {0xC4, U'─', "─"},
      {0xDA, U'┌', "┌"},
      {0xBF, U'┐', "┐"},
      {0xC0, U'└', "└"},
      {0xD9, U'┘', "┘"},
      {0xB4, U'┤', "┤"},
      {0xC3, U'├', "├"},
      {0xC5, U'┼', "┼"},
      {0xCD, U'═', "═"},
      {0xBA, U'║', "║"},
      {0xC9, U'╔', "╔"},
      {0xBB, U'╗', "╗"},
      {0xC8, U'╚', "╚"},
      {0xBC, U'╝', "╝"},
      // The help window's scrolling arrows.
      {0x18, U'↑', "↑"},
      {0x19, U'↓', "↓"},
      {0x1E, U'▲', "▲"},
      {0x1F, U'▼', "▼"},
      // Italian letters of the texts.
      {0x85, U'à', "à"},
      {0x8A, U'è', "è"},
      {0x82, U'é', "é"},
      {0x8D, U'ì', "ì"},
      {0x95, U'ò', "ò"},
      {0x97, U'ù', "ù"},
      {0xF8, U'°', "°"},
      // The rest of the upper half's edges.
      {0x80, U'Ç', "Ç"},
      {0x7F, U'⌂', "⌂"},
      {0xE1, U'ß', "ß"},
      {0xFE, U'■', "■"},
      {0xFF, U'\u00A0', "\u00A0"},
  };
  for (const Case& c : kCases) {
    // The byte is widened to int because a uint8_t would be streamed as a character.
    EXPECT_EQ(cp437ToUnicode(c.byte), c.glyph) << "byte 0x" << std::hex << int{c.byte};
    EXPECT_EQ(cp437ToUtf8(c.byte), c.utf8) << "byte 0x" << std::hex << int{c.byte};
    EXPECT_EQ(unicodeToCp437(c.glyph), std::optional<uint8_t>(c.byte)) << "glyph " << c.utf8;
  }
}

TEST(Cp437, ControlBytesShowAsTheirPictures) {
  // The index is the byte, so the second row starts at 0x10.
  const char32_t kPictures[32] = {
      U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
      U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
  };
  for (int b = 0; b < 32; ++b) {
    EXPECT_EQ(cp437ToUnicode(static_cast<uint8_t>(b)), kPictures[b]) << "byte 0x" << std::hex << b;
  }
  EXPECT_EQ(cp437ToUtf8(0x01), "☺");
  EXPECT_EQ(cp437ToUtf8(0x0E), "♫");
}

TEST(Cp437, CodePointsWithoutAGlyphHaveNoByte) {
  struct Case {
    char32_t code;
    const char* what;
  };
  // A control code must not fall through to the byte of the same number: 0x09 shows ○ and 0x85
  // shows à, yet U+0009 and U+0085 have no byte.
  const Case kCases[] = {
      {U'\t', "tab"},
      {U'\n', "line feed"},
      {U'\x1B', "escape"},
      {U'\x7F', "delete"},
      {U'\x85', "C1 control"},
      {U'€', "euro sign"},
      {U'Ő', "O with double acute"},
      {U'😀', "beyond the BMP"},
      {U'\uFFFD', "replacement character"},
      {U'ă', "a with breve"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(unicodeToCp437(c.code), std::nullopt) << c.what;
  }
}

}  // namespace
}  // namespace marcatto
