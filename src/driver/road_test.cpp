// The whole road on the script backend: menu, chooser, print-control screen,
// print run, back to the menu, with a system from the demo folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "dotmatrix/slip_bytes.h"
#include "driver/program.h"
#include "support/script_platform.h"
#include "ui/events.h"

namespace marcatto {
namespace {

// Reads a demo file byte for byte. A file that cannot be opened gives an empty string and no
// error, so a caller that depends on the contents has to check.
std::string demoFile(const std::string& name) {
  std::ifstream in(std::string(MARCATTO_DEMO_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The slips the run must send for these combinations, built from the slip
// pieces directly.
std::vector<uint8_t> expectedSlips(const PrintSettings& settings, const std::vector<std::vector<uint8_t>>& combinations,
                                   std::string_view name) {
  std::vector<uint8_t> all;
  // Slips are numbered from 1 in the order of the combinations, through the ++number below; a run
  // that skipped or reordered slips would differ in these bytes.
  int32_t number = 0;
  for (const auto& numbers : combinations) {
    // A new image for each slip, so that marks from the previous combination do not carry over.
    SlipImage image;
    composeSlipFields(image, settings);
    markSlipNumbers(image, numbers, static_cast<int>(numbers.size()));
    // The version is written out here instead of taken from kVersionText, so changing that
    // constant makes the comparisons fail until this is changed too.
    std::vector<uint8_t> slip = slipBytes(image, settings, settings.slip.printDirection, ++number, name, "2.08");
    all.insert(all.end(), slip.begin(), slip.end());
  }
  return all;
}

// The calls on p only queue steps; nothing happens until run starts the program, and the checks
// inside then are made when the script reaches them. This holds for the tests below as well.
TEST(Road, CapogiocoFromTheDemoFolderPrintsEverySlip) {
  ScriptPlatform p;
  const std::string capo = demoFile("SISTEMI/CAPO.GI");
  // Stops here if the demo folder was not found; otherwise an empty system would fail later with a
  // less clear message.
  ASSERT_FALSE(capo.empty());
  p.writeFile("SISTEMI/CAPO.GI", capo);
  // The same contents under another name, so picking the wrong entry shows up in the name and not
  // in the combinations.
  p.writeFile("SISTEMI/ALTRO.GI", capo);

  p.key('6');
  p.key(kKeyEnter);  // every name
  // "ALTRO" and "CAPO" in the first row of the list; CAPO's last letter at column 22.
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(15, 4, 8), "    CAPO") << s.screenDump(); });
  // The cell text starts at column 15 with four spaces, so CAPO covers columns 19 to 22 and this
  // click lands on its P.
  p.click(21, 4);
  p.then(
      [](ScriptPlatform& s) { EXPECT_EQ(s.text(32, 2, 35), "Sistema [CAPO] realizzato il [N.D.]") << s.screenDump(); });
  p.key(293);  // Alt_K: no pause before each slip
  p.key(kKeyF5);
  // Six slips with two polls each make twelve; a non-Escape step at each poll lets the run finish.
  for (int i = 0; i < 12; ++i) p.pause(0);  // the run polls for Escape twice a slip
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(28, 5, 24), "\xB4 Quale vuoi stampare  E") << "back in the menu"; });
  p.key(kKeyEscape);

  ScriptResult r = p.run([&] { runProgram(p, {}); });
  EXPECT_TRUE(r.exited) << p.screenDump();
  EXPECT_EQ(r.status, 0);

  // The expected bytes need the settings as the run left them: the pause switched off by Alt_K and
  // lastSlip set to the count of the opened system.
  PrintSettings settings;
  settings.slip.pauseEachSlip = kNo;
  settings.slip.lastSlip = 6;
  const std::vector<std::vector<uint8_t>> combinations = {{7, 21},     {7, 35},         {7, 42},
                                                          {7, 21, 35}, {7, 42, 63, 84}, {7, 10, 20, 30}};
  EXPECT_EQ(p.device(PortKind::Lpt, 0).received, expectedSlips(settings, combinations, "CAPO"));
}

