/*
 * Runs the help window, the loader and the printout against scripted keys, clicks, files and
 * printers. A test first queues its script, with checks placed between the inputs, and then makes
 * the blocking call, during which the script plays; input queued after the call would come too
 * late. Most scripts therefore end with the key that closes the viewer. The printed bytes and the
 * restored screen are compared after the call has returned.
 */
#include "ui/help_viewer.h"

#include <gtest/gtest.h>

#include "support/script_platform.h"
#include "ui/events.h"
#include "ui/frame.h"

namespace marcatto {
namespace {

// The number in each line is its index from 0, so the text in the viewer's top row tells the
// scroll position.
std::string numberedLines(int count, const char* end = "\r\n") {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "Riga %02d", i);
    text += line;
    text += end;
  }
  return text;
}

class HelpViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drawDesktop(ui);
    p.writeFile("HELP/QUARANTA.HLG", numberedLines(40));
    p.writeFile("HELP/CINQUE.HLG", numberedLines(5));
  }
  // Checks, when the script gets there, which line the viewer's first row shows.
  void expectFirstLine(int line) {
    // The check runs later, inside help(), so line is captured by value.
    p.then([line](ScriptPlatform& s) {
      char expected[16];
      std::snprintf(expected, sizeof expected, "Riga %02d", line);
      EXPECT_EQ(s.text(5, 4, 7), expected) << s.screenDump();
    });
  }
  // Plays the queued script while showHelp runs. The start value -9 is not a result of showHelp,
  // so a call that never finished cannot pass for one that did.
  int help(const char* topic) {
    int result = -9;
    ScriptResult r = p.run([&] { result = showHelp(ui, "HELP", topic, "HLG", "AIUTO SU:"); });
    EXPECT_TRUE(r.returned) << p.screenDump();
    return result;
  }

  // ui is built from p and settings, so both must be declared before it.
  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};
};

TEST_F(HelpViewerTest, TitleAndFirstPage) {
  p.then([](ScriptPlatform& s) {
    EXPECT_EQ(s.text(23, 2, 35), "\xB4 AIUTO SU: QUARANTA  \x1E \x1F \x18 \x19 ESC \xC3");
    EXPECT_EQ(s.text(5, 20, 7), "Riga 16");
    EXPECT_EQ(s.text(5, 21, 7), "       ") << "17 lines a page";
    EXPECT_EQ(s.attributeAt(5, 4), 0x2E);
  });
  p.key(27);
  EXPECT_EQ(help("QUARANTA"), 0);
}

// With 40 lines and pages of 17 the last position is 23, where the 30 steps down must stop. Paging
// up then gives 6 and 0, paging down 17 and 23; 13 steps up lead to 10, and a page up from there
// stops at 0.
TEST_F(HelpViewerTest, ScrollingByKeys) {
  for (int i = 0; i < 30; ++i) p.key(kEventLineDown);
  expectFirstLine(23);
  p.key(kEventPageUp).key(kEventPageUp);
  expectFirstLine(0);
  p.key(kEventPageDown);
  expectFirstLine(17);
  p.key(kEventPageDown);
  expectFirstLine(23);
  for (int i = 0; i < 13; ++i) p.key(kEventLineUp);
  expectFirstLine(10);
  p.key(kEventPageUp);
  expectFirstLine(0);
  p.key(27);
  EXPECT_EQ(help("QUARANTA"), 0);
}

TEST_F(HelpViewerTest, ScrollingByClickingTheTitleGlyphs) {
  // Title row: the glyphs stand at columns 45, 47, 49 and 51, "ESC" at 53.
  p.click(47, 2).click(47, 2);
  expectFirstLine(2);
  p.click(51, 2);
  expectFirstLine(19);
  p.press(45, 2).pause(1).pause(1).release();  // held: it repeats
  expectFirstLine(16);
  p.click(54, 2);
  EXPECT_EQ(help("QUARANTA"), 0);
}

