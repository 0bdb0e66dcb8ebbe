/*
 * Checks the event reader against a scripted platform: text is put on the screen, keys and mouse
 * steps are queued, and the codes that come out are compared in order. The script advances while
 * the code under test polls, so each test runs its calls inside run(). The last test exercises the
 * mouse driver's own rules for hiding and confining the pointer.
 */
#include "ui/events.h"

#include <gtest/gtest.h>

#include "support/script_platform.h"

namespace marcatto {
namespace {

class EventsTest : public ::testing::Test {
 protected:
  void put(int column, int row, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
      p.console().putChar(column + static_cast<int>(i), row, static_cast<uint8_t>(text[i]));
    }
  }
  // The events nextEvent reports for the script, until it is spent.
  std::vector<int> events() {
    // kNoEvent is left out but 0 is kept, so a click on a blank still shows up in the list.
    std::vector<int> out;
    p.run([&] {
      while (!p.scriptSpent()) {
        EventCode e = nextEvent(ui);
        if (e != kNoEvent) out.push_back(e);
      }
    });
    return out;
  }

  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};
};

// The match is exact and case-sensitive: "esc" gives 'e', not 27. "\x0EStampa" is in no table; it
// gives kEventPrint because its first byte is 14.
TEST(HotWordCode, WordsAndGlyphs) {
  struct Case {
    std::string_view word;
    int key;
    int expected;
  } cases[] = {
      {"F1_Aiuto", 0, 10},    {"F10_Uscita", 13, 15}, {"ESC", 0, 27},   {"Fine", 0, 335},      {"Ridotti", 0, 2},
      {"Condizionati", 0, 3}, {"condOtti", 0, 9},     {"esc", 0, 'e'},  {"\x18x", 0, 329},     {"\x19", 13, 337},
      {"\x1E", 0, 328},       {"\x1F", 0, 336},       {"\x10", 0, 333}, {"\x11", 0, 331},      {"Annulla", 0, 'A'},
      {"annulla", 0, 'a'},    {"Annulla", 13, 13},    {"", 0, 0},       {"\x0EStampa", 0, 14}, {"Ridotti)", 0, 'R'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hotWordCode(c.word, c.key), c.expected) << "word '" << c.word << "' key " << c.key;
  }
}

// A typed 'o' and a raw 9 both come out as 9, the code of kEventCondotti; 339 is above 255 and
// passes through unfolded.
TEST_F(EventsTest, KeysTranslate) {
  p.key('o').key('O').key(kKeyF1).key(kKeyF10).key('a').key(kKeyDel).key(14).key(9);
  EXPECT_EQ(events(), (std::vector<int>{9, 9, 10, 15, 'A', 339, 14, 9}));
}

TEST_F(EventsTest, PollKeySeesRawCodes) {
  p.key(kKeyF1).key(kKeyF10).key('o');
  std::vector<int> keys;
  p.run([&] {
    for (int i = 0; i < 3; ++i) keys.push_back(pollKey(ui));
  });
  EXPECT_EQ(keys, (std::vector<int>{315, 324, 'o'}));
}

// "F10_Uscita" covers columns 60 to 69, so column 63 lies inside it. The glyph line has the up
// arrow at 40 and ESC from 44. "Bolletta" is no hot word and (30,12) is blank, so Enter stays 13
// on both.
TEST_F(EventsTest, EnterTakesTheHotWordUnderThePointer) {
  put(60, 25, "F10_Uscita");
  put(40, 2, "\x1E \x1F ESC");
  put(10, 10, "Bolletta");
  p.move(63, 25).key(13).move(40, 2).key(13).move(12, 10).key(13).move(30, 12).key(13).move(44, 2).key(13);
  EXPECT_EQ(events(), (std::vector<int>{15, 328, 13, 13, 27}));
}

