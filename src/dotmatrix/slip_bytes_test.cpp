/*
 * Checks the byte streams that slipBytes and SlipStream produce for a slip in the four print
 * directions. Many tests build settings and an image, ask for the stream, skip its fixed opening
 * and cut the rest at the line feeds with splitBody, so that the expected output can be written
 * line by line. Expected bytes are spelled out by hand or read from golden text files. In the
 * vertical directions the caption is written into the image itself, so some tests check the image
 * afterwards as well as the stream. The run test also depends on an order of calls: prepare, then
 * size, then write.
 */
#include "dotmatrix/slip_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_bytes.h"

namespace marcatto {
namespace {

Bytes repeat(const Bytes& part, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// 12 set-up bytes and ESC 8/9 open every slip.
constexpr size_t kOpeningBytes = 14;

struct Body {
  std::vector<Bytes> lines;  // each without its line feed
  Bytes tail;                // what follows the last line feed
};

// Cuts at each 0x0A after the opening, even one that is the parameter of an escape sequence, so
// settings used with it must not produce that value. A stream that ends in a line feed leaves an
// empty tail, and one of 14 bytes or fewer gives no lines at all.
Body splitBody(const Bytes& slip) {
  Body body;
  Bytes current;
  for (size_t i = kOpeningBytes; i < slip.size(); ++i) {
    if (slip[i] == 0x0A) {
      body.lines.push_back(current);
      current.clear();
    } else {
      current.push_back(slip[i]);
    }
  }
  body.tail = current;
  return body;
}

// No caption, and gap values that cannot be mistaken for one another.
PrintSettings quietSettings() {
  PrintSettings settings;
  settings.slip.printNameSerial = kNo;
  // Starting at 0x40 keeps the gaps clear of 0x0A, which splitBody cuts at, and of 0x0D, which the
  // carriage return test counts. A byte in an expected stream also names its entry: 0x4A is
  // spacing[10].
  for (int i = 0; i < kSpacingCount; ++i) settings.spacing.spacing[i] = static_cast<int16_t>(0x40 + i);
  return settings;
}

// The image is passed by non-const reference because slipBytes may write the caption into it.
Bytes slipFor(SlipImage& image, const PrintSettings& settings, int direction) {
  return slipBytes(image, settings, direction, 12345, "Centraggio", "2.08");
}

TEST(SlipBytes, SetupSequenceCarriesTheShiftsAsLowBytes) {
  struct Case {
    int16_t topFine;
    int16_t lateralShift;
    const char* expected;
  };
  // The sign of topFine picks the command, ESC J (4A) for zero and above or ESC j (6A) below zero,
  // and the low byte of its magnitude follows. So 300, which is 0x012C, sends 2C, and -32768 has
  // magnitude 0x8000 and sends 00. lateralShift goes out as the low byte of its two's complement
  // value: -1 gives FF and 0x0105 gives 05.
  const Case cases[] = {
      {-5, 0, "1B 40 1B 4D 1B 45 1B 6C 00 1B 6A 05"},   {0, 0, "1B 40 1B 4D 1B 45 1B 6C 00 1B 4A 00"},
      {12, 3, "1B 40 1B 4D 1B 45 1B 6C 03 1B 4A 0C"},   {-12, 0x0105, "1B 40 1B 4D 1B 45 1B 6C 05 1B 6A 0C"},
      {300, -1, "1B 40 1B 4D 1B 45 1B 6C FF 1B 4A 2C"}, {-32768, 0, "1B 40 1B 4D 1B 45 1B 6C 00 1B 6A 00"},
  };
  for (const Case& c : cases) {
    PrintSettings settings;
    settings.slip.topFine = c.topFine;
    settings.slip.lateralShift = c.lateralShift;
    std::array<uint8_t, 12> sequence = printSetupSequence(settings);
    EXPECT_EQ(Bytes(sequence.begin(), sequence.end()), hex(c.expected))
        << "topFine " << c.topFine << ", lateralShift " << c.lateralShift;
  }
}

TEST(SlipBytes, CaptionNamesProgramVersionSystemAndSlip) {
  struct Case {
    int direction;
    const char* systemName;
    int32_t slipNumber;
    std::string expected;
  };
  // The Orizzontale caption carries five leading spaces of its own. An empty system name still
  // leaves both of its separating spaces, and the slip number is printed as a signed decimal.
  const Case cases[] = {
      {kVerticale, "Centraggio", 12345, "Marcatto! 2.08 Centraggio #.12345"},
      {kOrizzontale, "RID90", 7, "     Marcatto! 2.08 RID90 #.7"},
      {kOrizzontaleInverso, "", -3, "Marcatto! 2.08  #.-3"},
      {kVerticaleInverso, "X", 2147483647, "Marcatto! 2.08 X #.2147483647"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slipCaption(c.direction, "2.08", c.systemName, c.slipNumber), c.expected) << c.expected;
  }
  // 15 characters up to the name, 10 for the name, 3 for " #." and 5 digits make 33, exactly the
  // image columns 7 to 39.
  EXPECT_EQ(slipCaption(kVerticale, "2.08", "Centraggio", 12345).size(), 33u);
}

TEST(SlipBytes, EachDirectionSendsItsLinesAndEndsWithAFormFeed) {
  struct Case {
    int direction;
    size_t lines;
  };
  // The last four values name no direction: they still get the opening bytes and the form feed,
  // with no lines between.
  const Case cases[] = {{kVerticale, 40},
                        {kOrizzontale, 16},
                        {kVerticaleInverso, 40},
                        {kOrizzontaleInverso, 13},
                        {0, 0},
                        {5, 0},
                        {255, 0},
                        {-1, 0}};
  for (const Case& c : cases) {
    PrintSettings settings;  // the defaults, caption included
    SlipImage image;
    composeSlipFields(image, settings);
    Bytes slip = slipFor(image, settings, c.direction);
    // Stops the test before the slice below could run past the end of a short stream.
    ASSERT_GE(slip.size(), kOpeningBytes + 1) << "direction " << c.direction;
    EXPECT_EQ(Bytes(slip.begin(), slip.begin() + kOpeningBytes), hex("1B 40 1B 4D 1B 45 1B 6C 00 1B 6A 05 1B 38"))
        << "direction " << c.direction;
    Body body = splitBody(slip);
    EXPECT_EQ(body.lines.size(), c.lines) << "direction " << c.direction;
    EXPECT_EQ(body.tail, hex("0C")) << "direction " << c.direction;

    settings.slip.forceEject = 0;
    settings.slip.paperSensor = kYes;
    // The image is reused and may already hold the caption from the first call; composing the same
    // caption again must not change the length. Without the eject the stream is shorter by just
    // the form feed, and the paper sensor turns ESC 8 into ESC 9.
    Bytes noEject = slipFor(image, settings, c.direction);
    EXPECT_EQ(noEject.size(), slip.size() - 1) << "direction " << c.direction;
    EXPECT_EQ(noEject[kOpeningBytes - 1], '9') << "direction " << c.direction;
    // With no lines the stream ends at the opening's '9', so there is no line feed to look for.
    if (c.lines > 0) {
      EXPECT_EQ(noEject.back(), 0x0A) << "direction " << c.direction;
    }
  }
}

TEST(SlipBytes, ForcedCarriageReturnsFollowTheLineFeedsOfEachDirection) {
  struct Case {
    int direction;
    size_t carriageReturns;
  };
  // In the first three directions a return follows each line feed, giving as many returns as
  // lines. Orizzontale INVerso sends a single one, just before the form feed.
  const Case cases[] = {{kVerticale, 40}, {kOrizzontale, 16}, {kVerticaleInverso, 40}, {kOrizzontaleInverso, 1}};
  for (const Case& c : cases) {
    PrintSettings settings = quietSettings();
    settings.slip.forceCarriageReturn = kYes;
    SlipImage image;
    Bytes slip = slipFor(image, settings, c.direction);
    EXPECT_EQ(static_cast<size_t>(std::count(slip.begin(), slip.end(), 0x0D)), c.carriageReturns)
        << "direction " << c.direction;
    Body body = splitBody(slip);
    for (size_t k = 1; k < body.lines.size(); ++k) {
      bool startsWithReturn = !body.lines[k].empty() && body.lines[k][0] == 0x0D;
      bool afterEmphasis =
          body.lines[k].size() >= 3 && Bytes(body.lines[k].begin(), body.lines[k].begin() + 3) == hex("1B 45 0D");
      if (c.direction == kOrizzontaleInverso) {
        EXPECT_FALSE(startsWithReturn) << "line " << k;
      } else if (c.direction == kOrizzontale && k == 8) {
        // After the line of column 23: LF, ESC E, CR.
        EXPECT_TRUE(afterEmphasis) << show(body.lines[k]);
      } else {
        EXPECT_TRUE(startsWithReturn) << "direction " << c.direction << ", line " << k;
      }
    }
    EXPECT_EQ(body.tail, hex("0D 0C")) << "direction " << c.direction;
  }
}

TEST(SlipBytes, VerticaleSendsInkedRowsAndItsFiveGapFeeds) {
  PrintSettings settings = quietSettings();
  SlipImage image;
  image.at(30, 9) = markChar;
  image.at(0, 36) = markChar;
  image.at(5, 37) = markChar;  // past the 37 printed columns: the row stays blank
  Body body = splitBody(slipFor(image, settings, kVerticale));
  ASSERT_EQ(body.lines.size(), 40u);

  Bytes row30 = repeat(text(" "), 37);
  row30[9] = markChar;
  Bytes row0 = repeat(text(" "), 37);
  row0[36] = markChar;
  // Verticale sends the rows from 39 down to 0. A row with ink in columns 0-36 goes out as all 37
  // characters, and a blank one as its line feed alone. The gap feeds are sent before the line
  // feed of rows 34, 29, 24, 15 and 2, even though those rows are blank.
  for (int k = 0; k < 40; ++k) {
    int row = 39 - k;
    Bytes expected;
    if (row == 34) expected = hex("1B 4A 40");
    if (row == 29) expected = hex("1B 4A 41");
    if (row == 24) expected = hex("1B 4A 42");
    if (row == 15) expected = hex("1B 4A 43");
    if (row == 2) expected = hex("1B 4A 44");
    if (row == 30) expected = concat({expected, row30});
    if (row == 0) expected = concat({expected, row0});
    EXPECT_EQ(body.lines[k], expected) << "row " << row << ": " << show(body.lines[k]);
  }
}

TEST(SlipBytes, VerticaleInversoSendsEveryRowFromColumn37Down) {
  PrintSettings settings = quietSettings();
  SlipImage image;
  image.at(19, 37) = markChar;
  image.at(19, 0) = 'a';
  image.at(19, 38) = 'z';  // not printed
  Body body = splitBody(slipFor(image, settings, kVerticaleInverso));
  ASSERT_EQ(body.lines.size(), 40u);
  // Here blank rows are sent as 38 spaces, unlike in Verticale, where they are left empty.
  const Bytes blank = repeat(text(" "), 38);
  Bytes row19 = blank;
  // Columns run from 37 down to 0, so column 37 comes first and column 0 last.
  row19.front() = markChar;
  row19.back() = 'a';
  for (int row = 0; row < 40; ++row) {
    Bytes expected;
    if (row == 0) expected = hex("1B 4A 49");
    if (row == 19) expected = hex("1B 4A 48");
    if (row == 25) expected = hex("1B 4A 47");
    if (row == 30) expected = hex("1B 4A 46");
    if (row == 35) expected = hex("1B 4A 45");
    // The gap feed comes before the characters of its row, so row 19 starts with 1B 4A 48 and then
    // the mark of column 37.
    expected = concat({expected, row == 19 ? row19 : blank});
    EXPECT_EQ(body.lines[row], expected) << "row " << row << ": " << show(body.lines[row]);
  }
}

TEST(SlipBytes, VerticalCaptionsAreClippedToTheImageAndToThePrintedColumns) {
  const std::string caption33 = "Marcatto! 2.08 Centraggio #.12345";
  const std::string longName(40, 'N');
  // 15 + 40 + 8 makes 63 characters, 30 more than the 33 columns from 7 to 39 can hold.
  const std::string longCaption = "Marcatto! 2.08 " + longName + " #.12345";
  struct Case {
    int direction;
    std::string systemName;
    std::string caption;
  };
  const Case cases[] = {{kVerticale, "Centraggio", caption33},
                        {kVerticaleInverso, "Centraggio", caption33},
                        {kVerticale, longName, longCaption},
                        {kVerticaleInverso, longName, longCaption}};
  for (const Case& c : cases) {
    PrintSettings settings = quietSettings();
    settings.slip.printNameSerial = kYes;
    SlipImage image;
    // A filler other than a space shows any cell the caption touches outside its own columns.
    image.bytes.fill('.');
    Bytes slip = slipBytes(image, settings, c.direction, 12345, c.systemName, "2.08");

    const int length = static_cast<int>(c.caption.size());
    SlipImage expected;
    expected.bytes.fill('.');
    for (int column = 7; column < 40; ++column) {
      if (c.direction == kVerticale) {
        expected.at(1, column) = c.caption[column - 7];
      } else {
        // The caption is stored backwards, its last character in column 7, because this direction
        // prints the columns in falling order. A 63 character caption therefore loses its first 30
        // characters, and the slip number at its end is kept.
        expected.at(0, column) = c.caption[length - 1 - (column - 7)];
      }
    }
    EXPECT_TRUE(image.bytes == expected.bytes) << "direction " << c.direction << ", caption " << c.caption;

    // What reaches paper reads forwards: Verticale the first 30 characters,
    // Verticale INVerso the last 31.
    Body body = splitBody(slip);
    ASSERT_EQ(body.lines.size(), 40u);
    if (c.direction == kVerticale) {
      Bytes line = body.lines[38];
      EXPECT_EQ(Bytes(line.begin() + 7, line.end()), text(c.caption.substr(0, 30))) << show(line);
    } else {
      Bytes line = body.lines[0];
      // The first 3 bytes are the gap feed of row 0. Columns 37 down to 7 follow, which are the
      // last 31 characters of the caption.
      EXPECT_EQ(Bytes(line.begin() + 3, line.begin() + 3 + 31), text(c.caption.substr(length - 31))) << show(line);
    }
  }
}

TEST(SlipBytes, WithoutTheCaptionRowsZeroAndOneAndColumn31StayAsTheyAre) {
  for (int direction : {kVerticale, kOrizzontale, kVerticaleInverso, kOrizzontaleInverso}) {
    PrintSettings settings = quietSettings();
    SlipImage image;
    // The letters sit where a caption would overwrite or replace them: rows 0 and 1 from column 7
    // in the vertical directions, and the line of column 31 in the horizontal ones.
    image.at(0, 7) = 'p';
    image.at(1, 7) = 'q';
    image.at(20, 31) = 'r';
    SlipImage before = image;
    Bytes slip = slipFor(image, settings, direction);
    EXPECT_TRUE(image.bytes == before.bytes) << "direction " << direction;
    EXPECT_EQ(std::search(slip.begin(), slip.end(), std::begin("Marcatto"), std::end("Marcatto") - 1), slip.end())
        << "direction " << direction;
    if (direction == kOrizzontale || direction == kOrizzontaleInverso) {
      Body body = splitBody(slip);
      const Bytes& column31 = body.lines[direction == kOrizzontale ? 11 : 1];
      EXPECT_EQ(std::count(column31.begin(), column31.end(), 'r'), 1) << "direction " << direction;
    }
  }
}

TEST(SlipBytes, OrizzontaleCaptionTakesOverTheLineOfColumn31) {
  PrintSettings settings = quietSettings();
  settings.slip.printNameSerial = kYes;
  SlipImage image;
  image.at(14, 31) = 'x';
  image.at(15, 31) = 'y';  // past the caption's start: never sent
  Body body = splitBody(slipBytes(image, settings, kOrizzontale, 7, "RID90", "2.08"));
  ASSERT_EQ(body.lines.size(), 16u);
  const Bytes& line = body.lines[11];
  // Rows 0 to 13 are blank and take two characters apiece: three pairs between the spacing
  // commands and eleven after them. Row 14 then sends its 'x' as the last cell before the caption,
  // which makes 15 + 22 + 1 = 38 bytes.
  Bytes cells = concat({hex("1B 20 00 20 20 1B 20 4A 20 20 1B 20 00 20 20"), repeat(text("  "), 11), text("x")});
  ASSERT_EQ(cells.size(), 38u);
  EXPECT_EQ(line, concat({cells, hex("1B 20 00 20 1B 20 00 1B 46"), text("     Marcatto! 2.08 RID90 #.7")}))
      << show(line);
  // Emphasis is turned off there and nowhere turned on again.
  EXPECT_EQ(Bytes(body.lines[8].begin(), body.lines[8].begin() + 2), hex("1B 45")) << show(body.lines[8]);
  // The literals below are split because "\x1BE" would be read as a single hex escape, E being a
  // hex digit too.
  for (size_t k = 12; k < body.lines.size(); ++k) {
    EXPECT_EQ(std::search(body.lines[k].begin(), body.lines[k].end(),
                          std::begin("\x1B"
                                     "E"),
                          std::end("\x1B"
                                   "E") -
                              1),
              body.lines[k].end())
        << "line " << k;
  }
}

TEST(SlipBytes, OrizzontaleInversoShiftsEveryLineByLateralFine) {
  struct Case {
    int16_t lateralFine;
    Bytes prefix;
  };
  // A shift is one space printed with its spacing set to the low byte of lateralFine, after which
  // the spacing returns to 0; -3 gives FD. A shift of 0 sends no prefix.
  const Case cases[] = {{0, {}}, {6, hex("1B 20 06 20 1B 20 00")}, {-3, hex("1B 20 FD 20 1B 20 00")}};
  for (const Case& c : cases) {
    PrintSettings settings = quietSettings();
    settings.slip.printNameSerial = kYes;
    settings.slip.lateralFine = c.lateralFine;
    SlipImage image;
    image.at(39, 33) = markChar;
    image.at(35, 33) = 'e';
    image.at(1, 33) = 'f';
    image.at(0, 33) = 'g';  // row 0 is never sent
    Body body = splitBody(slipBytes(image, settings, kOrizzontaleInverso, 12345, "Centraggio", "2.08"));
    ASSERT_EQ(body.lines.size(), 13u);
    for (const Bytes& line : body.lines) {
      ASSERT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), line.begin())) << show(line);
    }
    // Rows run from 39 down to 1, two characters apiece. Rows 35, 30 and 25 print their character
    // with the spacing widened to 50, 4F and 4E, and it goes back to 00 before their second
    // character. The 23 pairs near the end cover the blank rows between 25 and 1, and " f " closes
    // the line.
    Bytes column33 =
        concat({c.prefix, Bytes{markChar}, text(" "), repeat(text("  "), 3), hex("1B 20 50"), text("e"),
                hex("1B 20 00"), repeat(text("  "), 4), hex("20 1B 20 4F 20 1B 20 00"), repeat(text("  "), 4),
                hex("20 1B 20 4E 20 1B 20 00"), repeat(text("  "), 23), text(" f ")});
    EXPECT_EQ(body.lines[0], column33) << "lateralFine " << c.lateralFine << ": " << show(body.lines[0]);
    // The caption takes the place of the cells of column 31, indented by six spaces, and is
    // shifted by the same prefix as the other lines.
    EXPECT_EQ(body.lines[1], concat({c.prefix, text("      Marcatto! 2.08 Centraggio #.12345")}))
        << "lateralFine " << c.lateralFine;
  }
}

