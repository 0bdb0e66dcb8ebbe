/*
 * Drives the program from its start with scripted keys and clicks and checks the screen cells, the
 * exit status and the line for the standard error. Steps are queued on a ScriptPlatform before the
 * run; a then() step looks at the screen at its place in the queue, between the inputs around it.
 * Scripts that reach the menu finish with an input that leaves it, so a normal run ends with
 * status 0. Tests with a table of cases make a new platform for each, so no screen, file or key
 * carries over.
 */
#include <gtest/gtest.h>

#include "driver/program.h"
#include "support/script_platform.h"
#include "ui/events.h"

namespace marcatto {
namespace {

class MainMenuTest : public ::testing::Test {
 protected:
  // Call it after the script is queued: it runs the program to its end, and later steps would come
  // too late.
  ScriptResult start(std::vector<std::string> arguments = {}) {
    return p.run([&] { runProgram(p, arguments); });
  }
  ScriptPlatform p;
};

// The value is cut to 16 signed bits: 65543 is 65536 + 7 and gives 7, 32768 turns into -32768, and
// -65535 + 65536 gives 1. For 99999999999 the remainder modulo 65536 is 59391, which reads as
// -6145, so the digits must be gathered in more than 32 bits.
TEST(LeadingNumber, ReadsLikeAtoiIntoSixteenBits) {
  struct Case {
    const char* argument;
    int value;
  } cases[] = {{"7", 7}, {"11", 11}, {"07x", 7},   {"-3", -3},        {"  12", 12},  {"abc", 0},
               {"", 0},  {"+5", 5},  {"65543", 7}, {"32768", -32768}, {"-65535", 1}, {"99999999999", -6145}};
  for (const Case& c : cases) EXPECT_EQ(leadingNumber(c.argument), c.value) << c.argument;
}

TEST_F(MainMenuTest, MenuTextAndColours) {
  p.then([](ScriptPlatform& s) {
    EXPECT_EQ(s.text(22, 5, 39), "\xDA\xC4\xC4\xC4\xC4\xC4\xB4 Quale vuoi stampare  ESC \xC3\xC4\xC4\xC4\xC4\xBF");
    const char* rows[] = {
        "",
        "         Marcatto! v.2.08",
        "",
        "  1  Numeri introdotti manualmente",
        "  2  Ridotti (Normali/Mixed)",
        "  3  Condizionati",
        "  4  Condotti  (in bolletta X)",
        "  5  N-  (a garanzia X)",
        "  6  Capogioco manuale",
        "",
    };
    // The frame covers columns 22 to 60 and rows 5 to 16, which leaves 37 columns and 10 rows
    // inside. Padding each row to the full width also catches stray characters after the text.
    for (int i = 0; i < 10; ++i) {
      std::string expected = rows[i];
      expected.resize(37, ' ');
      EXPECT_EQ(s.text(23, 6 + i, 37), expected) << "row " << 6 + i;
    }
    EXPECT_EQ(s.attributeAt(30, 9), 0x7E) << "yellow on light grey";
    // Column 61 and row 17 lie just outside the right and bottom edges of the frame, where the
    // shadow falls.
    EXPECT_EQ(s.attributeAt(61, 10), 0x07) << "shadow";
    EXPECT_EQ(s.attributeAt(23, 17), 0x07);
    EXPECT_EQ(s.console().charAt(10, 10), 0xB0) << "desktop around it";
  });
  p.key(27);
  ScriptResult r = start();
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
}

// Every way out must pass through terminate, recognised by the cleared screen and cursor shape 2
// as well as by the status.
TEST_F(MainMenuTest, WaysOut) {
  struct Case {
    const char* what;
    std::function<void(ScriptPlatform&)> script;
  } cases[] = {
      {"Escape", [](ScriptPlatform& s) { s.key(27); }},
      {"F10", [](ScriptPlatform& s) { s.key(kKeyF10); }},
      {"Ctrl+O", [](ScriptPlatform& s) { s.key(15); }},
      {"click F10_Uscita", [](ScriptPlatform& s) { s.click(72, 25); }},
      {"click ESC", [](ScriptPlatform& s) { s.click(52, 5); }},
      {"Enter on F10_Uscita", [](ScriptPlatform& s) { s.move(75, 25).key(13); }},
  };
  for (const Case& c : cases) {
    ScriptPlatform s;
    c.script(s);
    ScriptResult r = s.run([&] { runProgram(s, {}); });
    EXPECT_TRUE(r.exited) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    // This cell held the n of "(in bolletta X)" while the menu was up, so a space here shows that
    // the window was really cleared.
    EXPECT_EQ(s.console().charAt(40, 12), ' ') << c.what << ": the screen is cleared";
    EXPECT_EQ(s.console().cursorShape(), 2) << c.what;
  }
}

TEST_F(MainMenuTest, IgnoredEventsLeaveTheMenu) {
  // The last click leaves the pointer at column 40, row 20, away from any button, so the Enter
  // after it has nothing to press.
  p.key('x').key(kKeyF5).click(5, 1).click(40, 20).key(13);
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(23, 9, 34), "  1  Numeri introdotti manualmente"); });
  p.key(27);
  ScriptResult r = start();
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
}