// The system has its .CI file without the .CH one. The message gives the path with a backslash,
// although the script wrote it with a slash, and the program still ends with status 0.
TEST(Road, AMissingHeaderFileEndsTheProgramAfterAKey) {
  ScriptPlatform p;
  p.writeFile("SISTEMI/SOLO.CI", "\x05\xFE\x63");
  p.key('3').key(kKeyEnter);
  p.click(10, 4);
  p.then([](ScriptPlatform& s) {
    EXPECT_NE(s.screenDump().find("Errore apertura file intestazione [SISTEMI\\SOLO.CH]"), std::string::npos)
        << s.screenDump();
    EXPECT_NE(s.screenDump().find("Spoglio non possibile !"), std::string::npos);
  });
  p.key('x');
  ScriptResult r = p.run([&] { runProgram(p, {}); });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(p.bells(), 1);
}

TEST(Road, TheClickThatPicksAnUnopenableSystemDoesNotAnswerItsMessage) {
  ScriptPlatform p;
  p.writeFile("SISTEMI/SOLO.CI", "\x05\xFE\x63");
  p.key('3').key(kKeyEnter);
  // A press without its release: the message must come up and stay while the same button is held,
  // so that picking the name does not also dismiss the text.
  p.press(10, 4).pause(300);  // the button is still down while the message shows
  p.then([](ScriptPlatform& s) {
    EXPECT_NE(s.screenDump().find("Spoglio non possibile !"), std::string::npos) << s.screenDump();
  });
  p.release().pause(100).key('x');
  ScriptResult r = p.run([&] { runProgram(p, {}); });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  // If the held button or its release had answered the message, the program would have ended with
  // steps still queued. The exit status alone would not show this.
  EXPECT_TRUE(p.scriptSpent()) << "the program ended before the operator answered";
}

