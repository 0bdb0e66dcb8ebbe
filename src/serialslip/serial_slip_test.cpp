/*
 * Checks the serial slip from both ends: the bytes `serialLineBytes` produces, and what
 * `sendSerialSlip` does to the port, the screen and the operator's keys. The line tests fill a
 * `SerialSlipRecord` with `buildSerialSlip` or by hand and compare its bytes with ones written out
 * from `head`, `kCaption` and `kDefaultTail`. The sending tests hand a record to a `PrinterJob` on
 * a `ScriptPlatform`, whose keys, pauses and port faults are set before the run starts. They then
 * look at the received bytes, the stars, the messages and the script's clock. The expected bytes
 * also rest on the default `PrintSettings`, so a changed default shows up here as a changed line.
 */
#include "serialslip/serial_slip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/script_platform.h"
#include "support/test_bytes.h"
#include "ui/events.h"

namespace marcatto {
namespace {

// Four characters, inside the caption's room of 9, so the usual cases are not cut.
constexpr std::string_view kVersion = "2.08";
// Thirteen characters, inside the caption's room of 19.
constexpr std::string_view kAgency = "Ric. Lotto N.";
// The screen is searched row by row, so this has to stand whole on one row to be found.
constexpr std::string_view kStopMessage = "Esecuzione TERMINATA dall'utente !!";
constexpr std::string_view kNotReady = "La stampante non risponde, oppure \x8A occupata ...";

// The five bytes every record starts with for these shifts, then both codes.
Bytes head(uint8_t shiftX, uint8_t shiftY) {
  // 5 + 5 + 5 = 15 bytes, the part `serialLineBytes` copies from the record in one piece. The kind
  // is fixed at 0x61 here, so a record of another kind needs its start written out by hand.
  return concat({{0x1C, 0x24, 0x61, shiftX, shiftY}, text(kSerialHeaderCode), text(kSerialHeaderCode)});
}

// The zero that ends the caption in the record is not part of this, because the line carries the
// caption only up to it. The number count follows the carriage return directly.
const Bytes kCaption = text("Marcatto! 2.08 di Ric. Lotto N.\r");
// reserved 0, multiple code 0, Bari, total 1000, stakes 0 1000 0 0 0.
const Bytes kDefaultTail = hex("00 00  01 00  E8 03  00 00 E8 03 00 00 00 00 00 00");

// The external unit is passed separately because the record has no field for it: it changes only
// what is put around the record on the line.
Bytes lineFor(const PrintSettings& settings, const Bytes& numbers, int count) {
  SerialSlipRecord record;
  buildSerialSlip(record, settings, numbers, count, kVersion, kAgency);
  return serialLineBytes(record, settings.serial.externalUnit);
}

// Each case changes the default settings in one respect, so a failure points to the field
// concerned. Apart from the stakes and the external unit, the tail stays `kDefaultTail`.
TEST(SerialSlipLine, WholeLineForTheSettingsThatShapeIt) {
  struct Case {
    const char* what;
    std::function<void(PrintSettings&)> change;
    Bytes numbers;
    Bytes expected;
  };
  const Case kCases[] = {
      {"defaults, six numbers",
       [](PrintSettings&) {},
       {3, 17, 45, 60, 88, 90},
       concat({head(0x7F, 0x7F), kCaption, {6, 3, 17, 45, 60, 88, 90}, kDefaultTail})},
      {"printNameSerial N: the count follows the second code",
       [](PrintSettings& s) { s.slip.printNameSerial = kNo; },
       {1, 2},
       concat({head(0x7F, 0x7F), {2, 1, 2}, kDefaultTail})},
      {"printNameSerial neither S nor N counts as N",
       [](PrintSettings& s) { s.slip.printNameSerial = 's'; },
       {},
       concat({head(0x7F, 0x7F), {0}, kDefaultTail})},
      {"empty combination: count 0, then reserved",
       [](PrintSettings&) {},
       {},
       concat({head(0x7F, 0x7F), kCaption, {0}, kDefaultTail})},
      {"external unit: K first, two ESC last",
       [](PrintSettings& s) { s.serial.externalUnit = 1; },
       {45},
       concat({{'K'}, head(0x7F, 0x7F), kCaption, {1, 45}, kDefaultTail, {0x1B, 0x1B}})},
      {"external unit 2 is not 1",
       [](PrintSettings& s) { s.serial.externalUnit = 2; },
       {45},
       concat({head(0x7F, 0x7F), kCaption, {1, 45}, kDefaultTail})},
      {"shifts keep their low 8 bits",
       [](PrintSettings& s) {
         // 256 is 0x100 and leaves 0x00; 300 is 0x12C and leaves 0x2C. Neither is clamped to 255.
         s.serial.serialShiftX = 256;
         s.serial.serialShiftY = 300;
       },
       {},
       concat({head(0x00, 0x2C), kCaption, {0}, kDefaultTail})},
      {"five stakes of 50000: total modulo 65536",
       [](PrintSettings& s) {
         // 5 x 50000 = 250000, less 3 x 65536 leaves 53392, which is 0xD090 and goes out as 90 D0.
         // Each stake is 0xC350 and still fits its 16 bits, so only the total wraps.
         s.slip.stakes = {50000, 50000, 50000, 50000, 50000};
       },
       {},
       concat({head(0x7F, 0x7F), kCaption, {0}, hex("00 00  01 00  90 D0  50 C3 50 C3 50 C3 50 C3 50 C3")})},
      {"stakes go in bet order, low byte first",
       [](PrintSettings& s) {
         // 65540 keeps its low 16 bits and becomes 4 before it is added, so the total is 10 + 260
         // + 0 + 4000 + 4 = 4274, or 0x10B2. The total therefore matches the stakes as sent, not
         // as set.
         s.slip.stakes = {10, 260, 0, 4000, 65540};
       },
       {},
       concat({head(0x7F, 0x7F), kCaption, {0}, hex("00 00  01 00  B2 10  0A 00 04 01 00 00 A0 0F 04 00")})},
  };
  for (const Case& c : kCases) {
    // New settings for each case, so that one case's change does not reach the next.
    PrintSettings settings;
    c.change(settings);
    Bytes got = lineFor(settings, c.numbers, static_cast<int>(c.numbers.size()));
    EXPECT_EQ(show(got), show(c.expected)) << c.what;
  }
}

TEST(SerialSlipLine, CaptionIsTheFormatEndingInCarriageReturn) {
  PrintSettings settings;
  SerialSlipRecord record;
  buildSerialSlip(record, settings, {}, 0, kVersion, kAgency);
  // Reading the caption as a C string relies on its last byte being zero, which `setSerialCaption`
  // keeps by clearing the field and copying at most 49 characters.
  std::string caption(record.caption.data());
  EXPECT_EQ(caption, "Marcatto! 2.08 di Ric. Lotto N.\r");
  // 10 for "Marcatto! ", 4 for the version, 4 for " di ", 13 for the agency and 1 for the carriage
  // return.
  EXPECT_EQ(caption.size(), 32u);

  // Texts longer than their room are cut, so the carriage return survives.
  buildSerialSlip(record, settings, {}, 0, "1234567890AB", std::string(40, 'x'));
  caption = record.caption.data();
  // Both texts at their full room give 10 + 9 + 4 + 19 + 1 = 43 bytes, so the final cut at 49 does
  // not reach the carriage return.
  EXPECT_EQ(caption, "Marcatto! 123456789 di " + std::string(19, 'x') + "\r");
  EXPECT_LE(caption.size(), 49u);

  // A caption set by hand to fill the field never runs past 49 bytes.
  setSerialCaption(record, std::string(80, 'y'));
  EXPECT_EQ(record.caption[49], '\0');
  Bytes line = serialLineBytes(record, 0);
  // Counting over the whole line works because no other byte of this record equals 'y': the count
  // is 0, and the header, shifts and tail hold other values.
  EXPECT_EQ(std::count(line.begin(), line.end(), 'y'), 49);
}

TEST(SerialSlipLine, MultipleCodeAndWheelMask) {
  struct Case {
    int16_t multiple;
    std::array<int16_t, kWheelCount> wheels;
    uint8_t code;
    uint16_t mask;
  };
  // The last wheel entry is Tutte and sets 0x1000, not the next free bit: all eleven give 0x03FF +
  // 0x1000 = 0x13FF. Any nonzero entry counts as chosen, so -1 at index 1 and 7 at index 7 give
  // 0x0002 + 0x0080 = 0x0082. For the multiple, 10 gives 9 and 20 gives 10, while 0, 1 and
  // negative values give 0.
  const Case kCases[] = {
      {0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0x0001},   {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, 0x1000},
      {2, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 1, 0x0201},   {10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 9, 0x0000},
      {20, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 10, 0x13FF}, {5, {0, -1, 0, 0, 0, 0, 0, 7, 0, 0, 0}, 4, 0x0082},
      {-3, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2}, 0, 0x1100},
  };
  for (const Case& c : kCases) {
    PrintSettings settings;
    settings.slip.multiple = c.multiple;
    settings.slip.wheels = c.wheels;
    SerialSlipRecord record;
    buildSerialSlip(record, settings, {}, 0, kVersion, kAgency);
    EXPECT_EQ(record.multipleCode, c.code) << "multiple " << c.multiple;
    EXPECT_EQ(record.wheelMask, c.mask) << "multiple " << c.multiple;
    // On the line: reserved, code, mask low, mask high, then total and stakes.
    Bytes line = serialLineBytes(record, 0);
    // Stops here on a short line, because the iterators below step back 16 bytes from its end.
    ASSERT_GE(line.size(), 16u);
    // The fixed tail is 1 + 1 + 2 + 2 + 5 x 2 = 16 bytes, and without the external unit nothing
    // comes after it. Counting from the end finds the code and mask whatever the caption's length.
    const Bytes tail(line.end() - 16, line.end() - 12);
    EXPECT_EQ(show(tail), show({0, c.code, static_cast<uint8_t>(c.mask & 0xFF), static_cast<uint8_t>(c.mask >> 8)}))
        << "multiple " << c.multiple;
  }
}

TEST(SerialSlipLine, NumbersAreBoundedAndOnlyOneToNinety) {
  Bytes ninetyFive;
  // The five entries past 90 are 1, a valid number, so it is the limit of 90 that drops them and
  // not the range check.
  for (int n = 1; n <= 95; ++n) ninetyFive.push_back(static_cast<uint8_t>(n <= 90 ? n : 1));
  struct Case {
    const char* what;
    Bytes numbers;
    int count;
    Bytes expected;
  };
  // The count is first bounded by 0, by what is given and by 90, and the values are filtered
  // afterwards. A dropped value is therefore not replaced from further on, and the count sent is
  // that of the numbers kept: seven given with three invalid gives 4. Repeated numbers stay.
  const Case kCases[] = {
      {"count below what is given", {5, 6, 7, 8}, 2, {5, 6}},
      {"count past what is given", {5, 6, 7}, 12, {5, 6, 7}},
      {"negative count", {5, 6, 7}, -3, {}},
      {"order kept, values outside 1-90 left out", {90, 0, 1, 91, 0xFE, 45, 45}, 7, {90, 1, 45, 45}},
      {"at most 90", ninetyFive, 95, Bytes(ninetyFive.begin(), ninetyFive.begin() + 90)},
  };
  PrintSettings settings;
  // Without a caption the number count comes right after the 15 header bytes.
  settings.slip.printNameSerial = kNo;
  for (const Case& c : kCases) {
    SerialSlipRecord record;
    // numberCount is still 0 here, so `setSerialNumbers` alone would clear none of these bytes. It
    // is the full fill in `buildSerialSlip` that removes them.
    record.numbers.fill(0xAA);  // a previous slip's leftovers
    buildSerialSlip(record, settings, c.numbers, c.count, kVersion, kAgency);
    EXPECT_EQ(record.numberCount, c.expected.size()) << c.what;
    EXPECT_TRUE(std::all_of(record.numbers.begin() + record.numberCount, record.numbers.end(), [](uint8_t b) {
      return b == 0;
    })) << c.what;
    Bytes line = serialLineBytes(record, 0);
    Bytes expected = concat({head(0x7F, 0x7F), {static_cast<uint8_t>(c.expected.size())}, c.expected, kDefaultTail});
    EXPECT_EQ(show(line), show(expected)) << c.what;
  }
}

// A run builds its record once and sets only the numbers from slip to slip:
// every record must be the one built whole for that slip, a shorter one
// after a longer one included.
TEST(SerialSlipLine, RunRecordWithNewNumbersIsTheRecordBuiltWhole) {
  // The kept counts run 10, 2, 0, 2, 1, so the record shrinks, empties and grows again. Going from
  // ten to two, the old ten entries are cleared before 45 and 90 are written.
  const Bytes slips[] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {45, 0, 90}, {}, {33, 91, 12}, {7}};
  PrintSettings settings;
  SerialSlipRecord run;
  // Built without numbers, so the run starts with all 90 entries zero, which `setSerialNumbers`
  // needs since it clears just the previous slip's entries.
  buildSerialSlip(run, settings, {}, 0, kVersion, kAgency);
  for (const Bytes& numbers : slips) {
    setSerialNumbers(run, numbers, static_cast<int>(numbers.size()));
    SerialSlipRecord whole;
    buildSerialSlip(whole, settings, numbers, static_cast<int>(numbers.size()), kVersion, kAgency);
    EXPECT_EQ(show(serialLineBytes(run, 0)), show(serialLineBytes(whole, 0))) << show(numbers);
    // The line carries only the first numberCount entries, so a leftover number behind them would
    // not show there. The whole array is compared for that reason.
    EXPECT_TRUE(std::equal(run.numbers.begin(), run.numbers.end(), whole.numbers.begin())) << show(numbers);
  }
}

