/*
 * Plays scripted keys, clicks and pauses against the set-up screen and the alignment slip, then
 * checks the text screen, the settings, the settings file and the bytes that reached the port. A
 * script is queued in full before it is run, and the callbacks among the keys look at the screen
 * at their place in the sequence. Set-up scripts end with Escape, the one way out of that screen's
 * loop. Platform, settings and Ui are built anew for each case, so no case depends on what another
 * left behind.
 */
#include "dotmatrix/dotmatrix_setup_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dotmatrix/slip_bytes.h"
#include "support/script_platform.h"
#include "ui/events.h"

namespace marcatto {
namespace {

// Attribute bytes hold the background in the high four bits and the foreground in the low four:
// 0x70 is 0 on 7, 0x7E is 14 on 7.
constexpr uint8_t kBlackOnGrey = 0x70;
constexpr uint8_t kYellowOnGrey = 0x7E;
// Handed to the screen as combinationCount; it must turn up as lastSlip after Alt_R and Alt_O.
constexpr int32_t kCombinations = 37;

// The text at (column, row) is exactly expected, as long as expected is.
void expectAt(const ScriptPlatform& s, int column, int row, std::string_view expected, std::string_view note = {}) {
  // Only as many cells as expected has are read, so a blank at its end matters: "11 " does not
  // match a screen that shows 110.
  EXPECT_EQ(s.text(column, row, static_cast<int>(expected.size())), expected)
      << "at " << column << ", " << row << " " << note << "\n"
      << s.screenDump();
}
// Compares only the start of the message; whatever follows text on row 21 is ignored.
bool showsMessage(const ScriptPlatform& s, std::string_view text) {
  return s.text(4, 21, static_cast<int>(text.size())) == text;
}

// The set-up screen opened over a page whose cells it must give back.
struct Screen {
  Screen() {
    // 100 is none of the factory values, which run from 1 to 14, so an entry that was kept, set to
    // 0 or given its proposal can be told apart.
    for (int i = 0; i < kSpacingCount; ++i) settings.spacing.spacing[i] = 100;
    // Enter reads the word under the pointer: keep it on a blank cell.
    p.move(80, 1);
  }
  // The screen runs inside this call, so the whole script must be queued before it.
  ScriptResult run() {
    return p.run([&] { code = dotMatrixSetupScreen(ui, kCombinations); });
  }
  ScriptPlatform p;
  PrintSettings settings;
  // Built from p and settings, so it has to be declared after both.
  Ui ui{p, settings};
  // Neither 0 nor 27, the two values the screen returns, so a run that never came back is noticed.
  int code = -100;
};

// Apart from the two settings changed here, the expected texts rest on the defaults of
// PrintSettings: direction 4, LPT1, -5 for Alt_Y. A changed default shows up as a failure in this
// table.
TEST(DotMatrixSetup, EveryLineAtItsPlace) {
  Screen screen;
  // Puts the factory values back over the fixture's 100s, so each line must show the number it has
  // in brackets.
  screen.settings.spacing = SpacingTable{};
  screen.settings.slip.lateralShift = -12;
  screen.p.then([](ScriptPlatform& s) {
    const struct {
      int column, row;
      std::string_view text;
    } lines[] = {
        {2, 2, "Verticale (Spazio tra)    "},
        {2, 4, "0 - 50-100      ( 3): 3 "},
        {2, 5, "1 - 500-1000    ( 7): 7 "},
        {2, 6, "2 - 5000-10000  (11): 11 "},
        {2, 7, "3 - Ruote-50000 ( 2): 2 "},
        {2, 8, "4 - Seriale-Num (14): 14 "},
        {2, 10, "Verticale INVerso (Spazio tra) "},
        {2, 12, "5 - 100-50      ( 3): 3 "},
        {2, 13, "6 - 1000-500    ( 8): 8 "},
        {2, 14, "7 - 10000-5000  (11): 11 "},
        {2, 15, "8 - Ruote-50000 ( 1): 1 "},
        {2, 16, "9 - Seriale-Num ( 4): 4 "},
        {36, 2, "Orizzontale (Spazio tra) "},
        {36, 4, "A - Ruote-50000 (3): 3 "},
        {36, 5, "B - 10000-5000  (5): 5 "},
        {36, 6, "C - 1000-500    (4): 4 "},
        {36, 7, "D - 100-50      (2): 2 "},
        {36, 10, "Orizzontale INVerso (Spazio tra) "},
        {36, 12, "E - 10000-5000 (12): 12 "},
        {36, 13, "F - 1000-500   ( 7): 7 "},
        {36, 14, "G - 100-50     ( 4): 4 "},
        {36, 17, "Alt_X - Spostamento laterale: -12 "},
        {36, 18, "Alt_J - Laterale (fine): 0 "},
        {36, 19, "Alt_Y - Spostamento dall'alto (fine): -5 "},
        {36, 20, "Alt_F - Sensore fine carta: Disabilitato "},
        {36, 21, "Alt_I - Espulsione forzata fine bolletta: Si "},
        {36, 22, "Alt_L - Ritorno del carrello forzato: No "},
        {36, 23, "Alt_V - Verso di stampa: Orizzontale INVerso "},
        {36, 24, "Alt_U - Stampa su: LPT1 "},
        {2, 19, " F1   - Aiuto all'impostazione "},
        {2, 20, " Esc  - Ritorno menu' precedente "},
        {2, 22, "Alt_S - Salva parametri (TUTTI:) "},
        {2, 23, "Alt_R - Ripristino parametri "},
        {2, 24, "Alt_O - parametri Originali "},
    };
    for (const auto& line : lines) expectAt(s, line.column, line.row, line.text);
    EXPECT_EQ(s.rowText(1), std::string(80, ' ')) << "the screen is cleared";
    // Key names yellow, labels and values black, all on light grey.
    const struct {
      int column, row;
      uint8_t attribute;
    } colours[] = {
        {2, 4, kYellowOnGrey},   {3, 4, kBlackOnGrey},   {23, 4, kBlackOnGrey},  {36, 17, kYellowOnGrey},
        {40, 17, kYellowOnGrey}, {41, 17, kBlackOnGrey}, {66, 17, kBlackOnGrey}, {3, 19, kYellowOnGrey},
        {8, 19, kBlackOnGrey},   {2, 2, kBlackOnGrey},   {60, 25, kBlackOnGrey},
    };
    // On row 17 the key name fills columns 36 to 40, so 40 and 41 test both sides of the colour
    // change, and 66 is the minus sign of -12. The header at (2, 2) is black because direction 4
    // is the one in use.
    for (const auto& cell : colours) {
      EXPECT_EQ(s.attributeAt(cell.column, cell.row), cell.attribute) << cell.column << ", " << cell.row;
    }
  });
  screen.p.key(kKeyEscape);
  EXPECT_TRUE(screen.run().returned);
}

// The yellow header follows Alt_V round the four directions and back; a
// direction from an edited file outside 1-4 lights no header.
TEST(DotMatrixSetup, DirectionHeadersAndTheirCycle) {
  // In the order of the direction numbers, so direction d is at index d - 1; this is not the order
  // in which the screen draws them.
  const struct {
    int column, row;
    std::string_view name;
  } headers[] = {
      {2, 2, "Verticale"}, {36, 2, "Orizzontale"}, {2, 10, "Verticale INVerso"}, {36, 10, "Orizzontale INVerso"}};
  // Looks at all four headers each time, so a header left yellow from the direction before fails
  // as well as one that was not lit.
  auto expectLit = [&](const ScriptPlatform& s, int direction, std::string_view note) {
    for (int d = 1; d <= 4; ++d) {
      const auto& h = headers[d - 1];
      expectAt(s, h.column, h.row, std::string(h.name) + " (Spazio tra)", note);
      const uint8_t nameColour = s.attributeAt(h.column, h.row);
      // The extra 1 skips the blank after the name: "Verticale" at column 2 ends at 10, and 12 is
      // the opening bracket.
      const uint8_t restColour = s.attributeAt(h.column + static_cast<int>(h.name.size()) + 1, h.row);
      EXPECT_EQ(nameColour, d == direction ? kYellowOnGrey : kBlackOnGrey) << h.name << " " << note;
      EXPECT_EQ(restColour, kBlackOnGrey) << h.name << " " << note;
    }
    const std::string_view shown = direction >= 1 && direction <= 4 ? headers[direction - 1].name : "?";
    expectAt(s, 36, 23, "Alt_V - Verso di stampa: " + std::string(shown) + " ", note);
  };
  const struct {
    uint8_t start;
    std::vector<int> seen;  // after each Alt_V
  } cases[] = {
      {4, {1, 2, 3, 4}}, {1, {2, 3, 4, 1}}, {0, {1, 2}}, {9, {1}}, {255, {1}},
  };
  // Start 4 wraps to 1. Starts 0, 9 and 255 lie outside the cycle and must also give 1, where
  // adding one to a byte would turn 9 into 10 and 255 into 0.
  for (const auto& c : cases) {
    Screen screen;
    screen.settings.slip.printDirection = c.start;
    const std::string note = "from " + std::to_string(c.start);
    screen.p.then([&](ScriptPlatform& s) { expectLit(s, c.start, note); });
    for (size_t i = 0; i < c.seen.size(); ++i) {
      const int direction = c.seen[i];
      // direction is captured by value because the callback runs only in run(), when this pass of
      // the loop is over; note and headers are still alive then.
      screen.p.key(kKeyAltV).then([&, direction](ScriptPlatform& s) { expectLit(s, direction, note); });
    }
    screen.p.key(kKeyEscape);
    EXPECT_TRUE(screen.run().returned) << note;
    EXPECT_EQ(screen.settings.slip.printDirection, c.seen.back()) << note;
  }
}

// Each spacing key opens its field only in its own direction: Del then
// Enter there gives 0; anywhere else both keys are ignored.
TEST(DotMatrixSetup, SpacingKeysActOnlyForTheActiveDirection) {
  // The two small letters at the end check that a and e act as A and E.
  const std::string_view keys = "0123456789ABCDEFGae";
  // 0 and 7 are no directions, so under them not one of the keys may open a field.
  for (int direction : {1, 2, 3, 4, 0, 7}) {
    for (char key : keys) {
      const char upper = static_cast<char>(key >= 'a' ? key - 'a' + 'A' : key);
      // Digits give entries 0 to 9 and letters go on from 10: e becomes E, which is 4 + 10 = 14.
      const int entry = upper <= '9' ? upper - '0' : upper - 'A' + 10;
      // The direction that owns the entry: 0-4 belong to 1, 5-9 to 3, 10-13 to 2 and 14-16 to 4.
      // So e changes entry 14 in direction 4 and nothing in the others.
      const int owner = entry <= 4 ? 1 : entry <= 9 ? 3 : entry <= 13 ? 2 : 4;
      Screen screen;
      screen.settings.slip.printDirection = static_cast<uint8_t>(direction);
      screen.p.key(key).key(kKeyDel).key(kKeyEnter).key(kKeyEscape);
      EXPECT_TRUE(screen.run().returned) << key << " in direction " << direction;
      // The whole table is compared, so a key that wrote to a neighbouring entry is caught too.
      for (int i = 0; i < kSpacingCount; ++i) {
        const int expected = i == entry && owner == direction ? 0 : 100;
        EXPECT_EQ(screen.settings.spacing.spacing[i], expected)
            << "entry " << i << " after " << key << " in direction " << direction;
      }
    }
  }
}

// The prompt repeats the line in black; the field proposes a spacing's
// factory value and an offset's current one, in yellow.
TEST(DotMatrixSetup, PromptsAndProposedValues) {
  const struct {
    uint8_t direction;
    int key;
    int column, row;
    std::string_view prompt;
    std::string_view proposed;
  } cases[] = {
      {2, 'D', 36, 7, "D - 100-50      (2): ", "2"},
      {1, '0', 2, 4, "0 - 50-100      ( 3): ", "3"},
      {3, '8', 2, 15, "8 - Ruote-50000 ( 1): ", "1"},
      {4, 'E', 36, 12, "E - 10000-5000 (12): ", "12"},
      {4, kKeyAltX, 36, 17, "Alt_X - Spostamento laterale: ", "-40"},
      {4, kKeyAltJ, 36, 18, "Alt_J - Laterale (fine): ", "7"},
      {4, kKeyAltY, 36, 19, "Alt_Y - Spostamento dall'alto (fine): ", "-5"},
  };
  for (const auto& c : cases) {
    Screen screen;
    screen.settings.slip.printDirection = c.direction;
    // Values unlike the defaults show that the offset fields start from the current setting; Alt_Y
    // keeps its default of -5.
    screen.settings.slip.lateralShift = -40;
    screen.settings.slip.lateralFine = 7;
    // Set inside the callback and checked after the run, since expectations in a callback that
    // never ran would pass unnoticed.
    bool looked = false;
    screen.p.key(c.key).then([&](ScriptPlatform& s) {
      looked = true;
      // The field starts right after the prompt: for D, 36 + 21 characters gives column 57, and
      // the cursor stands at 58 after the proposed 2.
      const int field = c.column + static_cast<int>(c.prompt.size());
      // The blank after the proposal fails if a digit of the 100 shown before is still there.
      expectAt(s, c.column, c.row, std::string(c.prompt) + std::string(c.proposed) + " ", c.prompt);
      EXPECT_EQ(s.attributeAt(c.column, c.row), kBlackOnGrey) << c.prompt;
      EXPECT_EQ(s.attributeAt(field, c.row), kYellowOnGrey) << c.prompt;
      EXPECT_EQ(s.console().cursorColumn(), field + static_cast<int>(c.proposed.size())) << c.prompt;
    });
    // The first Escape closes the field, the second leaves the set-up screen.
    screen.p.key(kKeyEscape).key(kKeyEscape);
    EXPECT_TRUE(screen.run().returned) << c.prompt;
    EXPECT_TRUE(looked) << c.prompt;
  }
}

// Spacing entries accept 0 to 216, so the -1 of an Escape is dropped and 100 stays. The offsets
// have -1 inside their range and store it, the same as a typed -1.
TEST(DotMatrixSetup, FieldRangesAndEscape) {
  // A refused number uses up one Enter and the field stays open, so those cases carry an Enter of
  // their own; the one queued after the typed text then takes the proposal.
  const std::string enter(1, static_cast<char>(kKeyEnter));
  const struct {
    const char* what;
    int key;
    // The minus is typed after the digits: "216-" enters -216.
    std::string typed;              // then Enter
    int16_t SlipSettings::*offset;  // null: spacing entry 16 ("G", proposes 4)
    int expected;
  } cases[] = {
      {"217 refused, then the proposal", 'G', "217" + enter, nullptr, 4},
      {"216 taken", 'G', "216", nullptr, 216},
      {"0 taken", 'G', "0", nullptr, 0},
      {"the proposal taken", 'G', "", nullptr, 4},
      {"Escape keeps the entry", 'G', "\x1b", nullptr, 100},
      {"Alt_Y Escape stores -1", kKeyAltY, "\x1b", &SlipSettings::topFine, -1},
      {"Alt_Y typed -1", kKeyAltY, "1-", &SlipSettings::topFine, -1},
      {"Alt_Y 217 refused", kKeyAltY, "217" + enter, &SlipSettings::topFine, -5},
      {"Alt_Y -216 taken", kKeyAltY, "216-", &SlipSettings::topFine, -216},
      {"Alt_J -217 refused", kKeyAltJ, "217-" + enter, &SlipSettings::lateralFine, 0},
      {"Alt_X 32000 taken", kKeyAltX, "32000", &SlipSettings::lateralShift, 32000},
      {"Alt_X 32001 refused", kKeyAltX, "32001" + enter, &SlipSettings::lateralShift, 0},
      {"Alt_X Escape stores -1", kKeyAltX, "\x1b", &SlipSettings::lateralShift, -1},
  };
  for (const auto& c : cases) {
    // The default direction 4 owns G, so its field opens without setting a direction.
    Screen screen;
    screen.p.key(c.key);
    for (char ch : c.typed) screen.p.key(static_cast<uint8_t>(ch));
    // Escape has already closed the field, and a further Enter would go to the set-up screen
    // instead.
    if (c.typed != "\x1b") screen.p.key(kKeyEnter);
    screen.p.then([&](ScriptPlatform& s) {
      expectAt(s, 36, 14, "G - 100-50     ( 4): ", c.what);  // redrawn after the field
    });
    screen.p.key(kKeyEscape);
    EXPECT_TRUE(screen.run().returned) << c.what;
    const int got = c.offset ? screen.settings.slip.*c.offset : screen.settings.spacing.spacing[16];
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(DotMatrixSetup, TogglesAndCycles) {
  const struct {
    const char* what;
    // A plain function pointer, so the setters below cannot capture anything.
    void (*set)(PrintSettings&);
    int key;
    int row;
    std::vector<std::string_view> shown;  // the value after each press
  } cases[] = {
      {"paper sensor", [](PrintSettings& s) { s.slip.paperSensor = kNo; }, kKeyAltF, 20, {"Abilitato", "Disabilitato"}},
      {"paper sensor edited", [](PrintSettings& s) { s.slip.paperSensor = 'x'; }, kKeyAltF, 20, {"Abilitato"}},
      {"force eject", [](PrintSettings& s) { s.slip.forceEject = 1; }, kKeyAltI, 21, {"No", "Si"}},
      {"force eject edited", [](PrintSettings& s) { s.slip.forceEject = 7; }, kKeyAltI, 21, {"No", "Si"}},
      {"carriage return", [](PrintSettings& s) { s.slip.forceCarriageReturn = kNo; }, kKeyAltL, 22, {"Si", "No"}},
      {"carriage return edited", [](PrintSettings& s) { s.slip.forceCarriageReturn = 0; }, kKeyAltL, 22, {"Si"}},
      {"LPT4 to LPT1", [](PrintSettings& s) { s.slip.lptPort = 3; }, kKeyAltU, 24, {"LPT1", "LPT2"}},
      {"LPT1 round", [](PrintSettings& s) { s.slip.lptPort = 0; }, kKeyAltU, 24, {"LPT2", "LPT3", "LPT4", "LPT1"}},
      {"edited port", [](PrintSettings& s) { s.slip.lptPort = 200; }, kKeyAltU, 24, {"LPT1"}},
  };
  for (const auto& c : cases) {
    Screen screen;
    c.set(screen.settings);
    // Looks at the port before the first press as well: the edited value 200 must appear as
    // LPT201, not be cut to a valid port.
    if (c.key == kKeyAltU) {
      screen.p.then([&](ScriptPlatform& s) {
        const int port = screen.settings.slip.lptPort;
        expectAt(s, 36, 24, "Alt_U - Stampa su: LPT" + std::to_string(port + 1) + " ", c.what);
      });
    }
    for (std::string_view value : c.shown) {
      screen.p.key(c.key).then([&, value](ScriptPlatform& s) {
        // 80 - 35 = 45 cells, from column 36 to the end of the row.
        const std::string line = s.text(36, c.row, 80 - 35);
        // The colon and blank before the value keep "Abilitato" from being found inside
        // "Disabilitato".
        EXPECT_NE(line.find(": " + std::string(value) + " "), std::string::npos) << c.what << ": " << line;
      });
    }
    screen.p.key(kKeyEscape);
    EXPECT_TRUE(screen.run().returned) << c.what;
  }
  // The screen shows No for a forceEject of 7 and of 0 alike, so the stored values are checked
  // too, after one press of each key: 7 becomes 0, and port 3 goes round to 0.
  Screen screen;
  screen.settings.slip.paperSensor = kNo;
  screen.settings.slip.forceEject = 7;
  screen.settings.slip.forceCarriageReturn = 0;
  screen.settings.slip.lptPort = 3;
  screen.p.key(kKeyAltF).key(kKeyAltI).key(kKeyAltL).key(kKeyAltU).key(kKeyEscape);
  screen.run();
  EXPECT_EQ(screen.settings.slip.paperSensor, kYes);
  EXPECT_EQ(screen.settings.slip.forceEject, 0);
  EXPECT_EQ(screen.settings.slip.forceCarriageReturn, kYes);
  EXPECT_EQ(screen.settings.slip.lptPort, 0);
}

// The encoded form serves as the expected content of the file and also as a way to compare two
// PrintSettings in one step.
std::string fileBytes(const PrintSettings& settings) {
  const SettingsBytes b = encodeSettings(settings);
  return std::string(b.begin(), b.end());
}

TEST(DotMatrixSetup, SaveReloadAndFactoryValues) {
  {  // Alt_S writes what is shown, and only then.
    Screen screen;
    // Direction 2 owns D, whose entry is 13.
    screen.settings.slip.printDirection = 2;
    bool saved = false;
    // The typed 9 replaces the proposed 2, and Enter changes the settings in memory only.
    screen.p.key('D').key('9').key(kKeyEnter).then([&](ScriptPlatform& s) {
      EXPECT_FALSE(s.readFile("MARCATTO.PRN").has_value()) << "nothing written before Alt_S";
    });
    screen.p.key(kKeyAltS).then([&](ScriptPlatform& s) { saved = showsMessage(s, "Configurazione attuale salvata"); });
    // Enter closes the message box; the table drawn after it must still show the new value.
    screen.p.key(kKeyEnter).then([](ScriptPlatform& s) { expectAt(s, 36, 7, "D - 100-50      (2): 9 "); });
    screen.p.key(kKeyEscape);
    EXPECT_TRUE(screen.run().returned);
    EXPECT_TRUE(saved);
    EXPECT_EQ(screen.settings.spacing.spacing[13], 9);
    EXPECT_EQ(screen.p.readFile("MARCATTO.PRN"), fileBytes(screen.settings));
  }
  {  // Alt_R takes the file back; the range becomes the whole system.
    Screen screen;
    PrintSettings stored;
    stored.slip.topFine = 33;
    stored.spacing.spacing[5] = 77;
    screen.p.writeFile("MARCATTO.PRN", fileBytes(stored));
    // Memory holds 1 and the file 33, so only a real reload can bring 33 to the screen.
    screen.settings.slip.topFine = 1;
    bool reloaded = false;
    screen.p.key(kKeyAltR).then(
        [&](ScriptPlatform& s) { reloaded = showsMessage(s, "Configurazione programma ripristinata"); });
    screen.p.key(kKeyEnter).then([](ScriptPlatform& s) {
      expectAt(s, 36, 19, "Alt_Y - Spostamento dall'alto (fine): 33 ");
      expectAt(s, 2, 12, "5 - 100-50      ( 3): 77 ");
      EXPECT_EQ(s.attributeAt(50, 3), kBlackOnGrey) << "background 7 after the box";
    });
    screen.p.key(kKeyEscape);
    EXPECT_TRUE(screen.run().returned);
    EXPECT_TRUE(reloaded);
    // The reload does not keep the lastSlip of the file but sets it to the combination count, so
    // the expected copy is adjusted before the whole is compared.
    stored.slip.lastSlip = kCombinations;
    EXPECT_EQ(fileBytes(screen.settings), fileBytes(stored));
  }
  {  // Alt_O, then Escape: factory values in memory and in the file.
    Screen screen;
    screen.settings.slip.lateralShift = 50;
    // The file starts with the changed offset too, so the test fails if only memory is reset.
    screen.p.writeFile("MARCATTO.PRN", fileBytes(screen.settings));
    bool reset = false;
    screen.p.key(kKeyAltO).then(
        [&](ScriptPlatform& s) { reset = showsMessage(s, "Configurazione originale ripristinata"); });
    screen.p.key(kKeyEnter).key(kKeyEscape);
    EXPECT_TRUE(screen.run().returned);
    EXPECT_TRUE(reset);
    PrintSettings factory;
    // The file is compared before lastSlip is set: it holds the plain factory values, while the
    // settings in memory carry the combination count.
    EXPECT_EQ(screen.p.readFile("MARCATTO.PRN"), fileBytes(factory));
    factory.slip.lastSlip = kCombinations;
    EXPECT_EQ(fileBytes(screen.settings), fileBytes(factory));
  }
}

TEST(DotMatrixSetup, HelpAndEscapeGiveBackWhatTheyCovered) {
  Screen screen;
  // Folder, name and extension must match what the screen passes to showHelp: HELP, GO_PRINT and
  // HLG.
  screen.p.writeFile("HELP/GO_PRINT.HLG", "Come si tara la stampante\r\n");
  Console& c = screen.p.console();
  // Colours the set-up screen does not use, so that cells given back with the wrong attribute are
  // noticed and not just wrong characters.
  c.setForeground(3);
  c.setBackground(1);
  c.clearWindow();
  c.writeText("la pagina di prima");
  const std::vector<uint8_t> before(c.screenCells(), c.screenCells() + Console::kCellBytes);
  // Taken before the run: the screen hides the pointer once and must show it once, or the count
  // drifts with every visit.
  const int hideCount = screen.p.mouse().hideCount();
  std::vector<uint8_t> drawn;
  screen.p.then([&](ScriptPlatform& s) {
    drawn.assign(s.console().screenCells(), s.console().screenCells() + Console::kCellBytes);
    EXPECT_FALSE(s.mouse().pointerVisible());
  });
  screen.p.key(kKeyF1).then([](ScriptPlatform& s) { expectAt(s, 5, 4, "Come si tara la stampante"); });
  // This Escape closes the help only. The set-up loop does not redraw afterwards, so the cells
  // must come back from the help viewer itself, and the colours are set again for the next field.
  screen.p.key(kKeyEscape).then([&](ScriptPlatform& s) {
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), s.console().screenCells())) << s.screenDump();
    EXPECT_EQ(s.console().attribute(), kBlackOnGrey);
  });
  screen.p.key(kKeyEscape);
  EXPECT_TRUE(screen.run().returned);
  EXPECT_EQ(screen.code, 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), c.screenCells())) << screen.p.screenDump();
  EXPECT_EQ(screen.p.mouse().hideCount(), hideCount);
}

