/*
 * Drives the set-up screen on a scripted platform and compares what it leaves on the display, in
 * the settings, in the settings file and on the COM ports with fixed expectations. The key tests
 * queue keys and callbacks on a fresh SetupScreen, and run() then plays that queue into
 * serialSetupScreen until a last Escape ends its loop. That Escape puts the earlier screen back,
 * so whatever has to be seen on the set-up screen is captured by a callback queued before it and
 * compared after run(). The two drawing tests skip the loop and call drawSerialSetup directly.
 */
#include "serialslip/serial_setup_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings_file.h"
#include "support/script_platform.h"
#include "support/test_bytes.h"
#include "ui/events.h"

namespace marcatto {
namespace {

// An attribute is background * 16 + foreground: 7 * 16 + 14 = 0x7E here, and 7 * 16 + 0 = 0x70 for
// the next one.
constexpr uint8_t kKeyOnGrey = 0x7E;   // yellow on light grey
constexpr uint8_t kTextOnGrey = 0x70;  // black on light grey

// The test slip on the line, between the optional "K" and ESC ESC.
Bytes testSlipBytes(uint8_t shiftX, uint8_t shiftY) {
  // The slip marks every number, so the list is simply 1 to 90 in rising order, preceded on the
  // line by its count, 90.
  Bytes numbers;
  for (int n = 1; n <= 90; ++n) numbers.push_back(static_cast<uint8_t>(n));
  // Only the two shift bytes vary; the rest is fixed, 160 bytes in all. Words go low byte first:
  // 88 13 is 0x1388 = 5000, the sum of the stakes E8 03 (1000), D0 07 (2000), E8 03 (1000), 20 03
  // (800) and C8 00 (200). The bytes are spelled out rather than built from serialTestRecord, so a
  // change in the record's layout shows up here.
  return concat({{0x1C, 0x24, 0x61, shiftX, shiftY},
                 text("5127!5127!"),
                 text("Prova di stampa bolletta su Nivex 2/3\r"),
                 {90},
                 numbers,
                 hex("00  14    # reserved, multiple code 20\n"
                     "00 10     # Tutte\n"
                     "88 13     # 5000\n"
                     "E8 03  D0 07  E8 03  20 03  C8 00")});
}

// The screen over a system of 42 combinations, its keys queued before run().
struct SetupScreen {
  // Every queued key and callback must be in place before this call, because the screen only
  // returns on an Escape. If it does not return, the failure prints the screen it was stuck on.
  ScriptResult run() {
    ScriptResult r = p.run([&] { code = serialSetupScreen(ui, 42); });
    EXPECT_TRUE(r.returned) << p.screenDump();
    return r;
  }
  // Checks the screen once the keys so far have been handled.
  void check(std::function<void(ScriptPlatform&)> what) { p.then(std::move(what)); }