// Filled by hand, because `buildSerialSlip` always sets the kind to 0x61.
TEST(SerialSlipLine, RecordOfAnotherKindHasNoStakeBlock) {
  SerialSlipRecord record;
  record.kind = 0x62;
  // 5000 is 0x1388 and goes out as 88 13: the total is sent for every kind, and only the five
  // stakes depend on it.
  record.stakeTotal = 5000;
  record.stakeAmounts = {1000, 2000, 1000, 800, 200};
  Bytes line = serialLineBytes(record, 1);
  EXPECT_EQ(show(line), show(concat({{'K', 0x1C, 0x24, 0x62, 0, 0},
                                     text(kSerialHeaderCode),
                                     text(kSerialHeaderCode),
                                     hex("00  00 00  00 00  88 13  1B 1B")})));
}

// One platform with default settings and a window 42 columns by 6 rows, for the tests that need no
// settings of their own.
class SerialSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The print run's progress window.
    p.console().setWindow(36, 16, 77, 21);
    p.console().clearWindow();
  }
  int starsOnScreen() const {
    int stars = 0;
    for (int row = 1; row <= Console::kRows; ++row) {
      std::string r = p.rowText(row);
      stars += static_cast<int>(std::count(r.begin(), r.end(), '*'));
    }
    return stars;
  }
  bool screenShows(std::string_view what) const {
    for (int row = 1; row <= Console::kRows; ++row) {
      if (p.rowText(row).find(what) != std::string::npos) return true;
    }
    return false;
  }
  // The index counts from 0, so 1 is COM2, the port of the default settings.
  Bytes comBytes(int index) { return p.device(PortKind::Com, index).received; }
  SerialSlipRecord slip(const Bytes& numbers) {
    SerialSlipRecord record;
    buildSerialSlip(record, settings, numbers, static_cast<int>(numbers.size()), kVersion, kAgency);
    return record;
  }
  // The send runs inside the script, and a send that does not come back, such as one still waiting
  // for a key, fails here with the screen as evidence.
  int send(const SerialSlipRecord& record, PrinterJob& line) {
    int result = 0;
    ScriptResult r = p.run([&] { result = sendSerialSlip(line, record); });
    EXPECT_TRUE(r.returned) << p.screenDump();
    return result;
  }

  // `ui` is built from the two members above it, and members are built in the order they are
  // declared, so it has to stay last.
  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};
};