TEST_F(EventsTest, ClicksGiveTheWordUnderThePointer) {
  put(5, 5, "1");
  put(20, 5, "Annulla");
  p.click(30, 8);              // a blank
  p.click(5, 5);               // "1"
  p.click(24, 5);              // inside "Annulla"
  p.press(5, 5, 2).release();  // right button alone: nothing
  p.press(5, 5, 3).release();  // left and right: a left click
  EXPECT_EQ(events(), (std::vector<int>{0, '1', 'A', '1'}));
}

// Column 80 is the last cell and column 1 the first: the scans must stop at the row's ends, where
// no blank marks the end of the word.
TEST_F(EventsTest, WordsAtTheEdgesOfARow) {
  put(76, 3, "Fine!");  // reaches column 80
  put(1, 4, "Tutte");
  std::vector<std::string> words;
  p.move(80, 3).then([&](ScriptPlatform&) { words.push_back(readWordAtPointer(ui)); });
  p.move(3, 4).then([&](ScriptPlatform&) { words.push_back(readWordAtPointer(ui)); });
  p.run([&] {
    while (!p.scriptSpent()) pollKey(ui);
  });
  EXPECT_EQ(words, (std::vector<std::string>{"Fine!", "Tutte"}));
}

// The button stays down throughout. The first nextEvent returns the waiting key, and only the
// second gets to the button and reads "1" under the pointer.
TEST_F(EventsTest, AKeyComesBeforeAHeldButton) {
  put(5, 5, "1");
  p.press(5, 5).key('x');
  std::vector<int> out;
  p.run([&] {
    pollKey(ui);  // applies the press
    out.push_back(nextEvent(ui));
    out.push_back(nextEvent(ui));
  });
  EXPECT_EQ(out, (std::vector<int>{'X', '1'}));
}

// In both cases the press that chose is still held when waitForAnswer starts.
TEST_F(EventsTest, AnAnswerAfterAClickWaitsForTheButtonToGoUp) {
  struct Case {
    const char* name;
    bool keyWhileHeld;
  } cases[] = {{"released, then a click answers", false}, {"a key while held answers", true}};
  for (const Case& c : cases) {
    ScriptPlatform q;
    PrintSettings settings;
    Ui u{q, settings};
    q.press(5, 5).pause(200);
    if (c.keyWhileHeld) {
      q.key('x');
    } else {
      q.release().pause(200).click(6, 6);
    }
    // This step comes after the answer in the script, so reaching it means waitForAnswer ignored
    // the answer and went on polling.
    q.then([](ScriptPlatform&) { ADD_FAILURE() << "waited after the answer"; });
    ScriptResult r = q.run([&] {
      pollKey(u);  // the press that chose
      waitForAnswer(u);
    });
    EXPECT_TRUE(r.returned) << c.name;
  }
}

// The title starts at column 30, which puts the E of ESC at column 47; the blanks around ESC
// separate it from the "!" and the border.
TEST_F(EventsTest, ClickOnEscInABoxTitle) {
  put(30, 4, "\xB4 ! ATTENZIONE ! ESC \xC3");
  p.click(47, 4);
  EXPECT_EQ(events(), (std::vector<int>{27}));
}

// Hides are counted but surplus shows are not: after two shows, two hides still need two shows.
// The bounds given to confine count from 0 while status counts from 1, so 77 and 21 hold the
// pointer at column 78, row 22.
TEST_F(EventsTest, MouseDriverHideCountAndConfine) {
  MouseDriver& m = p.mouse();
  m.reset();
  EXPECT_FALSE(m.pointerVisible());
  m.show();
  m.show();
  EXPECT_TRUE(m.pointerVisible());
  m.hide();
  m.hide();
  m.show();
  EXPECT_FALSE(m.pointerVisible()) << "two hides need two shows";
  m.show();
  EXPECT_TRUE(m.pointerVisible());
  m.confine(1, 2, 77, 21);
  m.moveTo(80, 25);
  EXPECT_EQ(m.status().column, 78);
  EXPECT_EQ(m.status().row, 22);
  m.setPosition(1, 1);
  EXPECT_EQ(m.status().column, 2);
  EXPECT_EQ(m.status().row, 3);
}

}  // namespace
}  // namespace marcatto
