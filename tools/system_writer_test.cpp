#include "system_writer_core.h"

#include <gtest/gtest.h>

namespace marcatto {
namespace {

using Bytes = std::vector<uint8_t>;

WriterOptions ridotto(int numbers, int guarantee = 2) {
  WriterOptions o;
  o.type = kRidotto;
  o.numbersCount = numbers;
  o.guarantee = guarantee;
  o.date = "01/02/2003";
  return o;
}

WriterOptions ofType(SystemType type, int parameter = 0) {
  WriterOptions o;
  o.type = type;
  if (type == kCondotto) o.perSlip = parameter;
  if (type == kNSystem) o.guarantee = parameter;
  return o;
}

const SystemFileBytes* fileWith(const WriterResult& r, std::string_view extension) {
  for (const SystemFileBytes& f : r.files) {
    if (f.extension == extension) return &f;
  }
  return nullptr;
}

TEST(SystemWriter, IndexFilesOfEveryType) {
  struct Case {
    const char* what;
    WriterOptions options;
    std::string_view text;
    const char* extension;
    Bytes index;
  };
  const Case cases[] = {
      {"capogioco", ofType(kCapogioco), "5 17\n7\n51,68,85\n", "GI",
       {0x05, 0x11, 0xFE, 0x07, 0xFE, 0x33, 0x44, 0x55, 0xFE, 0x63}},
      {"last line without a line end", ofType(kCapogioco), "5 17\n7", "GI", {0x05, 0x11, 0xFE, 0x07, 0xFE, 0x63}},
      {"comments, blank lines, CR LF, mixed separators", ofType(kCapogioco),
       "# a comment\r\n\r\n  05 ,\t17,, 90 # the third\r\n , \n1\r\n", "GI",
       {0x05, 0x11, 0x5A, 0xFE, 0x01, 0xFE, 0x63}},
      {"condotto of 10", ofType(kCondotto, 10), "1 2 3 4 5 6 7 8 9 10\n", "O1I",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFE, 0x63}},
      {"condotto of 2", ofType(kCondotto, 2), "1 2\n89 90\n", "O2I", {1, 2, 0xFE, 89, 90, 0xFE, 0x63}},
      {"n- of guarantee 3", ofType(kNSystem, 3), "4 5 6 7\n8\n", "N3I", {4, 5, 6, 7, 0xFE, 8, 0xFE, 0x63}},
      {"ridotto positions", ridotto(12), "0 5 11\n", "RI", {0x00, 0x05, 0x0B, 0xFE, 0x63}},
      {"condizionato", ofType(kCondizionato), "3 1\n2 3\n", "CI", {3, 1, 0xFE, 2, 3, 0xFE, 0x63}},
      {"a byte-order mark at the start is skipped", ofType(kCapogioco), "\xEF\xBB\xBF" "5 17\n", "GI",
       {0x05, 0x11, 0xFE, 0x63}},
  };
  for (const Case& c : cases) {
    WriterResult r = buildSystemFiles(c.options, c.text);
    ASSERT_EQ(r.error, "") << c.what;
    const SystemFileBytes* index = fileWith(r, c.extension);
    ASSERT_NE(index, nullptr) << c.what;
    EXPECT_EQ(index->bytes, c.index) << c.what;
    EXPECT_EQ(r.files.front().extension, c.extension) << c.what << ": the index comes first";
    bool hasHeader = c.options.type == kRidotto || c.options.type == kCondizionato;
    EXPECT_EQ(r.files.size(), hasHeader ? 2u : 1u) << c.what;
  }
}

TEST(SystemWriter, RidottoHeaderFromTheOptionsAndTheLines) {
  WriterOptions o = ridotto(12, 3);
  o.coverage = 2;
  o.producer = "Zefo! 2.1";
  o.date = "1\xC2\xB0 luglio, s\xC3\xA8ra";  // "1° luglio, sèra": code page 437 on disk
  WriterResult r = buildSystemFiles(o, "0 1 2\n3 4 5\n6 7 8\n9 10 11\n");
  ASSERT_EQ(r.error, "");
  const SystemFileBytes* rh = fileWith(r, "RH");
  ASSERT_NE(rh, nullptr);
  ASSERT_EQ(rh->bytes.size(), kRidottoHeaderBytes);
  RidottoHeader h = parseRidottoHeader(rh->bytes);
  EXPECT_EQ(h.producerText, "Zefo! 2.1");
  EXPECT_EQ(h.dateText, "1\xF8 luglio, s\x8Ara");
  EXPECT_EQ(h.guarantee, 3);
  EXPECT_EQ(h.coverage, 2);
  EXPECT_EQ(h.numbersCount, 12);
  EXPECT_EQ(h.combinationCount, 4);
  EXPECT_EQ(r.combinationCount, 4);
}

TEST(SystemWriter, CondizionatoHeaderNumbersGivenOrDerived) {
  WriterOptions derived = ofType(kCondizionato);
  WriterResult r = buildSystemFiles(derived, "90 3\n45 3\n");
  ASSERT_EQ(r.error, "");
  CondizionatoHeader h = parseCondizionatoHeader(fileWith(r, "CH")->bytes);
  EXPECT_EQ(fileWith(r, "CH")->bytes.size(), kCondizionatoFileBytes);
  EXPECT_EQ(h.combinationCount, 2);
  EXPECT_EQ(h.numbersCount, 3);
  EXPECT_EQ((std::vector<int16_t>(h.numbers.begin(), h.numbers.begin() + 4)), (std::vector<int16_t>{3, 45, 90, 0}));

  WriterOptions given = ofType(kCondizionato);
  given.headerNumbers = {90, 1, 45, 3, 7};
  r = buildSystemFiles(given, "90 3\n45 3\n");
  ASSERT_EQ(r.error, "");
  h = parseCondizionatoHeader(fileWith(r, "CH")->bytes);
  EXPECT_EQ(h.numbersCount, 5);
  EXPECT_EQ((std::vector<int16_t>(h.numbers.begin(), h.numbers.begin() + 6)),
            (std::vector<int16_t>{1, 3, 7, 45, 90, 0}));
}

TEST(SystemWriter, RefusesBadInputNamingTheLine) {
  WriterOptions condizionatoOf3 = ofType(kCondizionato);
  condizionatoOf3.headerNumbers = {1, 2, 3};
  struct Case {
    WriterOptions options;
    std::string_view text;
    const char* error;
  };
  const Case cases[] = {
      {ofType(kCapogioco), "1 2\n3 91\n", "line 2: number 91 is out of range (1-90)"},
      {ofType(kCapogioco), "0\n", "line 1: number 0 is out of range (1-90)"},
      {ofType(kCapogioco), "99999999999\n", "line 1: number 99999999999 is out of range (1-90)"},
      {ofType(kCapogioco), "1\n1 2 3 4 5 6 7 8 9 10 11\n", "line 2: a combination has at most 10 numbers, this one has 11"},
      {ofType(kCapogioco), "5 7 5\n", "line 1: number 5 appears twice"},
      {ofType(kCapogioco), "5 x7\n", "line 1: \"x7\" is not a number"},
      {ofType(kCapogioco), "5 -7\n", "line 1: \"-7\" is not a number"},
      {ofType(kCapogioco), "", "no combination in the input"},
      {ofType(kCapogioco), "# only a comment\n\n , \n", "no combination in the input"},
      {ofType(kCondotto, 5), "1 2 3 4 5\n\n1 2 3 4\n",
       "line 3: a Condotto of 5 numbers per slip needs 5 numbers in every line, this one has 4"},
      {ridotto(12), "0 1 2\n3 4 5\n6 7 12\n", "line 3: position 12 is beyond the 12 numbers of the system (positions 0-11)"},
      {ridotto(12), "0 0\n", "line 1: position 0 appears twice"},
      {condizionatoOf3, "1 2\n3 4\n", "line 2: number 4 is not among the header numbers"},
      // Bytes that are not printable ASCII are shown escaped, never sent to the terminal.
      {ofType(kCapogioco), "1 2\n\x1B[2J3\n", "line 2: \"\\x1B[2J3\" is not a number"},
      {ofType(kCapogioco), std::string_view("5 \0\n", 4), "line 1: \"\\x00\" is not a number"},
      {ofType(kCapogioco), "1\n2 \xEF\xBB\xBF" "3\n", "line 2: \"\\xEF\\xBB\\xBF3\" is not a number"},
      {ofType(kCapogioco), "1 a\\x41\n", "line 1: \"a\\\\x41\" is not a number"},
  };
  for (const Case& c : cases) {
    WriterResult r = buildSystemFiles(c.options, c.text);
    EXPECT_EQ(r.error, c.error) << "input: " << c.text;
    EXPECT_TRUE(r.files.empty()) << "input: " << c.text;
  }
}

TEST(SystemWriter, RefusesOptionsOutOfRange) {
  struct Case {
    WriterOptions options;
    const char* error;
  };
  WriterOptions longProducer = ridotto(12);
  longProducer.producer = "Zefo! 2.Xx";
  WriterOptions longDate = ridotto(12);
  longDate.date = std::string(30, '1');
  WriterOptions controlInDate = ridotto(12);
  controlInDate.date = "1\n2";
  WriterOptions badUtf8 = ridotto(12);
  badUtf8.producer = "\xC3";
  WriterOptions noGlyph = ridotto(12);
  noGlyph.producer = "\xE2\x82\xAC";  // the euro sign
  WriterOptions mixedTwice = ofType(kCondizionato);
  mixedTwice.headerNumbers = {4, 5, 4};
  WriterOptions coverage3 = ridotto(12);
  coverage3.coverage = 3;
  WriterOptions headerNumbersOnCondotto = ofType(kCondotto, 5);
  headerNumbersOnCondotto.headerNumbers = {3, 95};
  WriterOptions noSuchType = ofType(kCapogioco);
  noSuchType.type = static_cast<SystemType>(7);
  const Case cases[] = {
      {ridotto(0), "--numbers 0 is out of range (1-90)"},
      {ridotto(91), "--numbers 91 is out of range (1-90)"},
      {ridotto(12, 4), "--guarantee 4 is out of range (2 Ambo, 3 Terno)"},
      {coverage3, "--coverage 3 is out of range (1 Normale, 2 Mixed-Mode)"},
      {ofType(kCondotto, 11), "--per-slip 11 is out of range (2-10)"},
      {ofType(kCondotto, 1), "--per-slip 1 is out of range (2-10)"},
      {ofType(kNSystem, 10), "--guarantee 10 is out of range (2-9)"},
      {longProducer, "--producer \"Zefo! 2.Xx\" is longer than 9 characters"},
      {longDate, "--date \"111111111111111111111111111111\" is longer than 29 characters"},
      {controlInDate, "--date \"1\\x0A2\" has a character that code page 437 cannot show"},
      {badUtf8, "--producer \"\\xC3\" is not valid UTF-8"},
      {noGlyph, "--producer \"\\xE2\\x82\\xAC\" has a character that code page 437 cannot show"},
      {mixedTwice, "--header-numbers: number 4 appears twice"},
      {headerNumbersOnCondotto, "--header-numbers does not apply to Condotto systems"},
      {noSuchType, "unknown system type 7"},
  };
  for (const Case& c : cases) {
    WriterResult r = buildSystemFiles(c.options, "1 2\n");
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(r.files.empty());
  }
}

TEST(SystemWriter, CommandLine) {
  struct Case {
    std::vector<std::string_view> args;
    const char* error;
    SystemType type;
    const char* folder;
    const char* name;
    const char* input;
  };
  const Case cases[] = {
      {{"capogioco", "demo/SISTEMI/capo"}, "", kCapogioco, "demo/SISTEMI", "CAPO", "-"},
      {{"2", "RID12", "in.txt", "--numbers", "12", "--guarantee=2"}, "", kRidotto, ".", "RID12", "in.txt"},
      {{"--per-slip", "5", "Condotto", "/CONDOT5", "-"}, "", kCondotto, "/", "CONDOT5", "-"},
      {{"garanzia", "x/NGAR3", "--guarantee", "3"}, "", kNSystem, "x", "NGAR3", "-"},
      {{"condizionato", "COND", "--header-numbers", "1,2 3", "--producer", "Zefo!", "--date", "oggi"}, "",
       kCondizionato, ".", "COND", "-"},
      {{"7", "X"}, "unknown system type \"7\"", kCapogioco, "", "", ""},
      {{"capogioco"}, "give the type and the output (see --help)", kCapogioco, "", "", ""},
      {{"capogioco", "A", "b", "c"}, "unexpected argument \"c\"", kCapogioco, "", "", ""},
      {{"capogioco", "TOOLONGNAME"}, "the system's name \"TOOLONGNAME\" must be 1-8 letters, digits, '_' or '-', without extension",
       kCapogioco, "", "", ""},
      {{"capogioco", "dir/CAPO.GI"}, "the system's name \"CAPO.GI\" must be 1-8 letters, digits, '_' or '-', without extension",
       kCapogioco, "", "", ""},
      {{"capogioco", "dir/"}, "the system's name \"\" must be 1-8 letters, digits, '_' or '-', without extension", kCapogioco,
       "", "", ""},
      {{"capogioco", "CAPO", "--verbose"}, "unknown option --verbose", kCapogioco, "", "", ""},
      {{"capogioco", "CAPO", "--date"}, "--date needs a value", kCapogioco, "", "", ""},
      {{"capogioco", "CAPO", "--date", "oggi"}, "--date does not apply to Capogioco systems", kCapogioco, "", "", ""},
      {{"capogioco", "CAPO", "--per-slip=3"}, "--per-slip does not apply to Capogioco systems", kCapogioco, "", "",
       ""},
      {{"condotto", "C", "--per-slip", "tre"}, "--per-slip needs a whole number, not \"tre\"", kCapogioco, "", "", ""},
      {{"condotto", "C"}, "a Condotto needs --per-slip", kCapogioco, "", "", ""},
      {{"ridotto", "R", "--numbers", "12"}, "a Ridotto needs --numbers and --guarantee", kCapogioco, "", "", ""},
      {{"n", "N", "--coverage", "1", "--guarantee", "3"}, "--coverage does not apply to N- systems", kCapogioco, "",
       "", ""},
      {{"condizionato", "C", "--header-numbers", "1 x"}, "--header-numbers: \"x\" is not a number", kCapogioco, "", "",
       ""},
      // Values out of range are refused with the command line, before any input is read.
      {{"n", "N", "--guarantee", "10"}, "--guarantee 10 is out of range (2-9)", kCapogioco, "", "", ""},
      {{"ridotto", "R", "--numbers", "0", "--guarantee", "2"}, "--numbers 0 is out of range (1-90)", kCapogioco, "",
       "", ""},
      {{"condotto", "C", "--per-slip=11"}, "--per-slip 11 is out of range (2-10)", kCapogioco, "", "", ""},
      {{"ridotto", "R", "--numbers", "12", "--guarantee", "2", "--producer", "Zefo! 2.Xx"},
       "--producer \"Zefo! 2.Xx\" is longer than 9 characters", kCapogioco, "", "", ""},
      {{"condizionato", "C", "--header-numbers", "4 91"}, "--header-numbers: number 91 is out of range (1-90)",
       kCapogioco, "", "", ""},
      // Arguments are shown escaped too.
      {{"capogioco", "CAPO", "--\x1B[31m"}, "unknown option --\\x1B[31m", kCapogioco, "", "", ""},
      {{"\xEF\xBB\xBF" "capogioco", "X"}, "unknown system type \"\\xEF\\xBB\\xBFcapogioco\"", kCapogioco, "", "",
       ""},
      {{"capogioco", "CA\x07PO"}, "the system's name \"CA\\x07PO\" must be 1-8 letters, digits, '_' or '-', without extension",
       kCapogioco, "", "", ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view a : c.args) shown += std::string(a) + " ";
    WriterCommand cmd = parseWriterCommand(c.args);
    EXPECT_EQ(cmd.error, c.error) << shown;
    if (*c.error) continue;
    EXPECT_EQ(cmd.options.type, c.type) << shown;
    EXPECT_EQ(cmd.folder, c.folder) << shown;
    EXPECT_EQ(cmd.name, c.name) << shown;
    EXPECT_EQ(cmd.input, c.input) << shown;
  }
}

TEST(SystemWriter, CommandLineOptionsReachTheBuilder) {
  std::vector<std::string_view> args = {"ridotto", "R", "--numbers=12", "--guarantee", "3", "--coverage", "2",
                                        "--producer", "Zefo! 2.1", "--date", "oggi"};
  WriterCommand cmd = parseWriterCommand(args);
  ASSERT_EQ(cmd.error, "");
  EXPECT_TRUE(cmd.dateGiven);
  RidottoHeader h = parseRidottoHeader(buildSystemFiles(cmd.options, "0 11\n").files.at(1).bytes);
  EXPECT_EQ(h.numbersCount, 12);
  EXPECT_EQ(h.guarantee, 3);
  EXPECT_EQ(h.coverage, 2);
  EXPECT_EQ(h.producerText, "Zefo! 2.1");
  EXPECT_EQ(h.dateText, "oggi");

  std::vector<std::string_view> help = {"capogioco", "--help"};
  EXPECT_TRUE(parseWriterCommand(help).help);
}

}  // namespace
}  // namespace marcatto