TEST(SerialSendPorts, BytesReachTheChosenPortWithOneStarEach) {
  struct Case {
    int16_t comPort;
    int16_t externalUnit;
    uint8_t printName;
  };
  // Covers all four ports, with the external unit and the caption each both on and off.
  const Case kCases[] = {{1, 0, kYes}, {0, 1, kYes}, {3, 1, kNo}, {2, 0, kNo}};
  for (const Case& c : kCases) {
    ScriptPlatform q;
    PrintSettings chosen;
    chosen.serial.comPort = c.comPort;
    chosen.serial.externalUnit = c.externalUnit;
    chosen.slip.printNameSerial = c.printName;
    Ui u{q, chosen};
    q.console().setWindow(36, 16, 77, 21);
    SerialSlipRecord record;
    buildSerialSlip(record, chosen, Bytes{7, 8, 9, 10, 11, 12}, 6, kVersion, kAgency);
    PrinterJob line(u, PortKind::Com, "bolletta", PrinterJob::OnEscape::StopMessage);
    int result = 0;
    ASSERT_TRUE(q.run([&] { result = sendSerialSlip(line, record); }).returned);
    const Bytes expected = serialLineBytes(record, c.externalUnit);
    EXPECT_EQ(result, kSerialSent);
    EXPECT_EQ(show(q.device(PortKind::Com, c.comPort).received), show(expected)) << "COM" << c.comPort + 1;
    EXPECT_EQ(q.device(PortKind::Com, c.comPort).serialParameters, 0xE7);
    for (int other = 0; other < 4; ++other) {
      if (other == c.comPort) continue;
      EXPECT_TRUE(q.device(PortKind::Com, other).received.empty()) << "COM" << other + 1;
    }
    // The longest record here is 15 + 32 + 1 + 6 + 16 bytes and 3 for the external unit, 73 in
    // all. That is well within the window's 252 cells, so no star scrolls away before it is
    // counted.
    int stars = 0;
    for (int row = 16; row <= 21; ++row) {
      std::string r = q.text(36, row, 42);
      stars += static_cast<int>(std::count(r.begin(), r.end(), '*'));
    }
    EXPECT_EQ(stars, static_cast<int>(expected.size())) << "COM" << c.comPort + 1 << " stars in the window";
  }
}

