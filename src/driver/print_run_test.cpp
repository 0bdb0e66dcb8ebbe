#include "driver/print_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "dotmatrix/dotmatrix_setup_screen.h"
#include "dotmatrix/slip_bytes.h"
#include "driver/program.h"
#include "driver/system_opening.h"
#include "printcontrol/slip_preview_window.h"
#include "serialslip/serial_slip.h"
#include "support/script_platform.h"
#include "support/test_bytes.h"
#include "ui/events.h"

namespace marcatto {
namespace {

// The slip numbered n carries combinations[n - 1], as runPrint counts from 1. The pause is
// switched off in SetUp, so a test without keys runs through.
class PrintRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program.settings.slip.pauseEachSlip = kNo;
    combinations = {{1, 2}, {3, 4, 5}, {6}, {7, 8, 9, 10}, {11, 12}, {13, 14, 15}};
  }
  // Opens the combinations as a Capogioco system and runs the print.
  ScriptResult run() {
    // The file is written only now, so a test may replace combinations up to this call. The system
    // is opened by hand, without openChosenSystem, so lastSlip keeps the value the test gave it.
    p.writeFile("SISTEMI/PROVA.GI", indexBytes(combinations));
    program.system.systemType = kCapogioco;
    program.system.systemName = "PROVA";
    program.system.indexStream = openIndexStream(p.files(), "SISTEMI\\PROVA.GI");
    return p.run([&] { runPrint(program); });
  }
  // The bytes a slip of these numbers should send, built independently of the run.
  std::string expectedSlip(std::vector<int> numbers, int32_t slipNumber) {
    // The image is new for each call, while runPrint uses one image and one stream for the whole
    // run; a number left over from an earlier slip would therefore show as a difference. The
    // settings are read at the time of the call, so they must already be those of the run.
    SlipImage image;
    composeSlipFields(image, program.settings);
    std::vector<uint8_t> bytes(numbers.begin(), numbers.end());
    markSlipNumbers(image, bytes, static_cast<int>(bytes.size()));
    std::vector<uint8_t> out =
        slipBytes(image, program.settings, program.settings.slip.printDirection, slipNumber, "PROVA", "2.08");
    return std::string(out.begin(), out.end());
  }
  std::string printed() {
    const auto& r = p.device(PortKind::Lpt, 0).received;
    return std::string(r.begin(), r.end());
  }
  std::string progress() {  // the progress window's rows
    std::string text;
    // Columns 36 to 77 are 42 wide, the same window that runPrint selects. The bar after each row
    // keeps a search from matching text that runs from one row into the next.
    for (int row = 16; row <= 21; ++row) text += p.text(36, row, 42) + "|";
    return text;
  }

  ScriptPlatform p;
  // Declared after the platform it refers to, so it is built later and destroyed first.
  Program program{p};
  std::vector<std::vector<int>> combinations;
};

// Slips 1 and 2 are read and skipped, because the stream can reach the third combination only by
// passing them. The copies of a slip come out together, 3 3 4 4 5 5, and the sixth combination is
// not reached.
TEST_F(PrintRunTest, RangeAndCopies) {
  program.settings.slip.firstSlip = 3;
  program.settings.slip.lastSlip = 5;
  program.values.repetitions = 2;
  ScriptResult r = run();
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(printed(), expectedSlip({6}, 3) + expectedSlip({6}, 3) + expectedSlip({7, 8, 9, 10}, 4) +
                           expectedSlip({7, 8, 9, 10}, 4) + expectedSlip({11, 12}, 5) + expectedSlip({11, 12}, 5));
  EXPECT_NE(progress().find(" Bolletta 5 in stampa ... "), std::string::npos) << progress();
}

TEST_F(PrintRunTest, FixedNumberIsAppendedOnlyBelowTenNumbers) {
  combinations = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 8, 9, 10, 11}};
  program.settings.slip.lastSlip = 2;
  program.values.fixedNumber = 7;
  run();
  EXPECT_EQ(printed(),
            expectedSlip({1, 2, 3, 4, 5, 6, 7, 8, 9, 7}, 1) + expectedSlip({1, 2, 3, 4, 5, 6, 8, 9, 10, 11}, 2));
}

