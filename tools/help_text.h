// The build-time conversion of the HELP texts: a UTF-8 source becomes the
// code page 437 file with CR LF line ends that the help viewer (.HLG) and the
// error-text box (.ERG) read, or an error that points at the offending place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marcatto {

enum class TextKind {
  kHelp,  // .HLG: the help window shows 71 columns, reads at most 999 lines
  // .ERG: the error box shows its first 16 lines; a line of 37 fills its
  // row to the edge, where the cursor wraps and leaves the next row blank.
  kError,
};

struct TextLimits {
  int maxColumns;
  int maxLines;
};

// The limits the screen that shows the kind imposes.
TextLimits limitsOf(TextKind kind);

// The kind named by the path's extension (".hlg" or ".erg", any letter
// case); nothing for any other extension.
std::optional<TextKind> kindFromPath(std::string_view path);

// Where and why a source was refused. Line and column count from 1; the
// column counts characters, not bytes.
struct TextError {
  int line = 0;
  int column = 0;
  std::string message;
};

struct ConvertedText {
  std::vector<uint8_t> bytes;  // valid only when error is empty
  std::optional<TextError> error;
};

// Converts a UTF-8 source. Every line end (LF or CR LF) becomes CR LF and
// the last line gets one when it has none; a leading byte-order mark is
// dropped. Refused, with the first offending place: invalid UTF-8; a tab or
// any other control character (a CR not followed by LF included); a
// character without a CP437 glyph; a glyph whose byte a DOS text reader or
// the printer would take as control (0x0A, 0x0D, 0x1A, 0x1B); a line longer
// than the kind's columns; more lines than the kind's limit; an empty text.
ConvertedText convertHelpText(std::string_view utf8, TextKind kind);

// "path:line:column: error: message", the form compilers use, so editors
// and build logs can jump to the place.
std::string formatTextError(std::string_view path, const TextError& error);

}  // namespace marcatto