// Both files are systems of this type but of different sizes. The size picks the extension, with
// the digit 1 standing for 10, so DIECI is listed and CINQUE is not.
TEST(Road, CondottoOfTenAsksItsSizeAndListsTheO1IFiles) {
  ScriptPlatform p;
  p.writeFile("SISTEMI/DIECI.O1I", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\xFE\x63");
  p.writeFile("SISTEMI/CINQUE.O5I", "\x01\x02\x03\x04\x05\xFE\x63");
  p.key('4');
  p.then([](ScriptPlatform& s) {
    EXPECT_EQ(s.text(33, 17, 17), "In bolletta da ??");
    EXPECT_EQ(s.text(24, 19, 31), " (2=Ambo) 2 3 4 5 6 7 8 9 10 : ");
  });
  p.key('0').key('1');  // 0 is not a size; 1 stands for 10
  // The digit typed appears first and the 0 follows at a later pause, hence two separate checks.
  p.atPause([](ScriptPlatform& s) { EXPECT_EQ(s.text(55, 19, 2), "1 "); });
  p.atPause([](ScriptPlatform& s) {
    EXPECT_EQ(s.text(55, 19, 2), "10");
    // The low four bits of the attribute are the foreground colour, so the mask ignores the
    // background.
    EXPECT_EQ(s.attributeAt(56, 19) & 0x0F, 14) << "the 0 in yellow";
  });
  p.key(kKeyEnter);
  p.then([](ScriptPlatform& s) {
    // Names are listed in alphabetical order, so CINQUE would have taken this first cell had it
    // not been filtered out.
    EXPECT_EQ(s.text(2, 4, 11), "     DIECI ") << s.screenDump();
    EXPECT_EQ(s.text(2, 5, 9), "  Annulla");
  });
  p.key(kKeyEscape);             // cancel the chooser
  p.key('5').key('1').key('9');  // the guarantee: 2-9 only
  p.atPause([](ScriptPlatform& s) { EXPECT_EQ(s.text(34, 17, 15), "A granzia di ??"); });
  p.key(kKeyEnter).key(kKeyEscape);
  p.key(kKeyEscape);
  ScriptResult r = p.run([&] { runProgram(p, {}); });
  EXPECT_TRUE(r.exited) << p.screenDump();
  EXPECT_EQ(r.status, 0);
}

TEST(Road, FixedNumberAndRepetitionsOutliveTheMenuButUnsavedStakesDoNot) {
  ScriptPlatform p;
  p.writeFile("SISTEMI/CAPO.GI", "\x07\x15\xFE\x63");
  // Walked twice, so that the second visit opens the system afresh from the menu and shows which
  // changes lasted.
  auto toPrintControl = [&] { p.key('6').key(kKeyEnter).click(11, 4); };
  toPrintControl();
  p.key(289).keys("45").key(kKeyEnter);    // Alt_F: Fisso 45
  p.key(300).keys("3").key(kKeyEnter);     // Alt_Z: 3 copies
  p.key(286).keys("3000").key(kKeyEnter);  // Alt_A: Ambo 3000, not saved
  p.key(kKeyEscape);
  toPrintControl();
  p.then([](ScriptPlatform& s) {
    // The fixed number and the copies are still there, while Ambo is back at 1000 because the 3000
    // was not saved.
    EXPECT_EQ(s.text(32, 11, 20), "Alt_F - Fisso: [45] ") << s.screenDump();
    EXPECT_EQ(s.text(55, 11, 24), "Alt_Z - Ripetizioni: [3]");
    EXPECT_EQ(s.text(2, 3, 22), "Alt_A - Ambo     1000 ");
  });
  p.key(kKeyEscape).key(kKeyEscape);
  ScriptResult r = p.run([&] { runProgram(p, {}); });
  EXPECT_TRUE(r.exited) << p.screenDump();
}

// The cell of number n in the grid's left panel (its first digit); the
// right panel is 40 columns further.
void clickGridNumber(ScriptPlatform& p, int n, bool chosenPanel = false) {
  // Ten numbers a row, three columns apart. 17 is at column 6 + 3 * 6 = 24, row 6. Taking 1 off
  // first keeps 10 at the end of row 5 (column 33) instead of starting row 6. n must be 1 to 90.
  p.click(6 + 3 * ((n - 1) % 10) + (chosenPanel ? 40 : 0), 5 + (n - 1) / 10);
}

TEST(Road, AManualSlipPickedOnTheGridSavedAndPrinted) {
  ScriptPlatform p;
  p.key('1');
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(49, 3, 17), "Scelti ( 0 su 90)") << s.screenDump(); });
  // Clicked out of order on purpose: the saved file and the slip must both have 3, 5, 17.
  for (int n : {3, 17, 5}) clickGridNumber(p, n);
  p.click(70, 3);  // SALVA
  p.keys("TRE").key(kKeyEnter);
  p.click(31, 3);  // FINE
  p.then([](ScriptPlatform& s) {
    EXPECT_EQ(s.text(32, 2, 41), "Sistema [Immediato] realizzato il [Oggi!]") << s.screenDump();
    EXPECT_EQ(s.text(32, 3, 45), "Da Zefo! versione [Marcatto!]  Tipo [Manuale]");
  });
  p.key(293);  // Alt_K: no pause before the slip
  p.key(kKeyF5);
  // More polls than the two a single slip takes, so the run is over before the next check.
  for (int i = 0; i < 4; ++i) p.pause(0);
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(28, 5, 24), "\xB4 Quale vuoi stampare  E") << s.screenDump(); });
  // The grid opens again with the confirmed selection.
  p.key('1');
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(49, 3, 17), "Scelti ( 3 su 90)") << s.screenDump(); });
  p.key(kKeyEscape).key(kKeyEscape);
  ScriptResult r = p.run([&] { runProgram(p, {}); });
  EXPECT_TRUE(r.exited) << p.screenDump();

  // Numbers are padded to two places and each is followed by a comma, the last one included.
  EXPECT_EQ(p.readFile("COMMON/TRE.PER"), " 3, 5,17,");
  PrintSettings settings;
  settings.slip.pauseEachSlip = kNo;
  EXPECT_EQ(p.device(PortKind::Lpt, 0).received, expectedSlips(settings, {{3, 5, 17}}, "Immediato"));
}