TEST_F(SerialSendTest, StarsStartAtTheCursorOfTheWindow) {
  // Window positions count from 1, so column 5, row 2 is screen column 40, row 17.
  p.console().moveCursor(5, 2);
  PrinterJob line(ui, PortKind::Com, "bolletta", PrinterJob::OnEscape::StopMessage);
  // An empty slip is 15 + 32 + 1 + 16 = 64 bytes: 38 stars fill row 17 up to column 77 and the
  // other 26 go to row 18.
  EXPECT_EQ(send(slip({}), line), kSerialSent);
  EXPECT_EQ(p.text(36, 17, 4), "    ");
  EXPECT_EQ(p.text(40, 17, 38), std::string(38, '*'));
  EXPECT_EQ(p.text(36, 18, 3), "***");  // wraps inside the window
  EXPECT_EQ(p.text(35, 18, 1), " ");
}

TEST_F(SerialSendTest, EscapeAfterTheSlipStopsWithTheMessage) {
  p.key(kKeyEscape);
  PrinterJob line(ui, PortKind::Com, "bolletta", PrinterJob::OnEscape::StopMessage);
  const SerialSlipRecord record = slip({1, 2, 3});
  EXPECT_EQ(send(record, line), kSerialStopped);
  EXPECT_EQ(show(comBytes(1)), show(serialLineBytes(record, 0))) << "the whole record goes out first";
  EXPECT_TRUE(screenShows(kStopMessage)) << p.screenDump();
  // The stop message is held for 1000 ms before the send returns.
  EXPECT_GE(p.now(), 1000u);
}

