/*
 * Drives the three editors with scripted keys and compares both the returned value and the cells
 * left on the screen. Fields start at column 10, row 5, where the cursor is placed beforehand. The
 * table tests build a new platform for each case, so no text or cursor shape carries over; the
 * others use the fixture's platform and may run several scripts on it in turn. Steps queued with
 * then() look at the screen midway, while the editor is still running.
 */
#include "ui/fields.h"

#include <gtest/gtest.h>

#include "support/script_platform.h"
#include "ui/events.h"

namespace marcatto {
namespace {

class FieldsTest : public ::testing::Test {
 protected:
  // Background 7 matches the one the fields are given, and the cursor position decides where they
  // draw.
  void SetUp() override {
    p.console().setBackground(7);
    p.console().clearWindow();
    p.console().moveCursor(10, 5);
  }
  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};
};

// The first digit replaces the initial value unless Backspace came first. In the long sequences
// the last '1' is refused because the text already has nine characters, the minus included: 1,
// minus, 2 gives -8, then 3 gives -77, and so on down to -76543211. Keys the field does not know
// leave the initial 1000.
TEST_F(FieldsTest, NumberFieldKeySequences) {
  struct Case {
    int32_t minimum, maximum, initial;
    std::vector<int> keys;  // Enter is added
    int32_t value;
    std::string shown;  // the field's cells afterwards
  } cases[] = {
      {0, 1000, 127, {'5'}, 5, "5        "},
      {0, 1000, 127, {kKeyBackspace, '5'}, 125, "125      "},
      {-216, 216, 0, {'5', '3', '-'}, -53, "-53      "},
      {-216, 216, 0, {'-', '5', '3'}, 53, "53       "},
      {-216, 216, 0, {'5', '-', '3'}, -47, "-47      "},
      {-999999999, 999999999, 0, {'1', '2', '3', '4', '5', '6', '7', '8', '9', '1'}, 123456789, "123456789"},
      {-999999999, 999999999, 0, {'1', '-', '2', '3', '4', '5', '6', '7', '8', '9', '1'}, -76543211, "-76543211"},
      {0, 50000, 1000, {'5', '0', '0', '0', '0'}, 50000, "50000    "},
      {0, 50000, 1000, {kKeyDel}, 0, "0        "},
      {0, 50000, 1000, {'x', 331, ';'}, 1000, "1000     "},
      {0, 1000, 7, {kKeyBackspace, kKeyBackspace}, 0, "0        "},
  };
  for (const Case& c : cases) {
    ScriptPlatform s;
    Ui u{s, settings};
    s.console().moveCursor(10, 5);
    for (int k : c.keys) s.key(k);
    s.key(kKeyEnter);
    int32_t value = 0;
    s.run([&] { value = numberField(u, false, c.minimum, c.maximum, c.initial, "GO_PRINT", 14, 7, 0, WindowRect{}); });
    std::string keys;
    for (int k : c.keys) keys += std::to_string(k) + " ";
    EXPECT_EQ(value, c.value) << "keys " << keys;
    EXPECT_EQ(s.text(10, 5, 9), c.shown) << "keys " << keys;
    EXPECT_EQ(s.console().cursorShape(), 2);
  }
}

// 60000 passes the digit limit, since bounds are checked only at Enter. The second number must
// start afresh after the buzz: 50000 would otherwise be appended to the restored 1000.
TEST_F(FieldsTest, NumberFieldOutOfBoundsBuzzesAndShowsTheInitialValue) {
  p.keys("60000").key(kKeyEnter);
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(10, 5, 9), "1000     "); });
  p.keys("50000").key(kKeyEnter);
  int32_t value = 0;
  p.run([&] { value = numberField(ui, false, 0, 50000, 1000, "GO_PRINT", 14, 7, 0, WindowRect{}); });
  EXPECT_EQ(value, 50000);
  EXPECT_EQ(p.tones(), 20) << "one buzz";
  // Background 7 with foreground 14, the colours given to the field; colourAfter applies only to
  // what is written later.
  EXPECT_EQ(p.attributeAt(10, 5), 0x7E);
  EXPECT_EQ(p.console().attribute() & 0x0F, 0) << "colourAfter";
}

TEST_F(FieldsTest, NumberFieldRangeTextEscapeAndBadRange) {
  p.key(kKeyEscape);
  int32_t value = 0;
  p.run([&] { value = numberField(ui, true, 0, 20, 4, "GO_PRINT", 14, 7, 0, WindowRect{}); });
  EXPECT_EQ(value, -1);
  // The range text takes nine cells, so the field itself begins at column 19.
  EXPECT_EQ(p.text(10, 5, 10), "(0 - 20) 4");
  EXPECT_EQ(p.console().cursorShape(), 1) << "Escape leaves the editing cursor";

  // The message is on the screen only until the Enter queued next closes it; the field then
  // returns -1 without reading a number.
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(4, 21, 48), "Errore nel range - Chiamare subito l'assistenza!"); });
  p.key(kKeyEnter);
  p.run([&] { value = numberField(ui, false, 5, 1, 3, "GO_PRINT", 14, 7, 0, WindowRect{}); });
  EXPECT_EQ(value, -1);
}