TEST_F(MainMenuTest, F1ShowsGoPrintAndLeavesTheMenuAsItWas) {
  p.writeFile("HELP/GO_PRINT.HLG", "Aiuto della stampa\r\n");
  std::vector<uint8_t> menu;
  // Copies the whole screen before the help opens; the later comparison therefore covers the
  // desktop and the bars as well as the menu window.
  p.pause(1).then([&](ScriptPlatform& s) {
    menu.assign(s.console().screenCells(), s.console().screenCells() + Console::kCellBytes);
  });
  p.key(kKeyF1);
  p.then([](ScriptPlatform& s) {
    EXPECT_EQ(s.text(5, 4, 18), "Aiuto della stampa");
    EXPECT_EQ(s.text(25, 2, 18), "AIUTO SU: GO_PRINT");
  });
  p.key(27);
  p.then([&](ScriptPlatform& s) {
    EXPECT_TRUE(std::equal(menu.begin(), menu.end(), s.console().screenCells())) << s.screenDump();
  });
  p.click(4, 25);  // F1_Aiuto on the key bar
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(25, 2, 18), "AIUTO SU: GO_PRINT"); });
  // The first Escape closes the help, the second leaves the menu.
  p.key(27).key(27);
  ScriptResult r = start();
  EXPECT_TRUE(r.exited);
}

// A lone number above 10 is refused, so 11 ends with status 1, while 99 passes because a second
// argument follows it. Text that is not a number, no argument and three arguments all leave
// adapter code 0.
TEST_F(MainMenuTest, CommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    // True when the start itself is refused. The other cases exit too, but through the Escape
    // queued for the menu, and so with status 0.
    bool exits;
    int status;
    int adapter;
  } cases[] = {
      {{"7"}, false, 0, 7},        {{"8"}, false, 0, 8},      {{"0"}, false, 0, 0}, {{"video"}, false, 0, 0},
      {{}, false, 0, 0},           {{"7", "3"}, false, 0, 7}, {{"11"}, true, 1, 0}, {{"7", "3", "5"}, false, 0, 0},
      {{"99", "2"}, false, 0, 99},
  };
  for (const Case& c : cases) {
    ScriptPlatform s;
    s.key(27);
    ScriptResult r = s.run([&] { runProgram(s, c.arguments); });
    std::string label = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_TRUE(r.exited) << label;
    EXPECT_EQ(r.status, c.exits ? c.status : 0) << label;
    if (c.exits) {
      EXPECT_EQ(s.text(1, 2, 25), " Modalita' grafica errata") << label;
      EXPECT_FALSE(r.stderrLine.empty());
    } else {
      EXPECT_EQ(s.adapterCode(), c.adapter) << label;
    }
  }
}

// The comparison is exact: lower case or a trailing space keeps the normal colours. 0x72 and 0x70
// share the light grey background and differ only in the letter's colour, green against black.
TEST_F(MainMenuTest, LcdModeOnlyForExactlyLCD) {
  for (const char* video : {"LCD", "lcd", "LCD "}) {
    ScriptPlatform s;
    s.setEnv("VIDEO", video);
    uint8_t letter = 0;
    s.then([&](ScriptPlatform& sp) { letter = sp.attributeAt(3, 1); });
    s.key(27);
    s.run([&] { runProgram(s, {}); });
    EXPECT_EQ(letter, std::string(video) == "LCD" ? 0x72 : 0x70) << video;
  }
}

TEST_F(MainMenuTest, NoMouseShowsItsTextAndEndsWithStatusOne) {
  p.mousePresent = false;
  p.writeFile("HELP/NO_MOUSE.ERG", "Serve il mouse.\r\n");
  // Answers the message box; without a mouse the menu is never reached, so no Escape is queued.
  p.key('x');
  ScriptResult r = start();
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(p.text(21, 5, 17), "  Serve il mouse.") << "the box stays";
  EXPECT_NE(r.stderrLine.find("mouse"), std::string::npos);
}

