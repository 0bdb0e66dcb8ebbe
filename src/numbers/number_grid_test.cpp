/*
 * Plays scripted mouse and keyboard input against the numbers grid and the manual slip, then
 * compares the screen text, the returned count and the stored selection. Input and mid-run checks
 * are queued on a ScriptPlatform first and played when run() starts the function under test, so
 * the order of the queued calls is the order in which the operator acts. A check queued with
 * then() sees the screen at that point of the script; checks after the call see the final
 * selection. The fixture's selection outlives each call, which is how a second opening of the grid
 * can be tested.
 */
#include "numbers/number_grid.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/script_platform.h"
#include "ui/events.h"
#include "ui/frame.h"

namespace marcatto {
namespace {

// The first digit of number n in the left panel; the right panel is 40 further.
int leftColumn(int n) { return 6 + 3 * ((n - 1) % 10); }
// For 17 this gives 6 + 3 * 6 + 40 = 64, on row 5 + 16 / 10 = 6.
int rightColumn(int n) { return leftColumn(n) + 40; }
int rowOf(int n) { return 5 + (n - 1) / 10; }

// Skips zeros wherever they stand, so a gap between entries would not show here; a test that cares
// about positions reads chosenNumbers by index.
std::vector<int> chosenList(const NumberSelection& selection) {
  std::vector<int> out;
  for (int16_t n : selection.chosenNumbers) {
    if (n != 0) out.push_back(n);
  }
  return out;
}

// Stores the numbers as given, without sorting, so callers pass them ascending as a confirmed
// selection would be. The zero fill first keeps the tail after the last entry empty.
void preset(NumberSelection& selection, std::vector<int> numbers) {
  selection.chosenNumbers.fill(0);
  for (size_t i = 0; i < numbers.size(); ++i) selection.chosenNumbers[i] = static_cast<int16_t>(numbers[i]);
  selection.chosenCount = static_cast<int16_t>(numbers.size());
}

// The flag picks the panel, not the mouse button: true clicks the number where it stands among the
// chosen ones.
void clickNumber(ScriptPlatform& s, int n, bool right = false) {
  s.click(right ? rightColumn(n) : leftColumn(n), rowOf(n));
}

class NumberGridTest : public ::testing::Test {
 protected:
  void SetUp() override { drawDesktop(ui); }
  int choose() {
    // chooseNumbers returns a count or -1, so a -9 that survives means the call never returned.
    int result = -9;
    p.run([&] { result = chooseNumbers(ui, selection, 90); });
    return result;
  }