TEST_F(HelpViewerTest, ShortTextIgnoresScrolling) {
  p.key(kEventLineDown).key(kEventPageDown);
  expectFirstLine(0);
  p.then([](ScriptPlatform& s) {
    EXPECT_EQ(s.text(5, 8, 7), "Riga 04");
    EXPECT_EQ(s.text(5, 9, 7), "       ");
  });
  p.key(27);
  EXPECT_EQ(help("CINQUE"), 0);
}

TEST_F(HelpViewerTest, ScreenIsPutBack) {
  // Copied out because the console's cells change while the viewer runs.
  std::vector<uint8_t> before(p.console().screenCells(), p.console().screenCells() + Console::kCellBytes);
  p.key(27);
  help("QUARANTA");
  EXPECT_TRUE(std::equal(before.begin(), before.end(), p.console().screenCells()));
}

TEST_F(HelpViewerTest, AwkwardFiles) {
  // A missing last line end, a line of 89 characters that continues in the next row, control bytes
  // shown as characters, bare LFs, and text after Ctrl+Z that must not appear. The NUL case gives
  // its length, as a plain literal would end at the NUL. The Ctrl+Z literal is split because the
  // "d" after it would be read as one more hex digit.
  struct Case {
    const char* name;
    std::string bytes;
    int row;               // a row to look at
    std::string expected;  // its first characters
  } cases[] = {
      {"NOEND", "Ultima riga senza fine", 4, "Ultima riga senza fine"},
      {"LUNGA", std::string(79, 'a') + std::string(10, 'b') + "\n", 5, "bbbbbbbbbb "},
      {"NUL", std::string("A\0B\x1B[2J\x07", 8) + "\n", 4, std::string("A\0B\x1B[2J\x07 ", 9)},
      {"BARELF", "uno\ndue\ntre", 6, "tre"},
      {"CTRLZ",
       "prima\r\n\x1A"
       "dopo\r\n",
       5, "     "},
  };
  for (const Case& c : cases) {
    p.writeFile(std::string("HELP/") + c.name + ".HLG", c.bytes);
    p.then([&c](ScriptPlatform& s) {
      EXPECT_EQ(s.text(5, c.row, static_cast<int>(c.expected.size())), c.expected) << c.name << "\n" << s.screenDump();
    });
    p.key(27);
    EXPECT_EQ(help(c.name), 0) << c.name;
  }
}

TEST_F(HelpViewerTest, AtMost999LinesAreRead) {
  p.writeFile("HELP/MILLE.HLG", numberedLines(1200, "\n"));
  std::vector<TextLine> lines;
  p.run([&] { EXPECT_EQ(loadTextLines(ui, "HELP\\MILLE.HLG", lines), 999); });
  EXPECT_EQ(lines.size(), 999u);
}

// The loader's message lands at the top left of the box's interior, cell (4, 3). The empty file
// opens the viewer with 0 rows, so the error box appears, key 13 closes it, and showHelp still
// returns 0.
TEST_F(HelpViewerTest, MissingOrEmptyText) {
  p.run([&] { EXPECT_EQ(showHelp(ui, "HELP", "MANCA", "HLG", "AIUTO SU:"), -1); });
  EXPECT_EQ(p.text(4, 3, 27), "Errore in lettura del testo") << "the box stays with its message";
  p.writeFile("HELP/VUOTO.HLG", "");
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(4, 21, 15), "Chiamata errata"); });
  p.key(13);
  EXPECT_EQ(help("VUOTO"), 0);
}

TEST_F(HelpViewerTest, PrintingAfterManualeAndCtrlN) {
  p.writeFile("HELP/MANUALE.ERG", "Premi Ctrl+N per stampare\r\n");
  p.writeFile("HELP/DUE.HLG", "uno\r\ndue\r\n");
  for (uint8_t forceCr : {kYes, kNo}) {
    settings.slip.forceCarriageReturn = forceCr;
    settings.slip.lptPort = 1;
    // Both rounds print to the same device, so the first printout must be dropped.
    p.device(PortKind::Lpt, 1).received.clear();
    // The last 27 closes the viewer. Only the confirmed request may print, so exactly one copy is
    // expected.
    p.key(14).key(14).key(14).key(27).key(27);  // print, confirm; print, refuse
    help("DUE");
    std::string expected = isYes(forceCr) ? "uno\n\rdue\n\r" : "uno\ndue\n";
    const auto& got = p.device(PortKind::Lpt, 1).received;
    EXPECT_EQ(std::string(got.begin(), got.end()), expected) << "forceCarriageReturn " << forceCr;
    // Port setting 1 selects device 1; device 0 must stay untouched.
    EXPECT_TRUE(p.device(PortKind::Lpt, 0).received.empty());
  }
}

