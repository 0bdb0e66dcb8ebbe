#include "printcontrol/slip_preview_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printcontrol/print_control_screen.h"
#include "support/script_platform.h"
#include "support/test_bytes.h"
#include "ui/events.h"

namespace marcatto {
namespace {

// The window's first text row: "Bolletta 3  (stampa da ...".
std::string header(const ScriptPlatform& s) { return s.text(3, 2, 76); }
bool numberBoxMarked(const ScriptPlatform& s, int n) {
  const int column = 3 + 4 * ((n - 1) / 10), row = 4 + (n - 1) % 10;
  return s.text(column, row, 1) == "\xDF" && s.attributeAt(column, row) == 0x4E;
}
std::string markedNumbers(const ScriptPlatform& s) {
  std::string out;
  for (int n = 1; n <= 90; ++n) {
    if (numberBoxMarked(s, n)) out += std::to_string(n) + " ";
  }
  return out;
}
// The words under the card, one row each.
std::string words(const ScriptPlatform& s) {
  std::string out;
  for (int row = 16; row <= 24; ++row) out += s.text(3, row, 45) + "|";
  return out;
}
bool says(const ScriptPlatform& s, std::string_view text) {
  for (int row = 2; row <= 24; ++row) {
    if (s.rowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// A Capogioco of six combinations in SISTEMI\PROVA.GI, range 1-6.
struct Preview {
  Preview() {
    settings.slip.lastSlip = 6;
    source.systemType = kCapogioco;
    source.systemName = "PROVA";
    source.indexPath = "SISTEMI\\PROVA.GI";
    source.agencyLabel = "Ric. Lotto N.";
  }
  ScriptResult run() {
    p.writeFile("SISTEMI/PROVA.GI", indexBytes(combinations));
    return p.run([&] { slipPreviewWindow(ui, values, source, "2.08"); });
  }

  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};
  PrintValues values;
  SlipSource source;
  std::vector<std::vector<int>> combinations{{1, 2}, {3, 4, 5}, {6}, {7, 8, 9, 10}, {11, 12}, {13, 14, 15}};
};

TEST(SlipPreviewWindow, KeysStepThroughTheRangeAndStopAtItsEnds) {
  Preview v;
  v.settings.slip.firstSlip = 2;
  v.settings.slip.lastSlip = 5;
  struct Step {
    int key;  // 0: as the window opens
    int slip;
    const char* marked;
  } steps[] = {
      {0, 2, "3 4 5 "},         {kKeyPageDown, 3, "6 "},      {kKeyDown, 4, "7 8 9 10 "},
      {kKeyRight, 5, "11 12 "}, {kKeyPageDown, 5, "11 12 "},  {kKeyHome, 2, "3 4 5 "},
      {kKeyEnd, 5, "11 12 "},   {kKeyPageUp, 4, "7 8 9 10 "}, {kKeyUp, 3, "6 "},
      {kKeyLeft, 2, "3 4 5 "},  {kKeyLeft, 2, "3 4 5 "},
  };
  int checked = 0;
  for (const Step& step : steps) {
    if (step.key != 0) v.p.key(step.key);
    v.p.then([&, step](ScriptPlatform& s) {
      ++checked;
      const std::string expected = "Bolletta " + std::to_string(step.slip) + "  (stampa da 2 a 5)  EPSON  PROVA";
      EXPECT_EQ(header(s).substr(0, expected.size()), expected) << "after key " << step.key << "\n" << s.screenDump();
      EXPECT_EQ(markedNumbers(s), step.marked) << "slip " << step.slip;
    });
  }
  v.p.key(kKeyEscape);
  ScriptResult r = v.run();
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(checked, static_cast<int>(std::size(steps)));
}

// What the words say beside the card: the numbers as sent (the fixed number
// last), wheels, stakes, total, multiple and copies; the boxes agree.
TEST(SlipPreviewWindow, WordsAndBoxesOfASlip) {
  Preview v;
  v.settings.slip.stakes = {500, 1500, 0, 0, 3000};
  v.settings.slip.wheels = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  v.settings.slip.multiple = 5;
  v.values.fixedNumber = 90;
  v.values.repetitions = 3;
  v.p.then([](ScriptPlatform& s) {
    const std::string w = words(s);
    EXPECT_NE(w.find("Numeri (3): 1 2 90"), std::string::npos) << w;
    EXPECT_NE(w.find("Fisso: 90 (aggiunto)  Copie: 3"), std::string::npos) << w;
    EXPECT_NE(w.find("Ruote: Bari Napoli Tutte"), std::string::npos) << w;
    EXPECT_NE(w.find("Puntate: Estratto 500 Ambo 1500 Terno 0"), std::string::npos) << w;
    EXPECT_NE(w.find("Quaterna 0 Cinquina 3000"), std::string::npos) << w;
    EXPECT_NE(w.find("Totale: 5000 lire  Multiplo: 5"), std::string::npos) << w;
    EXPECT_NE(w.find("Scritta: Marcatto! 2.08 PROVA #.1"), std::string::npos) << w;
    EXPECT_EQ(markedNumbers(s), "1 2 90 ");
    // Multiple 5 is the fourth box of its column; Bari, Napoli and Tutte marked.
    EXPECT_EQ(s.attributeAt(43, 7), 0x4E);
    EXPECT_EQ(s.attributeAt(43, 6), 0x30);
    EXPECT_EQ(s.text(3, 15, 3),
              "\xDF"
              "BA");
    EXPECT_EQ(s.text(23, 15, 3),
              "\xDF"
              "NA");
    EXPECT_EQ(s.text(7, 15, 3), " CA");
    EXPECT_EQ(s.text(43, 15, 3),
              "\xDF"
              "TT");
    // The Ambo column: 1000 (row 13) and 500 (row 14); the total 5000 (row 9).
    EXPECT_EQ(s.attributeAt(63, 13), 0x4E);
    EXPECT_EQ(s.attributeAt(63, 14), 0x4E);
    EXPECT_EQ(s.attributeAt(63, 12), 0x30);
    EXPECT_EQ(s.attributeAt(57, 9), 0x4E);
    EXPECT_EQ(s.text(50, 4, 5), "50000");
    EXPECT_EQ(s.text(50, 23, 5), "   10");
  });
  v.p.key(kKeyEscape);
  EXPECT_TRUE(v.run().returned);
}

TEST(SlipPreviewWindow, AStreamShorterThanTheRangeAndADamagedCombination) {
  Preview v;
  v.combinations = {{1, 2}, {3, 95, 3}, {6}, {7, 8}};
  v.settings.slip.lastSlip = 10;
  v.p.key(kKeyPageDown).then([](ScriptPlatform& s) {
    const std::string w = words(s);
    EXPECT_NE(w.find("Danneggiata: 95 fuori da 1-90, non segnato"), std::string::npos) << w;
    EXPECT_NE(w.find("Danneggiata: 3 ripetuto, segnato una volta"), std::string::npos) << w;
    EXPECT_EQ(markedNumbers(s), "3 ");
  });
  v.p.key(kKeyEnd).then([](ScriptPlatform& s) {
    EXPECT_TRUE(says(s, "La bolletta 10 non c'e': il sistema finisce con la bolletta 4.")) << s.screenDump();
    EXPECT_EQ(markedNumbers(s), "");
  });
  v.p.key(kKeyPageUp).then([](ScriptPlatform& s) {
    EXPECT_EQ(header(s).substr(0, 10), "Bolletta 4") << s.screenDump();
    EXPECT_EQ(markedNumbers(s), "7 8 ");
  });
  v.p.key(kKeyEscape);
  EXPECT_TRUE(v.run().returned);
}

TEST(SlipPreviewWindow, PrinterKindsWithoutASlipSaySoAndSendNothing) {
  for (int16_t kind : {int16_t{2}, int16_t{3}, int16_t{7}}) {
    Preview v;
    v.settings.slip.printerKind = kind;
    bool seen = false;
    v.p.then([&](ScriptPlatform& s) {
      seen = true;
      EXPECT_TRUE(says(s, std::string("La stampante ") + printerName(kind) + " non ha anteprima")) << s.screenDump();
    });
    v.p.key(kKeyPageDown).key(kKeyEscape);
    EXPECT_TRUE(v.run().returned) << kind;
    EXPECT_TRUE(seen);
    for (int port = 0; port < 4; ++port) {
      EXPECT_TRUE(v.p.device(PortKind::Lpt, port).received.empty());
      EXPECT_TRUE(v.p.device(PortKind::Com, port).received.empty());
    }
  }
}

// What stands in the window when there is no slip to draw: each says why,
// and Escape leaves.
TEST(SlipPreviewWindow, SaysWhyThereIsNoSlip) {
  struct Case {
    const char* what;
    int32_t first, last;
    bool writeFile;
    const char* says;
  } cases[] = {
      {"an empty range", 5, 3, true, "Nessuna bolletta da stampare: Da: 5 e' oltre a: 3."},
      {"a range past the stream's end", 8, 10, true, "La bolletta 8 non c'e': il sistema finisce con la bolletta 6."},
      {"no index file", 1, 6, false, "Errore apertura file indici [SISTEMI\\PROVA.GI]"},
  };
  for (const Case& c : cases) {
    Preview v;
    v.settings.slip.firstSlip = c.first;
    v.settings.slip.lastSlip = c.last;
    bool seen = false;
    v.p.key(kKeyPageUp).key(kKeyHome).then([&](ScriptPlatform& s) {
      seen = true;
      EXPECT_TRUE(says(s, c.says)) << c.what << "\n" << s.screenDump();
      EXPECT_EQ(markedNumbers(s), "") << c.what;
    });
    v.p.key(kKeyEscape);
    // Without the file written the index cannot be opened.
    ScriptResult r = c.writeFile ? v.run() : v.p.run([&] { slipPreviewWindow(v.ui, v.values, v.source, "2.08"); });
    EXPECT_TRUE(r.returned) << c.what;
    EXPECT_TRUE(seen) << c.what;
  }
}

// A slip of numbers chosen by hand: its one slip, the fixed number added.
TEST(SlipPreviewWindow, TheManualSlip) {
  Preview v;
  v.source.systemType = kManual;
  v.source.indexPath.clear();
  v.source.manual.numbers = {5, 17};
  v.source.manual.count = 2;
  v.settings.slip.lastSlip = 1;
  v.values.fixedNumber = 45;
  v.p.key(kKeyPageDown).then([](ScriptPlatform& s) {
    EXPECT_EQ(header(s).substr(0, 11), "Bolletta 1 ") << s.screenDump();
    EXPECT_NE(words(s).find("Numeri (3): 5 17 45"), std::string::npos) << words(s);
    EXPECT_EQ(markedNumbers(s), "5 17 45 ");
  });
  v.p.key(kKeyEscape);
  EXPECT_TRUE(v.run().returned);
}

// F6 on the page, steps, then Escape (or F6): every cell, the window, the
// cursor as they were; the program's image untouched, the page still works.
TEST(SlipPreviewWindow, LeavesThePageByteForByte) {
  for (int closer : {kKeyEscape, kKeyF6}) {
    Preview v;
    v.p.writeFile("SISTEMI/PROVA.GI", indexBytes(v.combinations));
    SystemDescription system;
    system.systemType = kCapogioco;
    system.systemName = "PROVA";
    system.combinationCount = 6;
    system.slips = v.source;
    SlipImage image;
    image.at(5, 9) = markChar;  // whatever the program's image holds stays
    const SlipImage imageBefore = image;
    std::vector<uint8_t> before;
    WindowInfo windowBefore;
    int shapeBefore = -1;
    v.p.then([&](ScriptPlatform& s) {
      const uint8_t* cells = s.console().screenCells();
      before.assign(cells, cells + Console::kCellBytes);
      windowBefore = s.console().readWindowInfo();
      shapeBefore = s.console().cursorShape();
    });
    v.p.key(kKeyF6).then([](ScriptPlatform& s) { EXPECT_EQ(header(s).substr(0, 10), "Bolletta 1"); });
    v.p.key(kKeyPageDown).key(kKeyEnd).key(closer).then([&](ScriptPlatform& s) {
      const uint8_t* cells = s.console().screenCells();
      EXPECT_EQ(std::vector<uint8_t>(cells, cells + Console::kCellBytes), before) << s.screenDump();
      const WindowInfo w = s.console().readWindowInfo();
      EXPECT_EQ(std::tie(w.left, w.top, w.right, w.bottom, w.cursorColumn, w.cursorRow, w.attribute),
                std::tie(windowBefore.left, windowBefore.top, windowBefore.right, windowBefore.bottom,
                         windowBefore.cursorColumn, windowBefore.cursorRow, windowBefore.attribute));
      EXPECT_EQ(s.console().cursorShape(), shapeBefore);
    });
    v.p.key('C');  // the page still answers: Cagliari played
    v.p.key(kKeyEscape);
    int code = 0;
    ScriptResult r = v.p.run([&] { code = printControlScreen(v.ui, v.values, system, "2.08", image); });
    EXPECT_TRUE(r.returned) << v.p.screenDump();
    EXPECT_EQ(code, kLeaveToMenu);
    EXPECT_EQ(v.settings.slip.wheels[1], 1);
    EXPECT_EQ(image.bytes, imageBefore.bytes) << "no caption or number left in the program's image";
  }
}

// A system of a million slips: End reads forward in constant memory, a step
// back costs a read from the nearest thousandth slip, Escape stops a long read.
TEST(PreviewReader, LongRangesStepFromCheckpoints) {
  ScriptPlatform p;
  std::string bytes;
  constexpr int kSlips = 1'000'003;
  bytes.reserve(kSlips * 3 + 1);
  for (int i = 0; i < kSlips; ++i) {
    bytes.push_back(static_cast<char>(i % 90 + 1));
    bytes.push_back(static_cast<char>((i / 90) % 90 + 1));
    bytes.push_back('\xFE');
  }
  bytes.push_back(99);
  p.writeFile("SISTEMI/GRANDE.GI", bytes);
  SlipSource source;
  source.systemType = kCapogioco;
  source.indexPath = "SISTEMI\\GRANDE.GI";
  PreviewReader reader(p.files(), source);
  auto expectSlip = [&](int64_t number, int64_t mostReads) {
    const int64_t readBefore = reader.combinationsRead();
    Combination c;
    ASSERT_EQ(reader.read(number, c), PreviewReader::Outcome::kRead) << number;
    const auto i = static_cast<int>(number - 1);
    EXPECT_EQ(c.count, 2);
    EXPECT_EQ(c.numbers[0], i % 90 + 1) << number;
    EXPECT_EQ(c.numbers[1], (i / 90) % 90 + 1) << number;
    EXPECT_LE(reader.combinationsRead() - readBefore, mostReads) << "reading slip " << number;
  };
  expectSlip(1'000'000, 1'000'000);
  expectSlip(999'999, PreviewReader::kCheckpointEvery);
  expectSlip(1'000'000, 1);
  expectSlip(500'001, 1);
  expectSlip(1'000'003, 1'000'003 - 500'001);
  expectSlip(2, 2);
  Combination c;
  EXPECT_EQ(reader.read(1'000'004, c), PreviewReader::Outcome::kEnded);
  EXPECT_EQ(reader.knownCount(), 1'000'003);

  PreviewReader fresh(p.files(), source);
  int asked = 0;
  std::vector<int64_t> reached;
  EXPECT_EQ(fresh.read(1'000'000, c,
                       [&](int64_t at) {
                         reached.push_back(at);
                         return ++asked == 3;
                       }),
            PreviewReader::Outcome::kStopped);
  EXPECT_EQ(reached, (std::vector<int64_t>{4096, 8192, 12288}));
  EXPECT_EQ(fresh.combinationsRead(), 3 * PreviewReader::kPollEvery) << "the keyboard is asked every few thousand";
}

TEST(SlipPreviewWindow, EscapeStopsALongStep) {
  Preview v;
  v.combinations.assign(20'000, {5, 6});
  v.settings.slip.lastSlip = 20'000;
  v.p.key(kKeyEnd).key(kKeyEscape).then([](ScriptPlatform& s) {
    EXPECT_EQ(header(s).substr(0, 10), "Bolletta 1") << s.screenDump();
    EXPECT_TRUE(says(s, "Lettura fermata.")) << s.screenDump();
  });
  v.p.key(kKeyPageDown).then([](ScriptPlatform& s) { EXPECT_EQ(header(s).substr(0, 10), "Bolletta 2"); });
  v.p.key(kKeyEscape);
  EXPECT_TRUE(v.run().returned);
}

}  // namespace
}  // namespace marcatto