  // The order of these members matters: ui is constructed from p and settings, and members are
  // initialised in the order of their declaration.
  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};
  NumberSelection selection;
};

TEST_F(NumberGridTest, LayoutOfBothPanels) {
  preset(selection, {7, 90});
  p.then([](ScriptPlatform& s) {
    // The titles fix the columns clicked in other tests: counting from column 3, ESC lies at 25 to
    // 27 and FINE at 30 to 33; counting from 43, SALVA lies at 68 to 72.
    EXPECT_EQ(s.text(3, 3, 35), "\xDA\xC4\xB4 Numeri Giocabili  ESC  FINE \xC3\xC4\xBF") << s.screenDump();
    EXPECT_EQ(s.text(43, 3, 35), "\xDA\xC4\xC4\xC4\xB4 Scelti ( 2 su 90)  SALVA \xC3\xC4\xC4\xBF");
    // A chosen number leaves three blanks behind instead of closing the gap, so 08 keeps its place
    // and 07 appears 40 columns to the right.
    EXPECT_EQ(s.text(5, 5, 30), " 01 02 03 04 05 06    08 09 10");
    EXPECT_EQ(s.text(5, 13, 30), " 81 82 83 84 85 86 87 88 89   ");
    EXPECT_EQ(s.text(45, 5, 30), "                   07         ");
    EXPECT_EQ(s.text(45, 13, 30), std::string(28, ' ') + "90");
    EXPECT_EQ(s.text(5, 14, 30), std::string(30, ' '));
    EXPECT_EQ(s.attributeAt(10, 5), 0x3E) << "yellow on cyan";
    EXPECT_EQ(s.attributeAt(38, 5), kShadowAttribute);
    EXPECT_EQ(s.text(59, 20, 9), "PERSONALE");
    // The pointer starts one row above 01, which the arrow key case below relies on.
    EXPECT_EQ(s.mouse().status().column, 6);
    EXPECT_EQ(s.mouse().status().row, 4);
  });
  p.key(kEventEnd);
  EXPECT_EQ(choose(), 2);
}

TEST_F(NumberGridTest, WhatTheOperatorDoes) {
  // Each case starts from a confirmed selection, plays its script, and is confirmed with End by
  // the loop. In the title case, column 58 is the count's digit and column 63 the first digit of
  // 90. The raw byte cases are SGR mouse reports: button 0 is left and 2 is right, M presses and m
  // releases, and 18;5 is the place of number 5 (6 + 3 * 4 = 18).
  struct Case {
    const char* what;
    std::vector<int> before;
    std::function<void(ScriptPlatform&)> script;
    std::vector<int> after;
  } cases[] = {
      {"07 left moves it right", {}, [](ScriptPlatform& s) { clickNumber(s, 7); }, {7}},
      {"07 right moves it back", {7, 8}, [](ScriptPlatform& s) { clickNumber(s, 7, true); }, {8}},
      {"right click on 10 selects 1-10, above kept",
       {15},
       [](ScriptPlatform& s) { s.press(leftColumn(10), rowOf(10), 2).release(); },
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15}},
      {"right click on 10 twice clears again",
       {15},
       [](ScriptPlatform& s) {
         // After the first click 10 has moved to the right panel, so the second has to aim there.
         s.press(leftColumn(10), rowOf(10), 2).release();
         s.press(rightColumn(10), rowOf(10), 2).release();
       },
       {15}},
      {"Del on a selected 4 clears 1-4",
       {2, 4, 6},
       [](ScriptPlatform& s) { s.move(rightColumn(4), rowOf(4)).key(kKeyDel); },
       {6}},
      {"Space and Enter toggle",
       {},
       [](ScriptPlatform& s) { s.move(leftColumn(33), rowOf(33)).key(' ').move(leftColumn(34), rowOf(34)).key(13); },
       {33, 34}},
      {"arrow keys move the pointer from (6, 4)",
       {},
       [](ScriptPlatform& s) {
         // Down goes from (6, 4) to (6, 5), the first digit of 01; three steps right reach column
         // 9, the first digit of 02.
         s.key(kEventLineDown).key(' ').key(kEventRight).key(kEventRight).key(kEventRight).key(' ');
       },
       {1, 2}},
      {"a held button toggles once, even where the number went",
       {},
       [](ScriptPlatform& s) {
         // The button stays down while the pointer follows 07 to its new place; a repeated toggle
         // there would send it back and leave the selection empty.
         s.press(leftColumn(7), rowOf(7)).pause(300).move(rightColumn(7), rowOf(7)).pause(300).pause(300).release();
       },
       {7}},
      {"the counts in the title do not act",
       {1},
       [](ScriptPlatform& s) { s.press(63, 3, 2).release().press(58, 3, 2).release().click(63, 3); },
       {1}},
      {"both buttons do nothing", {}, [](ScriptPlatform& s) { s.press(leftColumn(5), rowOf(5), 3).release(); }, {}},
      {"both buttons pressed in one write do nothing",
       {},
       [](ScriptPlatform& s) { s.bytes("\x1b[<0;18;5M\x1b[<2;18;5M").pause(50).bytes("\x1b[<0;18;5m\x1b[<2;18;5m"); },
       {}},
      {"the left button alone in the same words toggles",
       {},
       [](ScriptPlatform& s) { s.bytes("\x1b[<0;18;5M").pause(50).bytes("\x1b[<0;18;5m"); },
       {5}},
      {"blanks and frames do nothing",
       {9},
       [](ScriptPlatform& s) { s.click(leftColumn(9), rowOf(9)).click(3, 8).click(40, 8); },
       {9}},
  };
  for (const Case& c : cases) {
    // A new platform, Ui and selection for each case, so no screen content, unread input or
    // numbers pass from one case to the next.
    ScriptPlatform s;
    Ui u{s, settings};
    NumberSelection sel;
    preset(sel, c.before);
    c.script(s);
    s.key(kEventEnd);
    int result = -9;
    s.run([&] { result = chooseNumbers(u, sel, 90); });
    EXPECT_EQ(chosenList(sel), c.after) << c.what;
    EXPECT_EQ(result, static_cast<int>(c.after.size())) << c.what;
    EXPECT_EQ(sel.chosenCount, result) << c.what;
    // Input left over would mean that the grid closed before the script's own End.
    EXPECT_TRUE(s.scriptSpent()) << c.what << s.screenDump();
  }
}