// One fixed slip, every direction, against streams checked in as text.
Bytes readFixture(const std::string& name) {
  // A file that cannot be opened yields empty text here rather than an error, which is why the
  // caller asserts that the golden stream is not empty.
  std::ifstream in(std::string(MARCATTO_SLIP_TESTDATA) + "/" + name);
  std::stringstream contents;
  contents << in.rdbuf();
  return hex(contents.str());
}

TEST(SlipBytes, FixedSlipMatchesItsGoldenStreamInEveryDirection) {
  PrintSettings settings;
  settings.slip.wheels = {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1};  // Bari, Roma, Tutte
  settings.slip.stakes = {0, 1000, 550, 0, 0};
  settings.slip.multiple = 3;
  settings.slip.topFine = 9;
  settings.slip.lateralShift = 2;
  settings.slip.lateralFine = 3;
  settings.slip.paperSensor = kYes;
  for (int i = 0; i < kSpacingCount; ++i) settings.spacing.spacing[i] = static_cast<int16_t>(0x21 + i);
  const std::vector<uint8_t> numbers{1, 10, 45, 90, 33};

  for (int direction = kVerticale; direction <= kOrizzontaleInverso; ++direction) {
    // A fresh image in each round keeps the caption drawn for one direction out of the next one's
    // stream.
    SlipImage image;
    // Composing blanks the whole image, so the numbers have to be marked after it.
    composeSlipFields(image, settings);
    clearSlipNumbers(image);
    markSlipNumbers(image, numbers, static_cast<int>(numbers.size()));
    Bytes slip = slipBytes(image, settings, direction, 7, "RID90", "2.08");
    std::string name = "slip_direction" + std::to_string(direction) + ".hex";
    Bytes golden = readFixture(name);
    ASSERT_FALSE(golden.empty()) << name;
    EXPECT_EQ(show(slip), show(golden)) << name;
  }
}

