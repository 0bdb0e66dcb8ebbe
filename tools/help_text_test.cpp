/*
 * Tests the help text conversion through one table of sources, with separate tests for the file
 * extensions and the error line format. Each row holds a source and either its expected bytes or
 * the expected place and part of the message; errorLine tells the two apart. The helpers build
 * sources at the exact size limits and make raw bytes readable in failure messages.
 */
#include "help_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace marcatto {
namespace {

// Ends every line with a line feed, the last included, unlike repeat, which adds nothing; a case
// on a missing final line end has to append its own text.
std::string lines(int count, const std::string& text) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text + "\n";
  return out;
}

std::string repeat(int count, const std::string& text) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Control bytes and non-ASCII shown as \xNN, cut short, for failure messages.
std::string printable(const std::string& bytes) {
  std::string out;
  // The unsigned type matters: as a signed char, a byte such as 0x82 would be negative and be
  // formatted with its sign extended.
  for (unsigned char b : bytes) {
    if (out.size() > 120) return out + "...";
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", b);
      out += buffer;
    }
  }
  return out;
}

struct Case {
  const char* what;
  TextKind kind;
  std::string source;
  std::string bytes;  // the expected output when the conversion succeeds
  // Line numbers start at 1, which leaves 0 free to mean success. A failing row leaves bytes empty
  // and a passing row leaves the fields from here on at their defaults.
  int errorLine = 0;  // 0: the conversion succeeds
  int errorColumn = 0;
  std::string errorPart = {};  // a part of the expected message
};

// Successes come first, then failures, with limits tested from both sides: 71 characters fit and
// 72 fail at column 72. Columns count characters, so 37 two-byte à fail at column 37 and not at
// 74. A hex escape swallows every hex digit after it, so a new row with a letter from a to f right
// behind one must split the literal. The NUL row gives its length explicitly because a plain
// literal would stop at the zero byte.
const Case kCases[] = {
    {"Italian accents", TextKind::kHelp, "Perché è già così, può, più\n",
     "Perch\x82 \x8A gi\x85 cos\x8D, pu\x95, pi\x97\r\n"},
    {"box glyphs and the viewer's glyphs", TextKind::kHelp, "┌─┐│└┘ ░ ▲▼↑↓ ♫Stampa\n",
     "\xDA\xC4\xBF\xB3\xC0\xD9 \xB0 \x1E\x1F\x18\x19 \x0EStampa\r\n"},
    {"CR LF and LF both end lines", TextKind::kError, "uno\r\ndue\n\ntre\r\n", "uno\r\ndue\r\n\r\ntre\r\n"},
    {"a last line without line end gets one", TextKind::kHelp, "uno\ndue", "uno\r\ndue\r\n"},
    {"a leading byte-order mark is dropped", TextKind::kHelp, "\xEF\xBB\xBFok\n", "ok\r\n"},
    {"71 accented characters fit a help line", TextKind::kHelp, repeat(71, "è") + "\n",
     std::string(71, '\x8A') + "\r\n"},
    {"36 characters fit an error line", TextKind::kError, std::string(36, 'x') + "\n", std::string(36, 'x') + "\r\n"},
    {"16 error lines fit", TextKind::kError, lines(16, "a"), repeat(16, "a\r\n")},
    {"999 help lines fit", TextKind::kHelp, lines(999, "a"), repeat(999, "a\r\n")},

    {"help line of 72", TextKind::kHelp, "ok\n" + std::string(72, 'x') + "\n", "", 2, 72, "longer than 71"},
    {"error line of 37 counts characters", TextKind::kError, repeat(37, "à"), "", 1, 37, "longer than 36"},
    {"17 error lines", TextKind::kError, lines(17, "a"), "", 17, 1, "more than 16 lines"},
    {"17th error line without line end", TextKind::kError, lines(16, "a") + "a", "", 17, 1, "more than 16"},
    {"1000 help lines", TextKind::kHelp, lines(1000, ""), "", 1000, 1, "more than 999 lines"},
    {"tab", TextKind::kHelp, "ab\tc\n", "", 1, 3, "tab"},
    {"bell", TextKind::kHelp, "a\x07\n", "", 1, 2, "control character U+0007"},
    {"delete", TextKind::kHelp, "\x7F\n", "", 1, 1, "control character U+007F"},
    {"C1 control", TextKind::kHelp, "x\xC2\x85\n", "", 1, 2, "control character U+0085"},
    {"NUL", TextKind::kError, std::string("a\0b", 3), "", 1, 2, "control character U+0000"},
    {"CR without LF", TextKind::kHelp, "a\rb\n", "", 1, 2, "carriage return"},
    {"euro sign outside CP437", TextKind::kHelp, "ok\nprezzo 5€\n", "", 2, 9, "'€' (U+20AC) has no code page 437"},
    {"capital E grave outside CP437", TextKind::kError, "È vero\n", "", 1, 1, "U+00C8"},
    {"right arrow is the end-of-text byte", TextKind::kHelp, "a → b\n", "", 1, 3, "byte 0x1A"},
    {"left arrow is ESC", TextKind::kHelp, "←\n", "", 1, 1, "byte 0x1B"},
    {"inverse circle is LF", TextKind::kHelp, "◙\n", "", 1, 1, "byte 0x0A"},
    {"note is CR", TextKind::kError, "♪\n", "", 1, 1, "byte 0x0D"},
    {"Latin-1 byte", TextKind::kHelp, "perch\xE9\n", "", 1, 6, "invalid UTF-8 (byte 0xE9)"},
    {"bad continuation", TextKind::kHelp, "\xC3(\n", "", 1, 1, "invalid UTF-8"},
    {"truncated at the end", TextKind::kHelp, "ab\xE2\x94", "", 1, 3, "invalid UTF-8"},
    {"overlong slash", TextKind::kHelp, "\xC0\xAF\n", "", 1, 1, "invalid UTF-8"},
    {"surrogate", TextKind::kHelp, "\xED\xA0\x80\n", "", 1, 1, "invalid UTF-8"},
    {"stray continuation", TextKind::kHelp, "ok\n\x80\n", "", 2, 1, "invalid UTF-8"},
    {"empty", TextKind::kHelp, "", "", 1, 1, "empty text"},
    {"only a byte-order mark", TextKind::kError, "\xEF\xBB\xBF", "", 1, 1, "empty text"},
};