// Confirming a grid with nothing chosen gives a notice, not a refusal. The fixed number set
// afterwards is then the sole mark, so the expected slip is the one for {45}.
TEST(Road, AnEmptyManualSlipCarriesOnlyTheFixedNumber) {
  ScriptPlatform p;
  p.key('1').key(kEventEnd);
  p.then([](ScriptPlatform& s) {
    EXPECT_NE(s.rowText(21).find("Bolletta vuota !! compilo solo il resto ..."), std::string::npos) << s.screenDump();
  });
  p.key(kKeyEnter);
  p.key(289).keys("45").key(kKeyEnter);  // Alt_F: Fisso 45
  p.key(293).key(kKeyF5);
  for (int i = 0; i < 4; ++i) p.pause(0);
  p.key(kKeyEscape);
  ScriptResult r = p.run([&] { runProgram(p, {}); });
  EXPECT_TRUE(r.exited) << p.screenDump();
  PrintSettings settings;
  settings.slip.pauseEachSlip = kNo;
  EXPECT_EQ(p.device(PortKind::Lpt, 0).received, expectedSlips(settings, {{45}}, "Immediato"));
}

// The header asks for twelve numbers. The first confirmation comes with eleven and is turned down,
// and the grid must reopen with those still selected, so that one more click completes the set.
TEST(Road, ARidottoAsksForItsNumbersUntilTheCountIsRight) {
  ScriptPlatform p;
  for (const char* file : {"SISTEMI/RID12.RH", "SISTEMI/RID12.RI"}) p.writeFile(file, demoFile(file));
  const std::vector<int> chosen = {3, 8, 14, 20, 22, 27, 33, 41, 50, 61, 77, 90};
  p.key('2').key(kKeyEnter).click(11, 4);
  // The bound i + 1 leaves out the last number, 90, which is clicked after the message.
  for (size_t i = 0; i + 1 < chosen.size(); ++i) clickGridNumber(p, chosen[i]);
  p.key(kEventEnd);
  p.then([](ScriptPlatform& s) {
    EXPECT_NE(s.rowText(21).find("Servono 12 numeri !!"), std::string::npos) << s.screenDump();
  });
  p.key(kKeyEnter);
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(49, 3, 17), "Scelti (11 su 90)") << "the eleven kept"; });
  clickGridNumber(p, chosen.back());
  p.click(31, 3);  // FINE
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(32, 2, 31), "Sistema [RID12] realizzato il [") << s.screenDump(); });
  p.key(293).key(kKeyF5);
  for (int i = 0; i < 12; ++i) p.pause(0);
  p.key(kKeyEscape);
  ScriptResult r = p.run([&] { runProgram(p, {}); });
  EXPECT_TRUE(r.exited) << p.screenDump();

  // Each slip's positions, 0-11, are the chosen numbers in ascending order.
  const std::vector<std::vector<int>> positions = {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 6, 7, 8},   {0, 1, 2, 9, 10, 11},
                                                   {3, 4, 5, 6, 7, 8}, {3, 4, 5, 9, 10, 11}, {6, 7, 8, 9, 10, 11}};
  std::vector<std::vector<uint8_t>> slips;
  for (const auto& slip : positions) {
    slips.emplace_back();
    // Turns positions into numbers: {0, 1, 2, 9, 10, 11} becomes 3, 8, 14, 61, 77, 90. The list
    // chosen has to stay ascending, because the program indexes its confirmed numbers in that
    // order.
    for (int position : slip) slips.back().push_back(static_cast<uint8_t>(chosen[static_cast<size_t>(position)]));
  }
  PrintSettings settings;
  settings.slip.pauseEachSlip = kNo;
  settings.slip.lastSlip = 6;
  EXPECT_EQ(p.device(PortKind::Lpt, 0).received, expectedSlips(settings, slips, "RID12"));
}

TEST(Road, ARidottoLeftFromItsMessageOrItsGridReturnsToTheMenu) {
  struct Case {
    const char* what;
    std::function<void(ScriptPlatform&)> script;
  } cases[] = {
      {"Escape in the message",
       [](ScriptPlatform& s) {
         // One number is fewer than the twelve needed, so the end event raises the message, and
         // Escape there gives up the system instead of reopening the grid.
         clickGridNumber(s, 7);
         s.key(kEventEnd).key(kKeyEscape);
       }},
      {"Escape in the grid, then a key", [](ScriptPlatform& s) { s.key(kKeyEscape).key('x'); }},
  };
  for (const Case& c : cases) {
    ScriptPlatform p;
    for (const char* file : {"SISTEMI/RID12.RH", "SISTEMI/RID12.RI"}) p.writeFile(file, demoFile(file));
    p.key('2').key(kKeyEnter).click(11, 4);
    c.script(p);
    p.then([&c](ScriptPlatform& s) {
      EXPECT_EQ(s.text(28, 5, 24), "\xB4 Quale vuoi stampare  E") << c.what << s.screenDump();
    });
    p.key(kKeyEscape);
    ScriptResult r = p.run([&] { runProgram(p, {}); });
    EXPECT_TRUE(r.exited) << c.what;
    // Being back at the menu is not enough: no byte may have reached the printer on the way.
    EXPECT_TRUE(p.device(PortKind::Lpt, 0).received.empty()) << c.what;
  }
}