TEST_F(PrintRunTest, PauseAsksOncePerSlipAndEscapeEndsTheRun) {
  program.settings.slip.pauseEachSlip = kYes;
  program.settings.slip.lastSlip = 6;
  program.values.repetitions = 3;
  p.then([&](ScriptPlatform&) { EXPECT_NE(progress().find("Per stampare la bolletta [1] ..."), std::string::npos); });
  p.click(40, 17);  // a click does not answer the prompt
  p.key('x');
  p.pause(0).pause(0).pause(0);  // each copy polls once for Escape
  p.then([&](ScriptPlatform&) { EXPECT_NE(progress().find("Per stampare la bolletta [2] ..."), std::string::npos); });
  p.key(kKeyEscape);
  ScriptResult r = run();
  EXPECT_TRUE(r.returned);
  const std::string one = expectedSlip({1, 2}, 1);
  EXPECT_EQ(printed(), one + one + one);
  // The stop is the run's account in the log: the shop knows where to go on.
  EXPECT_NE(p.readFile("MARCATTO.LOG").value_or("").find(": bolletta: stampa interrotta; ultima bolletta intera 1\n"),
            std::string::npos)
      << p.readFile("MARCATTO.LOG").value_or("<none>");
}

// Enter and Escape in one read of the terminal: Enter answers the prompt,
// and the ESC byte behind it, not yet known to be a lone Escape, holds the
// job until it is; then the job stops with its message, nothing printed.
TEST_F(PrintRunTest, KeyWithEscapeBehindItAtThePausePrompt) {
  program.settings.slip.pauseEachSlip = kYes;
  program.settings.slip.lastSlip = 6;
  // Given as raw bytes and not as keys, so that the ESC byte arrives undecided, as it would from a
  // terminal.
  p.bytes("\r\x1b");
  ScriptResult r = run();
  EXPECT_TRUE(r.returned) << p.screenDump();
  EXPECT_EQ(printed(), "");
  EXPECT_NE(progress().find("Esecuzione TERMINATA dall'utente !!"), std::string::npos) << progress();
}

// The poll before slip 1 finds the key, and runPrint returns before it reads a combination.
TEST_F(PrintRunTest, EscapeBetweenSlipsWithoutPause) {
  program.settings.slip.lastSlip = 6;
  p.key(kKeyEscape);
  run();
  EXPECT_EQ(printed(), "");
}

// A stop reported by the print job ends the whole run, not just the copy: one of three copies is
// printed and slip 2 is not begun.
TEST_F(PrintRunTest, EscapeSeenByTheJobStopsTheRunBeforeTheNextCopy) {
  program.settings.slip.lastSlip = 6;
  program.values.repetitions = 3;
  p.pause(0).pause(0);  // the poll between slips, then the first copy's
  p.key(kKeyEscape);    // found by the second copy
  const uint64_t start = p.now();
  ScriptResult r = run();
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(printed(), expectedSlip({1, 2}, 1));
  EXPECT_NE(progress().find("Esecuzione TERMINATA dall'utente !!"), std::string::npos) << progress();
  EXPECT_GE(p.now() - start, 1000u) << "the message stays a second";
}

TEST_F(PrintRunTest, PrinterNotReadySkipsTheCopyAndGoesOn) {
  program.settings.slip.lastSlip = 2;
  p.device(PortKind::Lpt, 0).statusByte = 0x18;  // off line
  // Each slip polls twice (between slips, in the job), then its message waits.
  p.pause(0).pause(0).key(13).pause(0).pause(0).key(13);
  ScriptResult r = run();
  EXPECT_TRUE(r.returned) << p.screenDump();
  EXPECT_EQ(printed(), "");
}

// With 100,000 slips and a printer that stays off line, a stop that ended only the current copy
// would bring up box after box. The spent script shows that the Escape was really taken.
TEST_F(PrintRunTest, EscapeOnTheNotReadyBoxStopsTheRun) {
  program.settings.slip.lastSlip = 100'000;
  p.device(PortKind::Lpt, 0).statusByte = 0x18;  // off line, for every copy
  p.pause(0).pause(0).key(kKeyEscape);
  ScriptResult r = run();
  EXPECT_TRUE(r.returned) << p.screenDump();
  EXPECT_TRUE(p.scriptSpent());
  EXPECT_NE(progress().find("Esecuzione TERMINATA dall'utente !!"), std::string::npos) << progress();
  EXPECT_EQ(progress().find(" Bolletta 2 in stampa"), std::string::npos) << "no second box";
}