  // The order of these members matters: ui is built from p and settings, so both must be declared
  // before it. The screen works on this same settings object, which lets a test change it after
  // construction and read the result back after run().
  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};
  // A value the screen does not return, so a later check for 27 also proves that serialSetupScreen
  // came back.
  int code = -100;
};

// Pins the fixed texts, their positions and their colours with the default settings: both shifts
// 127, comPort 1 shown as COM2, no external unit.
TEST(SerialSetupDraw, WarningAndKeyTableAtTheirPlaces) {
  SetupScreen s;
  s.p.run([&] { drawSerialSetup(s.ui); });
  const ScriptPlatform& p = s.p;
  const std::string_view kWarning[] = {
      " Attenzione: Non tutte le stampanti NIVEX sono abilitate alla stampa",
      "             delle schedine Lotto, telefonare alla Nordasoft per",
      "             avere la conferma della compatibilit\x85. (Tel 051/000000)",
  };
  // The warning starts with two line feeds from row 1, so its first line lands on row 3. Padding
  // to 80 columns makes stray characters to the right of the text fail as well.
  for (int i = 0; i < 3; ++i) {
    const std::string line(kWarning[i]);
    EXPECT_EQ(p.text(1, 3 + i, 80), line + std::string(80 - line.size(), ' ')) << "row " << 3 + i;
  }
  struct Line {
    int column, row;
    std::string_view key, rest;
  };
  const Line kLines[] = {
      {39, 19, "Alt_X", " - Spostamento Laterale : 127 (&7f)"},
      {39, 20, "Alt_Y", " - Spostamento Verticale: 127 (&7f)"},
      {39, 22, "Alt_U", " - Stampa su: COM2"},
      {39, 23, "Alt_K", " - Unita' esterna No"},
      {39, 24, "Alt_P", " - Stampa bolletta x allineamento"},
      {2, 19, " F1  ", " - Aiuto all'impostazione"},
      {2, 20, " Esc ", " - Ritorno menu' precedente"},
      {2, 22, "Alt_S", " - Salva parametri (TUTTI:)"},
      {2, 23, "Alt_R", " - Ripristino parametri"},
      {2, 24, "Alt_O", " - parametri Originali"},
  };
  for (const Line& l : kLines) {
    const int keyLength = static_cast<int>(l.key.size());
    const int restLength = static_cast<int>(l.rest.size());
    // One cell more than the text is read and must be blank, so a value that is too long is caught
    // too.
    EXPECT_EQ(p.text(l.column, l.row, keyLength + restLength + 1), std::string(l.key) + std::string(l.rest) + " ")
        << "row " << l.row;
    // Three cells are enough to follow the colour: the key is yellow, the text after it black, and
    // the last cell, which on the lines with a setting belongs to its value, black again.
    EXPECT_EQ(p.attributeAt(l.column, l.row), kKeyOnGrey) << "row " << l.row;
    EXPECT_EQ(p.attributeAt(l.column + keyLength, l.row), kTextOnGrey) << "row " << l.row;
    EXPECT_EQ(p.attributeAt(l.column + keyLength + restLength - 1, l.row), kTextOnGrey) << "row " << l.row;
  }
  EXPECT_EQ(p.attributeAt(2, 3), kTextOnGrey) << "the warning is black";
  // No text reaches this corner, so its colour can only come from clearing the whole screen.
  EXPECT_EQ(p.attributeAt(80, 1), kTextOnGrey) << "the whole screen is cleared to grey";
}

// Out of range, the display falls back to the low byte: 300 is 0x12C and reads 44 (&2c), -32768 is
// 0x8000 and reads 0. The top of the range differs: 256 is shown as 256 (&100) although the record
// carries 0.
TEST(SerialSetupDraw, ShiftIsShownAsWhatTheRecordCarriesWhenOutOfRange) {
  struct Case {
    int16_t shift;
    std::string_view shown;
  };
  const Case kCases[] = {
      {127, "127 (&7f)"}, {256, "256 (&100)"}, {0, "0 (&0)"},     {255, "255 (&ff)"},
      {-1, "255 (&ff)"},  {-32768, "0 (&0)"},  {300, "44 (&2c)"}, {32767, "255 (&ff)"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(serialShiftText(c.shift), c.shown) << c.shift;
    SetupScreen s;
    s.settings.serial.serialShiftY = c.shift;
    s.p.run([&] { drawSerialSetup(s.ui); });
    // The value starts at column 70: 39 for the key column, 5 for the key and 26 for the label.
    // The 11 cells read run to the right edge, and the longest value, 256 (&100), needs 10 of
    // them.
    EXPECT_EQ(s.p.text(70, 20, 11), std::string(c.shown) + std::string(11 - c.shown.size(), ' ')) << c.shift;
    EXPECT_EQ(serialTestRecord(s.settings.serial).shiftY, static_cast<uint8_t>(c.shift & 0xFF)) << c.shift;
  }
}

// Each row prepares the settings, plays keys and then checks all four settings, so a key that also
// touches a neighbouring setting fails.
TEST(SerialSetupKeys, EachKeyChangesItsSettingAndTheScreenShowsIt) {
  struct Case {
    const char* what;
    std::function<void(SerialPrinterSettings&)> before;
    std::function<void(ScriptPlatform&)> keys;
    // Filled in the order shift X, shift Y, comPort, external unit. comPort counts from 0, so
    // {127, 127, 1, 0}, the default, means COM2.
    SerialPrinterSettings after;
    int column, row;
    std::string_view shown;
  };
  // With empty digits this only presses Enter, which accepts the value the field proposes. That is
  // how an edited -1 becomes a stored 255: the field proposes the byte shown, not the raw setting.
  auto typed = [](int key, std::string_view digits) {
    return [key, digits](ScriptPlatform& p) { p.key(key).keys(digits).key(kKeyEnter); };
  };
  auto none = [](SerialPrinterSettings&) {};
  // Where a row has its own Escape, that one closes the number field; the Escape queued by the
  // loop below leaves the screen. Edited values settle on the first key press: comPort 7 or -3
  // goes to 0, external unit 5 goes to 1.
  const Case kCases[] = {
      {"Alt_X 127", none, typed(kKeyAltX, "127"), {127, 127, 1, 0}, 70, 19, "127 (&7f)"},
      {"Alt_X 256", none, typed(kKeyAltX, "256"), {256, 127, 1, 0}, 70, 19, "256 (&100)"},
      {"Alt_X 0", none, typed(kKeyAltX, "0"), {0, 127, 1, 0}, 70, 19, "0 (&0)"},
      {"Alt_Y 40", none, typed(kKeyAltY, "40"), {127, 40, 1, 0}, 70, 20, "40 (&28)"},
      {"Alt_X 257 refused, then Escape",
       [](SerialPrinterSettings& s) { s.serialShiftX = 9; },
       [](ScriptPlatform& p) { p.key(kKeyAltX).keys("257").key(kKeyEnter).key(kKeyEscape); },
       {9, 127, 1, 0},
       70,
       19,
       "9 (&9)"},
      {"Alt_X from an edited -1 proposes the 255 shown",
       [](SerialPrinterSettings& s) { s.serialShiftX = -1; },
       typed(kKeyAltX, ""),
       {255, 127, 1, 0},
       70,
       19,
       "255 (&ff)"},
      {"Escape in the Alt_Y field keeps the shift",
       [](SerialPrinterSettings& s) { s.serialShiftY = 33; },
       [](ScriptPlatform& p) { p.key(kKeyAltY).keys("12").key(kKeyEscape); },
       {127, 33, 1, 0},
       70,
       20,
       "33 (&21)"},
      {"Alt_U from COM2", none, [](ScriptPlatform& p) { p.key(kKeyAltU); }, {127, 127, 2, 0}, 58, 22, "COM3"},
      {"Alt_U from COM4 gives COM1",
       [](SerialPrinterSettings& s) { s.comPort = 3; },
       [](ScriptPlatform& p) { p.key(kKeyAltU); },
       {127, 127, 0, 0},
       58,
       22,
       "COM1"},
      {"Alt_U from an edited comPort 7",
       [](SerialPrinterSettings& s) { s.comPort = 7; },
       [](ScriptPlatform& p) { p.key(kKeyAltU); },
       {127, 127, 0, 0},
       58,
       22,
       "COM1"},
      {"Alt_U from an edited comPort -3",
       [](SerialPrinterSettings& s) { s.comPort = -3; },
       [](ScriptPlatform& p) { p.key(kKeyAltU); },
       {127, 127, 0, 0},
       58,
       22,
       "COM1"},
      {"Alt_U four times comes back",
       none,
       [](ScriptPlatform& p) { p.key(kKeyAltU).key(kKeyAltU).key(kKeyAltU).key(kKeyAltU); },
       {127, 127, 1, 0},
       58,
       22,
       "COM2"},
      {"Alt_K from 0", none, [](ScriptPlatform& p) { p.key(kKeyAltK); }, {127, 127, 1, 1}, 62, 23, "Si"},
      {"Alt_K twice from 0",
       none,
       [](ScriptPlatform& p) { p.key(kKeyAltK).key(kKeyAltK); },
       {127, 127, 1, 0},
       62,
       23,
       "No"},
      {"Alt_K twice from 1",
       [](SerialPrinterSettings& s) { s.externalUnit = 1; },
       [](ScriptPlatform& p) { p.key(kKeyAltK).key(kKeyAltK); },
       {127, 127, 1, 1},
       62,
       23,
       "Si"},
      {"Alt_K from an edited 5",
       [](SerialPrinterSettings& s) { s.externalUnit = 5; },
       [](ScriptPlatform& p) { p.key(kKeyAltK); },
       {127, 127, 1, 1},
       62,
       23,
       "Si"},
      {"keys of no meaning change nothing",
       none,
       [](ScriptPlatform& p) { p.keys("XYUK1").key(kKeyF5).key(kKeyEnter); },
       {127, 127, 1, 0},
       70,
       19,
       "127 (&7f)"},
  };
  for (const Case& c : kCases) {
    SetupScreen s;
    c.before(s.settings.serial);
    c.keys(s.p);
    std::string shown;
    // Queued between the keys under test and the closing Escape, since afterwards the set-up
    // screen is gone. The extra cell must be blank, which shows that no remains of the prompt or
    // the field are left behind the value.
    s.check([&](ScriptPlatform& p) { shown = p.text(c.column, c.row, static_cast<int>(c.shown.size()) + 1); });
    s.p.key(kKeyEscape);
    s.run();
    EXPECT_EQ(s.code, 27) << c.what;
    EXPECT_EQ(s.settings.serial.serialShiftX, c.after.serialShiftX) << c.what;
    EXPECT_EQ(s.settings.serial.serialShiftY, c.after.serialShiftY) << c.what;
    EXPECT_EQ(s.settings.serial.comPort, c.after.comPort) << c.what;
    EXPECT_EQ(s.settings.serial.externalUnit, c.after.externalUnit) << c.what;
    EXPECT_EQ(shown, std::string(c.shown) + " ") << c.what;
  }
}

// Starts from a page in colours of its own, so the restored text and attribute cannot be mistaken
// for the set-up screen's black on grey.
TEST(SerialSetupScreen, EscapePutsBackTheScreenItFoundAndKeepsTheChanges) {
  SetupScreen s;
  s.p.console().setForeground(14);
  s.p.console().setBackground(1);
  s.p.console().clearWindow();
  s.p.console().moveCursor(5, 5);
  s.p.console().writeText("pagina di prima");
  const std::string before = s.p.screenDump();
  const uint8_t attribute = s.p.attributeAt(5, 5);
  s.p.key(kKeyAltU).key(kKeyEscape);
  s.run();
  EXPECT_EQ(s.code, 27);
  EXPECT_EQ(s.p.screenDump(), before);
  EXPECT_EQ(s.p.attributeAt(5, 5), attribute);
  EXPECT_EQ(s.settings.serial.comPort, 2) << "changed in memory, not saved";
  // Without Alt_S no settings file may appear, even though comPort went from 1 to 2 in memory.
  EXPECT_FALSE(s.p.readFile(kSettingsFile).has_value());
}

TEST(SerialSetupScreen, HelpOnF1ThenTheScreenGoesOnInItsColours) {
  SetupScreen s;
  // The path is made of the folder, topic and extension that the screen hands to showHelp.
  s.p.writeFile("HELP/GO_PRINT.HLG", "Come si imposta la stampante seriale\r\n");
  bool helpSeen = false;
  s.p.key(kKeyF1);
  s.check([&](ScriptPlatform& p) {
    for (int row = 1; row <= Console::kRows; ++row) {
      helpSeen |= p.rowText(row).find("Come si imposta") != std::string::npos;
    }
  });
  // This Escape closes the help viewer; the second one, queued below, leaves the set-up screen.
  s.p.key(kKeyEscape);
  std::string afterHelp;
  // The help branch sets the colours again but does not redraw, so the key table seen here is the
  // one the viewer put back.
  s.check([&](ScriptPlatform& p) {
    afterHelp = p.text(39, 19, 35);
    EXPECT_EQ(p.console().attribute(), kTextOnGrey);
  });
  s.p.key(kKeyEscape);
  s.run();
  EXPECT_TRUE(helpSeen);
  EXPECT_EQ(afterHelp, "Alt_X - Spostamento Laterale : 127 ");
}

TEST(SerialSetupScreen, SaveReloadAndFactoryValues) {
  SetupScreen s;
  // Gives the lateral shift as stored at byte 102 of the 110-byte file, or -1 if the file is
  // missing or has another size. The cast to an unsigned byte keeps 200 from turning into -56
  // where char is signed.
  auto fileShift = [&] {
    const std::optional<std::string> file = s.p.readFile(kSettingsFile);
    return file && file->size() == 110 ? static_cast<uint8_t>((*file)[102]) : -1;
  };
  std::vector<std::string> messages;
  // Reads the message while its box is still open; the Enter queued after it closes the box. The
  // 37 cells fit the two longer messages exactly, while the save message has 30 characters and is
  // compared by its start only.
  auto message = [&](ScriptPlatform& p) { messages.push_back(p.text(4, 21, 37)); };
  int savedShift = -1;
  s.p.key(kKeyAltX).keys("200").key(kKeyEnter).key(kKeyAltS).then(message).key(kKeyEnter);
  // The file has to be read at this point, because Alt_O later overwrites the 200 with 127.
  s.check([&](ScriptPlatform&) { savedShift = fileShift(); });
  // Changed after the save: the shift, the external unit.
  s.p.key(kKeyAltX).keys("5").key(kKeyEnter).key(kKeyAltK).key(kKeyAltR).then(message).key(kKeyEnter);
  int reloadedShift = -1;
  int reloadedUnit = -1;
  s.check([&](ScriptPlatform&) {
    reloadedShift = s.settings.serial.serialShiftX;
    reloadedUnit = s.settings.serial.externalUnit;
  });
  s.p.key(kKeyAltO).then(message).key(kKeyEnter).key(kKeyEscape);
  // Set after the keys are queued but before run() plays them, so both values are in place at the
  // first key. The 7 differs from the 42 that run() passes, so the final 42 must come from the
  // commands. The printer kind 1 is saved by Alt_S, so the final 0 shows Alt_O at work.
  s.settings.slip.lastSlip = 7;
  s.settings.slip.printerKind = 1;  // the NIVEX chosen with F9
  s.run();
  EXPECT_EQ(savedShift, 200);
  EXPECT_EQ(reloadedShift, 200) << "Alt_R reads back what Alt_S wrote";
  EXPECT_EQ(reloadedUnit, 0) << "and the external unit saved";
  EXPECT_EQ(s.settings.serial.serialShiftX, 127) << "Alt_O, then Escape: factory values in memory";
  EXPECT_EQ(s.settings.slip.printerKind, 0) << "the factory printer, the EPSON";
  EXPECT_EQ(fileShift(), 127) << "and in the file";
  const std::optional<std::string> file = s.p.readFile(kSettingsFile);
  // Stops the test here on failure, since the next check indexes into the file's contents.
  ASSERT_TRUE(file && file->size() == 110);
  EXPECT_EQ((*file)[66], 0) << "the factory printer in the file";
  EXPECT_EQ(s.settings.slip.lastSlip, 42);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].substr(0, 30), "Configurazione attuale salvata");
  EXPECT_EQ(messages[1], "Configurazione programma ripristinata");
  EXPECT_EQ(messages[2], "Configurazione originale ripristinata");
}

