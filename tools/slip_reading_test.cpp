// The reading of printed slips against what was asked of the print run: the
// program prints on the script backend (its own print run, slip image, ESC/P
// job and serial record), the reader decodes the device's bytes, and every
// slip must say exactly the numbers, wheels, stakes, multiple and caption
// the run was given. Then damaged streams, which must be reported, not
// guessed.
#include "slip_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dotmatrix/slip_bytes.h"
#include "dotmatrix/slip_image.h"
#include "driver/print_run.h"
#include "driver/program.h"
#include "serial_line_reading.h"
#include "serialslip/serial_setup_screen.h"
#include "serialslip/serial_slip.h"
#include "support/script_platform.h"
#include "support/test_bytes.h"

namespace marcatto {
namespace {

using Bytes = std::vector<uint8_t>;

// Fed in pieces of every size from 1 to 97 bytes, so that no split of an
// escape sequence, a line or a record goes unread.
template <typename Reader>
std::vector<SlipReading> readInPieces(const Bytes& bytes, Reader& reader) {
  // Results of all the take() calls are appended in call order, which keeps stream order because
  // take() hands each reading over only once.
  std::vector<SlipReading> all;
  size_t at = 0, piece = 1;
  while (at < bytes.size()) {
    const size_t n = std::min(piece, bytes.size() - at);
    reader.feed(std::span(bytes).subspan(at, n));
    // take() is called after every piece, so mostly in the middle of a slip. The reader must keep
    // the open slip across the call and hand over only finished readings.
    for (SlipReading& r : reader.take()) all.push_back(std::move(r));
    at += n;
    // 97 % 97 + 1 is 1, so after the largest piece the sizes start again. One full round covers 1
    // + 2 + ... + 97 = 4753 bytes, and the piece boundaries drift across the slips instead of
    // falling at the same place in each.
    piece = piece % 97 + 1;
  }
  // A slip that no form feed and no further ESC @ closes is completed only by finish(), so the
  // second round of take() is needed or the last reading would be lost.
  reader.finish();
  for (SlipReading& r : reader.take()) all.push_back(std::move(r));
  return all;
}

// The legend as one text, each line ended by a newline, so that a test can search it for a phrase
// or print it in a failure message.
std::string legend(const SlipReading& r) {
  std::string text;
  for (const std::string& line : readingLegend(r, 0)) text += line + "\n";
  return text;
}

// Everything a reading holds, the legend and what it leaves out.
std::string everything(const SlipReading& r) {
  // Comparing two readings through this text shows both in full when they differ. A field added to
  // the reading is compared here only if the legend prints it or it is appended to this text.
  return legend(r) + std::to_string(r.lines) + " lines, " + std::to_string(r.markedCells) + " marked, alignment " +
         std::to_string(r.alignment) + ", fields " + std::to_string(r.fieldsRead) + ", kind " +
         std::to_string(static_cast<int>(r.kind)) + "\n";
}

// Read in pieces and at once: the two must read the same.
std::vector<SlipReading> readPrinter(const Bytes& bytes) {
  // Each of the two passes needs a reader of its own: a reader counts offsets and slips from the
  // first byte it was ever fed, so a reused one would report the second pass as a continuation of
  // the first.
  DotMatrixReader reader;
  std::vector<SlipReading> pieces = readInPieces(bytes, reader);
  DotMatrixReader whole;
  whole.feed(bytes);
  whole.finish();
  std::vector<SlipReading> once = whole.take();
  // EXPECT and not ASSERT, here and in the other helpers that return a value: a fatal gtest
  // assertion returns without one and compiles only in a void function.
  EXPECT_EQ(once.size(), pieces.size()) << "the same stream read at once";
  // The smaller of the two counts bounds the loop, so a difference in count, already reported
  // above, does not index past the shorter list.
  for (size_t k = 0; k < std::min(once.size(), pieces.size()); ++k) {
    EXPECT_EQ(everything(once[k]), everything(pieces[k])) << "reading " << k << " at once";
  }
  return pieces;
}

// Only the split reading is made here; there is no second pass at once as for the printer stream.
std::vector<SlipReading> readSerial(const Bytes& bytes) {
  SerialLineReader reader;
  return readInPieces(bytes, reader);
}

// What one slip was asked to say, written out by hand.
struct Asked {
  // That order holds for dot-matrix slips, where a number is a cell on the card. For serial
  // records the tests fill this with the numbers as sent, unsorted and with a repeated fixed
  // number left in.
  std::vector<int> numbers;  // as the card shows them: ascending, once each
  std::array<bool, 11> wheels;
  std::array<int32_t, 5> stakes;
  int32_t total;
  int multiple;
  std::string caption;
};

// Every check is non-fatal, so one wrong field does not hide the others. The legend goes out with
// the first check because it names the faults that make a reading invalid.
void expectSays(const SlipReading& r, const Asked& asked, const std::string& what) {
  EXPECT_TRUE(r.valid()) << what << "\n" << legend(r);
  EXPECT_TRUE(r.fieldsRead) << what;
  EXPECT_EQ(std::vector<int>(r.numberList().begin(), r.numberList().end()), asked.numbers) << what;
  EXPECT_EQ(r.wheels, asked.wheels) << what;
  EXPECT_EQ(r.stakes, asked.stakes) << what;
  EXPECT_EQ(r.total, asked.total) << what;
  EXPECT_EQ(r.multiple, asked.multiple) << what;
  EXPECT_EQ(r.caption(), asked.caption) << what;
}

// A print run of the combinations with these settings, as the operator's F5
// starts it; the bytes each printer received.
struct PrintJob {
  // kRuns fills this struct by position, so a field added or moved here shifts the values of every
  // run below it.
  const char* what;
  int direction;
  std::array<int32_t, 5> stakes;
  std::array<int16_t, 11> wheels;
  int16_t multiple;
  int fixedNumber;  // 99: none
  int copies;
  // Both ends are included and count from 1, as positions in kCombinations, so they must stay
  // within 1 to 8.
  int firstSlip, lastSlip;
  uint8_t caption;  // printNameSerial
  // The settings this switches on move the print on paper or fill the serial record's shift
  // fields. The numbers, wheels and stakes read back must be the same with or without it.
  bool calibrated;  // every spacing, shift and offset away from the factory values
  int16_t forceEject;
  uint8_t forceCarriageReturn;
};

// The lists differ in ways that matter: nine numbers leave room for exactly one fixed number under
// the limit of ten in withFixed, and the last list is out of order, so a dot-matrix slip must show
// it as 1 10 11 81 90.
const std::vector<std::vector<int>> kCombinations = {{7, 21},
                                                     {7, 35},
                                                     {7, 42},
                                                     {7, 21, 35},
                                                     {7, 42, 63, 84},
                                                     {7, 10, 20, 30},
                                                     {1, 2, 3, 4, 5, 6, 7, 8, 9},
                                                     {81, 90, 11, 1, 10}};

// Each call builds its own platform and program, so no setting, file or received byte passes from
// one run to the next. The caller must give a port and a printer kind that belong together: the
// tests use Lpt with 0 and Com with 1.
Bytes printRun(const PrintJob& run, PortKind port, int printerKind) {
  ScriptPlatform p;
  Program program{p};
  PrintSettings& s = program.settings;
  s.slip.pauseEachSlip = kNo;
  s.slip.printerKind = static_cast<int16_t>(printerKind);
  s.slip.printDirection = static_cast<uint8_t>(run.direction);
  s.slip.stakes = run.stakes;
  s.slip.wheels = run.wheels;
  s.slip.multiple = run.multiple;
  s.slip.firstSlip = run.firstSlip;
  s.slip.lastSlip = run.lastSlip;
  s.slip.printNameSerial = run.caption;
  s.slip.forceEject = run.forceEject;
  s.slip.forceCarriageReturn = run.forceCarriageReturn;
  if (run.calibrated) {
    s.slip.topFine = 17;
    s.slip.lateralShift = 3;
    s.slip.lateralFine = 9;
    s.slip.paperSensor = kYes;
    // Gives 7, 18, 29 and so on, a different value for each spacing, so that none coincides with
    // another.
    for (int i = 0; i < kSpacingCount; ++i)
      s.spacing.spacing[static_cast<size_t>(i)] = static_cast<int16_t>(7 + 11 * i);
    // Deliberately more than a byte holds: the serial test expects only the low byte back, 300 &
    // 0xFF = 44.
    s.serial.serialShiftX = 300;
    s.serial.serialShiftY = 12;
    s.serial.externalUnit = 1;
  }
  program.values.repetitions = run.copies;
  program.values.fixedNumber = run.fixedNumber;
  // The index must be written before openIndexStream opens it below. The two calls spell the same
  // path with different separators.
  p.writeFile("SISTEMI/PROVA.GI", indexBytes(kCombinations));
  program.system.systemType = kCapogioco;
  program.system.systemName = "PROVA";
  program.system.indexStream = openIndexStream(p.files(), "SISTEMI\\PROVA.GI");
  ScriptResult result = p.run([&] { runPrint(program); });
  // The screen is put in the message because a run that did not return is best explained by what
  // it was showing. The bytes received so far are still handed back.
  EXPECT_TRUE(result.returned) << run.what << "\n" << p.screenDump();
  return p.device(port, port == PortKind::Com ? s.serial.comPort : s.slip.lptPort).received;
}

// The printed caption as a card shows it: Verticale prints columns up to 36
// of the row that holds it from column 7, Verticale INVerso the last 31
// characters.
std::string cardCaption(int direction, const std::string& caption) {
  // Columns 7 to 36 are 30 characters. "Marcatto! 2.08 Centraggio #.12345" has 33, so Verticale
  // shows it up to "#.12" and loses the last three digits.
  if (direction == kVerticale) return caption.substr(0, 30);
  // The same 33 characters lose their first two here and begin with "rcatto!". The size test is
  // needed: for a shorter caption the unsigned subtraction would wrap and substr would throw.
  if (direction == kVerticaleInverso && caption.size() > 31) return caption.substr(caption.size() - 31);
  return caption;
}

// The numbers a slip carries once the fixed number is added. With {7, 21} and 21 fixed, the
// ascending form is 7 21, as a cell is marked once, while the other form keeps 7 21 21.
std::vector<int> withFixed(std::vector<int> numbers, int fixed, bool ascending) {
  // 99 stands for no fixed number, and a list that already has ten numbers is left as it is.
  if (fixed != 99 && numbers.size() < 10) numbers.push_back(fixed);
  if (ascending) {
    std::sort(numbers.begin(), numbers.end());
    // std::unique drops only neighbours that are equal, so it depends on the sort just before it.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  }
  return numbers;
}

// Together the runs use all four directions, one and several copies, ranges that start after the
// first slip, and slips both with and without a closing form feed. Without it, a slip ends at the
// next ESC @ or at finish().
const PrintJob kRuns[] = {
    // what, direction, stakes, wheels, multiple, fixed, copies, range, caption, calibrated, eject, CR
    {"factory settings", 4, {0, 1000, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 99, 1, 1, 8, kYes, false, 1, kNo},
    {"Verticale, every stake",
     1,
     {10000, 2000, 1500, 490, 10},
     {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1},
     20,
     99,
     1,
     1,
     8,
     kYes,
     true,
     1,
     kYes},
    {"Orizzontale, fixed number, copies",
     2,
     {50000, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
     2,
     45,
     2,
     2,
     6,
     kYes,
     true,
     1,
     kYes},
    {"Verticale INVerso, no caption",
     3,
     {500, 400, 300, 200, 600},
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
     10,
     7,
     1,
     1,
     8,
     kNo,
     true,
     1,
     kNo},
    {"Orizzontale INVerso, shifted, no form feed",
     4,
     {40, 30, 20, 10, 4900},
     {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
     3,
     90,
     3,
     5,
     8,
     kYes,
     true,
     0,
     kYes},
    {"Orizzontale, no caption, no stakes",
     2,
     {0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     9,
     99,
     1,
     7,
     8,
     kNo,
     false,
     1,
     kNo},
    {"Verticale, fixed number already there",
     1,
     {0, 0, 3000, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
     5,
     21,
     2,
     1,
     2,
     kYes,
     false,
     0,
     kNo},
};

// Each run is printed through the whole program and read back, and the expected content is worked
// out from the run's own values, never from the printed bytes.
TEST(SlipReading, EveryPrintedSlipReadsBackToWhatWasAsked) {
  for (const PrintJob& run : kRuns) {
    SCOPED_TRACE(run.what);
    const Bytes printed = printRun(run, PortKind::Lpt, 0);
    const std::vector<SlipReading> readings = readPrinter(printed);
    // For example, slips 2 to 6 in two copies make 5 * 2 = 10 readings. The count is asserted,
    // since the loop below indexes the readings without further checks.
    const size_t slips = static_cast<size_t>(run.lastSlip - run.firstSlip + 1) * static_cast<size_t>(run.copies);
    ASSERT_EQ(readings.size(), slips);
    size_t i = 0;
    // The copies of a slip come one after another before the next number, so i runs on through
    // both loops.
    for (int number = run.firstSlip; number <= run.lastSlip; ++number) {
      Asked asked;
      asked.numbers = withFixed(kCombinations[static_cast<size_t>(number - 1)], run.fixedNumber, true);
      for (size_t w = 0; w < 11; ++w) asked.wheels[w] = run.wheels[w] != 0;
      asked.stakes = run.stakes;
      asked.total = run.stakes[0] + run.stakes[1] + run.stakes[2] + run.stakes[3] + run.stakes[4];
      asked.multiple = run.multiple;
      asked.caption =
          isYes(run.caption) ? cardCaption(run.direction, "Marcatto! 2.08 PROVA #." + std::to_string(number)) : "";
      for (int copy = 0; copy < run.copies; ++copy, ++i) {
        const SlipReading& r = readings[i];
        const std::string what = "slip " + std::to_string(number) + " copy " + std::to_string(copy + 1);
        EXPECT_EQ(r.kind, ReadingKind::kDotMatrixSlip) << what;
        EXPECT_EQ(r.direction, run.direction) << what;
        expectSays(r, asked, what);
      }
    }
    // The slips tile the stream.
    EXPECT_EQ(readings.front().offset, 0u);
    // endOffset is one past the last byte, so neighbours must meet exactly. The count alone would
    // miss stray blank paper between slips, because the reader drops such a stretch without a
    // reading; here it would show as a gap.
    for (size_t k = 1; k < readings.size(); ++k) EXPECT_EQ(readings[k].offset, readings[k - 1].endOffset);
    // In the runs without a form feed this end comes from finish(), which also faults a last line
    // that has no line feed.
    EXPECT_EQ(readings.back().endOffset, printed.size());
  }
}

// The same runs as for the dot-matrix printer, sent to the serial port. The differences in what is
// expected are the order of the numbers, the caption and the shift fields.
TEST(SlipReading, EverySerialRecordReadsBackToWhatWasAsked) {
  for (const PrintJob& run : kRuns) {
    SCOPED_TRACE(run.what);
    const Bytes sent = printRun(run, PortKind::Com, 1);
    ASSERT_TRUE(looksLikeSerialLine(sent));
    const std::vector<SlipReading> readings = readSerial(sent);
    ASSERT_EQ(readings.size(), static_cast<size_t>(run.lastSlip - run.firstSlip + 1) * static_cast<size_t>(run.copies));
    size_t i = 0;
    for (int number = run.firstSlip; number <= run.lastSlip; ++number) {
      Asked asked;
      // The record lists numbers instead of marking cells, so they come back in the order sent,
      // and a fixed number that was already there comes back twice.
      asked.numbers = withFixed(kCombinations[static_cast<size_t>(number - 1)], run.fixedNumber, false);
      for (size_t w = 0; w < 11; ++w) asked.wheels[w] = run.wheels[w] != 0;
      asked.stakes = run.stakes;
      asked.total = run.stakes[0] + run.stakes[1] + run.stakes[2] + run.stakes[3] + run.stakes[4];
      asked.multiple = run.multiple;
      // The serial caption is the same for each slip: it holds neither the slip number nor the
      // system name.
      asked.caption = isYes(run.caption) ? "Marcatto! 2.08 di Ric. Lotto N." : "";
      for (int copy = 0; copy < run.copies; ++copy, ++i) {
        const SlipReading& r = readings[i];
        const std::string what = "record " + std::to_string(number) + " copy " + std::to_string(copy + 1);
        EXPECT_EQ(r.kind, ReadingKind::kSerialRecord) << what;
        EXPECT_EQ(r.externalUnit, run.calibrated) << what;
        const SerialPrinterSettings factory;
        // The record keeps one byte for each shift, so a calibrated X of 300 reads back as 44,
        // while a Y of 12 is unchanged.
        EXPECT_EQ(r.shiftX, (run.calibrated ? 300 : factory.serialShiftX) & 0xFF) << what;
        EXPECT_EQ(r.shiftY, (run.calibrated ? 12 : factory.serialShiftY) & 0xFF) << what;
        expectSays(r, asked, what);
      }
    }
    EXPECT_EQ(readings.back().endOffset, sent.size());
  }
}

// A record without a caption whose count byte is 13, the caption's own end:
// only one of the two readings has fields that agree.
TEST(SlipReading, ASerialRecordWithoutCaptionIsNotTakenForOne) {
  PrintSettings settings;
  settings.slip.printNameSerial = kNo;
  Bytes line;
  // Thirteen numbers make the count byte 13. The second record, 77 and 13, puts the same byte
  // value among the numbers instead.
  std::vector<uint8_t> thirteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 77};
  for (const auto& numbers : {thirteen, std::vector<uint8_t>{77, 13}}) {
    SerialSlipRecord record;
    buildSerialSlip(record, settings, numbers, static_cast<int>(numbers.size()), "2.08", "Ric. Lotto N.");
    const Bytes bytes = serialLineBytes(record, 0);
    // Both records go into one line, so a wrong guess about where the first one ends would also
    // spoil the second.
    line.insert(line.end(), bytes.begin(), bytes.end());
  }
  const std::vector<SlipReading> readings = readSerial(line);
  ASSERT_EQ(readings.size(), 2u);
  EXPECT_EQ(readings[0].numberCount, 13);
  EXPECT_EQ(readings[0].caption(), "");
  EXPECT_TRUE(readings[0].valid()) << legend(readings[0]);
  EXPECT_EQ(readings[1].numberCount, 2);
  EXPECT_TRUE(readings[1].valid()) << legend(readings[1]);
}

TEST(SlipReading, TheAlignmentSlipReadsAsEveryCellInEveryDirection) {
  // The loop counts through the direction constants and so relies on their being consecutive.
  for (int direction = kVerticale; direction <= kOrizzontaleInverso; ++direction) {
    PrintSettings settings;
    SlipImage image;
    fillSlipTestPattern(image);
    // The five-digit number makes the caption 33 characters long, enough for both vertical
    // directions to cut it. The captions of the print runs are too short for that.
    const Bytes bytes = slipBytes(image, settings, direction, 12345, "Centraggio", "2.08");
    const std::vector<SlipReading> readings = readPrinter(bytes);
    ASSERT_EQ(readings.size(), 1u) << direction;
    const SlipReading& r = readings[0];
    EXPECT_TRUE(r.valid()) << direction << "\n" << legend(r);
    EXPECT_TRUE(r.alignment) << direction;
    EXPECT_EQ(r.markedCells, 221) << direction;
    EXPECT_EQ(r.numberCount, 90) << direction;
    // Both vertical directions print 40 lines, so there the line count alone cannot tell them
    // apart and the direction must come from where the gap feeds fall.
    EXPECT_EQ(r.lines, direction == kOrizzontale ? 16 : direction == kOrizzontaleInverso ? 13 : 40) << direction;
    EXPECT_EQ(r.caption(), cardCaption(direction, "Marcatto! 2.08 Centraggio #.12345")) << direction;
    EXPECT_NE(legend(r).find("Centraggio: tutte le 221 caselle segnate"), std::string::npos) << legend(r);
  }
}

// The serial printer's alignment record carries multiple code 20, which no
// slip of a run carries: with all 90 numbers it is that record, not a fault.
TEST(SlipReading, TheSerialAlignmentRecordReadsAsSuch) {
  std::string numbers = "  Numeri (90):";
  for (int n = 1; n <= 90; ++n) numbers += " " + std::to_string(n);
  for (int16_t externalUnit : {0, 1}) {
    SerialPrinterSettings serial;
    // 200 fits in a byte, so the legend can be compared with the value as set. The Y shift is left
    // at its default, which the legend shows as 127.
    serial.serialShiftX = 200;
    serial.externalUnit = externalUnit;
    const std::vector<SlipReading> readings = readSerial(serialLineBytes(serialTestRecord(serial), externalUnit));
    ASSERT_EQ(readings.size(), 1u) << externalUnit;
    EXPECT_TRUE(readings[0].valid()) << legend(readings[0]);
    EXPECT_TRUE(readings[0].alignment) << externalUnit;
    // The alignment line stands where a slip's legend has its multiple, and the byte range names
    // the last byte itself, hence endOffset - 1.
    const std::vector<std::string> expected = {
        "Record 1, byte 0-" + std::to_string(readings[0].endOffset - 1) + (externalUnit ? ", unita' esterna" : "") +
            ": \"Prova di stampa bolletta su Nivex 2/3\"",
        numbers,
        "  Ruote: Tutte",
        "  Puntate: Estratto 1000, Ambo 2000, Terno 1000, Quaterna 800, Cinquina 200; Totale 5000",
        "  Centraggio: bolletta di prova, codice di multipla 20",
        "  Spostamenti: X 200, Y 127",
    };
    EXPECT_EQ(readingLegend(readings[0], 1), expected);
  }
}

// One slip of the factory settings and its bytes, to damage.
Bytes factorySlip(int direction, const std::vector<uint8_t>& numbers,
                  std::array<int32_t, 5> stakes = {0, 1000, 0, 0, 0}) {
  PrintSettings settings;
  settings.slip.stakes = stakes;
  SlipImage image;
  composeSlipFields(image, settings);
  markSlipNumbers(image, numbers, static_cast<int>(numbers.size()));
  // Slip number 1 and the name PROVA end up in the caption, which the legend test compares as
  // "PROVA #.1".
  return slipBytes(image, settings, direction, 1, "PROVA", "2.08");
}

// Taking a list of byte vectors lets a case mix whole slips with a few literal bytes in braces.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Returns bytes.size() when the sequence is absent, so a result must be known to be a hit before
// it is used as an index. from must not exceed the size.
size_t find(const Bytes& bytes, std::initializer_list<uint8_t> what, size_t from = 0) {
  return static_cast<size_t>(
      std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), what.begin(), what.end()) -
      bytes.begin());
}

// Each case does one kind of damage to a slip that is otherwise good, then looks for the words
// that name that fault. Where fields can still be read they are; where the direction is unknown,
// none may be filled in.
TEST(SlipReading, ADamagedPrinterFileIsReportedNotGuessed) {
  const Bytes good = factorySlip(kOrizzontaleInverso, {7, 21});
  struct Case {
    const char* what;
    Bytes bytes;
    size_t slip;       // the reading that must carry the fault
    const char* said;  // in its legend
    bool fieldsRead;
  };
  const size_t firstMark = find(good, {0xDF});
  Bytes markMoved = good;
  // Cells lie at every second character of a line here, so a shift by one puts the mark between
  // two of them while the line keeps its length.
  std::swap(markMoved[firstMark], markMoved[firstMark + 1]);  // onto the space between two cells
  Bytes lostByte = good;
  // The line drops from 78 characters to 77, but the number of lines stays the same, so the
  // direction is still found and the fields are read.
  lostByte.erase(lostByte.begin() + static_cast<std::ptrdiff_t>(firstMark + 3));
  // Half the lines fit no direction's count, so the reader cannot tell which cell a mark belongs
  // to.
  Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  // This stretch is a fault only because a slip comes before it in the stream: printer codes with
  // no slip before or after them are not reported.
  Bytes noStart(good.begin() + 2, good.end());  // ESC @ lost after a good slip
  Bytes unknownCode = good;
  // A control code takes no column, so replacing a space with it also shortens the line by one.
  // The inserted run below leaves the line's width as it was.
  unknownCode[firstMark + 1] = 0x07;
  Bytes unknownRun = good;  // three side by side: one fault, not three
  unknownRun.insert(unknownRun.begin() + static_cast<std::ptrdiff_t>(firstMark + 1), {0x07, 0x00, 0x07});
  // Kept in a named string because the case table stores only its c_str() pointer. The reader
  // writes this text over the first code's message once the run has ended.
  const std::string runSaid =
      "3 codici sconosciuti di seguito (il primo 0x07) dal byte " + std::to_string(firstMark + 1);
  // Ambo 3000 printed as 2000 + 1000: marks that are no amount the card writes.
  Bytes notAnAmount = factorySlip(kOrizzontaleInverso, {7, 21}, {0, 3000, 0, 0, 0});
  {
    // Ambo (image column 13) is the 11th line; along it row r lies at
    // character 2 * (39 - r), so 2000 and 1000 lie 2 and 4 before 3000.
    size_t at = 0;
    // Ten line feeds are passed, each search starting just after the last hit, which leaves at on
    // the first character of the 11th line.
    for (int line = 0; line < 10; ++line) at = find(notAnAmount, {0x0A}, at) + 1;
    const size_t mark = find(notAnAmount, {0xDF}, at);
    // Makes sure the mark found is on this line and not on a later one, where the edits below
    // would damage another column.
    ASSERT_LT(mark, find(notAnAmount, {0x0A}, at));
    // The two new marks add up to the 3000 the slip was composed with, so it is the pair of marks
    // that is wrong and not the sum.
    notAnAmount[mark] = ' ';
    notAnAmount[mark - 2] = 0xDF;
    notAnAmount[mark - 4] = 0xDF;
  }
  // Stakes of 2500 Lire: the card's Total can show only 2000 of them.
  const Bytes totalShort = factorySlip(kOrizzontaleInverso, {7, 21}, {1500, 1000, 0, 0, 0});
  const Case cases[] = {
      {"a mark between two cells", markMoved, 0, "segno fuori da ogni casella", true},
      {"a Total that is not the stakes' sum", totalShort, 0,
       "il Totale segnato (2000) non corrisponde alle puntate (2500)", true},
      {"a byte lost", lostByte, 0, "caratteri invece di 78", true},
      {"the file cut in the middle", cut, 0, "non e' una bolletta in nessuna direzione", false},
      {"a slip that lost its ESC @", concat({good, noStart}), 1, "manca l'ESC @", false},
      {"a code the printer does not know", unknownCode, 0, "codice sconosciuto 0x07", true},
      {"a run of codes the printer does not know", unknownRun, 0, runSaid.c_str(), true},
      {"a stake column that is no amount", notAnAmount, 0, "la colonna Ambo non e' un importo (2000 + 1000)", true},
  };
  for (const Case& c : cases) {
    const std::vector<SlipReading> readings = readPrinter(c.bytes);
    // Fatal, because the next line indexes with c.slip.
    ASSERT_GT(readings.size(), c.slip) << c.what;
    const SlipReading& r = readings[c.slip];
    EXPECT_FALSE(r.valid()) << c.what;
    EXPECT_NE(legend(r).find(c.said), std::string::npos) << c.what << "\n" << legend(r);
    EXPECT_EQ(r.fieldsRead, c.fieldsRead) << c.what;
    if (!c.fieldsRead) {
      EXPECT_EQ(r.numberCount, 0) << c.what << ": nothing guessed";
    }
    for (size_t k = 0; k < readings.size(); ++k) {
      // Damage must not spread to a neighbour. Here this matters for the case that puts a good
      // slip before the one without its start.
      if (k != c.slip) {
        EXPECT_TRUE(readings[k].valid()) << c.what << " reading " << k << "\n" << legend(readings[k]);
      }
    }
  }
}

TEST(SlipReading, PrintingOutsideSlipsIsListedAsSuch) {
  const Bytes slip = factorySlip(kVerticale, {90});
  // No mark, ESC or other control code apart from the line feed, so the stretch counts as text and
  // stays valid even beside a slip. The first copy is closed by the slip's ESC @, the last by
  // finish().
  const Bytes text = {'E', 'l', 'e', 'n', 'c', 'o', '\n', ' ', 'A', '\n'};  // a screen printout
  const std::vector<SlipReading> readings = readPrinter(concat({text, slip, text}));
  ASSERT_EQ(readings.size(), 3u);
  EXPECT_EQ(readings[0].kind, ReadingKind::kOutsideSlip);
  EXPECT_EQ(readings[0].lines, 2);
  EXPECT_TRUE(readings[0].valid()) << legend(readings[0]);
  EXPECT_EQ(readings[1].kind, ReadingKind::kDotMatrixSlip);
  EXPECT_EQ(readings[1].numberList().size(), 1u);
  EXPECT_EQ(readings[2].kind, ReadingKind::kOutsideSlip);
  // In the blank stretch checked next, the carriage return follows a space and is noted as a
  // fault, but a stretch without text or printing is dropped together with its faults.
  EXPECT_TRUE(readings[2].valid()) << legend(readings[2]);
  // Blank paper between slips is nothing at all.
  EXPECT_EQ(readPrinter(concat({slip, {'\n', ' ', '\r', '\f'}, slip})).size(), 2u);
}

TEST(SlipReading, ADamagedSerialLineIsReportedNotGuessed) {
  PrintSettings settings;
  settings.slip.stakes = {100, 200, 0, 0, 0};
  SerialSlipRecord record;
  const std::vector<uint8_t> numbers = {5, 6, 7};
  buildSerialSlip(record, settings, numbers, 3, "2.08", "Ric. Lotto N.");
  const Bytes good = serialLineBytes(record, 0);
  Bytes badTotal = good;
  // Flipping one bit is certain to change the value, whatever it was. The positions here are
  // counted back from the end, so they depend on the layout of the record after its numbers and
  // must follow any change to it.
  badTotal[good.size() - 11] ^= 0x10;  // the stake total's low byte
  Bytes badNumber = good;
  badNumber[good.size() - 17] = 91;  // the last number
  // Without its last four bytes the record runs straight into whatever follows, or into the end of
  // the line.
  Bytes shortRecord(good.begin(), good.end() - 4);
  Bytes alignmentCode = good;
  alignmentCode[good.size() - 15] = 20;  // the alignment record's code on a slip of 3 numbers
  struct Case {
    const char* what;
    Bytes bytes;
    size_t record;
    const char* said;
    bool fieldsRead;
  };
  // Damage with a good record after it checks that the reader finds its place again; damage at the
  // end checks what finish() reports.
  const Case cases[] = {
      {"a stake total that is not the sum", concat({good, badTotal, good}), 1, "non e' la somma delle puntate", true},
      {"a number outside 1-90", concat({good, badNumber}), 1, "numero 91 fuori da 1-90", true},
      {"multiple code 20 without the 90 numbers", concat({good, alignmentCode}), 1, "codice della multipla 20", true},
      {"a record cut short before another", concat({shortRecord, good}), 0, "record interrotto dopo", false},
      {"a record cut short by the end", concat({good, shortRecord}), 1, "interrotto dalla fine del file", false},
      {"bytes that are no record", concat({good, {'x', 'y', 'z'}, good}), 1, "3 byte che non sono un record", false},
      {"a lone K at the end", concat({good, {'K'}}), 1, "interrotto dalla fine del file dopo 1 byte", false},
  };
  for (const Case& c : cases) {
    const std::vector<SlipReading> readings = readSerial(c.bytes);
    ASSERT_GT(readings.size(), c.record) << c.what;
    const SlipReading& r = readings[c.record];
    EXPECT_FALSE(r.valid()) << c.what;
    EXPECT_NE(legend(r).find(c.said), std::string::npos) << c.what << "\n" << legend(r);
    EXPECT_EQ(r.fieldsRead, c.fieldsRead) << c.what;
    // Every other record in the line must read as valid, so a damaged one may not swallow the
    // start of the next.
    for (size_t k = 0; k < readings.size(); ++k) {
      if (k != c.record) {
        EXPECT_TRUE(readings[k].valid()) << c.what << " reading " << k << "\n" << legend(readings[k]);
      }
    }
  }
}

TEST(SlipReading, TheLegendSaysWhatTheSlipSays) {
  // The numbers are given as 21 and 7, but the card has no order of marking, so the legend lists
  // them ascending.
  const std::vector<SlipReading> readings = readPrinter(factorySlip(kOrizzontaleInverso, {21, 7}, {0, 1000, 0, 0, 0}));
  ASSERT_EQ(readings.size(), 1u);
  const std::vector<std::string> lines = readingLegend(readings[0], 1);
  const std::vector<std::string> expected = {
      "Bolletta 1, byte 0-" + std::to_string(readings[0].endOffset - 1) +
          ", Orizzontale INVerso: \"Marcatto! 2.08 PROVA #.1\"",
      "  Numeri (2): 7 21",
      "  Ruote: Bari",
      "  Puntate: Estratto 0, Ambo 1000, Terno 0, Quaterna 0, Cinquina 0; Totale 1000",
      "  Multipla: nessuna",
  };
  // The whole list is compared, so a changed word, an extra line or a different order in the
  // legend fails here.
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace marcatto
