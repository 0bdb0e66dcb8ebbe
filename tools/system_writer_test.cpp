/*
 * Checks, in memory and without writing files, how text lines become the bytes of a system's files
 * and how a command line becomes the options for that. The builder's index bytes are compared
 * whole, while headers are read back through their parsers. Refusals are compared by their
 * message, word for word, and a refused build must carry no files. Most tests are tables whose
 * loop names the failing case by its description, input or arguments. One test joins the two
 * halves by building from parsed options.
 */
#include <gtest/gtest.h>

#include "system_writer_core.h"

namespace marcatto {
namespace {

using Bytes = std::vector<uint8_t>;

// Options for a Ridotto that pass the checks as they are, so a test changes just the field it is
// about. Coverage is left at its default, which RidottoFromAMadeIndex expects to reach the header
// as 1.
WriterOptions ridotto(int numbers, int guarantee = 2) {
  WriterOptions o;
  o.type = kRidotto;
  o.numbersCount = numbers;
  o.guarantee = guarantee;
  o.date = "01/02/2003";
  return o;
}

// The parameter goes where the type needs it: numbers per slip for a Condotto, the guarantee for
// an N- system. For other types it is ignored.
WriterOptions ofType(SystemType type, int parameter = 0) {
  WriterOptions o;
  o.type = type;
  if (type == kCondotto) o.perSlip = parameter;
  if (type == kNSystem) o.guarantee = parameter;
  return o;
}

// Returns null when no file has the extension. The pointer goes into r.files, so it is valid only
// while r lives and is not assigned again.
const SystemFileBytes* fileWith(const WriterResult& r, std::string_view extension) {
  for (const SystemFileBytes& f : r.files) {
    if (f.extension == extension) return &f;
  }
  return nullptr;
}

// Each number becomes one byte, 0xFE closes each combination and a single 0x63 closes the file.
TEST(SystemWriter, IndexFilesOfEveryType) {
  struct Case {
    const char* what;
    WriterOptions options;
    std::string_view text;
    // For Condotto and N- the extension carries the parameter as one digit. A Condotto of 10 gets
    // O1I, which cannot clash with a Condotto of 1 because the range starts at 2.
    const char* extension;
    Bytes index;
  };
  // In the first case 51,68,85 become 0x33 0x44 0x55. In the mixed one, the comment, the blank
  // line and the line with just a comma add no 0xFE, so only "05 17 90" and "1" remain. Ridotto
  // lines hold positions from 0, not numbers from 1. The byte-order mark stands in a literal of
  // its own because a hex escape takes every hex digit after it, and the 5 would join \xBF.
  const Case cases[] = {
      {"capogioco",
       ofType(kCapogioco),
       "5 17\n7\n51,68,85\n",
       "GI",
       {0x05, 0x11, 0xFE, 0x07, 0xFE, 0x33, 0x44, 0x55, 0xFE, 0x63}},
      {"last line without a line end", ofType(kCapogioco), "5 17\n7", "GI", {0x05, 0x11, 0xFE, 0x07, 0xFE, 0x63}},
      {"comments, blank lines, CR LF, mixed separators",
       ofType(kCapogioco),
       "# a comment\r\n\r\n  05 ,\t17,, 90 # the third\r\n , \n1\r\n",
       "GI",
       {0x05, 0x11, 0x5A, 0xFE, 0x01, 0xFE, 0x63}},
      {"condotto of 10",
       ofType(kCondotto, 10),
       "1 2 3 4 5 6 7 8 9 10\n",
       "O1I",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFE, 0x63}},
      {"condotto of 2", ofType(kCondotto, 2), "1 2\n89 90\n", "O2I", {1, 2, 0xFE, 89, 90, 0xFE, 0x63}},
      {"n- of guarantee 3", ofType(kNSystem, 3), "4 5 6 7\n8\n", "N3I", {4, 5, 6, 7, 0xFE, 8, 0xFE, 0x63}},
      {"ridotto positions", ridotto(12), "0 5 11\n", "RI", {0x00, 0x05, 0x0B, 0xFE, 0x63}},
      {"condizionato", ofType(kCondizionato), "3 1\n2 3\n", "CI", {3, 1, 0xFE, 2, 3, 0xFE, 0x63}},
      {"a byte-order mark at the start is skipped",
       ofType(kCapogioco),
       "\xEF\xBB\xBF"
       "5 17\n",
       "GI",
       {0x05, 0x11, 0xFE, 0x63}},
  };
  for (const Case& c : cases) {
    WriterResult r = buildSystemFiles(c.options, c.text);
    ASSERT_EQ(r.error, "") << c.what;
    const SystemFileBytes* index = fileWith(r, c.extension);
    ASSERT_NE(index, nullptr) << c.what;
    EXPECT_EQ(index->bytes, c.index) << c.what;
    // Users of the result may take the first file as the index, so the order is checked and not
    // just the presence.
    EXPECT_EQ(r.files.front().extension, c.extension) << c.what << ": the index comes first";
    // Ridotto has RI and RH, Condizionato CI and CH; the other types have the index alone.
    bool hasHeader = c.options.type == kRidotto || c.options.type == kCondizionato;
    EXPECT_EQ(r.files.size(), hasHeader ? 2u : 1u) << c.what;
  }
}

// The guarantee, coverage and texts come from the options, while the count of combinations comes
// from the lines of the text.
TEST(SystemWriter, RidottoHeaderFromTheOptionsAndTheLines) {
  WriterOptions o = ridotto(12, 3);
  o.coverage = 2;
  // Nine characters, the longest producer accepted; RefusesOptionsOutOfRange tries ten.
  o.producer = "Zefo! 2.1";
  o.date = "1\xC2\xB0 luglio, s\xC3\xA8ra";  // "1° luglio, sèra": code page 437 on disk
  WriterResult r = buildSystemFiles(o, "0 1 2\n3 4 5\n6 7 8\n9 10 11\n");
  ASSERT_EQ(r.error, "");
  const SystemFileBytes* rh = fileWith(r, "RH");
  ASSERT_NE(rh, nullptr);
  // The size is asserted before parsing, so a header of the wrong length stops the test here.
  ASSERT_EQ(rh->bytes.size(), kRidottoHeaderBytes);
  RidottoHeader h = parseRidottoHeader(rh->bytes);
  EXPECT_EQ(h.producerText, "Zefo! 2.1");
  // Two UTF-8 bytes become one byte of code page 437: C2 B0 gives F8 and C3 A8 gives 8A.
  EXPECT_EQ(h.dateText, "1\xF8 luglio, s\x8Ara");
  EXPECT_EQ(h.guarantee, 3);
  EXPECT_EQ(h.coverage, 2);
  EXPECT_EQ(h.numbersCount, 12);
  EXPECT_EQ(h.combinationCount, 4);
  EXPECT_EQ(r.combinationCount, 4);
}

// Without header numbers in the options, the header lists those the combinations use; with them,
// it lists the given ones. Both come out in ascending order.
TEST(SystemWriter, CondizionatoHeaderNumbersGivenOrDerived) {
  WriterOptions derived = ofType(kCondizionato);
  // The 3 is in both lines but counts once, so the header has 3 numbers, not 4.
  WriterResult r = buildSystemFiles(derived, "90 3\n45 3\n");
  ASSERT_EQ(r.error, "");
  CondizionatoHeader h = parseCondizionatoHeader(fileWith(r, "CH")->bytes);
  EXPECT_EQ(fileWith(r, "CH")->bytes.size(), kCondizionatoFileBytes);
  EXPECT_EQ(h.combinationCount, 2);
  EXPECT_EQ(h.numbersCount, 3);
  // One slot past the last number is compared too, to see that the unused slots hold 0.
  EXPECT_EQ((std::vector<int16_t>(h.numbers.begin(), h.numbers.begin() + 4)), (std::vector<int16_t>{3, 45, 90, 0}));

  WriterOptions given = ofType(kCondizionato);
  // Out of order on purpose, and with 1 and 7, which no combination uses: they still belong in the
  // header, so the count is 5.
  given.headerNumbers = {90, 1, 45, 3, 7};
  r = buildSystemFiles(given, "90 3\n45 3\n");
  ASSERT_EQ(r.error, "");
  h = parseCondizionatoHeader(fileWith(r, "CH")->bytes);
  EXPECT_EQ(h.numbersCount, 5);
  EXPECT_EQ((std::vector<int16_t>(h.numbers.begin(), h.numbers.begin() + 6)),
            (std::vector<int16_t>{1, 3, 7, 45, 90, 0}));
}

TEST(SystemWriter, RefusesBadInputNamingTheLine) {
  // Header numbers given in the options also limit the combinations: "1 2" passes, "3 4" is
  // refused for its 4.
  WriterOptions condizionatoOf3 = ofType(kCondizionato);
  condizionatoOf3.headerNumbers = {1, 2, 3};
  struct Case {
    WriterOptions options;
    std::string_view text;
    const char* error;
  };
  const Case cases[] = {
      {ofType(kCapogioco), "1 2\n3 91\n", "riga 2: il numero 91 e' fuori dai limiti (1-90)"},
      {ofType(kCapogioco), "0\n", "riga 1: il numero 0 e' fuori dai limiti (1-90)"},
      {ofType(kCapogioco), "99999999999\n", "riga 1: il numero 99999999999 e' fuori dai limiti (1-90)"},
      {ofType(kCapogioco), "1\n1 2 3 4 5 6 7 8 9 10 11\n",
       "riga 2: una combinazione ha al piu' 10 numeri, questa ne ha 11"},
      {ofType(kCapogioco), "5 7 5\n", "riga 1: il numero 5 compare due volte"},
      {ofType(kCapogioco), "5 x7\n", "riga 1: \"x7\" non e' un numero"},
      {ofType(kCapogioco), "5 -7\n", "riga 1: \"-7\" non e' un numero"},
      {ofType(kCapogioco), "", "nessuna combinazione nell'ingresso"},
      {ofType(kCapogioco), "# only a comment\n\n , \n", "nessuna combinazione nell'ingresso"},
      {ofType(kCondotto, 5), "1 2 3 4 5\n\n1 2 3 4\n",
       "riga 3: un Condotto di 5 numeri per bolletta vuole 5 numeri in ogni riga, questa ne ha 4"},
      {ridotto(12), "0 1 2\n3 4 5\n6 7 12\n",
       "riga 3: la posizione 12 va oltre i 12 numeri del sistema (posizioni 0-11)"},
      {ridotto(12), "0 0\n", "riga 1: la posizione 0 compare due volte"},
      {condizionatoOf3, "1 2\n3 4\n", "riga 2: il numero 4 non e' tra i numeri dell'intestazione"},
      // Bytes that are not printable ASCII are shown escaped, never sent to the terminal.
      {ofType(kCapogioco), "1 2\n\x1B[2J3\n", "riga 2: \"\\x1B[2J3\" non e' un numero"},
      {ofType(kCapogioco), std::string_view("5 \0\n", 4), "riga 1: \"\\x00\" non e' un numero"},
      {ofType(kCapogioco),
       "1\n2 \xEF\xBB\xBF"
       "3\n",
       "riga 2: \"\\xEF\\xBB\\xBF3\" non e' un numero"},
      {ofType(kCapogioco), "1 a\\x41\n", "riga 1: \"a\\\\x41\" non e' un numero"},
  };
  for (const Case& c : cases) {
    WriterResult r = buildSystemFiles(c.options, c.text);
    EXPECT_EQ(r.error, c.error) << "input: " << c.text;
    // One bad line refuses the whole text: no file is made from the good lines before it.
    EXPECT_TRUE(r.files.empty()) << "input: " << c.text;
  }
}

// The builder checks the options itself, so a caller that does not come through parseWriterCommand
// gets the same refusals.
TEST(SystemWriter, RefusesOptionsOutOfRange) {
  struct Case {
    WriterOptions options;
    const char* error;
  };
  WriterOptions longProducer = ridotto(12);
  longProducer.producer = "Zefo! 2.Xx";
  WriterOptions longDate = ridotto(12);
  // One character over the limit of 29.
  longDate.date = std::string(30, '1');
  WriterOptions controlInDate = ridotto(12);
  controlInDate.date = "1\n2";
  WriterOptions badUtf8 = ridotto(12);
  // The first byte of a two-byte UTF-8 sequence with nothing after it, which is invalid and not
  // merely missing from the code page.
  badUtf8.producer = "\xC3";
  WriterOptions noGlyph = ridotto(12);
  noGlyph.producer = "\xE2\x82\xAC";  // the euro sign
  WriterOptions mixedTwice = ofType(kCondizionato);
  mixedTwice.headerNumbers = {4, 5, 4};
  WriterOptions coverage3 = ridotto(12);
  coverage3.coverage = 3;
  WriterOptions headerNumbersOnCondotto = ofType(kCondotto, 5);
  // The 95 is out of range as well, but the message must say that the option does not apply to
  // this type.
  headerNumbersOnCondotto.headerNumbers = {3, 95};
  WriterOptions noSuchType = ofType(kCapogioco);
  // The cast hands the builder a type value that no word of the command line gives; the parser
  // refuses "7" on its own.
  noSuchType.type = static_cast<SystemType>(7);
  const Case cases[] = {
      {ridotto(0), "--numbers 0 e' fuori dai limiti (1-90)"},
      {ridotto(91), "--numbers 91 e' fuori dai limiti (1-90)"},
      {ridotto(12, 4), "--guarantee 4 e' fuori dai limiti (2 Ambo, 3 Terno)"},
      {coverage3, "--coverage 3 e' fuori dai limiti (1 Normale, 2 Mixed-Mode)"},
      {ofType(kCondotto, 11), "--per-slip 11 e' fuori dai limiti (2-10)"},
      {ofType(kCondotto, 1), "--per-slip 1 e' fuori dai limiti (2-10)"},
      {ofType(kNSystem, 10), "--guarantee 10 e' fuori dai limiti (2-9)"},
      {longProducer, "--producer \"Zefo! 2.Xx\" supera i 9 caratteri"},
      {longDate, "--date \"111111111111111111111111111111\" supera i 29 caratteri"},
      {controlInDate, "--date \"1\\x0A2\" ha un carattere che la code page 437 non mostra"},
      {badUtf8, "--producer \"\\xC3\" non e' UTF-8 valido"},
      {noGlyph, "--producer \"\\xE2\\x82\\xAC\" ha un carattere che la code page 437 non mostra"},
      {mixedTwice, "--header-numbers: il numero 4 compare due volte"},
      {headerNumbersOnCondotto, "--header-numbers non vale per i sistemi Condotto"},
      {noSuchType, "tipo di sistema sconosciuto 7"},
  };
  for (const Case& c : cases) {
    // The options must be judged before the text. For the Condotto cases "1 2" has the wrong count
    // of numbers, yet the expected message is about the option.
    WriterResult r = buildSystemFiles(c.options, "1 2\n");
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(r.files.empty());
  }
}

// The parser takes the type, the output and an optional input by position, with options anywhere
// among them.
TEST(SystemWriter, CommandLine) {
  struct Case {
    std::vector<std::string_view> args;
    // Empty when the command is accepted. In the refused cases the fields below are fillers that
    // the loop does not compare.
    const char* error;
    SystemType type;
    const char* folder;
    const char* name;
    const char* input;
  };
  // The output splits at its last slash and the name is put in capitals: demo/SISTEMI/capo gives
  // demo/SISTEMI and CAPO. Without a slash the folder is ".", and /CONDOT5 keeps "/" rather than
  // an empty folder. With no third argument the input is "-". A type may be a digit, a name in any
  // case or another word for it: "2" is Ridotto, while "garanzia" and "n" are both N-. An option
  // takes its value after a space or after "=".
  const Case cases[] = {
      {{"capogioco", "demo/SISTEMI/capo"}, "", kCapogioco, "demo/SISTEMI", "CAPO", "-"},
      {{"2", "RID12", "in.txt", "--numbers", "12", "--guarantee=2"}, "", kRidotto, ".", "RID12", "in.txt"},
      {{"--per-slip", "5", "Condotto", "/CONDOT5", "-"}, "", kCondotto, "/", "CONDOT5", "-"},
      {{"garanzia", "x/NGAR3", "--guarantee", "3"}, "", kNSystem, "x", "NGAR3", "-"},
      {{"condizionato", "COND", "--header-numbers", "1,2 3", "--producer", "Zefo!", "--date", "oggi"},
       "",
       kCondizionato,
       ".",
       "COND",
       "-"},
      {{"7", "X"}, "tipo di sistema sconosciuto \"7\"", kCapogioco, "", "", ""},
      {{"capogioco"}, "indicare il tipo e l'uscita (vedere --help)", kCapogioco, "", "", ""},
      {{"capogioco", "A", "b", "c"}, "argomento inatteso \"c\"", kCapogioco, "", "", ""},
      {{"capogioco", "TOOLONGNAME"},
       "il nome del sistema \"TOOLONGNAME\" deve avere 1-8 lettere, cifre, '_' o '-', senza estensione",
       kCapogioco,
       "",
       "",
       ""},
      {{"capogioco", "dir/CAPO.GI"},
       "il nome del sistema \"CAPO.GI\" deve avere 1-8 lettere, cifre, '_' o '-', senza estensione",
       kCapogioco,
       "",
       "",
       ""},
      {{"capogioco", "dir/"},
       "il nome del sistema \"\" deve avere 1-8 lettere, cifre, '_' o '-', senza estensione",
       kCapogioco,
       "",
       "",
       ""},
      {{"capogioco", "CAPO", "--verbose"}, "opzione sconosciuta --verbose", kCapogioco, "", "", ""},
      {{"capogioco", "CAPO", "--date"}, "--date vuole un valore", kCapogioco, "", "", ""},
      {{"capogioco", "CAPO", "--date", "oggi"}, "--date non vale per i sistemi Capogioco", kCapogioco, "", "", ""},
      {{"capogioco", "CAPO", "--per-slip=3"}, "--per-slip non vale per i sistemi Capogioco", kCapogioco, "", "", ""},
      {{"condotto", "C", "--per-slip", "tre"},
       "--per-slip vuole un numero intero, non \"tre\"",
       kCapogioco,
       "",
       "",
       ""},
      {{"condotto", "C"}, "un Condotto vuole --per-slip", kCapogioco, "", "", ""},
      {{"ridotto", "R", "--numbers", "12"}, "un Ridotto vuole --numbers e --guarantee", kCapogioco, "", "", ""},
      {{"n", "N", "--coverage", "1", "--guarantee", "3"},
       "--coverage non vale per i sistemi N-",
       kCapogioco,
       "",
       "",
       ""},
      {{"condizionato", "C", "--header-numbers", "1 x"},
       "--header-numbers: \"x\" non e' un numero",
       kCapogioco,
       "",
       "",
       ""},
      // Values out of range are refused with the command line, before any input is read.
      {{"n", "N", "--guarantee", "10"}, "--guarantee 10 e' fuori dai limiti (2-9)", kCapogioco, "", "", ""},
      {{"ridotto", "R", "--numbers", "0", "--guarantee", "2"},
       "--numbers 0 e' fuori dai limiti (1-90)",
       kCapogioco,
       "",
       "",
       ""},
      {{"condotto", "C", "--per-slip=11"}, "--per-slip 11 e' fuori dai limiti (2-10)", kCapogioco, "", "", ""},
      {{"ridotto", "R", "--numbers", "12", "--guarantee", "2", "--producer", "Zefo! 2.Xx"},
       "--producer \"Zefo! 2.Xx\" supera i 9 caratteri",
       kCapogioco,
       "",
       "",
       ""},
      {{"condizionato", "C", "--header-numbers", "4 91"},
       "--header-numbers: il numero 91 e' fuori dai limiti (1-90)",
       kCapogioco,
       "",
       "",
       ""},
      // Arguments are shown escaped too.
      {{"capogioco", "CAPO", "--\x1B[31m"}, "opzione sconosciuta --\\x1B[31m", kCapogioco, "", "", ""},
      {{"\xEF\xBB\xBF"
        "capogioco",
        "X"},
       "tipo di sistema sconosciuto \"\\xEF\\xBB\\xBFcapogioco\"",
       kCapogioco,
       "",
       "",
       ""},
      {{"capogioco", "CA\x07PO"},
       "il nome del sistema \"CA\\x07PO\" deve avere 1-8 lettere, cifre, '_' o '-', senza estensione",
       kCapogioco,
       "",
       "",
       ""},
  };
  for (const Case& c : cases) {
    // The arguments joined by spaces, so that a failure shows which command line it was.
    std::string shown;
    for (std::string_view a : c.args) shown += std::string(a) + " ";
    WriterCommand cmd = parseWriterCommand(c.args);
    EXPECT_EQ(cmd.error, c.error) << shown;
    // After an expected refusal, only the message is part of what is promised.
    if (*c.error) continue;
    EXPECT_EQ(cmd.options.type, c.type) << shown;
    EXPECT_EQ(cmd.folder, c.folder) << shown;
    EXPECT_EQ(cmd.name, c.name) << shown;
    EXPECT_EQ(cmd.input, c.input) << shown;
  }
}

// Options given on the command line are followed as far as the bytes of the header, so a value
// parsed but not passed on would be noticed.
TEST(SystemWriter, CommandLineOptionsReachTheBuilder) {
  // Both ways of giving a value are mixed here, and each value differs from what the ridotto
  // helper sets for guarantee and date.
  std::vector<std::string_view> args = {"ridotto", "R",          "--numbers=12", "--guarantee", "3",   "--coverage",
                                        "2",       "--producer", "Zefo! 2.1",    "--date",      "oggi"};
  WriterCommand cmd = parseWriterCommand(args);
  ASSERT_EQ(cmd.error, "");
  EXPECT_TRUE(cmd.dateGiven);
  // Position 11 is the last one of 12 numbers, so the text is valid only if --numbers arrived. The
  // header is the second file; at(1) throws if the build was refused.
  RidottoHeader h = parseRidottoHeader(buildSystemFiles(cmd.options, "0 11\n").files.at(1).bytes);
  EXPECT_EQ(h.numbersCount, 12);
  EXPECT_EQ(h.guarantee, 3);
  EXPECT_EQ(h.coverage, 2);
  EXPECT_EQ(h.producerText, "Zefo! 2.1");
  EXPECT_EQ(h.dateText, "oggi");

  // A type without an output is refused in the CommandLine table; with --help it must still set
  // help.
  std::vector<std::string_view> help = {"capogioco", "--help"};
  EXPECT_TRUE(parseWriterCommand(help).help);
}

// With --generate or --integral a Ridotto reads no combinations, so --per-slip becomes required
// and an input file is refused.
TEST(SystemWriter, GeneratedRidottoCommandLine) {
  struct Case {
    std::vector<std::string_view> args;
    const char* error;  // "" when accepted
  };
  // The sizes must nest: guarantee at most per-slip, per-slip at most numbers, so 7 per slip of 6
  // numbers and guarantee 3 on 2 per slip are refused. The seed 123456789012 needs more than 32
  // bits. An integral system has every choice of k numbers out of n: 50 over 5 is 2118760, which
  // --force lets through, while 90 over 7 is 7471375560, beyond a signed 32-bit count, and --force
  // does not help.
  const Case cases[] = {
      {{"ridotto", "R", "--generate", "--numbers", "15", "--per-slip", "3", "--guarantee", "2"}, ""},
      {{"ridotto", "R", "--integral", "--numbers=10", "--per-slip=4", "--guarantee=3"}, ""},
      {{"ridotto", "R", "--generate", "--numbers", "90", "--per-slip", "10", "--guarantee", "3", "--seconds", "5",
        "--seed", "123456789012", "--threads", "2"},
       ""},
      {{"ridotto", "R", "--generate", "--numbers", "91", "--per-slip", "3", "--guarantee", "2"},
       "--numbers 91 e' fuori dai limiti (1-90)"},
      {{"ridotto", "R", "--generate", "--numbers", "20", "--per-slip", "1", "--guarantee", "2"},
       "--per-slip 1 e' fuori dai limiti (2-10)"},
      {{"ridotto", "R", "--generate", "--numbers", "20", "--per-slip", "11", "--guarantee", "2"},
       "--per-slip 11 e' fuori dai limiti (2-10)"},
      {{"ridotto", "R", "--generate", "--numbers", "20", "--per-slip", "5", "--guarantee", "4"},
       "--guarantee 4 e' fuori dai limiti (2 Ambo, 3 Terno)"},
      {{"ridotto", "R", "--generate", "--numbers", "6", "--per-slip", "7", "--guarantee", "2"},
       "--per-slip 7 supera i 6 numeri del sistema"},
      {{"ridotto", "R", "--generate", "--numbers", "9", "--per-slip", "2", "--guarantee", "3"},
       "--guarantee 3 supera i 2 numeri per bolletta"},
      {{"ridotto", "R", "--generate", "--numbers", "9", "--guarantee", "2"},
       "un Ridotto generato vuole --numbers, --per-slip e --guarantee"},
      {{"ridotto", "R", "in.txt", "--generate", "--numbers", "9", "--per-slip", "3", "--guarantee", "2"},
       "un Ridotto generato non legge combinazioni: argomento inatteso \"in.txt\""},
      {{"ridotto", "R", "--generate", "--integral", "--numbers", "9", "--per-slip", "3", "--guarantee", "2"},
       "--generate e --integral non vanno insieme"},
      {{"capogioco", "C", "--generate"}, "--generate non vale per i sistemi Capogioco"},
      {{"ridotto", "R", "--numbers", "9", "--per-slip", "3", "--guarantee", "2"},
       "--per-slip non vale per i sistemi Ridotto"},
      {{"ridotto", "R", "--numbers", "9", "--guarantee", "2", "--seconds", "5"}, "--seconds vale solo con --generate"},
      {{"ridotto", "R", "--integral", "--numbers", "9", "--per-slip", "3", "--guarantee", "2", "--seed", "4"},
       "--seed vale solo con --generate"},
      {{"ridotto", "R", "--generate", "--numbers", "9", "--per-slip", "3", "--guarantee", "2", "--force"},
       "--force vale solo con --integral"},
      {{"ridotto", "R", "--generate", "--numbers", "9", "--per-slip", "3", "--guarantee", "2", "--seconds", "0"},
       "--seconds 0 e' fuori dai limiti (1-86400)"},
      {{"ridotto", "R", "--generate", "--numbers", "9", "--per-slip", "3", "--guarantee", "2", "--coverage", "2"},
       "un Ridotto generato ha copertura Normale: --coverage non vale"},
      // An integral system: over a million asks for --force, over what the
      // header counts is never written.
      {{"ridotto", "R", "--integral", "--numbers", "30", "--per-slip", "6", "--guarantee", "2"}, ""},  // 593,775
      {{"ridotto", "R", "--integral", "--numbers", "50", "--per-slip", "5", "--guarantee", "2"},
       "un sistema integrale di 50 numeri a 5 per bolletta ha 2118760 combinazioni: per scriverlo aggiungere --force"},
      {{"ridotto", "R", "--integral", "--numbers", "50", "--per-slip", "5", "--guarantee", "2", "--force"}, ""},
      {{"ridotto", "R", "--integral", "--numbers", "90", "--per-slip", "7", "--guarantee", "2", "--force"},
       "un sistema integrale di 90 numeri a 7 per bolletta ha 7471375560 combinazioni, piu' delle 2147483647 che "
       "l'intestazione conta"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view a : c.args) shown += std::string(a) + " ";
    WriterCommand cmd = parseWriterCommand(c.args);
    const std::string expected = c.error;
    EXPECT_EQ(cmd.error, expected) << shown;
    // A refused command promises nothing about its input or source.
    if (!expected.empty()) continue;
    // Empty, not the "-" that a command without an input file gets when it reads its combinations.
    EXPECT_EQ(cmd.input, "") << shown << ": nothing is read";
    EXPECT_NE(cmd.generation.source, RidottoSource::kText) << shown;
  }
  // The table checks only that such a command is accepted; here the values themselves are
  // compared.
  std::vector<std::string_view> args = {"ridotto",    "R",      "--generate",  "--numbers", "90",
                                        "--per-slip", "10",     "--guarantee", "3",         "--seconds",
                                        "5",          "--seed", "77",          "--threads", "2"};
  WriterCommand cmd = parseWriterCommand(args);
  EXPECT_EQ(cmd.generation.seconds, 5);
  EXPECT_EQ(cmd.generation.seed, 77u);
  EXPECT_EQ(cmd.generation.threads, 2);
  // Numbers per slip go in the options, the same field a Condotto uses, and not in the generation
  // settings.
  EXPECT_EQ(cmd.options.perSlip, 10);
}

// The other way into the builder: an index already in bytes, with its count of combinations given
// beside it instead of text lines.
TEST(SystemWriter, RidottoFromAMadeIndex) {
  WriterOptions o = ridotto(7, 2);
  // Each combination brings its closing 0xFE, but the final 0x63 is left for the builder to add.
  WriterResult r = buildRidottoFiles(o, {0, 1, 2, 0xFE, 3, 4, 5, 0xFE}, 2);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.files[0].extension, "RI");
  EXPECT_EQ(r.files[0].bytes, (Bytes{0, 1, 2, 0xFE, 3, 4, 5, 0xFE, 0x63}));
  RidottoHeader h = parseRidottoHeader(r.files[1].bytes);
  EXPECT_EQ(h.numbersCount, 7);
  EXPECT_EQ(h.guarantee, 2);
  EXPECT_EQ(h.coverage, 1);
  EXPECT_EQ(h.combinationCount, 2);
  // The options are checked on this path too. The index passed next is well formed, with position
  // 0 inside the 7 numbers, so the refusal can only come from the producer.
  o.producer = "much too long a name";
  EXPECT_NE(buildRidottoFiles(o, {0, 0xFE}, 1).error, "");
}

}  // namespace
}  // namespace marcatto