TEST_F(SerialSendTest, AnotherKeyIsSwallowedAndTheRunGoesOn) {
  p.key('x');
  PrinterJob line(ui, PortKind::Com, "bolletta", PrinterJob::OnEscape::StopMessage);
  EXPECT_EQ(send(slip({1}), line), kSerialSent);
  // A key left unread would be taken by the next question that waits for one.
  EXPECT_TRUE(p.scriptSpent()) << "the key was read";
  EXPECT_FALSE(screenShows(kStopMessage));
  EXPECT_LT(p.now(), 1000u) << "no pause for a key that is not Escape";
}

TEST(SerialSendPorts, PortThatCannotBeOpenedIsReportedOncePerLine) {
  struct Case {
    const char* what;
    int16_t comPort;
  };
  // The first case fails at the device, the other two because the port number is outside 0-3.
  const Case kCases[] = {{"COM2 unplugged", 1}, {"comPort 7 from an edited file", 7}, {"comPort -1", -1}};
  for (const Case& c : kCases) {
    ScriptPlatform q;
    q.unplug(PortKind::Com, 1);
    PrintSettings edited;
    edited.serial.comPort = c.comPort;
    Ui u{q, edited};
    q.console().setWindow(36, 16, 77, 21);
    // The box may draw elsewhere on the screen, but the run goes on writing in its own window, so
    // that window must come back unchanged.
    const WindowInfo window = q.console().readWindowInfo();
    bool boxSeen = false;
    // The slip's own key poll finds nothing; the box then waits for 'x'.
    q.pause(1).then([&](ScriptPlatform& screen) {
      for (int row = 1; row <= Console::kRows; ++row)
        boxSeen |= screen.rowText(row).find(kNotReady) != std::string::npos;
    });
    // One key for three copies: it answers the first copy's box, and a second box would find none
    // and keep the run from returning.
    q.key('x');
    SerialSlipRecord record;
    buildSerialSlip(record, edited, Bytes{4, 5}, 2, kVersion, kAgency);
    PrinterJob line(u, PortKind::Com, "bolletta", PrinterJob::OnEscape::StopMessage);
    std::vector<int> results;
    ScriptResult r = q.run([&] {
      // All three copies share one job, which remembers that it has reported the failure.
      for (int copy = 0; copy < 3; ++copy) results.push_back(sendSerialSlip(line, record));
    });
    EXPECT_TRUE(r.returned) << c.what << ": a second box would wait for a key\n" << q.screenDump();
    EXPECT_EQ(results, (std::vector<int>{kSerialNotSent, kSerialNotSent, kSerialNotSent})) << c.what;
    EXPECT_TRUE(boxSeen) << c.what;
    EXPECT_TRUE(line.failureReported()) << c.what;
    for (int port = 0; port < 4; ++port) EXPECT_TRUE(q.device(PortKind::Com, port).received.empty()) << c.what;
    int stars = 0;
    for (int row = 1; row <= Console::kRows; ++row) {
      std::string text = q.rowText(row);
      stars += static_cast<int>(std::count(text.begin(), text.end(), '*'));
    }
    // Stars are written only once the line is open, so a copy that was not sent leaves no trace of
    // progress.
    EXPECT_EQ(stars, 0) << c.what;
    const WindowInfo after = q.console().readWindowInfo();
    EXPECT_EQ(after.left, window.left) << c.what << ": the run keeps its window";
    EXPECT_EQ(after.top, window.top) << c.what;
    EXPECT_EQ(after.right, window.right) << c.what;
    EXPECT_EQ(after.bottom, window.bottom) << c.what;
  }
}