// A click acts as the first character of the word clicked; none of these
// words is a hot word.
TEST(DotMatrixSetup, ClicksActAsTheWordsFirstCharacter) {
  // Alt_X fills columns 36 to 40 on row 17, so a click at 37 acts as A, entry 10 of direction 2. A
  // click on Esc acts as E and opens entry 14 in direction 4; it does not leave the screen.
  const struct {
    const char* what;
    uint8_t direction;
    int column, row;
    int changedEntry;  // -1: nothing changes and the screen stays
  } cases[] = {
      {"Alt_X as A", 2, 37, 17, 10},  {"Alt_X in direction 4", 4, 37, 17, -1},
      {"Esc as E", 4, 3, 20, 14},     {"Esc in direction 1", 1, 3, 20, -1},
      {"0 as 0", 1, 2, 4, 0},         {"F1 as F", 4, 3, 19, 15},
      {"a blank cell", 2, 30, 4, -1},
  };
  // The print-control page holds the pointer in the top-left cell; the
  // set-up screen it opens must still take clicks anywhere.
  for (const bool heldInCorner : {false, true}) {
    for (const auto& c : cases) {
      Screen screen;
      screen.settings.slip.printDirection = c.direction;
      // If the screen did not widen this one-cell area, the clicks could not reach their words and
      // no field would open.
      if (heldInCorner) screen.ui.mouse().confine(0, 0, 0, 0);
      // Del and Enter turn an opened field into 0. Where the click opens none, Enter reads the
      // word under the pointer, so the pointer is first moved to a blank cell.
      screen.p.click(c.column, c.row).move(80, 1).key(kKeyDel).key(kKeyEnter).key(kKeyEscape);
      EXPECT_TRUE(screen.run().returned) << c.what;
      EXPECT_EQ(screen.code, 0) << c.what;
      for (int i = 0; i < kSpacingCount; ++i) {
        EXPECT_EQ(screen.settings.spacing.spacing[i], i == c.changedEntry ? 0 : 100)
            << c.what << (heldInCorner ? " (pointer held in the corner)" : "") << " entry " << i;
      }
    }
  }
}