// Without its HELP file the operator still reads why the program ends, and
// the standard error says which file is missing.
TEST_F(MainMenuTest, NoMouseWithoutItsTextShowsTheBuiltInOne) {
  p.mousePresent = false;
  p.setEnv("TERM", "vt100");
  p.key('x');
  ScriptResult r = start();
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(p.text(21, 5, 19), "  MOUSE NON TROVATO");
  // \x97 is the letter ù in code page 437, the character set of the screen cells.
  EXPECT_EQ(p.text(21, 8, 27), "  senza non pu\x97 funzionare.");
  EXPECT_NE(r.stderrLine.find("TERM=vt100"), std::string::npos) << r.stderrLine;
  EXPECT_NE(r.stderrLine.find("HELP/NO_MOUSE.ERG manca: mostrato il testo interno"), std::string::npos) << r.stderrLine;
}

// A damaged Ridotto header is said with its path, and the menu comes back;
// it used to ask for 0 or -5 numbers that could never be given.
TEST(MainMenuRidotto, ADamagedHeaderIsSaidAndTheMenuComesBack) {
  // A sound header that each case spoils in one respect, so the message can be traced to that
  // field or to the length.
  RidottoHeader good;
  good.guarantee = 2;
  good.coverage = 1;
  good.numbersCount = 6;
  good.combinationCount = 1;
  struct Case {
    const char* what;
    int16_t numbers;
    int32_t combinations;
    size_t length;
    const char* said;
  };
  // The full header is 52 bytes. The first case keeps sound values and cuts the file; the others
  // keep the length and put one number out of range, 91 being just past the upper limit of 90.
  const Case cases[] = {
      {"cut to 20 bytes", 6, 1, 20, "Intestazione danneggiata [SISTEMI\\RID6.RH]: 20 byte su 52"},
      {"-5 numbers", -5, 1, 52, "Intestazione danneggiata [SISTEMI\\RID6.RH]: -5 numeri (1-90)"},
      {"91 numbers", 91, 1, 52, "Intestazione danneggiata [SISTEMI\\RID6.RH]: 91 numeri (1-90)"},
      {"-3 combinations", 6, -3, 52, "Intestazione danneggiata [SISTEMI\\RID6.RH]: -3 combinazioni"},
  };
  for (const Case& c : cases) {
    ScriptPlatform p;
    RidottoHeader header = good;
    header.numbersCount = c.numbers;
    header.combinationCount = c.combinations;
    const auto bytes = encodeRidottoHeader(header);
    p.writeFile("SISTEMI/RID6.RH", std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.length)));
    // The length is given because the first byte is zero and would otherwise end the string. The
    // index holds one combination of six numbers closed by 0xFE, matching the sound header, so the
    // fault can only come from the header.
    p.writeFile("SISTEMI/RID6.RI", std::string("\x00\x01\x02\x03\x04\x05\xFE\x63", 8));
    p.key('2').key(kKeyEnter).click(11, 4);
    p.then([&c](ScriptPlatform& s) {
      EXPECT_NE(s.rowText(21).find(c.said), std::string::npos) << c.what << "\n" << s.screenDump();
    });
    // Closes the message; the menu title must then be back, which shows that the program went on
    // instead of ending.
    p.key(kKeyEnter);
    p.then([&c](ScriptPlatform& s) {
      EXPECT_EQ(s.text(28, 5, 24), "\xB4 Quale vuoi stampare  E") << c.what << "\n" << s.screenDump();
    });
    p.key(kKeyEscape);
    ScriptResult r = p.run([&] { runProgram(p, {}); });
    EXPECT_TRUE(r.exited) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    // A refused system must not send a single byte to the first parallel printer.
    EXPECT_TRUE(p.device(PortKind::Lpt, 0).received.empty()) << c.what;
  }
}

TEST_F(MainMenuTest, MenuReloadsTheSavedSettings) {
  PrintSettings saved;
  saved.slip.stakes[kAmbo] = 4000;
  SettingsBytes b = encodeSettings(saved);
  p.writeFile("MARCATTO.PRN", std::string(b.begin(), b.end()));
  Program program(p);
  p.key(27);
  // mainMenu is called directly on a Program owned by the test, so its settings can still be read
  // after the run has ended.
  p.run([&] { mainMenu(program); });
  EXPECT_EQ(program.settings.slip.stakes[kAmbo], 4000);
}

}  // namespace
}  // namespace marcatto