TEST(ConvertHelpText, TableOfSources) {
  for (const Case& c : kCases) {
    // Adds the row's name and source to failures reported within this pass, since the assertions
    // below are shared by the whole table.
    SCOPED_TRACE(std::string(c.what) + ": \"" + printable(c.source) + "\"");
    const ConvertedText result = convertHelpText(c.source, c.kind);
    if (c.errorLine == 0) {
      // The streamed part is evaluated only when the assertion fails, that is, when error holds a
      // value to dereference. An ASSERT also leaves the test, so later rows do not run after such
      // a failure.
      ASSERT_FALSE(result.error) << result.error->line << ":" << result.error->column << " " << result.error->message;
      EXPECT_EQ(printable(std::string(result.bytes.begin(), result.bytes.end())), printable(c.bytes));
    } else {
      ASSERT_TRUE(result.error) << "converted to \"" << printable(std::string(result.bytes.begin(), result.bytes.end()))
                                << "\"";
      EXPECT_EQ(result.error->line, c.errorLine);
      EXPECT_EQ(result.error->column, c.errorColumn);
      // Only a part of the message is compared, so its wording can change around that part without
      // touching the table.
      EXPECT_NE(result.error->message.find(c.errorPart), std::string::npos) << result.error->message;
      EXPECT_TRUE(result.bytes.empty());
    }
  }
}

TEST(ConvertHelpText, KindFromExtension) {
  struct KindCase {
    const char* path;
    std::optional<TextKind> kind;
  };
  // The rows cover mixed case, a dot in a directory name, a known extension that is not the last
  // one, and names with no dot.
  const KindCase cases[] = {
      {"data/help/GO_PRINT.hlg", TextKind::kHelp}, {"NO_MOUSE.ERG", TextKind::kError},
      {"/x/y.d/Tipo.Hlg", TextKind::kHelp},        {"GO_PRINT.hlg.txt", std::nullopt},
      {"help.hlg/README", std::nullopt},           {"GO_PRINT", std::nullopt},
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(kindFromPath(c.path), c.kind) << c.path;
  }
}

TEST(ConvertHelpText, ErrorNamesFileLineAndColumn) {
  // The error is made by hand and its message passed through as is, so the 37 in it need not match
  // the limit that limitsOf gives for this kind.
  EXPECT_EQ(formatTextError("data/help/ACCENDI.erg", TextError{3, 38, "line longer than 37 characters"}),
            "data/help/ACCENDI.erg:3:38: error: line longer than 37 characters");
}

}  // namespace
}  // namespace marcatto
