/*
 * Drives the print-control page with scripted keys on a simulated platform and compares what the
 * operator would see, what the settings hold and what the printer ports receive. A page test
 * builds a `Page`, changes its settings, queues keys and check steps on `p`, and only then calls
 * `run()`, which plays them against `printControlScreen`. Steps given as lambdas look at the
 * screen while the page is running; expectations after `run()` look at the state it left. A test
 * need not leave the page: when its keys are used up the run ends there and the values can still
 * be read. The cost arithmetic is tested apart, by calling `printControlTotals` directly.
 */
#include "printcontrol/print_control_screen.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/script_platform.h"
#include "ui/events.h"

namespace marcatto {
namespace {

// The texts are compared byte for byte with the screen, so they must follow the page's messages
// exactly. In `kNotReady` the blank after \x8A also ends the hex escape; a hex digit there would
// become part of it.
constexpr std::string_view kMultipleOf1000 = "Il totale della bolletta deve essere multiplo di 1.000 Lire";
constexpr std::string_view kTutteMessage = "Su 'Tutte' implica un importo maggiore o uguale a Lire 2.000";
constexpr std::string_view kAbove50000 = "Il totale della bolletta non puo' essere superiore a Lire 50.000";
constexpr std::string_view kNoWheel = "Inserire almeno una ruota !";
constexpr std::string_view kNotReady = "La stampante non risponde, oppure \x8A occupata ...";

// Reads as many cells as the text is long at the place where the message boxes put their line. It
// gives an answer instead of failing, so a test can also establish that no box came up.
bool showsMessage(const ScriptPlatform& s, std::string_view text) {
  return s.text(4, 21, static_cast<int>(text.size())) == text;
}
// Samples one spot in the left column and one in the right. The stake total after the label is not
// compared, so this works whatever the stakes are.
bool showsPage(const ScriptPlatform& s) {
  return s.text(2, 8, 17) == "Totale bolletta  " && s.text(36, 16, 3) == "Esc";
}
// The text at (column, row) is exactly expected, as long as expected is.
void expectAt(const ScriptPlatform& s, int column, int row, std::string_view expected, std::string_view note = {}) {
  // Cells beyond the expected text are not looked at. A closing bracket or a trailing blank in the
  // expected text is therefore what proves that a number ends there: "2500 " would not match a
  // leftover "25000".
  EXPECT_EQ(s.text(column, row, static_cast<int>(expected.size())), expected)
      << "at " << column << ", " << row << " " << note;
}
// Gives the key codes as numbers, since some keys have no printable character; used to tell the
// cases apart in failure messages.
std::string keyNames(const std::vector<int>& keys) {
  std::string out;
  for (int k : keys) out += std::to_string(k) + " ";
  return out;
}

// One print-control page over a Condizionato of ten combinations, with the
// default settings and the range 1-10 that opening the system gives.
struct Page {
  Page() {
    // Has to go together with `combinationCount` below. With the default first slip of 1 the range
    // is 10 - 1 + 1 = 10 slips, the whole system.
    settings.slip.lastSlip = 10;
    system.systemType = 3;
    system.systemName = "PROVA";
    system.producerText = "2.0";
    system.dateText = "12/03/1994";
    system.combinationCount = 10;
  }
  // Everything must be queued on `p` before this call. `code` is assigned only if the page
  // returns, so a script that ends with the page still open leaves it unchanged.
  ScriptResult run() {
    return p.run([&] { code = printControlScreen(ui, values, system, "2.08", image); });
  }
  // Counts the times the script finds the message on the screen.
  void expectMessage(std::string_view text, int& seen) {
    // Only queues the look and adds to the counter; it fails nothing itself, so the test must
    // compare `seen` after `run()`. Both the counter and the characters behind `text` have to live
    // until then, as the step keeps a reference and a view.
    p.then([text, &seen](ScriptPlatform& s) {
      if (showsMessage(s, text)) ++seen;
    });
  }

