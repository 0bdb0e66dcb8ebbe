#include "dotmatrix/screen_printout.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/script_platform.h"
#include "ui/events.h"
#include "ui/frame.h"

namespace marcatto {
namespace {

// What a list cell holds before the printout: a letter that names its place,
// so a shifted or clipped rectangle shows up in the bytes.
uint8_t patternAt(int column, int row) { return static_cast<uint8_t>('a' + (column * 7 + row) % 26); }

// Cells whose bytes the printer must not get as they are, and one it must.
struct OddCell {
  int column, row;
  uint8_t held, printed;
};
constexpr OddCell kOddCells[] = {
    {2, 3, 0x00, ' '},                          // first cell of the rectangle
    {40, 10, 0x07, ' '},                        // a bell would ring the printer
    {41, 10, 0xC4, 0xC4},                       // a frame line
    {42, 10, 0xDB, ' '},                        // a full block
    {43, 10, 0xDA, 0xDA},                       // the last byte sent as it is
    {44, 10, 0x1F, ' '},  {45, 10, 0xDF, ' '},  // the mark character
    {78, 20, 0xFF, ' '},                        // last cell of the rectangle
    {77, 20, ' ', ' '},                         // trailing blanks are sent, never trimmed
};

class ScreenPrintoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drawDesktop(ui);
    p.writeFile("HELP/ACCENDI.ERG", "Accendi la stampante\r\ne premi Ctrl+N\r\n");
    Console& c = ui.console();
    for (int row = 1; row <= Console::kRows; ++row) {
      for (int column = 1; column <= Console::kColumns; ++column) c.putCell(column, row, patternAt(column, row), 0x70);
    }
    for (const OddCell& odd : kOddCells) c.putChar(odd.column, odd.row, odd.held);
  }
  std::string expectedChooserPrintout(bool forceCr) const {
    std::string out;
    for (int row = 3; row <= 20; ++row) {
      std::string line;
      for (int column = 2; column <= 78; ++column) line.push_back(static_cast<char>(patternAt(column, row)));
      for (const OddCell& odd : kOddCells) {
        if (odd.row == row) line[static_cast<size_t>(odd.column - 2)] = static_cast<char>(odd.printed);
      }
      out += line + (forceCr ? "\n\r" : "\n");
    }
    return out;
  }
  int16_t print(int left, int top, int right, int bottom) {
    int16_t result = -9;
    ScriptResult r = p.run([&] { result = printScreenRegion(ui, left, top, right, bottom); });
    EXPECT_TRUE(r.returned) << p.screenDump();
    return result;
  }
  std::string printed(int port) {
    const std::vector<uint8_t>& got = p.device(PortKind::Lpt, port).received;
    return std::string(got.begin(), got.end());
  }

  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};
};

TEST_F(ScreenPrintoutTest, ChooserRectangleAsEighteenLinesOfSeventySevenBytes) {
  for (uint8_t forceCr : {kNo, kYes}) {
    settings.slip.forceCarriageReturn = forceCr;
    settings.slip.lptPort = 2;
    p.device(PortKind::Lpt, 2).received.clear();
    p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(23, 5, 20), "Accendi la stampante") << s.screenDump(); });
    p.key(kEventPrint);
    EXPECT_EQ(print(2, 3, 78, 20), 0);
    const std::string got = printed(2);
    EXPECT_EQ(got, expectedChooserPrintout(isYes(forceCr))) << "forceCarriageReturn " << forceCr;
    EXPECT_EQ(got.size(), 18u * (77 + (isYes(forceCr) ? 2 : 1)));
    EXPECT_TRUE(printed(0).empty());
    EXPECT_EQ(p.device(PortKind::Lpt, 2).jobsEnded, isYes(forceCr) ? 2 : 1) << "one job per printout";
  }
  EXPECT_EQ(ui.console().charAt(20, 4), patternAt(20, 4)) << "the box has put the list back";
}

TEST_F(ScreenPrintoutTest, OnlyASecondCtrlNPrints) {
  const int answers[] = {kEventEscape, kKeyEnter, 'n', ' ', kEventHelp, kEventLineDown};
  for (int answer : answers) {
    p.key(answer);
    EXPECT_EQ(print(2, 3, 78, 20), 27) << "answer " << answer;
  }
  EXPECT_TRUE(printed(0).empty());
  EXPECT_EQ(p.device(PortKind::Lpt, 0).jobsEnded, 0);
}