TEST_F(SerialSendTest, NewLineObjectReportsAgain) {
  p.unplug(PortKind::Com, 1);
  // Each pause lets the slip's own key poll find nothing. Without it that poll would swallow the
  // key and the box would have none.
  p.pause(1).key('x').pause(1).key('y');
  const SerialSlipRecord record = slip({});
  // What has been reported is kept in the job, not in the port or the screen, so a second job on
  // the same dead port shows its box again.
  PrinterJob first(ui, PortKind::Com, "bolletta", PrinterJob::OnEscape::StopMessage);
  PrinterJob second(ui, PortKind::Com, "bolletta", PrinterJob::OnEscape::StopMessage);
  EXPECT_EQ(send(record, first), kSerialNotSent);
  EXPECT_EQ(send(record, second), kSerialNotSent);
  EXPECT_TRUE(p.scriptSpent()) << "each line's box took its key";
}

// A line that stops taking bytes after 10 of them: the record's rest stays
// queued; after the time-out the box is shown, and the record goes on when
// the line comes back, or the run stops with Escape.
TEST(SerialSendStall, RestOfTheRecordWaitsForTheLineOrTheOperator) {
  struct Case {
    const char* what;
    uint64_t stallMs;
    int pauseBeforeKeyMs;  // script time before the operator's key
    int key;
    int result;
    bool boxShown;
    bool whole;  // the whole record reached the line
  };
  // The box is up by 6 s and not yet at 1 s, so these times lie on either side of the time-out. In
  // the first case the line comes back at 7 s, after the key at 6 s, so the rest of the record
  // goes out following the answer.
  const Case kCases[] = {
      {"line back after 7 s, a key on the box", 7000, 6000, 'x', kSerialSent, true, true},
      {"line never back, Escape on the box", UINT64_MAX, 6000, kKeyEscape, kSerialStopped, true, false},
      {"Escape 1 s into the stall", UINT64_MAX, 1000, kKeyEscape, kSerialStopped, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScriptPlatform p;
    PrintSettings settings;
    Ui ui{p, settings};
    MemoryDevice& com2 = p.device(PortKind::Com, 1);
    // Ten bytes end inside the record's header, so the caption, the numbers and the tail are all
    // still waiting.
    com2.stallAfter = 10;
    com2.stallMs = c.stallMs;
    bool boxSeen = false;
    uint64_t keyAt = 0;
    // Runs just before the key is given, while a box would still be on the screen, and notes the
    // time for measuring the answer.
    p.pause(c.pauseBeforeKeyMs).then([&](ScriptPlatform& s) {
      for (int row = 1; row <= Console::kRows; ++row) {
        boxSeen = boxSeen || s.rowText(row).find("La stampante non risponde") != std::string::npos;
      }
      keyAt = s.now();
    });
    p.key(c.key);
    SerialSlipRecord record;
    buildSerialSlip(record, settings, Bytes{1, 2, 3, 4, 5, 6}, 6, kVersion, kAgency);
    const Bytes expected = serialLineBytes(record, 0);
    PrinterJob line(ui, PortKind::Com, "bolletta", PrinterJob::OnEscape::StopMessage);
    int result = 0;
    uint64_t answeredAt = 0;
    p.atPause([&](ScriptPlatform& s) { answeredAt = s.now(); });
    ScriptResult r = p.run([&] { result = sendSerialSlip(line, record); });
    ASSERT_TRUE(r.returned) << p.screenDump();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(boxSeen, c.boxShown) << p.screenDump();
    // After Escape the rest of the record is dropped: the line keeps the 10 bytes it had taken.
    EXPECT_EQ(com2.received.size(), c.whole ? expected.size() : 10u);
    if (c.whole) {
      EXPECT_EQ(show(com2.received), show(expected));
    }
    // The time is checked only for Escape; any other key on the box lets the send go on until the
    // line has taken everything.
    if (c.result == kSerialStopped) {
      EXPECT_LE(answeredAt - keyAt, 100u) << "Escape answered at once";
      bool stopShown = false;
      for (int row = 1; row <= Console::kRows; ++row) {
        stopShown = stopShown || p.rowText(row).find("Esecuzione TERMINATA dall'utente !!") != std::string::npos;
      }
      EXPECT_TRUE(stopShown) << p.screenDump();
    }
  }
}

TEST_F(SerialSendTest, StalledPrinterPortDoesNotCountAgainstTheLine) {
  MemoryDevice& lpt1 = p.device(PortKind::Lpt, 0);
  // The third of the three bytes below cannot leave, which gives the printer port a failure of its
  // own before the slip is sent.
  lpt1.stallAfter = 2;
  const uint8_t job[] = {1, 2, 3};
  p.ports().printBytes(0, job);
  p.ports().flush();  // the printer's time-out stays pending until its next status read
  const SerialSlipRecord record = slip({1, 2, 3});
  PrinterJob line(ui, PortKind::Com, "bolletta", PrinterJob::OnEscape::StopMessage);
  // Both ports are served by the same platform, so the send must judge its own line and not take
  // over the failure pending on the other.
  EXPECT_EQ(send(record, line), kSerialSent);
  EXPECT_FALSE(line.failureReported());
  EXPECT_EQ(show(comBytes(1)), show(serialLineBytes(record, 0)));
}

TEST_F(SerialSendTest, EscapeStopsEvenWhenThePortIsMissing) {
  p.unplug(PortKind::Com, 1);
  p.key(kKeyEscape);
  PrinterJob line(ui, PortKind::Com, "bolletta", PrinterJob::OnEscape::StopMessage);
  // `sendSerialSlip` polls the keyboard before it reports the line, so Escape ends the run without
  // the box. This is how a run of copies on a dead port can be ended.
  EXPECT_EQ(send(slip({}), line), kSerialStopped);
  EXPECT_FALSE(line.failureReported()) << "no box when the operator stops";
  EXPECT_TRUE(screenShows(kStopMessage));
}

}  // namespace
}  // namespace marcatto
