/*
 * Turns UTF-8 help sources into code page 437 bytes, or into the first error with its place.
 * kindFromPath picks the kind from the file name and limitsOf its size limits; convertHelpText
 * then makes a single pass, handling line ends first and sending every other character through
 * decodeUtf8, the control check, the glyph lookup and the width check in that order. The first
 * failure ends the pass and discards the bytes produced so far. formatTextError puts such an error
 * into one line for a build log.
 */
#include "help_text.h"

#include <cstdio>

#include "platform/cp437.h"

namespace marcatto {
namespace {

struct Utf8Char {
  char32_t codePoint = 0;
  int length = 0;  // 0: not a valid UTF-8 sequence
};

// Strict decoding: overlong forms, surrogates and values past U+10FFFF are
// refused, so a source in Latin-1 or a damaged file cannot slip through.
Utf8Char decodeUtf8(std::string_view text, size_t at) {
  const auto lead = static_cast<uint8_t>(text[at]);
  if (lead < 0x80) return {lead, 1};
  struct Form {
    uint8_t mask, value;
    int length;
    char32_t smallest;
  };
  // Lead byte patterns for two, three and four bytes, each with the smallest code point that needs
  // that length. A lead byte matching none, such as a stray continuation byte, is refused.
  static constexpr Form kForms[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
  const Form* form = nullptr;
  for (const Form& f : kForms) {
    if ((lead & f.mask) == f.value) form = &f;
  }
  if (form == nullptr) return {};
  const int length = form->length;
  // Keeps the payload bits of the lead byte; each continuation byte then adds six. For è, C3 A8:
  // 0xC3 leaves 3, and 3 << 6 | 0x28 is 0xE8.
  char32_t codePoint = lead & static_cast<uint8_t>(~form->mask);
  // Must come before the loop, which reads up to length - 1 bytes past the lead.
  if (at + length > text.size()) return {};
  for (int k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(text[at + k]);
    if ((next & 0xC0) != 0x80) return {};
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // The overlong form C0 AF decodes to 0x2F, below the 0x80 that two bytes require, and is refused
  // here.
  if (codePoint < form->smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return {};
  }
  return {codePoint, length};
}

std::string hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// Needs a successfully decoded character: its length decides how many source bytes are quoted.
std::string describe(std::string_view text, size_t at, const Utf8Char& c) {
  return "'" + std::string(text.substr(at, c.length)) + "' (U+" + hex(c.codePoint, 4) + ")";
}

// Glyphs whose byte the readers would not take as a glyph: the text-mode
// reader ends a line at 0x0A and 0x0D and the whole text at 0x1A, and a
// printed help text would hand 0x1B to the printer as the start of a command.
const char* controlByteReason(uint8_t byte) {
  switch (byte) {
    case 0x0A:
    case 0x0D:
      return "which is read back as a line end";
    case 0x1A:
      return "which ends the text when it is read";
    case 0x1B:
      return "(ESC), which the printer takes as the start of a command";
    default:
      return nullptr;
  }
}

}  // namespace

TextLimits limitsOf(TextKind kind) { return kind == TextKind::kHelp ? TextLimits{71, 999} : TextLimits{36, 16}; }

std::optional<TextKind> kindFromPath(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  // Looks for the dot in the last path component only, so a directory called help.hlg gives README
  // inside it no kind.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension(name.substr(dot + 1));
  for (char& ch : extension) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  if (extension == "hlg") return TextKind::kHelp;
  if (extension == "erg") return TextKind::kError;
  return std::nullopt;
}

ConvertedText convertHelpText(std::string_view utf8, TextKind kind) {
  const TextLimits limits = limitsOf(kind);
  ConvertedText result;
  result.bytes.reserve(utf8.size() + utf8.size() / 16 + 2);
  int line = 1;
  int column = 0;  // characters written on the current line
  // Reads line at the moment of the call, so callers pass only the column. Clearing the bytes
  // keeps a partial conversion from being taken for a result.
  auto fail = [&](int atColumn, std::string message) {
    result.bytes.clear();
    result.error = TextError{line, atColumn, std::move(message)};
    return result;
  };
  auto endLine = [&] {
    result.bytes.push_back('\r');
    result.bytes.push_back('\n');
    ++line;
    column = 0;
  };

  // The mark is skipped before counting starts, so the first real character is still column 1.
  size_t at = utf8.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < utf8.size()) {
    // Tested only while source remains: a line end after the 16th line moves line to 17 and passes
    // if nothing follows, but one more byte, even a line feed, is refused at 17:1.
    if (line > limits.maxLines) {
      return fail(1, "more than " + std::to_string(limits.maxLines) + " lines");
    }
    const char byte = utf8[at];
    if (byte == '\n') {
      endLine();
      ++at;
      continue;
    }
    if (byte == '\r') {
      if (at + 1 < utf8.size() && utf8[at + 1] == '\n') {
        endLine();
        at += 2;
        continue;
      }
      return fail(column + 1, "carriage return without a line feed");
    }
    const Utf8Char c = decodeUtf8(utf8, at);
    const int here = column + 1;
    if (c.length == 0) {
      return fail(here, "invalid UTF-8 (byte 0x" + hex(static_cast<uint8_t>(byte), 2) + ")");
    }
    if (c.codePoint == '\t') return fail(here, "tab character; use spaces");
    if (c.codePoint < 0x20 || (c.codePoint >= 0x7F && c.codePoint < 0xA0)) {
      return fail(here, "control character U+" + hex(c.codePoint, 4));
    }
    const std::optional<uint8_t> glyph = unicodeToCp437(c.codePoint);
    if (!glyph) return fail(here, describe(utf8, at, c) + " has no code page 437 glyph");
    // Tests the output byte, not the code point: ♫ becomes 0x0E and is allowed, whereas → becomes
    // 0x1A and is refused.
    if (const char* reason = controlByteReason(*glyph)) {
      return fail(here, describe(utf8, at, c) + " is byte 0x" + hex(*glyph, 2) + ", " + reason);
    }
    // Comes after the glyph checks, so a character that is both unprintable and too far right is
    // reported for what it is, not for its column.
    if (here > limits.maxColumns) {
      return fail(here, "line longer than " + std::to_string(limits.maxColumns) + " characters");
    }
    result.bytes.push_back(*glyph);
    column = here;
    at += c.length;
  }
  // column is 0 right after a line end, so a source that already ends in one gets no extra blank
  // line.
  if (column > 0) endLine();
  // No bytes means neither a character nor a line end was found, as in a source holding only a
  // byte-order mark; a lone line feed does count as text.
  if (result.bytes.empty()) {
    line = 1;
    return fail(1, "empty text");
  }
  return result;
}

std::string formatTextError(std::string_view path, const TextError& error) {
  return std::string(path) + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) +
         ": error: " + error.message;
}

}  // namespace marcatto