// Runs on the demo folder itself, so it checks the files supplied there as well as the reader.
TEST(Road, TheDemoFolderHoldsArchivesOfEverySource) {
  ScriptPlatform p(MARCATTO_DEMO_DIR);
  for (const ArchiveSource& source : archiveSources()) {
    const std::vector<std::string> names = p.files().findFiles("COMMON\\*." + std::string(source.extension));
    EXPECT_GE(names.size(), 2u) << source.word;
    for (const std::string& name : names) {
      // findFiles gives names with their extension, while readArchive takes the two apart.
      const std::string base = name.substr(0, name.find('.'));
      NumberList marks{};
      PrintSettings settings;
      Ui ui{p, settings};
      EXPECT_EQ(readArchive(ui, marks, "COMMON", base, source.extension, 90), 0) << name;
      // A result of 0 would also fit an archive without numbers, so at least one mark must be set.
      EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [](int16_t m) { return m != 0; })) << name;
    }
  }
}

TEST(Road, EveryPrintableTypeOfTheDemoOpensWithItsCountAndTexts) {
  struct Case {
    const char* keys;  // the menu choice and, for types 4 and 5, the size or guarantee
    std::vector<const char*> files;
    int combinations;
    const char* typeLine;
  } cases[] = {
      // This line reaches column 81: its last character is cut at the screen's edge.
      {"3", {"COND15.CH", "COND15.CI"}, 10, "Da Zefo! versione [Marcatto!]  Tipo [Condizionato"},
      {"45", {"CONDOT5.O5I"}, 6, "Da Zefo! versione [Zefo! 2.Xx]  Tipo [Condotto]"},
      {"41", {"CONDOT10.O1I"}, 3, "Da Zefo! versione [Zefo! 2.Xx]  Tipo [Condotto]"},
      {"53", {"NGAR3.N3I"}, 5, "Da Zefo! versione [Zefo! 2.Xx]  Tipo [Ridotto N-]"},
      {"6", {"CAPO.GI"}, 6, "Da Zefo! versione [Zefo! 2.Xx]  Tipo [Capog. Man]"},
  };
  for (const Case& c : cases) {
    ScriptPlatform p;
    // Only this row's files are copied, which leaves a single name in the list for the fixed click
    // to hit.
    for (const char* file : c.files)
      p.writeFile(std::string("SISTEMI/") + file, demoFile(std::string("SISTEMI/") + file));
    p.keys(c.keys).key(kKeyEnter);
    p.click(11, 4);  // the only name, right-aligned in the first cell of the list
    p.then([&c](ScriptPlatform& s) {
      const std::string count = "Numero globale bollette da stampare [" + std::to_string(c.combinations) + "]";
      // The length read is that of the expected text, closing bracket included, so a count of 10
      // cannot pass for 1.
      EXPECT_EQ(s.text(32, 5, static_cast<int>(count.size())), count) << c.keys << "\n" << s.screenDump();
      EXPECT_EQ(s.text(32, 3, static_cast<int>(std::strlen(c.typeLine))), c.typeLine) << c.keys;
      const std::string last = "a:    [" + std::to_string(c.combinations) + "]";
      EXPECT_EQ(s.text(59, 10, static_cast<int>(last.size())), last) << "lastSlip is the count";
    });
    p.key(kKeyEscape).key(kKeyEscape);
    ScriptResult r = p.run([&] { runProgram(p, {}); });
    EXPECT_TRUE(r.exited) << c.keys;
    EXPECT_EQ(r.status, 0) << c.keys;
  }
}

}  // namespace
}  // namespace marcatto