TEST_F(ScreenPrintoutTest, UnreadableTextOrPrinterNotReadyPrintsNothing) {
  p.device(PortKind::Lpt, 0).statusByte = 0x18;  // busy, I/O error
  p.setEnv("MARCATTO_LPT1", "/dev/usb/lp0");
  p.key(kEventPrint).then([](ScriptPlatform& s) {
    EXPECT_EQ(s.text(4, 21, 48), "La stampante non risponde, oppure \x8A occupata ...") << s.screenDump();
  });
  p.key(kKeyEnter);
  EXPECT_EQ(print(2, 3, 78, 20), 27);
  EXPECT_EQ(p.readFile("MARCATTO.LOG"), "2026-12-25 15:04:05 LPT1 /dev/usb/lp0: copia dello schermo: stato 0x18\n");
  p.device(PortKind::Lpt, 0).statusByte = kPrinterReady;
  settings.slip.lptPort = 9;  // an edited settings file names no printer
  p.key(kEventPrint).key(kKeyEnter);
  EXPECT_EQ(print(2, 3, 78, 20), 27);
  settings.slip.lptPort = 0;
  std::filesystem::remove(p.root() + "/HELP/ACCENDI.ERG");
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(4, 21, 27), "Errore in lettura del testo") << s.screenDump(); });
  p.key(kEventPrint).key(kEventPrint);
  EXPECT_EQ(print(2, 3, 78, 20), 27);
  EXPECT_TRUE(printed(0).empty());
}

TEST(ScreenRegionBytes, RectangleEdges) {
  Console c;
  c.putChar(1, 1, 'A');
  c.putChar(80, 25, 'Z');
  c.putChar(79, 25, 0xB1);
  EXPECT_EQ(screenRegionBytes(c, 1, 1, 1, 1, false), std::vector<uint8_t>({'A', '\n'}));
  EXPECT_EQ(screenRegionBytes(c, 79, 24, 80, 25, true),
            std::vector<uint8_t>({' ', ' ', '\n', '\r', 0xB1, 'Z', '\n', '\r'}));
}

// A printer that lets the printout down mid-way: the box comes in the
// printout's own job, a stall keeps the rest for the operator's answer,
// Escape gives it up at once and leaves the list as it was.
TEST_F(ScreenPrintoutTest, MisbehavingPrinters) {
  enum class Fault { FailWrite, Stall };
  struct Case {
    const char* what;
    Fault fault;
    uint64_t stallMs;
    int waitMs;  // script time before the operator's key
    int key;
    bool box;
    int16_t result;
    size_t printed;  // bytes of the 1,404 that reached the printer
  };
  const Case kCases[] = {
      {"write error after 500 bytes", Fault::FailWrite, 0, 0, 'x', true, 27, 500},
      {"stall of 8 s, a key on the box", Fault::Stall, 8000, 6000, 'x', true, 0, 1404},
      {"stall for good, Escape on the box", Fault::Stall, UINT64_MAX, 6000, kKeyEscape, true, 27, 500},
      {"stall for good, Escape after 1 s", Fault::Stall, UINT64_MAX, 1000, kKeyEscape, false, 27, 500},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScriptPlatform q;
    PrintSettings s;
    Ui u{q, s};
    q.writeFile("HELP/ACCENDI.ERG", "Accendi\r\n");
    std::vector<uint8_t> list(q.console().screenCells(), q.console().screenCells() + Console::kCellBytes);
    MemoryDevice& lpt1 = q.device(PortKind::Lpt, 0);
    if (c.fault == Fault::FailWrite) lpt1.failAfter = 500;
    if (c.fault == Fault::Stall) {
      lpt1.stallAfter = 500;
      lpt1.stallMs = c.stallMs;
    }
    bool box = false;
    uint64_t keyAt = 0, answeredAt = 0;
    q.key(kEventPrint).pause(c.waitMs).then([&](ScriptPlatform& sp) {
      box = sp.text(4, 21, 25) == "La stampante non risponde";
      keyAt = sp.now();
    });
    q.key(c.key);
    int16_t result = -9;
    EXPECT_TRUE(q.run([&] {
                   result = printScreenRegion(u, 2, 3, 78, 20);
                   answeredAt = q.now();
                 }).returned)
        << q.screenDump();
    EXPECT_TRUE(q.scriptSpent());
    EXPECT_EQ(box, c.box) << q.screenDump();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(lpt1.received.size(), c.printed);
    if (c.key == kKeyEscape) {
      EXPECT_LE(answeredAt - keyAt, 100u) << "Escape answered at once";
    }
    EXPECT_TRUE(std::equal(list.begin(), list.end(), q.console().screenCells())) << q.screenDump();
    if (c.box) {
      EXPECT_NE(q.readFile("MARCATTO.LOG").value_or("").find(": copia dello schermo: "), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace marcatto