TEST_F(NumberGridTest, FineConfirmsInAscendingOrder) {
  // Clicked out of order on purpose: the result has to come out as 3, 5, 17.
  for (int n : {3, 17, 5}) clickNumber(p, n);
  p.then([](ScriptPlatform& s) {
    EXPECT_EQ(s.text(49, 3, 17), "Scelti ( 3 su 90)");
    EXPECT_EQ(s.text(leftColumn(17) - 1, rowOf(17), 3), "   ");
    EXPECT_EQ(s.text(rightColumn(17) - 1, rowOf(17), 3), " 17");
  });
  p.click(31, 3);  // "FINE" in the left panel's title
  EXPECT_EQ(choose(), 3);
  EXPECT_EQ(selection.chosenNumbers[0], 3);
  EXPECT_EQ(selection.chosenNumbers[1], 5);
  EXPECT_EQ(selection.chosenNumbers[2], 17);
  // The zero after the last entry ends the list.
  EXPECT_EQ(selection.chosenNumbers[3], 0);

  // The next opening shows the confirmed selection again.
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(49, 3, 17), "Scelti ( 3 su 90)"); });
  clickNumber(p, 5, true);
  p.key(kEventEnd);
  EXPECT_EQ(choose(), 2);
  EXPECT_EQ(chosenList(selection), (std::vector<int>{3, 17}));
}

TEST_F(NumberGridTest, EscapeKeepsTheConfirmedNumbers) {
  preset(selection, {4, 9});
  // This mark is made in the working selection and has to be lost with Escape.
  clickNumber(p, 20);
  p.click(26, 3);  // "ESC" in the title
  EXPECT_EQ(choose(), -1);
  EXPECT_EQ(selection.chosenCount, -1);
  EXPECT_EQ(chosenList(selection), (std::vector<int>{4, 9}));

  // The count shown is 2 although chosenCount is -1 by now: the grid takes its marks from
  // chosenNumbers, not from the count.
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(49, 3, 17), "Scelti ( 2 su 90)") << "shown again after Escape"; });
  p.key(kEventEscape);
  EXPECT_EQ(choose(), -1);
}

TEST_F(NumberGridTest, ArchivesFromTheGridKeepItOpen) {
  p.writeFile("COMMON/OLD.PER", " 9,");
  p.writeFile("COMMON/TRE.PER", " 3, 5,17,");
  auto failing = std::make_unique<FailingFileSystem>(makeDiskFileSystem(p.root()));
  // Taken before the pointer is moved into the platform: moving a unique_ptr leaves the object
  // where it is, so the test can still switch failures on and off through this reference.
  FailingFileSystem& files = *failing;
  files.failWrite = 1;
  p.setFiles(std::move(failing));

  // A save that fails on a full disk: the message, then the grid as it was.
  clickNumber(p, 40);
  clickNumber(p, 41);
  p.click(70, 3);  // "SALVA"
  // OLD already holds " 9,", so the read at the end of the test tells whether the failed save
  // damaged it.
  p.keys("OLD").key(kKeyEnter).key('S');
  p.then([](ScriptPlatform& s) {
    EXPECT_NE(s.rowText(21).find("File non valido o errore di scrittura"), std::string::npos) << s.screenDump();
  });
  p.key(kKeyEnter);
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(49, 3, 17), "Scelti ( 2 su 90)") << s.screenDump(); });
  // A load that fails midway: the message, then the grid as it was.
  p.then([&](ScriptPlatform&) { files.failReadAfter = 1; });
  p.click(62, 20);  // PERSONALE
  p.key(kKeyEnter);
  p.click(10, 4);  // OLD
  p.then([](ScriptPlatform& s) {
    EXPECT_NE(s.screenDump().find("Errore in lettura aggancio: [COMMON\\OLD.PER]"), std::string::npos)
        << s.screenDump();
  });
  p.key('x');
  p.then([&](ScriptPlatform& s) {
    EXPECT_EQ(s.text(49, 3, 17), "Scelti ( 2 su 90)") << s.screenDump();
    // Cleared before TRE is opened, or that load would be run with the failure still set.
    files.failReadAfter.reset();
  });
  // A load that works replaces the selection.
  p.click(62, 20);
  p.key(kKeyEnter);
  p.click(20, 4);  // TRE
  // Three, not five: the loaded numbers take the place of 40 and 41 rather than joining them.
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(49, 3, 17), "Scelti ( 3 su 90)") << s.screenDump(); });
  p.key(kEventEnd);
  EXPECT_EQ(choose(), 3);
  EXPECT_EQ(chosenList(selection), (std::vector<int>{3, 5, 17}));
  EXPECT_EQ(p.readFile("COMMON/OLD.PER"), " 9,");
  EXPECT_TRUE(p.scriptSpent()) << p.screenDump();
}