  // The order of the members matters: `ui` is built from `p` and `settings`, so both must be
  // declared before it. The page changes the settings through `ui`, which is why the tests can
  // read the results in `settings`.
  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};
  PrintValues values;
  SystemDescription system;
  SlipImage image;
  // Neither of the page's two exit codes (27 and 319), so a run that never left the page cannot
  // pass for one that did.
  int code = -100;
};

TEST(PrintControlTotals, WrapLikeThirtyTwoBitArithmetic) {
  struct Case {
    const char* what;
    std::array<int32_t, 5> stakes;
    int16_t wheelCount;  // Bari up to this many wheels played
    int16_t multiple;
    int32_t first, last, combinations;
    // Filled in the order of the struct: slipTotal, W, m, R, systemCost, receipts, rangeCost. In
    // "each step wraps", W x R is 2 x 2000000000 = 4000000000, which less 2^32 gives -294967296.
    // In "range wraps to zero", INT32_MAX - INT32_MIN wraps to -1, and adding 1 gives 0 slips, so
    // the range costs nothing while the system still costs 1000.
    PrintControlTotals expected;
  } cases[] = {
      {"defaults", {0, 1000, 0, 0, 0}, 1, 0, 1, 10, 10, {1000, 1, 1, 10, 10000, 10, 10000}},
      {"multiple 5", {0, 1000, 0, 0, 0}, 1, 5, 1, 10, 10, {1000, 1, 5, 10, 50000, 10, 50000}},
      {"empty range", {0, 1000, 0, 0, 0}, 1, 0, 8, 3, 10, {1000, 1, 1, -4, 10000, -4, -4000}},
      {"huge edited record",
       {50000, 50000, 50000, 50000, 50000},
       11,
       20,
       1,
       100000,
       100000,
       {250000, 11, 20, 100000, -1853106176, 1100000, -1853106176}},
      {"total wraps", {INT32_MAX, 1, 0, 0, 0}, 1, 0, 1, 1, 1, {INT32_MIN, 1, 1, 1, INT32_MIN, 1, INT32_MIN}},
      {"range wraps to zero", {0, 1000, 0, 0, 0}, 1, 0, INT32_MIN, INT32_MAX, 1, {1000, 1, 1, 0, 1000, 0, 0}},
      {"each step wraps",
       {3000, 0, 0, 0, 0},
       2,
       7,
       1,
       2000000000,
       2000000000,
       {3000, 2, 7, 2000000000, -970375168, -294967296, -970375168}},
  };
  for (const Case& c : cases) {
    SlipSettings slip;
    slip.stakes = c.stakes;
    // A default record has Bari switched on, so the flags are cleared first; otherwise a case
    // could not state its own number of wheels.
    slip.wheels.fill(0);
    for (int i = 0; i < c.wheelCount; ++i) slip.wheels[static_cast<size_t>(i)] = 1;
    slip.multiple = c.multiple;
    slip.firstSlip = c.first;
    slip.lastSlip = c.last;
    const PrintControlTotals t = printControlTotals(slip, c.combinations);
    EXPECT_EQ(t.slipTotal, c.expected.slipTotal) << c.what;
    EXPECT_EQ(t.wheelsPlayed, c.expected.wheelsPlayed) << c.what;
    EXPECT_EQ(t.plays, c.expected.plays) << c.what;
    EXPECT_EQ(t.rangeSlips, c.expected.rangeSlips) << c.what;
    EXPECT_EQ(t.systemCost, c.expected.systemCost) << c.what;
    EXPECT_EQ(t.receipts, c.expected.receipts) << c.what;
    EXPECT_EQ(t.rangeCost, c.expected.rangeCost) << c.what;
  }
}

TEST(PrintControlScreen, DefaultsOnTenCombinations) {
  Page page;
  // Expectations inside a step count for nothing if the step is never reached. This flag, checked
  // after the run, shows that the long list below was really carried out.
  bool looked = false;
  page.p.then([&](ScriptPlatform& s) {
    looked = true;
    EXPECT_GE(s.now(), 300u) << "the page pauses after drawing";
    expectAt(s, 2, 2, "Alt_E - Estratto 0");
    expectAt(s, 2, 3, "Alt_A - Ambo     1000");
    expectAt(s, 2, 6, "Alt_C - Cinquina 0");
    expectAt(s, 2, 8, "Totale bolletta  1000 ");
    EXPECT_EQ(s.attributeAt(19, 8), 0x70) << "a multiple of 1000 stands on the normal background";
    expectAt(s, 2, 10, "B - Bari        Si");
    expectAt(s, 2, 11, "C - Cagliari No   ");
    expectAt(s, 2, 20, "X - Tutte    No   ");
    expectAt(s, 2, 21, "Alt_M - Multiple (0-20): 0 ");
    expectAt(s, 2, 23, "Alt_S - Salva parametri (TUTTI:)");
    expectAt(s, 2, 25, "Alt_O - parametri Originali");
    expectAt(s, 32, 2, "Sistema [PROVA] realizzato il [12/03/1994] ");
    expectAt(s, 32, 3, "Da Zefo! versione [2.0]  Tipo [Condizionato] ");
    // 49 cells from column 32 reach to column 80, so the whole right part of the row is checked
    // for leftovers.
    EXPECT_EQ(s.text(32, 4, 49), std::string(49, ' ')) << "coverage only for a Ridotto";
    expectAt(s, 32, 5, "Numero globale bollette da stampare [10]");
    // 1 play x 1000 lire x 10 combinations x 1 wheel. The range covers the same ten slips, so its
    // cost two lines below is equal.
    expectAt(s, 32, 6, "Costo complessivo del sistema [10000]");
    expectAt(s, 32, 7, "Numero scontrini da convalidare [10]");
    expectAt(s, 32, 8, "Bollette in stampa [10] per lire [10000]");
    expectAt(s, 32, 10, "Stampo  D - Da:    [1] A - a:    [10]");
    expectAt(s, 32, 11, "Alt_F - Fisso: [99]    Alt_Z - Ripetizioni: [1]");
    expectAt(s, 36, 12, "F1 - Aiuto sull'uso dei comandi");
    expectAt(s, 36, 13, "F2 - Setup stampante EPSON");
    expectAt(s, 36, 14, "F5 - Inizio Stampa Marcatto! 2.08");
    expectAt(s, 36, 15, "F9 - Seleziona/Attiva -> EPSON");
    expectAt(s, 36, 16, "Esc - Ferma tutto ed esce !!");
    expectAt(s, 36, 22, "Alt_P - Stampa bolletta x allineamento");
    expectAt(s, 36, 23, "Alt_B - Espelli foglio/bolletta in stampa");
    expectAt(s, 36, 24, "Alt_K - Pausa ogni bolletta: Si");
    expectAt(s, 36, 25, "Alt_N - Stampo nome e numero seriale: Si");
    EXPECT_EQ(s.attributeAt(36, 14), 0x7E) << "key names in yellow";
    EXPECT_EQ(s.attributeAt(38, 14), 0x70) << "their texts in black";
    EXPECT_EQ(s.attributeAt(1, 1), 0x70);
    EXPECT_EQ(s.console().cursorShape(), 1);
    EXPECT_FALSE(s.mouse().pointerVisible());
  });
  page.p.move(40, 12).then([](ScriptPlatform& s) {
    EXPECT_EQ(s.mouse().status().column, 1) << "the pointer stays in the top-left cell";
    EXPECT_EQ(s.mouse().status().row, 1);
  });
  // The '?' is no command and must be passed over. Had the click switched off Bari, the only wheel
  // played, F5 would be held by the message asking for a wheel and the page would not return.
  page.p.key('?').click(6, 10).key(kKeyF5);
  // Takes effect at once and is not queued, so the pointer is visible when the page starts.
  // Without it the check that the page hides the pointer could pass with nothing done.
  page.p.mouse().show();  // as the main menu leaves it
  ScriptResult r = page.run();
  EXPECT_TRUE(looked);
  EXPECT_TRUE(r.returned) << page.p.screenDump();
  EXPECT_EQ(page.code, kStartPrinting);
  EXPECT_EQ(page.settings.slip.wheels[kBari], 1) << "a click on Bari does not reach the page";
  // The slip total of 1000 and the costs of 10000 are all far below the limit of 165000 for the
  // beep.
  EXPECT_EQ(page.p.bells(), 0);
}

// The coverage line appears for type 2 alone, although each case sets a coverage and a guarantee.
// Type 9 has no name, and then the whole "Tipo" part is left out, brackets included.
TEST(PrintControlScreen, SystemLines) {
  struct Case {
    int type;
    uint8_t coverage;
    int16_t guarantee;
    std::string typeText, coverageLine;
  } cases[] = {
      {2, 1, 2, "  Tipo [Ridotto]", "Copertura [Normale] a Garanzia [Ambo]"},
      {2, 0, 3, "  Tipo [Ridotto]", "Copertura [Mixed-Mode] a Garanzia [Terno]"},
      {1, 1, 2, "  Tipo [Manuale]", ""},
      {4, 1, 2, "  Tipo [Condotto]", ""},
      {5, 1, 2, "  Tipo [Ridotto N-]", ""},
      {6, 1, 2, "  Tipo [Capog. Man]", ""},
      {9, 1, 2, "", ""},
  };
  for (const Case& c : cases) {
    Page page;
    page.system.systemType = c.type;
    page.system.ridottoCoverage = c.coverage;
    page.system.ridottoGuarantee = c.guarantee;
    page.p.then([&](ScriptPlatform& s) {
      std::string row3 = "Da Zefo! versione [2.0]" + c.typeText;
      std::string row4 = c.coverageLine;
      // Padded to the right edge, so that the comparison also demands blanks after the text and an
      // empty row where no coverage is shown.
      row3.resize(49, ' ');
      row4.resize(49, ' ');
      EXPECT_EQ(s.text(32, 3, 49), row3) << "type " << c.type;
      EXPECT_EQ(s.text(32, 4, 49), row4) << "type " << c.type;
    });
    page.p.key(kKeyF5);
    page.run();
    EXPECT_EQ(page.code, kStartPrinting);
  }
}

TEST(PrintControlScreen, LongTextsFromFilesStopAtTheEdge) {
  Page page;
  page.system.systemName = "ABCDEFGHIJKLM";
  // Shows where the cut falls. "Sistema [ABCDEFGHIJKLM] realizzato il [" takes 39 of the 49 cells
  // from column 32 to 80, which leaves 10: the three control bytes, one cell each, and seven of
  // the 26 letters D.
  page.system.dateText = std::string("\x07\n\r") + std::string(26, 'D');
  page.system.producerText = "123456789";
  page.p.then([](ScriptPlatform& s) {
    expectAt(s, 32, 2, "Sistema [ABCDEFGHIJKLM] realizzato il [\x07\n\rDDDDDDD");
    // Exactly 49 characters, so the closing bracket would be in column 81 and is dropped. Text
    // running on would show at column 1 of the next row, which is why rows 3 and 4 are read from
    // there.
    expectAt(s, 32, 3, "Da Zefo! versione [123456789]  Tipo [Condizionato");
    expectAt(s, 1, 3, " Alt_A - Ambo     1000", "nothing wraps over the stakes");
    expectAt(s, 1, 4, " Alt_T");
    EXPECT_EQ(s.bells(), 0) << "a control byte from a file is shown, not obeyed";
  });
  page.p.key(kKeyF5);
  page.run();
  EXPECT_EQ(page.code, kStartPrinting);
}

TEST(PrintControlScreen, TotalNotAMultipleOf1000HoldsBothWaysOut) {
  for (int opener : {kKeyEscape, kKeyF5}) {
    Page page;
    // Added to the default 1000 on Ambo this gives 2500, which is not a multiple of 1000.
    page.settings.slip.stakes[kEstratto] = 1500;
    int seen = 0;
    page.p.then([&](ScriptPlatform& s) {
      expectAt(s, 19, 8, "2500 ");
      EXPECT_EQ(s.attributeAt(19, 8), 0x40) << "black on red";
      EXPECT_EQ(s.attributeAt(22, 8), 0x40);
      EXPECT_EQ(s.attributeAt(23, 8), 0x70) << "only the number";
    });
    page.p.key(opener);
    page.expectMessage(kMultipleOf1000, seen);
    // Any key closes this box and leads back to the page, even when Escape opened it. The stake
    // check differs here from the other messages, after which Escape can still end in the menu.
    page.p.key('x').then([&](ScriptPlatform& s) { EXPECT_TRUE(showsPage(s)) << opener; });
    // Replaces the 1500 by 1000, so the total becomes 2000 and the same opener now gets through.
    page.p.key(kKeyAltE).keys("1000").key(kKeyEnter);
    page.p.then(
        [&](ScriptPlatform& s) { EXPECT_EQ(s.attributeAt(19, 8), 0x70) << "2000 is on the normal background"; });
    page.p.key(opener);
    ScriptResult r = page.run();
    EXPECT_TRUE(r.returned) << opener;
    EXPECT_EQ(seen, 1) << opener;
    // The page's exit codes are the codes of the keys that leave it, so the opener itself is the
    // expected value.
    EXPECT_EQ(page.code, opener) << opener;
  }
}

TEST(PrintControlScreen, TutteNeedsTwoThousandLire) {
  Page page;
  // Tutte takes the place of Bari, so one wheel is still played and the message about a missing
  // wheel stays out of the way. The total of 1000 is a multiple of 1000, which leaves the 2000
  // lire minimum as the one check that can stop it.
  page.settings.slip.wheels[kBari] = 0;
  page.settings.slip.wheels[kTutte] = 1;
  int seen = 0;
  page.p.key(kKeyF5);
  page.expectMessage(kTutteMessage, seen);
  page.p.key(kKeyEnter).then([](ScriptPlatform& s) { EXPECT_TRUE(showsPage(s)) << "F5 comes back"; });
  page.p.key(kKeyEscape);
  page.expectMessage(kTutteMessage, seen);
  page.p.key(kKeyEnter);
  ScriptResult r = page.run();
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(page.code, kLeaveToMenu) << "after Escape the message leads to the menu";
}

TEST(PrintControlScreen, TotalAbove50000AsksTheOperator) {
  struct Case {
    int answer;   // the key that closes the 50.000 message opened by F5
    int redraws;  // beeps: one per drawing of the page
  } cases[] = {{kKeyEscape, 1}, {kKeyEnter, 2}, {'x', 2}};
  for (const Case& c : cases) {
    Page page;
    // Five stakes of 50000 make 250000. That is a multiple of 1000, so the first check passes and
    // the operator is asked about the amount instead.
    page.settings.slip.stakes.fill(50000);
    int seen = 0;
    page.p.then([](ScriptPlatform& s) {
      expectAt(s, 19, 8, "250000 ");
      EXPECT_EQ(s.attributeAt(19, 8), 0x40);
      EXPECT_EQ(s.bells(), 1) << "a beep with the drawing";
    });
    page.p.key(kKeyF5);
    page.expectMessage(kAbove50000, seen);
    page.p.key(c.answer);
    // Escape on the box leaves for the menu even if F5 opened it, so that case is over with one
    // box and one beep. Another key goes back to the page, which is drawn again and beeps a second
    // time; the script then leaves with Escape twice, once to open the box and once to answer it.
    if (c.answer != kKeyEscape) {
      page.p.then([](ScriptPlatform& s) { EXPECT_TRUE(showsPage(s)); });
      page.p.key(kKeyEscape);
      page.expectMessage(kAbove50000, seen);
      page.p.key(kKeyEscape);
    }
    ScriptResult r = page.run();
    EXPECT_TRUE(r.returned) << c.answer;
    EXPECT_EQ(page.code, kLeaveToMenu) << c.answer;
    EXPECT_EQ(seen, c.answer == kKeyEscape ? 1 : 2) << c.answer;
    EXPECT_EQ(page.p.bells(), c.redraws) << c.answer;
  }
}

TEST(PrintControlScreen, AtLeastOneWheel) {
  struct Case {
    int opener;
    int code;
  } cases[] = {{kKeyEscape, kLeaveToMenu}, {kKeyF5, kStartPrinting}};
  for (const Case& c : cases) {
    Page page;
    int seen = 0;
    // The blanks after "No" matter: "Si" stands three columns further right than "No", and they
    // show that it was wiped.
    page.p.key('b').then([](ScriptPlatform& s) { expectAt(s, 2, 10, "B - Bari     No   "); });
    page.p.key(c.opener);
    page.expectMessage(kNoWheel, seen);
    page.p.key(kKeyEnter);
    // After F5 the message leads back to the page, where 'b' switches Bari on again and the next
    // F5 passes. After Escape the same message leads straight to the menu, so nothing more is
    // queued.
    if (c.opener == kKeyF5) {
      page.p.then([](ScriptPlatform& s) { EXPECT_TRUE(showsPage(s)); });
      page.p.key('b').key(kKeyF5);
    }
    ScriptResult r = page.run();
    EXPECT_TRUE(r.returned) << c.opener;
    EXPECT_EQ(seen, 1) << c.opener;
    EXPECT_EQ(page.code, c.code) << c.opener;
  }
}

// An entry is cut down to a multiple of 10: 1234 becomes 1230, 255 becomes 250 and 9 becomes 0.
// Enter on the untouched field stores its starting 0, while Escape keeps the old 500. The Ambo
// case types 60000, which is refused; the field stays open and takes the 50000 typed next.
TEST(PrintControlScreen, StakeFields) {
  struct Case {
    int key;
    Bet bet;
    const char* prompt;
    std::vector<int> typed;
    int32_t stake;  // from 500
  } cases[] = {
      {kKeyAltE, kEstratto, "Alt_E - Estratto ", {'1', '2', '3', '4', kKeyEnter}, 1230},
      {kKeyAltE, kEstratto, "Alt_E - Estratto ", {kKeyEnter}, 0},
      {kKeyAltE, kEstratto, "Alt_E - Estratto ", {'7', kKeyEscape}, 500},
      {kKeyAltA,
       kAmbo,
       "Alt_A - Ambo     ",
       {'6', '0', '0', '0', '0', kKeyEnter, '5', '0', '0', '0', '0', kKeyEnter},
       50000},
      {kKeyAltT, kTerno, "Alt_T - Terno    ", {'9', kKeyEnter}, 0},
      {kKeyAltQ, kQuaterna, "Alt_Q - Quaterna ", {'2', '5', '5', kKeyEnter}, 250},
      {kKeyAltC, kCinquina, "Alt_C - Cinquina ", {'4', '0', '0', '0', kKeyEnter}, 4000},
  };
  for (const Case& c : cases) {
    Page page;
    page.settings.slip.stakes[c.bet] = 500;
    // The stakes stand in the order of `Bet` from row 2 on, so the index gives the row.
    const int row = 2 + c.bet;
    page.p.key(c.key).then([&](ScriptPlatform& s) {
      EXPECT_EQ(s.text(2, row, 18), std::string(c.prompt) + "0") << "the field starts at 0, key " << c.key;
      EXPECT_EQ(s.attributeAt(19, row), 0x7E) << "yellow field";
      EXPECT_EQ(s.console().cursorShape(), 1);
    });
    for (int k : c.typed) page.p.key(k);
    page.run();
    EXPECT_EQ(page.settings.slip.stakes[c.bet], c.stake) << keyNames(c.typed);
    const std::string shown = std::to_string(c.stake) + " ";
    // Read after the run has ended on the page. The trailing blank shows that the number ends
    // there, with nothing left of a longer entry.
    EXPECT_EQ(page.p.text(19, row, static_cast<int>(shown.size())), shown) << keyNames(c.typed);
    for (int other = 0; other < kBetCount; ++other) {
      if (other == c.bet) continue;
      // The other stakes must keep their defaults, 1000 on Ambo and 0 elsewhere, so a key that
      // wrote to the wrong field would be noticed.
      EXPECT_EQ(page.settings.slip.stakes[static_cast<size_t>(other)], other == kAmbo ? 1000 : 0);
    }
  }
}

// An entry that is not allowed moves to a neighbouring value: 1 goes up to 2, while 11 and 19 go
// down to 10. Enter alone stores the field's starting 0, and Escape keeps the 5.
TEST(PrintControlScreen, MultipleTakesOnlyAllowedValues) {
  struct Case {
    std::vector<int> typed;
    int16_t multiple;  // from 5
  } cases[] = {
      {{'1', kKeyEnter}, 2},       {{'2', kKeyEnter}, 2},
      {{'7', kKeyEnter}, 7},       {{'1', '0', kKeyEnter}, 10},
      {{'1', '1', kKeyEnter}, 10}, {{'1', '9', kKeyEnter}, 10},
      {{'2', '0', kKeyEnter}, 20}, {{kKeyEnter}, 0},
      {{'3', kKeyEscape}, 5},
  };
  for (const Case& c : cases) {
    Page page;
    page.settings.slip.multiple = 5;
    page.p.then([](ScriptPlatform& s) {
      expectAt(s, 2, 21, "Alt_M - Multiple (0-20): 5 ", "the stored multiple");
      expectAt(s, 32, 6, "Costo complessivo del sistema [50000]");
    });
    // This prompt is one character longer than the line at rest, so the field is in column 28
    // while the stored value stands in column 27. Finding the new value at 27 afterwards shows
    // that the line was written again.
    page.p.key(kKeyAltM).then(
        [](ScriptPlatform& s) { expectAt(s, 2, 21, "Alt_M - Multiple (0 - 20) 0", "the range before the field"); });
    for (int k : c.typed) page.p.key(k);
    page.run();
    EXPECT_EQ(page.settings.slip.multiple, c.multiple) << keyNames(c.typed);
    // A stored multiple of 0 still counts as one play, so the range costs 1 x 10000 lire and not
    // nothing.
    const int plays = c.multiple == 0 ? 1 : c.multiple;
    const std::string shown = std::to_string(c.multiple) + " ";
    EXPECT_EQ(page.p.text(27, 21, static_cast<int>(shown.size())), shown) << keyNames(c.typed);
    expectAt(page.p, 32, 8, "Bollette in stampa [10] per lire [" + std::to_string(plays * 10000) + "] ",
             keyNames(c.typed));
  }
}

// 91, 95 and 98 all become 99, while 90 is kept. Enter alone gives the field's starting 1, not the
// stored 33. A repetition count of 0 is refused and the field stays open, so the Escape after it
// closes the field and keeps the 4. The blanks after the first bracket vary with the number, to
// hold Alt_Z in column 55.
TEST(PrintControlScreen, FixedNumberAndRepetitions) {
  struct Case {
    int key;
    std::vector<int> typed;
    int16_t fixedNumber, repetitions;  // from 33 and 4
    const char* shown;                 // row 11 from column 32
  } cases[] = {
      {kKeyAltF, {'9', '5', kKeyEnter}, 99, 4, "Alt_F - Fisso: [99]    Alt_Z - Ripetizioni: [4]"},
      {kKeyAltF, {'9', '0', kKeyEnter}, 90, 4, "Alt_F - Fisso: [90]    Alt_Z - Ripetizioni: [4]"},
      {kKeyAltF, {'9', '1', kKeyEnter}, 99, 4, "Alt_F - Fisso: [99]    Alt_Z - Ripetizioni: [4]"},
      {kKeyAltF, {'9', '8', kKeyEnter}, 99, 4, "Alt_F - Fisso: [99]    Alt_Z - Ripetizioni: [4]"},
      {kKeyAltF, {kKeyEnter}, 1, 4, "Alt_F - Fisso: [1]     Alt_Z - Ripetizioni: [4]"},
      {kKeyAltF, {'7', kKeyEscape}, 33, 4, "Alt_F - Fisso: [33]    Alt_Z - Ripetizioni: [4]"},
      {kKeyAltZ, {'1', '2', kKeyEnter}, 33, 12, "Alt_F - Fisso: [33]    Alt_Z - Ripetizioni: [12]"},
      {kKeyAltZ, {'0', kKeyEnter, kKeyEscape}, 33, 4, "Alt_F - Fisso: [33]    Alt_Z - Ripetizioni: [4]"},
  };
  for (const Case& c : cases) {
    Page page;
    page.values.fixedNumber = 33;
    page.values.repetitions = 4;
    page.p.key(c.key).then([&](ScriptPlatform& s) {
      if (c.key == kKeyAltF) {
        expectAt(s, 32, 11, "Alt_F - Fisso: [1", "the field starts at 1");
      } else {
        expectAt(s, 55, 11, "Alt_Z - Ripetizioni: [1");
      }
    });
    for (int k : c.typed) page.p.key(k);
    page.run();
    EXPECT_EQ(page.values.fixedNumber, c.fixedNumber) << keyNames(c.typed);
    EXPECT_EQ(page.values.repetitions, c.repetitions) << keyNames(c.typed);
    EXPECT_EQ(page.p.text(32, 11, static_cast<int>(std::string_view(c.shown).size())), c.shown);
  }
}

// F9 changes between kinds 0 and 1; from any of the other kinds tried here it goes to EPSON. Kinds
// without a name show "?", and each list ends on EPSON, so the stored kind is 0 at the end of
// every case.
TEST(PrintControlScreen, PrinterSelection) {
  struct Case {
    int16_t kind;
    std::vector<std::string> names;  // shown at start, then after each F9
  } cases[] = {
      {0, {"EPSON", "NIVEX 2/3", "EPSON"}},
      {2, {"HP", "EPSON"}},
      {3, {"IBM", "EPSON"}},
      {7, {"?", "EPSON"}},
  };
  for (const Case& c : cases) {
    Page page;
    page.settings.slip.printerKind = c.kind;
    for (size_t i = 0; i < c.names.size(); ++i) {
      if (i > 0) page.p.key(kKeyF9);
      // The step runs long after this loop has finished, so `i` must be captured by value; a
      // reference would no longer be valid then.
      page.p.then([&, i](ScriptPlatform& s) {
        const std::string& name = c.names[i];
        // The 22 is the label's 21 characters plus one blank. The blank catches the tail of a
        // longer name, as when "NIVEX 2/3" gives way to "EPSON".
        EXPECT_EQ(s.text(36, 13, 22 + static_cast<int>(name.size())), "F2 - Setup stampante " + name + " ")
            << "kind " << c.kind << " step " << i;
        EXPECT_EQ(s.text(36, 15, 26 + static_cast<int>(name.size())), "F9 - Seleziona/Attiva -> " + name + " ")
            << "kind " << c.kind << " step " << i;
      });
    }
    page.run();
    EXPECT_EQ(page.settings.slip.printerKind, 0) << "kind " << c.kind;
  }
}

TEST(PrintControlScreen, RangeFields) {
  Page page;
  page.p.key('d').then([](ScriptPlatform& s) { expectAt(s, 32, 10, "Stampo  D - Da:1 "); });
  page.p.keys("8").key(kKeyEnter);
  // The field offers the number of combinations, 10, and not the last slip stored before.
  page.p.key('a').then(
      [](ScriptPlatform& s) { expectAt(s, 32, 10, "Stampo  D - Da:    [8]   A - a:10", "starts at N"); });
  // A last slip below the first is accepted. From 8 to 3 gives 3 - 8 + 1 = -4 slips, and with one
  // wheel and 1000 lire the lines show -4 receipts and -4000 lire.
  page.p.keys("3").key(kKeyEnter);
  page.p.then([](ScriptPlatform& s) {
    expectAt(s, 32, 7, "Numero scontrini da convalidare [-4]");
    expectAt(s, 32, 8, "Bollette in stampa [-4] per lire [-4000]");
    expectAt(s, 32, 10, "Stampo  D - Da:    [8] A - a:    [3]");
  });
  // Beyond N the field buzzes and goes on; Escape keeps the old value.
  page.p.key('d').keys("11").key(kKeyEnter).key(kKeyEscape);
  // The stake check looks at stakes and wheels, not at the range, so printing can be started with
  // nothing in it.
  page.p.key(kKeyF5);
  ScriptResult r = page.run();
  EXPECT_TRUE(r.returned) << "no error for an empty range";
  EXPECT_EQ(page.code, kStartPrinting);
  EXPECT_EQ(page.settings.slip.firstSlip, 8);
  EXPECT_EQ(page.settings.slip.lastSlip, 3);
  // The field's buzz is counted as tones, apart from the bells that count the page's beep.
  EXPECT_GT(page.p.tones(), 0) << "the buzz of a value above N";
}

TEST(PrintControlScreen, RangeFieldsOfASystemWithoutCombinations) {
  // With no combinations there is no valid number to enter, so both keys show a message instead of
  // a field and the stored range stays as it was. Capitals are used here and small letters in the
  // test above; the page takes either.
  for (int key : {'D', 'A'}) {
    Page page;
    page.system.combinationCount = 0;
    page.settings.slip.firstSlip = 2;
    page.settings.slip.lastSlip = 6;
    int seen = 0;
    page.p.key(key);
    page.expectMessage("Errore nel range - Chiamare subito l'assistenza!", seen);
    page.p.key(kKeyEnter);
    page.run();
    EXPECT_EQ(seen, 1) << key;
    EXPECT_EQ(page.settings.slip.firstSlip, 2) << key;
    EXPECT_EQ(page.settings.slip.lastSlip, 6) << key;
  }
}

// All 11 wheels at 250000 lire, 20 plays and 100000 slips come to 5500000000000 lire, which wraps
// to -1853106176. The page must show this result without stopping.
TEST(PrintControlScreen, CostLinesWrapWithAHugeEditedRecord) {
  Page page;
  page.settings.slip.stakes.fill(50000);
  page.settings.slip.wheels.fill(1);
  page.settings.slip.multiple = 20;
  page.settings.slip.lastSlip = 100000;
  page.system.combinationCount = 100000;
  page.p.then([](ScriptPlatform& s) {
    expectAt(s, 32, 5, "Numero globale bollette da stampare [100000]");
    expectAt(s, 32, 6, "Costo complessivo del sistema [-1853106176]");
    expectAt(s, 32, 7, "Numero scontrini da convalidare [1100000]");
    // The text up to the last digit fills the 49 cells to column 80 exactly, so the closing
    // bracket is lost.
    expectAt(s, 32, 8, "Bollette in stampa [100000] per lire [-1853106176", "cut at the edge");
    expectAt(s, 1, 9, "   ");
  });
  // F5 brings up the question about totals above 50000, and Escape answers it by leaving for the
  // menu.
  page.p.key(kKeyF5).key(kKeyEscape);
  page.run();
  EXPECT_EQ(page.code, kLeaveToMenu);
}

TEST(PrintControlScreen, WheelAndOptionToggles) {
  Page page;
  // A flag that is neither 0 nor 1, as an edited file may hold. The row shows No, yet the sum of
  // the flags is 1 + 5 = 6, and 6 x 10 slips gives the 60 receipts below. Pressing 'r' turns the 5
  // into 0, not into 1.
  page.settings.slip.wheels[kRoma] = 5;
  // Anything other than 'S' is shown as No, and the first Alt_K then stores 'S'.
  page.settings.slip.pauseEachSlip = 'X';
  page.settings.slip.printNameSerial = 'S';
  page.p.then([](ScriptPlatform& s) {
    expectAt(s, 2, 17, "R - Roma     No   ", "only 1 shows Si");
    expectAt(s, 32, 7, "Numero scontrini da convalidare [60]", "but every flag counts");
    expectAt(s, 36, 24, "Alt_K - Pausa ogni bolletta: No");
  });
  page.p.key('r').key('x').key('T').key('O').key(kKeyAltK).key(kKeyAltN);
  page.p.then([](ScriptPlatform& s) {
    expectAt(s, 2, 17, "R - Roma     No   ");
    expectAt(s, 2, 20, "X - Tutte       Si");
    expectAt(s, 2, 18, "T - Torino      Si");
    expectAt(s, 36, 24, "Alt_K - Pausa ogni bolletta: Si");
    expectAt(s, 36, 25, "Alt_N - Stampo nome e numero seriale: No");
  });
  page.run();
  const std::array<int16_t, kWheelCount> wheels{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
  EXPECT_EQ(page.settings.slip.wheels, wheels) << "O arrives as 9 and toggles nothing";
  EXPECT_EQ(page.settings.slip.pauseEachSlip, 'S');
  EXPECT_EQ(page.settings.slip.printNameSerial, 'N');
}

TEST(PrintControlScreen, SettingsCommands) {
  Page page;
  page.settings.slip.stakes[kTerno] = 2000;
  int seen = 0;
  page.p.key(kKeyAltS);
  page.expectMessage("Configurazione attuale salvata", seen);
  page.p.key(kKeyEnter);
  // Changes made after the save, so that Alt_R has something to undo: Estratto to 3000 and the
  // last slip to 4.
  page.p.key(kKeyAltE).keys("3000").key(kKeyEnter).key('A').keys("4").key(kKeyEnter);
  page.p.key(kKeyAltR);
  page.expectMessage("Configurazione programma ripristinata", seen);
  page.p.key(kKeyEnter).then([](ScriptPlatform& s) {
    expectAt(s, 2, 2, "Alt_E - Estratto 0 ", "the saved values are back");
    expectAt(s, 2, 4, "Alt_T - Terno    2000 ");
    expectAt(s, 55, 10, "A - a:    [10]", "lastSlip is the combination count");
  });
  // Shortens the range again, to show that Alt_O also sets the last slip to the 10 combinations.
  page.p.key('A').keys("4").key(kKeyEnter);
  page.p.key(kKeyAltO);
  page.expectMessage("Configurazione originale ripristinata", seen);
  page.p.key(kKeyEnter).then([](ScriptPlatform& s) {
    expectAt(s, 2, 4, "Alt_T - Terno    0 ");
    expectAt(s, 55, 10, "A - a:    [10]");
  });
  page.run();
  EXPECT_EQ(seen, 3);
  // The file held Terno at 2000 since Alt_S, so finding the defaults in it shows that Alt_O writes
  // the file as well. The record in memory differs from a plain default one in that its last slip
  // follows the open system.
  const SettingsBytes defaults = encodeSettings(PrintSettings{});
  EXPECT_EQ(page.p.readFile("MARCATTO.PRN"), std::string(defaults.begin(), defaults.end()));
  EXPECT_EQ(page.settings.slip.lastSlip, 10);
}

// Port numbers count from 0, so `comPort` 1 is COM2. The printer status is asked for on the
// parallel port only: NIVEX feeds on COM2 while all the LPT ports report busy. A parallel port
// number out of range ends in the not-ready message, whereas a serial one, like an unknown kind,
// does nothing and says nothing.
TEST(PrintControlScreen, EjectSendsAFormFeed) {
  struct Case {
    const char* what;
    int16_t kind;
    uint8_t lptPort;
    int16_t comPort;
    uint8_t status;  // of LPT1-4
    PortKind expectedKind;
    int expectedPort;  // -1: nothing anywhere
    bool notReady;
  } cases[] = {
      {"EPSON on LPT1", 0, 0, 1, kPrinterReady, PortKind::Lpt, 0, false},
      {"HP on LPT2", 2, 1, 1, kPrinterReady, PortKind::Lpt, 1, false},
      {"IBM on LPT4", 3, 3, 1, kPrinterReady, PortKind::Lpt, 3, false},
      {"EPSON busy", 0, 0, 1, 0x10, PortKind::Lpt, -1, true},
      {"EPSON on an edited port", 0, 7, 1, kPrinterReady, PortKind::Lpt, -1, true},
      {"NIVEX on COM2", 1, 0, 1, 0x10, PortKind::Com, 1, false},
      {"NIVEX on COM4", 1, 0, 3, kPrinterReady, PortKind::Com, 3, false},
      {"NIVEX on an edited port", 1, 0, 9, kPrinterReady, PortKind::Com, -1, false},
      {"NIVEX on a negative port", 1, 0, -1, kPrinterReady, PortKind::Com, -1, false},
      {"unknown kind", 5, 0, 1, kPrinterReady, PortKind::Lpt, -1, false},
  };
  for (const Case& c : cases) {
    Page page;
    page.settings.slip.printerKind = c.kind;
    page.settings.slip.lptPort = c.lptPort;
    page.settings.serial.comPort = c.comPort;
    // All four ports get the same status, so a look at the wrong port is not given away by its
    // status but by the received bytes checked below.
    for (int i = 0; i < 4; ++i) page.p.device(PortKind::Lpt, i).statusByte = c.status;
    int seen = 0;
    page.p.key(kKeyAltB);
    page.expectMessage(kNotReady, seen);
    // Enter is queued only where a box is waiting for it.
    if (c.notReady) page.p.key(kKeyEnter);
    // Looked at while the page runs: the byte is out before the page reads on.
    page.p.then([&](ScriptPlatform& s) {
      for (PortKind kind : {PortKind::Lpt, PortKind::Com}) {
        for (int i = 0; i < 4; ++i) {
          const bool target = kind == c.expectedKind && i == c.expectedPort;
          // All eight ports are compared, so a form feed sent twice or to a second port fails as
          // well.
          EXPECT_EQ(s.device(kind, i).received, target ? std::vector<uint8_t>{12} : std::vector<uint8_t>{})
              << c.what << ": " << (kind == PortKind::Lpt ? "LPT" : "COM") << i + 1;
        }
      }
    });
    page.run();
    EXPECT_TRUE(page.p.scriptSpent()) << c.what;
    EXPECT_EQ(seen, c.notReady ? 1 : 0) << c.what;
    if (c.expectedKind == PortKind::Com && c.expectedPort >= 0) {
      EXPECT_EQ(page.p.device(PortKind::Com, c.expectedPort).serialParameters, 0xE7) << c.what;
    }
  }
}

// A printer that takes no form feed: the box comes at once, in the eject's
// own job; a stall keeps the byte for the operator's answer; Escape gives
// it up at once, and is the job's answer, not the page's.
TEST(PrintControlScreen, EjectOnMisbehavingPrinters) {
  enum class Fault { FailWrite, Stall, Unplugged };
  struct Case {
    const char* what;
    int16_t kind;
    PortKind port;
    Fault fault;
    uint64_t stallMs;
    // Times the key against the box: it is not up yet after 1000 ms but is after 6000 ms. In the 8
    // s stall the key comes at 6 s, the job goes on waiting, and the form feed gets through once
    // the stall is over.
    int waitMs;  // script time before the operator's key
    int key;
    bool box;
    bool fed;  // the form feed reached the printer
  };
  const Case kCases[] = {
      {"EPSON, write error", 0, PortKind::Lpt, Fault::FailWrite, 0, 0, 'x', true, false},
      {"EPSON, stall of 8 s, a key on the box", 0, PortKind::Lpt, Fault::Stall, 8000, 6000, 'x', true, true},
      {"EPSON, stall for good, Escape on the box", 0, PortKind::Lpt, Fault::Stall, UINT64_MAX, 6000, kKeyEscape, true,
       false},
      {"EPSON, stall for good, Escape after 1 s", 0, PortKind::Lpt, Fault::Stall, UINT64_MAX, 1000, kKeyEscape, false,
       false},
      {"NIVEX, write error", 1, PortKind::Com, Fault::FailWrite, 0, 0, 'x', true, false},
      {"NIVEX, line that cannot be opened", 1, PortKind::Com, Fault::Unplugged, 0, 0, 'x', true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Page page;
    page.settings.slip.printerKind = c.kind;
    page.settings.serial.comPort = 1;
    // Must match the settings: the default parallel port is LPT1, index 0, and `comPort` 1 above
    // is COM2, index 1.
    const int index = c.port == PortKind::Lpt ? 0 : 1;
    MemoryDevice& device = page.p.device(c.port, index);
    // Zero means that not even the first byte is taken, so the form feed itself is what fails or
    // stalls.
    if (c.fault == Fault::FailWrite) device.failAfter = 0;
    if (c.fault == Fault::Stall) {
      device.stallAfter = 0;
      device.stallMs = c.stallMs;
    }
    if (c.fault == Fault::Unplugged) page.p.unplug(c.port, index);
    int seen = 0;
    uint64_t keyAt = 0, answeredAt = 0;
    page.p.key(kKeyAltB).pause(c.waitMs);
    page.expectMessage(kNotReady, seen);
    // Notes the time just before the key goes in; the next step notes it when the script is
    // reached again. The difference is how long the job took to react.
    page.p.then([&](ScriptPlatform& s) { keyAt = s.now(); }).key(c.key);
    page.p.then([&](ScriptPlatform& s) { answeredAt = s.now(); });
    const ScriptResult r = page.run();
    // Escape was used up by the eject job. Had it reached the page as well, the page would have
    // returned.
    EXPECT_TRUE(r.waiting) << "still on the page";
    EXPECT_EQ(device.received, c.fed ? std::vector<uint8_t>{12} : std::vector<uint8_t>{});
    EXPECT_EQ(seen, c.box ? 1 : 0) << page.p.screenDump();
    if (c.key == kKeyEscape) {
      EXPECT_LE(answeredAt - keyAt, 100u) << "Escape answered at once";
    }
    if (c.box) {
      // A log entry is expected in the cases that showed the box. A missing log file reads as
      // empty text and so fails the search.
      EXPECT_NE(page.p.readFile("MARCATTO.LOG").value_or("").find(": espulsione del foglio: "), std::string::npos);
    }
  }
}

TEST(PrintControlScreen, BoxesLeaveThePageKeyboardOnly) {
  Page page;
  page.p.writeFile("HELP/GO_PRINT.HLG", "Come si usa la pagina\r\n");
  // Reports the printer as busy, so that Alt_B below opens a box.
  page.p.device(PortKind::Lpt, 0).statusByte = 0x10;
  std::vector<uint8_t> before;
  page.p.then([&](ScriptPlatform& s) {
    // Keeps a copy of the whole screen, to show that the help window puts back each cell it
    // covered.
    before.assign(s.console().screenCells(), s.console().screenCells() + Console::kCellBytes);
  });
  page.p.key(kKeyF1).then([](ScriptPlatform& s) {
    expectAt(s, 25, 2, "AIUTO SU: GO_PRINT");
    expectAt(s, 5, 4, "Come si usa la pagina");
  });
  page.p.key(kKeyEscape).then([&](ScriptPlatform& s) {
    EXPECT_TRUE(std::equal(before.begin(), before.end(), s.console().screenCells())) << s.screenDump();
    // The current attribute must come back too, or what the page writes next would be in the help
    // window's colours.
    EXPECT_EQ(s.console().attribute(), 0x70);
    EXPECT_FALSE(s.mouse().pointerVisible());
  });
  page.p.click(6, 10);  // "Bari", were the pointer free
  // The second click follows the not-ready box, as the first followed the help window. If either
  // box had left the pointer free, Bari would be switched off and F5 would be held by the wheel
  // check.
  page.p.key(kKeyAltB).key(kKeyEnter).click(6, 10);
  page.p.then([](ScriptPlatform& s) { EXPECT_FALSE(s.mouse().pointerVisible()); });
  page.p.key(kKeyF5);
  ScriptResult r = page.run();
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(page.code, kStartPrinting);
  EXPECT_EQ(page.settings.slip.wheels[kBari], 1);
}

// F2 and Alt_P reach the selected printer's set-up screen and alignment
// slip; neither redraws the page, which the set-up screen puts back.
TEST(PrintControlScreen, SetupScreenAndTestSlipFollowThePrinterKind) {
  struct Case {
    int16_t kind;
    int key;
    bool setupScreen;  // the printer's set-up screen shows
    bool slipSent;     // the printer's port receives its alignment slip
  } cases[] = {
      {0, kKeyF2, true, false},  {0, kKeyAltP, false, true},  {1, kKeyF2, true, false},   {1, kKeyAltP, false, true},
      {2, kKeyF2, false, false}, {3, kKeyAltP, false, false}, {-1, kKeyF2, false, false},
  };
  for (const Case& c : cases) {
    Page page;
    page.settings.slip.printerKind = c.kind;
    const std::string what = "kind " + std::to_string(c.kind) + " key " + std::to_string(c.key);
    std::vector<uint8_t> before;
    page.p.then([&](ScriptPlatform& s) {
      // A mark in a cell that the page leaves blank. It is placed before the copy is taken, so the
      // comparison after the set-up screen also demands the mark: the old screen has to be put
      // back, not drawn anew.
      s.console().putCell(79, 3, 'Z', 0x1E);  // gone only if the page is drawn again
      before.assign(s.console().screenCells(), s.console().screenCells() + Console::kCellBytes);
    });
    bool sawSetup = false;
    page.p.key(c.key).then([&](ScriptPlatform& s) {
      // Each set-up screen is recognised by a line of its own. The page has the same Alt_P text at
      // column 36 of row 22, so the position is what tells the NIVEX screen from the page.
      sawSetup = c.kind == 0 ? s.text(36, 23, 25) == "Alt_V - Verso di stampa: "
                             : s.text(39, 24, 38) == "Alt_P - Stampa bolletta x allineamento";
      EXPECT_EQ(s.console().charAt(79, 3) == 'Z', !c.setupScreen) << what;
    });
    if (c.key == kKeyAltP) page.p.pause(1);  // the job's look for a waiting Escape
    if (c.setupScreen) {
      page.p.key(kKeyEscape).then([&](ScriptPlatform& s) {
        EXPECT_TRUE(std::equal(before.begin(), before.end(), s.console().screenCells())) << what << "\n"
                                                                                         << s.screenDump();
      });
    }
    page.p.then([&](ScriptPlatform& s) {
      EXPECT_FALSE(s.mouse().pointerVisible()) << what;
      EXPECT_EQ(s.console().attribute(), 0x70) << what;
    });
    // Shows that the page is still reading keys after the set-up screen, after the alignment slip,
    // and for kinds where the key did nothing.
    page.p.key(kKeyF5);
    ScriptResult r = page.run();
    EXPECT_TRUE(r.returned) << what;
    EXPECT_EQ(page.code, kStartPrinting) << what;
    EXPECT_EQ(sawSetup, c.setupScreen) << what;
    const std::vector<uint8_t>& lpt = page.p.device(PortKind::Lpt, 0).received;
    const std::vector<uint8_t>& com = page.p.device(PortKind::Com, 1).received;
    // Each port must stay empty unless its own printer kind was asked for a slip, so a slip sent
    // to the other printer's port is noticed too.
    EXPECT_EQ(!lpt.empty(), c.slipSent && c.kind == 0) << what;
    EXPECT_EQ(!com.empty(), c.slipSent && c.kind == 1) << what;
    if (c.slipSent && c.kind == 0) {
      EXPECT_EQ(lpt.back(), 0x0C) << what;
      EXPECT_EQ(std::count(lpt.begin(), lpt.end(), markChar), 221) << what;
    }
    if (c.slipSent && c.kind == 1) {
      EXPECT_EQ(com.size(), 160u) << what;  // the record of all 90 numbers
      EXPECT_EQ(com.front(), 0x1C) << what;
    }
  }
}

// Alt_O on a set-up screen resets the whole record, the page's values with
// it: back on the page, it shows what F5 and Alt_P will now use.
TEST(PrintControlScreen, PageShowsTheSettingsASetupScreenReset) {
  struct Case {
    int16_t kind;
    int column, row;
    // In the stake line four blanks follow the 0, enough to show that the old 5000 was wiped. The
    // NIVEX case looks at the F9 line instead, as the reset also changes the selected printer.
    std::string_view shown;
  } cases[] = {
      {1, 36, 15, "F9 - Seleziona/Attiva -> EPSON"},
      {0, 2, 2, "Alt_E - Estratto 0    "},
  };
  for (const Case& c : cases) {
    Page page;
    page.settings.slip.printerKind = c.kind;
    page.settings.slip.stakes[0] = 5000;
    // F2 opens the set-up screen, Alt_O resets, Enter closes the message and Escape returns to the
    // page. The last F5 passes because the reset leaves the default total of 1000 lire on Bari.
    page.p.key(kKeyF2).key(kKeyAltO).key(kKeyEnter).key(kKeyEscape);
    page.p.then([&](ScriptPlatform& s) { expectAt(s, c.column, c.row, c.shown, "kind " + std::to_string(c.kind)); });
    page.p.key(kKeyF5);
    ScriptResult r = page.run();
    EXPECT_TRUE(r.returned) << c.kind;
    EXPECT_EQ(page.settings.slip.printerKind, 0) << c.kind;
  }
}

}  // namespace
}  // namespace marcatto