// Printers that misbehave during slip 2 of 4: what reached the printer,
// what the operator saw, and how soon Escape was answered. In the printed
// column, 2' is the first 100 bytes of slip 2.
TEST_F(PrintRunTest, MisbehavingPrinters) {
  enum class Fault { FailWrite, Stall, FailJob };
  struct Case {
    const char* what;
    Fault fault;
    uint64_t stallMs;
    int waitMs;  // script time before the operator's key; -1: no key
    int key;
    bool boxAtKey;
    bool stopped;
    const char* printed;
  };
  // The rows also bound the time at which the box appears: it is up 6 s into a stall but not after
  // 1 s. After a write error the rest of slip 2 is dropped and the run goes on with slip 3; after
  // a failed job its bytes have all arrived, so the slip counts as whole.
  const Case kCases[] = {
      {"write error (a reader gone)", Fault::FailWrite, 0, 0, 'x', true, false, "1 2' 3 4"},
      {"spooler exits with a failure", Fault::FailJob, 0, 0, 'x', true, false, "1 2 3 4"},
      {"stall of 3 s", Fault::Stall, 3000, -1, 0, false, false, "1 2 3 4"},
      {"stall of 8 s, a key on the box", Fault::Stall, 8000, 6000, 'x', true, false, "1 2 3 4"},
      {"stall for good, Escape on the box", Fault::Stall, UINT64_MAX, 6000, kKeyEscape, true, true, "1 2'"},
      {"stall for good, Escape after 1 s", Fault::Stall, UINT64_MAX, 1000, kKeyEscape, false, true, "1 2'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // These two hide the fixture's members of the same names, giving each case a new platform.
    // expectedSlip still reads the fixture's settings, so a setting changed here that alters the
    // printed bytes has to be changed there too.
    ScriptPlatform p;
    Program program{p};
    program.settings.slip.pauseEachSlip = kNo;
    program.settings.slip.lastSlip = 4;
    const std::vector<std::vector<int>> numbers = {{1, 2}, {3, 4, 5}, {6}, {7, 8, 9, 10}};
    std::vector<std::string> slips;
    for (size_t i = 0; i < numbers.size(); ++i) slips.push_back(expectedSlip(numbers[i], static_cast<int32_t>(i + 1)));
    MemoryDevice& lpt1 = p.device(PortKind::Lpt, 0);
    // Slip 1 passes whole and slip 2 is cut after its first 100 bytes, which is the 2' of the
    // table.
    const size_t faultAt = slips[0].size() + 100;
    if (c.fault == Fault::FailWrite) lpt1.failAfter = faultAt;
    if (c.fault == Fault::FailJob) lpt1.failJob = 2;
    if (c.fault == Fault::Stall) {
      lpt1.stallAfter = faultAt;
      lpt1.stallMs = c.stallMs;
    }
    std::string expected;
    std::istringstream tokens(c.printed);
    for (std::string t; tokens >> t;) {
      // The token "2'" picks slips[1] by its digit, and its length of two characters selects the
      // cut form.
      const std::string& slip = slips[static_cast<size_t>(t[0] - '1')];
      expected += t.size() == 2 ? slip.substr(0, 100) : slip;
    }

    bool boxSeen = false;
    size_t printedAtKey = 0;
    uint64_t keyAt = 0, answeredAt = 0;
    p.pause(0).pause(0).pause(0).pause(0);  // the polls between slips and in the jobs of slips 1 and 2
    if (c.waitMs >= 0) {
      p.pause(c.waitMs).then([&](ScriptPlatform& s) {
        // The screen is searched just before the key is given, as the answer to the box may take
        // it away. A case without a key is not searched, so boxSeen stays false there.
        for (int row = 1; row <= Console::kRows; ++row) {
          boxSeen = boxSeen || s.rowText(row).find("La stampante non risponde") != std::string::npos;
        }
        printedAtKey = s.device(PortKind::Lpt, 0).received.size();
        keyAt = s.now();
      });
      p.key(c.key);
    }
    if (c.stopped) p.atPause([&](ScriptPlatform& s) { answeredAt = s.now(); });
    p.writeFile("SISTEMI/PROVA.GI", indexBytes(numbers));
    program.system.systemType = kCapogioco;
    program.system.systemName = "PROVA";
    program.system.indexStream = openIndexStream(p.files(), "SISTEMI\\PROVA.GI");
    ScriptResult r = p.run([&] { runPrint(program); });
    EXPECT_TRUE(r.returned) << p.screenDump();
    EXPECT_TRUE(p.scriptSpent());
    const std::string got(lpt1.received.begin(), lpt1.received.end());
    // Compared as a truth value, so a failure reports the two lengths and not pages of printer
    // bytes.
    EXPECT_TRUE(got == expected) << got.size() << " bytes printed, " << expected.size() << " expected";
    EXPECT_EQ(boxSeen, c.boxAtKey) << p.screenDump();
    if (c.boxAtKey) {
      // At the key the printer may hold slips 1 and 2 at most; more would mean that the run had
      // gone on before the operator was told.
      EXPECT_LE(printedAtKey, slips[0].size() + slips[1].size()) << "the box came before slip 3";
    }
    std::string window;
    for (int row = 16; row <= 21; ++row) window += p.text(36, row, 42) + "|";
    EXPECT_EQ(window.find("Esecuzione TERMINATA dall'utente !!") != std::string::npos, c.stopped) << window;
    if (c.stopped) {
      EXPECT_LE(answeredAt - keyAt, 100u) << "Escape answered at once";
    }
  }
}

// Kind 2 matches neither printer branch of runPrint: the combinations are still read and the
// progress line still counts up to 2, but nothing is sent.
TEST_F(PrintRunTest, OtherPrinterKindsPrintNothing) {
  program.settings.slip.printerKind = 2;
  program.settings.slip.lastSlip = 2;
  run();
  EXPECT_EQ(printed(), "");
  EXPECT_NE(progress().find(" Bolletta 2 in stampa ... "), std::string::npos) << progress();
}

// With first 5 and last 4 no number is in range, so four combinations are read and none is
// printed. In the second part the stream holds one combination, and the run returns when it asks
// for another instead of counting on to two thousand million.
TEST_F(PrintRunTest, EmptyRangeAndOverstatedCounts) {
  program.settings.slip.firstSlip = 5;
  program.settings.slip.lastSlip = 4;
  run();
  EXPECT_EQ(printed(), "");
  // A count far beyond the stream: the run ends with the stream.
  ScriptPlatform q;
  Program big(q);
  big.settings.slip.pauseEachSlip = kNo;
  big.settings.slip.lastSlip = 2'000'000'000;
  q.writeFile("SISTEMI/X.GI", indexBytes({{5, 6}}));
  big.system.systemType = kCapogioco;
  big.system.indexStream = openIndexStream(q.files(), "SISTEMI\\X.GI");
  ScriptResult r = q.run([&] { runPrint(big); });
  EXPECT_TRUE(r.returned);
  SlipImage image;
  composeSlipFields(image, big.settings);
  const uint8_t numbers[] = {5, 6};
  markSlipNumbers(image, numbers, 2);
  // The 4 is the print direction and the 1 the slip number. The direction is not set in this test,
  // so the comparison holds only while the default is 4.
  EXPECT_EQ(q.device(PortKind::Lpt, 0).received, slipBytes(image, big.settings, 4, 1, "", "2.08"));
}

// A header that says 4 slips over a stream of 2, pause on: the prompts for
// 1 and 2 print them; the prompt for 3 still comes (the stream's end is
// found only when its combination is read), its key ends the run with
// nothing printed, and no prompt comes for 4. The README says so.
TEST_F(PrintRunTest, AShortStreamWithThePauseOnPromptsOnceMoreAndEnds) {
  combinations = {{1, 2}, {3, 4, 5}};
  program.settings.slip.pauseEachSlip = kYes;
  program.settings.slip.lastSlip = 4;
  for (int slip = 1; slip <= 3; ++slip) {
    p.then([&, slip](ScriptPlatform&) {
      EXPECT_NE(progress().find("Per stampare la bolletta [" + std::to_string(slip) + "] ..."), std::string::npos)
          << progress();
    });
    p.key('x');
    if (slip < 3) p.pause(0);  // the printed copy polls once for Escape
  }
  ScriptResult r = run();
  EXPECT_TRUE(r.returned) << "no prompt for slip 4: " << progress();
  EXPECT_TRUE(p.scriptSpent());
  EXPECT_EQ(printed(), expectedSlip({1, 2}, 1) + expectedSlip({3, 4, 5}, 2));
}

// A manual system needs no index stream: the run takes a copy of the combination it started with.
// That one is empty here, so the fixed number goes to place 0 and the count becomes 1.
TEST_F(PrintRunTest, ManualSlipWithOnlyTheFixedNumber) {
  program.system.systemType = kManual;
  program.system.systemName = "Immediato";
  program.combination = Combination{};
  program.values.fixedNumber = 45;
  program.settings.slip.lastSlip = 1;
  p.run([&] { runPrint(program); });
  SlipImage image;
  composeSlipFields(image, program.settings);
  const uint8_t n = 45;
  markSlipNumbers(image, std::span(&n, 1), 1);
  std::vector<uint8_t> expected = slipBytes(image, program.settings, 4, 1, "Immediato", "2.08");
  EXPECT_EQ(p.device(PortKind::Lpt, 0).received, expected);
}

// Slips 2 and 3 carry {3, 4, 5} and {6}, each with 90 appended and sent twice, four records in
// all. runPrint builds its record once without numbers and then replaces them for each slip; here
// each record is built with its numbers at once, so equal bytes show that both ways agree. The
// last text must match kAgencyLabel.
TEST_F(PrintRunTest, SerialPrinterGetsOneRecordPerCopyWithTheFixedNumber) {
  program.settings.slip.printerKind = 1;
  program.settings.slip.firstSlip = 2;
  program.settings.slip.lastSlip = 3;
  program.values.repetitions = 2;
  program.values.fixedNumber = 90;
  run();
  std::vector<uint8_t> expected;
  for (std::vector<uint8_t> numbers : {std::vector<uint8_t>{3, 4, 5, 90}, std::vector<uint8_t>{6, 90}}) {
    SerialSlipRecord record;
    buildSerialSlip(record, program.settings, numbers, static_cast<int>(numbers.size()), "2.08", "Ric. Lotto N.");
    const std::vector<uint8_t> bytes = serialLineBytes(record, program.settings.serial.externalUnit);
    for (int copy = 0; copy < 2; ++copy) expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(p.device(PortKind::Com, 1).received, expected);
  EXPECT_EQ(printed(), "");
}

// The alignment slip leaves its pattern in the program's image; the run
// after it composes the image afresh.
TEST_F(PrintRunTest, TheRunAfterTheAlignmentSlipComposesItsImageAfresh) {
  program.settings.slip.lastSlip = 2;
  p.run([&] { printDotMatrixTestSlip(program.ui, program.slipImage, "2.08"); });
  // Makes sure the alignment pattern really is in the image; without it the test would pass even
  // if the run did not compose anew.
  ASSERT_EQ(std::count(program.slipImage.bytes.begin(), program.slipImage.bytes.end(), markChar), 221);
  // Drops the alignment slip's own bytes, so that printed() holds those of the run alone.
  p.device(PortKind::Lpt, 0).received.clear();
  run();
  EXPECT_EQ(printed(), expectedSlip({1, 2}, 1) + expectedSlip({3, 4, 5}, 2));
}

}  // namespace
}  // namespace marcatto