// This Escape closes the help, not the field. The 2 is then appended to the 4 typed before F1,
// giving 42: neither the value nor the typing state is lost.
TEST_F(FieldsTest, NumberFieldHelpComesBackToTheField) {
  p.writeFile("HELP/GO_PRINT.HLG", "Aiuto\r\n");
  p.key('4').key(kKeyF1);
  p.then([](ScriptPlatform& s) {
    EXPECT_EQ(s.text(5, 4, 5), "Aiuto");
    EXPECT_EQ(s.console().cursorShape(), 0);
  });
  p.key(kKeyEscape).key('2').key(kKeyEnter);
  int32_t value = 0;
  p.run([&] { value = numberField(ui, false, 0, 100, 9, "GO_PRINT", 14, 7, 0, WindowRect{}); });
  EXPECT_EQ(value, 42);
  EXPECT_EQ(p.text(10, 5, 9), "42       ");
}

// With a limit of 8 the ninth letter is dropped. The wildcards pass only in mode '*', and in
// "a\x8A.b-c d_1" the accented letter, dot, hyphen and blank are skipped one by one, leaving
// "abcd_1".
TEST_F(FieldsTest, WordFieldTables) {
  struct Case {
    char mode;
    std::string typed;
    std::vector<int> extra;  // keys after the typed ones
    std::string word;
    // Nine cells are compared, one more than the longest word, so leftovers of a deleted text
    // would show.
    std::string shown;
  } cases[] = {
      {'*', "abcdefghi", {}, "abcdefgh", "abcdefgh "},
      {'*', "ab*?", {}, "ab*?", "ab*?     "},
      {' ', "ab*?", {}, "ab", "ab       "},
      {'*', "a\x8A.b-c d_1", {}, "abcd_1", "abcd_1   "},
      {'*', "LUNGO", {kKeyDel, 'X'}, "X", "X        "},
      {'*', "ABC", {kKeyBackspace}, "AB", "AB       "},
      {'*', "", {}, "", "         "},
  };
  for (const Case& c : cases) {
    ScriptPlatform s;
    Ui u{s, settings};
    s.console().moveCursor(10, 5);
    s.keys(c.typed);
    for (int k : c.extra) s.key(k);
    s.key(kKeyEnter);
    std::string word;
    s.run([&] { word = wordField(u, 8, c.mode, "TIPOFILE", 0, 7, 0, WindowRect{20, 10, 50, 14}); });
    EXPECT_EQ(word, c.word) << c.typed;
    EXPECT_EQ(s.text(10, 5, 9), c.shown) << c.typed;
  }
  p.keys("abc").key(kKeyEscape);
  std::string word = "x";
  p.run([&] { word = wordField(ui, 8, '*', "TIPOFILE", 0, 7, 0, WindowRect{20, 10, 50, 14}); });
  EXPECT_EQ(word, "");
  // 80 is the first length refused: the program ends with status 1 before any key is read.
  ScriptResult r = p.run([&] { wordField(ui, 80, '*', "TIPOFILE", 0, 7, 0, WindowRect{}); });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
}

// Del (339) and 328 must be passed over although their low bytes are the letters 'S' and 'H'; the
// answer is the later 'n', folded to 'N'. In the digit cases the refused '0' and '1' leave no
// echo, so the first cell shows the accepted key.
TEST_F(FieldsTest, KeyChoice) {
  struct Case {
    std::string allowed;
    std::vector<int> keys;
    int result;
    std::string echoed;
  } cases[] = {
      {"SN", {'s'}, 'S', "S"},
      {"SN", {'x', kKeyDel, 328, ';', 'n'}, 'N', "N"},
      {"SN", {kKeyEscape}, 255, " "},
      {"234567891", {'0', '1'}, '1', "1"},
      {"23456789", {'1', '9'}, '9', "9"},
  };
  for (const Case& c : cases) {
    ScriptPlatform s;
    Ui u{s, settings};
    s.console().moveCursor(10, 5);
    for (int k : c.keys) s.key(k);
    int result = 0;
    s.run([&] { result = keyChoice(u, c.allowed, true, "RIMUOVO"); });
    EXPECT_EQ(result, c.result) << c.allowed;
    EXPECT_EQ(s.text(10, 5, 1), c.echoed) << c.allowed;
    // Escape returns before the echo, so there is no yellow character to check.
    if (c.result != 255) {
      EXPECT_EQ(s.attributeAt(10, 5) & 0x0F, 14) << "echo in yellow";
    }
  }
}

}  // namespace
}  // namespace marcatto