// Compares every byte sent on the chosen port, with the external unit on and off, and makes sure
// the other three ports stay silent.
TEST(SerialTestSlip, FixedRecordOnThePortTheScreenShows) {
  struct Case {
    const char* what;
    SerialPrinterSettings serial;
    std::function<void(ScriptPlatform&)> keys;  // before Alt_P
    // Counts from 0 like comPort: 1 is COM2. It names the port after the row's keys have run, so
    // the row that starts on COM4 and presses Alt_U expects 0.
    int port;
    Bytes expected;
  };
  const Case kCases[] = {
      {"defaults: COM2, no external unit", {127, 127, 1, 0}, [](ScriptPlatform&) {}, 1, testSlipBytes(0x7F, 0x7F)},
      {"external unit: K first, ESC ESC last",
       {127, 127, 1, 1},
       [](ScriptPlatform&) {},
       1,
       concat({{'K'}, testSlipBytes(0x7F, 0x7F), {0x1B, 0x1B}})},
      {"COM4 turned to COM1 on the screen, shift 256 carried as 0",
       {3, 256, 3, 0},
       [](ScriptPlatform& p) { p.key(kKeyAltU); },
       0,
       testSlipBytes(0x03, 0x00)},
      {"shifts set on the screen, external unit switched on",
       {127, 127, 2, 0},
       [](ScriptPlatform& p) {
         p.key(kKeyAltX).keys("1").key(kKeyEnter).key(kKeyAltY).keys("255").key(kKeyEnter).key(kKeyAltK);
       },
       2,
       concat({{'K'}, testSlipBytes(0x01, 0xFF), {0x1B, 0x1B}})},
  };
  for (const Case& c : kCases) {
    SetupScreen s;
    s.settings.serial = c.serial;
    // Nothing of the print-control page reaches the test slip.
    s.settings.slip.stakes = {50000, 10, 0, 0, 70};
    // The stakes, wheels and multiple set here all differ from the test slip's own, so any leak
    // from them into the record changes the bytes compared below.
    s.settings.slip.wheels = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    s.settings.slip.multiple = 5;
    s.settings.slip.printNameSerial = kYes;
    c.keys(s.p);
    int stars = 0;
    std::string heading;
    // The callback runs during the one-second pause after sending, the last moment at which the
    // progress window still holds its text and stars.
    s.p.key(kKeyAltP).atPause([&](ScriptPlatform& p) {
      heading = p.text(36, 16, 26) + "|" + p.text(36, 17, 26);
      for (int row = 16; row <= 21; ++row) {
        const std::string r = p.text(36, row, 42);
        stars += static_cast<int>(std::count(r.begin(), r.end(), '*'));
      }
    });
    // The slip's own poll for Escape finds nothing; the screen's next one does.
    s.p.pause(1);
    std::string after;
    // Row 18 is where the stars begin, just under the two heading lines, and the key table leaves
    // it empty, so a star found here would be a leftover.
    s.check([&](ScriptPlatform& p) { after = p.text(36, 18, 42); });
    s.p.key(kKeyEscape);
    s.run();
    EXPECT_EQ(show(s.p.device(PortKind::Com, c.port).received), show(c.expected)) << c.what;
    for (int other = 0; other < 4; ++other) {
      if (other == c.port) continue;
      EXPECT_TRUE(s.p.device(PortKind::Com, other).received.empty()) << c.what;
    }
    EXPECT_EQ(heading, " Sto spedendo la bolletta | di prova alla stampante! ") << c.what;
    // One star stands for each byte, the K and the ESC ESC included: 160 without the external
    // unit, 163 with it. The four rows under the heading have 4 * 42 = 168 cells, so all of them
    // are visible at once.
    EXPECT_EQ(stars, static_cast<int>(c.expected.size())) << c.what;
    EXPECT_EQ(after.find('*'), std::string::npos) << c.what << ": the window is gone after the slip";
    EXPECT_GE(s.p.now(), 1000u) << c.what;
  }
}

TEST(SerialTestSlip, PortThatCannotBeOpenedIsReportedAndTheScreenGoesOn) {
  SetupScreen s;
  // Index 1 is COM2, the port the default settings select.
  s.p.unplug(PortKind::Com, 1);
  bool boxSeen = false;
  // The pause lets the box stay up with no key waiting, so the callback can look for its text in
  // all rows.
  s.p.key(kKeyAltP).pause(1).then([&](ScriptPlatform& p) {
    for (int row = 1; row <= Console::kRows; ++row)
      boxSeen |= p.rowText(row).find("La stampante non risponde") != std::string::npos;
  });
  // Closes the box with a key that means nothing to the set-up screen, so it cannot set off
  // another command.
  s.p.key('x');
  std::string afterSlip;
  s.check([&](ScriptPlatform& p) { afterSlip = p.text(39, 24, 5); });
  s.p.key(kKeyEscape);
  s.run();
  EXPECT_TRUE(boxSeen) << s.p.screenDump();
  EXPECT_EQ(afterSlip, "Alt_P");
  // The failed port must not make the slip go out on another one.
  for (int port = 0; port < 4; ++port) EXPECT_TRUE(s.p.device(PortKind::Com, port).received.empty());
}

}  // namespace
}  // namespace marcatto