namespace marcatto {
namespace {

// What the preview window (F6) showed of one slip: its card's boxes read
// back from the screen, and the words beside them.
struct PreviewedSlip {
  SlipImage card;
  std::string words;  // the rows under the card, joined, spaces collapsed
};

PreviewedSlip readPreview(const ScriptPlatform& s) {
  PreviewedSlip slip;
  auto markedAt = [&s](int column, int row) { return s.text(column, row, 1) == "\xDF"; };
  for (int n = 1; n <= 90; ++n) {
    const int d = (n - 1) / 10, u = (n - 1) % 10;
    if (markedAt(3 + 4 * d, 4 + u)) slip.card.at(kNumberTopRow + u, kNumberFirstColumn + 2 * d) = markChar;
  }
  for (int r = 0; r < 10; ++r) {
    if (markedAt(43, 4 + r)) slip.card.at(kNumberTopRow + r, kMultipleColumn) = markChar;
  }
  for (int w = 0; w < 10; ++w) {
    if (markedAt(3 + 4 * w, 15)) slip.card.at(kWheelRow, kNumberFirstColumn + 2 * w) = markChar;
  }
  if (markedAt(43, 15)) slip.card.at(kWheelRow, kTutteColumn) = markChar;
  for (int i = 0; i < 20; ++i) {
    if (i < 10 && markedAt(57, 4 + i)) slip.card.at(kAmountTopRow + i, kTotalColumn) = markChar;
    for (int b = 0; b < 5; ++b) {
      if (markedAt(60 + 3 * b, 4 + i)) slip.card.at(kAmountTopRow + i, kFirstStakeColumn + 2 * b) = markChar;
    }
  }
  for (int row = 16; row <= 24; ++row) {
    for (char c : s.text(3, row, 45) + " ") {
      if (c != ' ' || (!slip.words.empty() && slip.words.back() != ' ')) slip.words.push_back(c);
    }
  }
  return slip;
}

// The number after `label` in the words ("Ambo 1500" gives 1500 for "Ambo ").
long wordNumber(const std::string& words, const std::string& label) {
  const size_t at = words.find(label);
  return at == std::string::npos ? -1 : std::stol(words.substr(at + label.size()));
}

// One serial record from the line, fields as the window names them.
struct LineRecord {
  std::vector<int> numbers;
  uint16_t wheelMask = 0;
  std::array<uint16_t, 5> stakes{};
};
std::vector<LineRecord> serialRecords(const std::vector<uint8_t>& line) {
  std::vector<LineRecord> out;
  for (size_t at = 0; at + 15 < line.size();) {
    at += 15;                                           // start, command, kind, shifts, two header codes
    while (at < line.size() && line[at] != '\r') ++at;  // the caption ends in CR
    ++at;
    LineRecord r;
    const int count = line[at++];
    for (int i = 0; i < count; ++i) r.numbers.push_back(line[at++]);
    at += 2;  // reserved, multipleCode
    r.wheelMask = static_cast<uint16_t>(line[at] | line[at + 1] << 8);
    at += 4;  // wheels, total
    for (auto& stake : r.stakes) {
      stake = static_cast<uint16_t>(line[at] | line[at + 1] << 8);
      at += 2;
    }
    out.push_back(r);
  }
  return out;
}

// The preview steps through the range before the run, on its own reader;
// then the run prints every slip of it (the program's stream unread), and
// each printed slip is what the window showed: for the dot-matrix printer
// the window's boxes give the very bytes sent, for the serial printer its
// words give the record's numbers, wheels and stakes.
TEST(PreviewAndPrintRun, TheWindowShowsWhatThePrinterGets) {
  const std::vector<std::vector<int>> capogioco{{7, 21},     {7, 35},         {7, 42},
                                                {7, 21, 35}, {7, 42, 63, 84}, {7, 10, 20, 30}};
  const std::vector<std::vector<int>> ridotto{{0, 1, 2, 3, 4, 5}, {0, 1, 2, 6, 7, 8},   {0, 1, 2, 9, 10, 11},
                                              {3, 4, 5, 6, 7, 8}, {3, 4, 5, 9, 10, 11}, {6, 7, 8, 9, 10, 11}};
  struct Case {
    const char* what;
    SystemType type;
    int16_t printerKind;
    uint8_t direction;
  } cases[] = {
      {"Capogioco, dot-matrix", kCapogioco, kDotMatrixPrinter, 4},
      {"Capogioco, serial", kCapogioco, kSerialSlipPrinter, 4},
      {"Ridotto on 12 numbers, dot-matrix", kRidotto, kDotMatrixPrinter, 1},
      {"Ridotto on 12 numbers, serial", kRidotto, kSerialSlipPrinter, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptPlatform p;
    Program program{p};
    SlipSettings& slip = program.settings.slip;
    slip.pauseEachSlip = kNo;
    slip.printerKind = c.printerKind;
    slip.printDirection = c.direction;
    slip.stakes = {500, 1500, 0, 0, 3000};
    slip.wheels = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    slip.multiple = 5;
    slip.firstSlip = 2;
    slip.lastSlip = 6;
    program.values.fixedNumber = 90;
    program.values.repetitions = 2;
    const bool isRidotto = c.type == kRidotto;
    const std::string path = isRidotto ? "SISTEMI\\PROVA.RI" : "SISTEMI\\PROVA.GI";
    p.writeFile(isRidotto ? "SISTEMI/PROVA.RI" : "SISTEMI/PROVA.GI", indexBytes(isRidotto ? ridotto : capogioco));
    const std::array<int16_t, 12> chosen{3, 8, 14, 20, 22, 27, 33, 41, 50, 61, 77, 88};
    if (isRidotto) std::copy(chosen.begin(), chosen.end(), program.chosenNumbers.begin());
    program.system.systemType = c.type;
    program.system.systemName = "PROVA";
    program.system.indexPath = path;
    program.system.indexStream = openIndexStream(p.files(), path);
    const SystemDescription system = describeSystem(program);

    std::vector<PreviewedSlip> shown;
    for (int k = 2; k <= 6; ++k) {
      p.then([&](ScriptPlatform& s) { shown.push_back(readPreview(s)); });
      p.key(kKeyPageDown);
    }
    p.key(kKeyEscape);
    ASSERT_TRUE(p.run([&] { slipPreviewWindow(program.ui, program.values, system.slips, "2.08"); }).returned);
    ASSERT_EQ(shown.size(), 5u);
    ASSERT_TRUE(p.run([&] { runPrint(program); }).returned);

    for (size_t i = 0; i < shown.size(); ++i) {
      // The numbers as the window says them, fixed number last.
      const std::vector<int>& read = (isRidotto ? ridotto : capogioco)[i + 1];
      std::string numbers = "Numeri (" + std::to_string(read.size() + 1) + "):";
      for (int n : read) numbers += " " + std::to_string(isRidotto ? chosen[static_cast<size_t>(n)] : n);
      numbers += " 90";
      EXPECT_NE(shown[i].words.find(numbers), std::string::npos) << shown[i].words;
    }
    if (c.printerKind == kDotMatrixPrinter) {
      std::string expected;
      for (size_t i = 0; i < shown.size(); ++i) {
        std::vector<uint8_t> bytes =
            slipBytes(shown[i].card, program.settings, c.direction, static_cast<int32_t>(i + 2), "PROVA", "2.08");
        expected += std::string(bytes.begin(), bytes.end()) + std::string(bytes.begin(), bytes.end());
      }
      const auto& sent = p.device(PortKind::Lpt, 0).received;
      EXPECT_EQ(std::string(sent.begin(), sent.end()), expected) << "the window's boxes are the printed marks";
      continue;
    }
    const std::vector<LineRecord> records = serialRecords(p.device(PortKind::Com, 1).received);
    ASSERT_EQ(records.size(), 10u);
    constexpr std::array<const char*, 5> bets{"Estratto ", "Ambo ", "Terno ", "Quaterna ", "Cinquina "};
    for (size_t i = 0; i < shown.size(); ++i) {
      const std::string& words = shown[i].words;
      for (const LineRecord& r : {records[2 * i], records[2 * i + 1]}) {
        std::string numbers = "Numeri (" + std::to_string(r.numbers.size()) + "):";
        for (int n : r.numbers) numbers += " " + std::to_string(n);
        EXPECT_NE(words.find(numbers + " "), std::string::npos) << words << " sent: " << numbers;
        for (size_t b = 0; b < bets.size(); ++b) EXPECT_EQ(wordNumber(words, bets[b]), r.stakes[b]) << bets[b];
        EXPECT_EQ(r.wheelMask, 0x1021);
        EXPECT_NE(words.find("Ruote: Bari Napoli Tutte "), std::string::npos) << words;
        for (int n : r.numbers) {
          EXPECT_EQ(shown[i].card.at(kNumberTopRow + (n - 1) % 10, kNumberFirstColumn + 2 * ((n - 1) / 10)), markChar)
              << n;
        }
      }
    }
  }
}

}  // namespace
}  // namespace marcatto