// The test slip's window, its message and the job's own reports.
TEST(DotMatrixTestSlip, WindowMessagesAndTheJobsReports) {
  // The window's top row is 16 and the text begins with two line feeds, which puts these lines on
  // rows 18 and 19.
  const std::string_view sending[] = {" Sto spedendo la bolletta", " di prova alla stampante!"};
  {
    ScriptPlatform p;
    PrintSettings settings;
    // As the set-up screen left them: the slip goes out with them.
    settings.slip.lateralShift = 3;
    settings.spacing.spacing[14] = 9;  // E, a row of direction 4
    Ui ui{p, settings};
    SlipImage image;
    bool shown = false;
    // Runs during the one-second wait after the slip is sent, the last moment before the window is
    // cleared.
    p.atPause([&](ScriptPlatform& s) {
      shown = true;
      expectAt(s, 36, 18, sending[0]);
      expectAt(s, 36, 19, sending[1]);
      EXPECT_EQ(s.attributeAt(37, 18), 0x0E) << "yellow on black";
    });
    int code = -100;
    const uint64_t start = p.now();
    EXPECT_TRUE(p.run([&] { code = printDotMatrixTestSlip(ui, image, "2.08"); }).returned);
    EXPECT_TRUE(shown);
    EXPECT_EQ(code, 0);
    EXPECT_GE(p.now() - start, 1000u);
    // 42 cells are the full width of the window, columns 36 to 77.
    EXPECT_EQ(p.text(36, 18, 42), std::string(42, ' ')) << "the window is cleared at the end";
    // The mask keeps the background and drops the foreground, which does not show on blank cells.
    EXPECT_EQ(p.attributeAt(36, 18) & 0xF0, 0x70) << "on light grey";
    EXPECT_EQ(p.console().windowRight(), 80);
    EXPECT_EQ(p.console().windowBottom(), 25);
    const std::vector<uint8_t>& sent = p.device(PortKind::Lpt, 0).received;
    const std::array<uint8_t, 12> setup = printSetupSequence(settings);
    // Must stop the test when too little was sent, as the comparison below would read past the end
    // of sent.
    ASSERT_GE(sent.size(), setup.size());
    EXPECT_TRUE(std::equal(setup.begin(), setup.end(), sent.begin())) << "the margin of 3 opens the slip";
    // The last byte is the 9 given to entry 14; the search accepts the sequence anywhere in the
    // slip.
    const uint8_t widened[] = {0x1B, 0x20, 9};
    EXPECT_NE(std::search(sent.begin(), sent.end(), std::begin(widened), std::end(widened)), sent.end())
        << "spacing E widens its row";
    SlipImage pattern;
    fillSlipTestPattern(pattern);
    EXPECT_EQ(image.bytes, pattern.bytes) << "the image keeps the pattern (no caption in direction 4)";
  }
  {  // Not ready: the job's box, nothing sent, and still 0.
    ScriptPlatform p;
    PrintSettings settings;
    // Ports count from 0, so the job must ask device 2; the status byte below makes it find that
    // printer not ready.
    settings.slip.lptPort = 2;
    Ui ui{p, settings};
    SlipImage image;
    p.device(PortKind::Lpt, 2).statusByte = 0x10;
    bool reported = false;
    // The pause goes to the job's look for a waiting Escape.
    p.pause(1).atPause([&](ScriptPlatform& s) { reported = showsMessage(s, "La stampante non risponde"); });
    // Answers the not-ready box, which would otherwise wait for a key.
    p.key(kKeyEnter);
    int code = -100;
    EXPECT_TRUE(p.run([&] { code = printDotMatrixTestSlip(ui, image, "2.08"); }).returned);
    EXPECT_TRUE(reported);
    // The job's result is not passed on, so the caller gets 0 here and after an Escape alike.
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(p.device(PortKind::Lpt, 2).received.empty());
  }
  {  // An Escape waiting stops it before a byte is sent.
    ScriptPlatform p;
    PrintSettings settings;
    Ui ui{p, settings};
    SlipImage image;
    // Queued before the run, so the job's first look at the keyboard finds it, ahead of the
    // printer check.
    p.key(kKeyEscape);
    bool stopped = false;
    // The stop text is read during a pause because the progress window is cleared before the
    // function returns.
    p.atPause([&](ScriptPlatform& s) {
      stopped = s.text(36, 20, 35) == "Esecuzione TERMINATA dall'utente !!";
      if (!stopped) ADD_FAILURE() << s.screenDump();
    });
    int code = -100;
    EXPECT_TRUE(p.run([&] { code = printDotMatrixTestSlip(ui, image, "2.08"); }).returned);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(p.device(PortKind::Lpt, 0).received.empty());
  }
}

}  // namespace
}  // namespace marcatto