// A run's stream is composed once, yet every slip must come out as if built
// alone: numbers that change (in the grid's first and last rows too), a
// caption that grows by a digit, and a field outside the number grid
// changed between slips (a stale copy of it would go unnoticed otherwise),
// whether the stream compares every row or only the grid's, widened for
// the change of field.
TEST(SlipStream, EverySlipOfARunIsTheSlipBuiltAlone) {
  struct Slip {
    int32_t number;
    std::vector<uint8_t> numbers;
    bool changeWheels;
  };
  // Going from 9 to 10 and from 99999 to 100000 lengthens the caption. Number 1 lies in the grid's
  // first row and 90 in its last, and the empty list leaves only clearing to do.
  const Slip run[] = {{9, {1, 2, 3}, false}, {10, {45, 90}, false}, {99999, {}, true}, {100000, {7, 88, 33}, false}};
  constexpr int kLastNumberRow = kNumberTopRow + kNumberRows - 1;
  for (bool gridRowsOnly : {false, true}) {
    for (uint8_t caption : {kYes, kNo}) {
      // Starts at 0 and goes one past the last direction, so that values naming no direction are
      // compared too.
      for (int direction = 0; direction <= kOrizzontaleInverso + 1; ++direction) {
        PrintSettings settings = quietSettings();
        settings.slip.printNameSerial = caption;
        settings.slip.stakes = {0, 1000, 550, 0, 0};
        SlipImage image;
        composeSlipFields(image, settings);
        SlipStream stream(settings, direction, "RID90", "2.08");
        if (gridRowsOnly) stream.lookAtRows(kNumberTopRow, kLastNumberRow);
        for (const Slip& slip : run) {
          if (slip.changeWheels) {
            // The wheels lie in row 16, outside the grid's rows 4 to 13, and composing blanks the
            // whole image, caption cells included. The range therefore has to cover every row
            // before prepare looks at this slip; it is narrowed again once prepare is done.
            if (gridRowsOnly) stream.lookAtRows(0, SlipImage::kRows - 1);
            settings.slip.wheels[kTutte] = 1;
            composeSlipFields(image, settings);
          }
          clearSlipNumbers(image);
          markSlipNumbers(image, slip.numbers, static_cast<int>(slip.numbers.size()));
          // Copied before the stream sees the image, so both ways of building start from the same
          // cells, including a caption left by the slip before.
          SlipImage alone = image;
          stream.prepare(image, slip.number);
          if (gridRowsOnly) stream.lookAtRows(kNumberTopRow, kLastNumberRow);
          // The size is asked for after prepare, since a longer slip number can lengthen the
          // stream.
          Bytes streamed(stream.size(image));
          stream.write(image, streamed);
          const Bytes expected = slipBytes(alone, settings, direction, slip.number, "RID90", "2.08");
          const std::string where = "direction " + std::to_string(direction) + ", caption " + std::to_string(caption) +
                                    ", slip " + std::to_string(slip.number) + (gridRowsOnly ? ", grid rows only" : "");
          EXPECT_EQ(show(streamed), show(expected)) << where;
          // The image must also end up the same, because the next slip of the run starts from it.
          EXPECT_EQ(image.bytes, alone.bytes) << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace marcatto