// A printer that lets a long help text down mid-way: the box comes in the
// printout's own job, a stall keeps the rest for the operator's answer,
// and a failure or Escape ends the printout there, leaving the screen as
// it was.
TEST_F(HelpViewerTest, PrintoutOnMisbehavingPrinters) {
  enum class Fault { FailWrite, Stall };
  struct Case {
    const char* what;
    Fault fault;
    uint64_t stallMs;
    int waitMs;  // script time before the operator's key
    int key;
    bool box;
    size_t printed;  // bytes of the 20,000 that reached the printer
  };
  // The 5,000-byte limit falls in the second block read from the file. A stall that ends lets all
  // 20,000 bytes through; with Escape or a write error the count stays at 5,000. After only 1 s of
  // stalling the box is not up yet, and Escape must work without it.
  const Case kCases[] = {
      {"write error after 5,000 bytes", Fault::FailWrite, 0, 0, 'x', true, 5000},
      {"stall of 8 s, a key on the box", Fault::Stall, 8000, 6000, 'x', true, 20000},
      {"stall for good, Escape on the box", Fault::Stall, UINT64_MAX, 6000, kKeyEscape, true, 5000},
      {"stall for good, Escape after 1 s", Fault::Stall, UINT64_MAX, 1000, kKeyEscape, false, 5000},
  };
  std::string text;
  // The loop stops at 20,006 bytes, as each line has 7; the cut and the added LF make it exactly
  // 20,000.
  for (int i = 0; text.size() < 20000; ++i) text += "riga " + std::to_string(i % 10) + "\n";
  text.resize(19999);
  text += "\n";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh platform for each case, so no fault, printed byte or log entry carries over.
    ScriptPlatform q;
    PrintSettings s;
    Ui u{q, s};
    drawDesktop(u);
    q.writeFile("HELP/LUNGO.HLG", text);
    const std::vector<uint8_t> screen(q.console().screenCells(), q.console().screenCells() + Console::kCellBytes);
    MemoryDevice& lpt1 = q.device(PortKind::Lpt, 0);
    if (c.fault == Fault::FailWrite) lpt1.failAfter = 5000;
    if (c.fault == Fault::Stall) {
      lpt1.stallAfter = 5000;
      lpt1.stallMs = c.stallMs;
    }
    bool box = false;
    uint64_t keyAt = 0, answeredAt = 0;
    // The screen is looked at just before the key is pressed, so box tells whether the operator
    // had the message to answer.
    q.pause(c.waitMs).then([&](ScriptPlatform& sp) {
      box = sp.text(4, 21, 25) == "La stampante non risponde";
      keyAt = sp.now();
    });
    q.key(c.key);
    int result = -9;
    EXPECT_TRUE(q.run([&] {
                   result = printTextFile(u, "HELP", "LUNGO", "HLG");
                   answeredAt = q.now();
                 }).returned)
        << q.screenDump();
    EXPECT_TRUE(q.scriptSpent());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(box, c.box) << q.screenDump();
    // Comparing with the start of the text also shows that no byte was lost, doubled or moved
    // around the stall.
    EXPECT_EQ(std::string(lpt1.received.begin(), lpt1.received.end()), text.substr(0, c.printed));
    if (c.key == kKeyEscape) {
      EXPECT_LE(answeredAt - keyAt, 100u) << "Escape answered at once";
    }
    EXPECT_TRUE(std::equal(screen.begin(), screen.end(), q.console().screenCells())) << q.screenDump();
    // The log entry carries the job's title, which printTextFile builds from the topic.
    if (c.box) {
      EXPECT_NE(q.readFile("MARCATTO.LOG").value_or("").find(": stampa del testo LUNGO: "), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace marcatto