TEST_F(NumberGridTest, F1ShowsTheGridsHelpAndTheGridGoesOn) {
  p.writeFile("HELP/GET_NUME.HLG", "LA GRIGLIA DEI NUMERI\r\n");
  p.key(kKeyF1);
  p.then([](ScriptPlatform& s) {
    EXPECT_NE(s.screenDump().find("GET_NUME"), std::string::npos) << s.screenDump();
    EXPECT_NE(s.screenDump().find("LA GRIGLIA DEI NUMERI"), std::string::npos);
  });
  // Had this Escape reached the grid as well, choose() would return -1 instead of 1.
  p.key(kKeyEscape);  // closes the help
  clickNumber(p, 12);
  p.key(kEventEnd);
  EXPECT_EQ(choose(), 1);
  EXPECT_EQ(chosenList(selection), std::vector<int>{12});
}

TEST_F(NumberGridTest, CtrlNPrintsTheChosenPanel) {
  std::vector<int> region;
  p.key(kEventPrint).key(kEventEnd);
  // Calls chooseNumbers directly because choose() passes no print callback. The region is the
  // right panel with its frame: 35 columns from 43 to 77, rows 3 to 15.
  p.run([&] {
    chooseNumbers(ui, selection, 90, [&](Ui&, int left, int top, int right, int bottom) {
      region = {left, top, right, bottom};
    });
  });
  EXPECT_EQ(region, (std::vector<int>{43, 3, 77, 15}));
}

class ManualNumbersTest : public NumberGridTest {
 protected:
  int manual() {
    int result = -9;
    ScriptResult r = p.run([&] { result = manualNumbers(ui, selection, combination); });
    // manualNumbers opens the grid again after its warning, so a script that ends too early is
    // reported here with the screen it stopped on.
    EXPECT_TRUE(r.returned) << p.screenDump();
    return result;
  }
  std::array<uint8_t, 10> combination{};
};

TEST_F(ManualNumbersTest, MoreThanTenWarnsAndOpensTheGridAgain) {
  preset(selection, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  p.key(kEventEnd);
  p.then([](ScriptPlatform& s) {
    EXPECT_NE(s.rowText(21).find("Non puoi giocare pi\x97 di 10 numeri ..."), std::string::npos) << s.screenDump();
  });
  p.key(kKeyEnter);
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(49, 3, 17), "Scelti (11 su 90)") << s.screenDump(); });
  // Taking 1 away leaves 2 to 11, exactly ten, the largest selection accepted; it fills
  // combination to its last entry.
  clickNumber(p, 1, true);
  p.key(kEventEnd);
  EXPECT_EQ(manual(), 10);
  EXPECT_EQ(combination, (std::array<uint8_t, 10>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(ManualNumbersTest, AnEmptySlipIsWarnedOnceAndAccepted) {
  p.key(kEventEnd);
  int warnings = 0;
  p.then([&](ScriptPlatform& s) {
    // The comparison adds 1 when the text is found and 0 when it is not.
    warnings += s.rowText(21).find("Bolletta vuota !! compilo solo il resto ...") != std::string::npos;
  });
  p.key(kKeyEnter);
  EXPECT_EQ(manual(), 0);
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(p.scriptSpent());
}

TEST_F(ManualNumbersTest, AbandonedGridCopiesNothing) {
  // A filler that no Lotto number would put in entry 0 here, so a copy of the clicked 3 would
  // show.
  combination.fill(77);
  clickNumber(p, 3);
  p.key(kEventEscape);
  EXPECT_EQ(manual(), -1);
  EXPECT_EQ(combination[0], 77);
}

}  // namespace
}  // namespace marcatto
