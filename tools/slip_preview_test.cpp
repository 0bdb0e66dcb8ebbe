// Runs the built marcatto-preview on small printer files and reads its PNGs
// back: the size of each page, ink exactly in the cells where glyphs were
// placed, pages cut at the page length, nothing drawn past the paper's
// width, memory that does not grow with the file, the exit statuses, input
// from a pipe, standard input and a FIFO, and the draw check.
// The pixel geometry is written out here: 240 pixels per inch, a border of
// 60 pixels round the print origin and the glyphs, a 12-cpi cell 20 pixels
// wide and 24/216 inch (26.7 pixels) high.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dotmatrix/slip_bytes.h"
#include "dotmatrix/slip_image.h"
#include "escp_interpreter.h"
#include "serialslip/serial_slip.h"
#include "slip_card.h"

extern char** environ;

namespace {

#ifdef MARCATTO_SANITIZE
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out, err;
  long maxRssKb = 0;
};

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool dark(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return p[0] + p[1] + p[2] < 3 * 128;
  }
  uint32_t colour(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  }
};

struct Box {
  int left, top, right, bottom;  // pixels, right and bottom excluded
  bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class SlipPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "slip-preview-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }

  // The preview with these arguments, standard input from /dev/null.
  Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), MARCATTO_PREVIEW);
    return spawn(std::move(args));
  }
  // A shell command line; $P is the preview.
  Outcome shell(const std::string& command) {
    setenv("P", MARCATTO_PREVIEW, 1);
    return spawn({"/bin/sh", "-c", command});
  }
  Outcome spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Outcome result;
    pid_t pid;
    int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      return result;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.maxRssKb = usage.ru_maxrss;
    result.out = readAll(path("stdout.txt"));
    result.err = readAll(path("stderr.txt"));
    return result;
  }

  Image png(const std::string& name) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Image out;
    if (!png_image_begin_read_from_file(&image, path(name).c_str())) {
      ADD_FAILURE() << name << ": " << image.message;
      return out;
    }
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
      ADD_FAILURE() << name << ": " << image.message;
      out = {};
    }
    png_image_free(&image);
    return out;
  }

  int pngCount(const std::string& prefix) const {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      if (name.starts_with(prefix + "-") && name.ends_with(".png")) ++n;
    }
    return n;
  }

  std::string dir_;
};

// A printout without any slip is drawn all the same, and ends with 1:
// nothing was there to check.
::testing::AssertionResult drawnWithoutSlip(const Outcome& r) {
  if (r.status == 1 && r.err.find("nessuna bolletta da leggere\n") != std::string::npos) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "status " << r.status << ": " << r.err.substr(0, 300);
}

// Three glyphs: "A" and an emphasised "A" on a line 9/216 inch above the
// page's origin (ESC j 9: 10 pixels up), and the mark 0xDF two cells on,
// 36/216 inch lower (40 pixels). The origin is at pixel (60, 70).
TEST_F(SlipPreview, InkFallsOnlyInTheCellsWhereGlyphsWerePlaced) {
  // No ESC @: not a slip, so no legend under the page.
  std::string input = write("cells.prn",
                            "\x1BM\x1Bj\x09"
                            "A\x1B"
                            "EA\n  \xDF\x1B"
                            "F");
  Outcome r = run({input});
  ASSERT_TRUE(drawnWithoutSlip(r));
  EXPECT_EQ(r.out, path("cells") + "-001.png: 3 caratteri\n");
  ASSERT_EQ(pngCount("cells"), 1);
  Image page = png("cells-001.png");
  // Across: 60 + 3 cells of 20 + 60. Down: 60 + 10 above the origin + the
  // mark's line 30 below it + a cell 26.7 high (57 in all) + 60.
  ASSERT_EQ(page.width, 180);
  ASSERT_EQ(page.height, 187);

  const Box plainA{60, 60, 80, 87}, emphasisedA{80, 60, 100, 87}, mark{100, 100, 120, 127};
  const Box cells[] = {plainA, emphasisedA, mark};
  std::vector<int> inkIn(3, 0);
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      if (!page.dark(x, y)) continue;
      bool inACell = false;
      for (int c = 0; c < 3; ++c) {
        if (cells[c].holds(x, y)) {
          ++inkIn[c];
          inACell = true;
        }
      }
      EXPECT_TRUE(inACell) << "ink outside every cell at (" << x << ", " << y << ")";
      if (!inACell) return;
    }
  }
  EXPECT_GT(inkIn[0], 0) << "the plain A";
  EXPECT_GT(inkIn[1], inkIn[0]) << "emphasis strikes wider dots";
  // The mark fills its cell's width and the top four dot rows (12/216 inch,
  // 13 pixels), and no more.
  EXPECT_EQ(inkIn[2], 20 * 13);
  for (int x = mark.left; x < mark.right; ++x) EXPECT_TRUE(page.dark(x, mark.top + 12)) << x;
  // The guides through the origin differ from the card; the card is one colour.
  const uint32_t card = page.colour(5, 5);
  EXPECT_EQ(page.colour(170, 180), card);
  EXPECT_NE(page.colour(60, 150), card);
  EXPECT_NE(page.colour(150, 70), card);
  EXPECT_EQ(page.colour(61, 150), card);
  EXPECT_EQ(page.colour(150, 71), card);
}

TEST_F(SlipPreview, APageEndsAtThePageLength) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int lineFeeds;  // between an "A" and a "B"
    int pages;
  };
  const Case cases[] = {
      {"12 inches by default: 71 line feeds stay on the page", {}, 71, 1},
      {"12 inches by default: the 72nd starts the next", {}, 72, 2},
      {"one inch: six line feeds", {"--page-length", "1"}, 6, 2},
      {"8.5 inches: 50 line feeds stay on the page", {"--page-length=8.5"}, 50, 1},
      {"8.5 inches: 51 fill it", {"--page-length=8.5"}, 51, 2},
      {"a feed past whole pages gives blank ones", {"--page-length", "1"}, 13, 3},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string prefix = "len" + std::to_string(++n);
    std::vector<std::string> args = c.options;
    args.push_back(write(prefix + ".prn", "A" + std::string(static_cast<size_t>(c.lineFeeds), '\n') + "B"));
    Outcome r = run(args);
    ASSERT_TRUE(drawnWithoutSlip(r)) << c.what;
    EXPECT_EQ(pngCount(prefix), c.pages) << c.what;
  }
  // The "B" after six line feeds on one-inch pages is at the top of page 2.
  Image second = png("len3-002.png");
  ASSERT_EQ(second.width, 140);
  ASSERT_EQ(second.height, 147);
  EXPECT_TRUE(second.dark(62, 80));
}

// What the preview used to turn into one image the size of the whole file,
// or into an abort.
TEST_F(SlipPreview, PagesStayOnThePaperAndMemoryDoesNotGrowWithTheFile) {
  // 100 slips of 40 lines without a form feed: 12-inch pages of at most
  // 12 * 240 pixels with the border and a cell.
  std::string slips;
  for (int slip = 0; slip < 100; ++slip) {
    for (int line = 0; line < 40; ++line) slips += "\x1BM  \xDF\n";
  }
  Outcome r = run({write("slips.prn", slips)});
  ASSERT_TRUE(drawnWithoutSlip(r));
  EXPECT_EQ(pngCount("slips"), (100 * 40 + 71) / 72);
  for (const char* name : {"slips-001.png", "slips-056.png"}) {
    Image page = png(name);
    EXPECT_EQ(page.width, 60 + 60 + 60) << name;
    EXPECT_LE(page.height, 60 + 12 * 240 + 27 + 60) << name;
  }

  // A line widened with ESC SP 255: seven characters fit on 13.6 inches,
  // the rest are counted.
  Outcome wide = run({write("wide.prn", "\x1B \xFF" + std::string(1000000, 'A'))});
  ASSERT_TRUE(drawnWithoutSlip(wide));
  EXPECT_NE(wide.err.find("999993 caratteri oltre il bordo destro della carta"), std::string::npos) << wide.err;
  Image line = png("wide-001.png");
  EXPECT_EQ(line.width, 60 + 2 * (6 * 267 + 10) + 60);
  EXPECT_LE(line.width, 60 + 3264 + 60);

  // Many line feeds between two characters, one cell struck over and over,
  // and a million unknown codes, reported as one run.
  struct Big {
    const char* name;
    std::string bytes;
    int status;
  };
  std::string overprinted;
  for (int i = 0; i < 6000000; ++i) overprinted += "A\r";
  const Big bigs[] = {{"feeds", "A" + std::string(50000, '\n') + "B", 1},
                      {"over", overprinted, 1},
                      {"codes", "A" + std::string(1000000, '\x07'), 1}};
  for (const Big& big : bigs) {
    Outcome b = run({"--page-length", "22", write(std::string(big.name) + ".prn", big.bytes)});
    ASSERT_EQ(b.status, big.status) << big.name << ": " << b.err.substr(0, 200);
    // Under the sanitizers the memory is theirs; the bound is for the real build.
    if (!kSanitized) {
      EXPECT_LT(b.maxRssKb, 64 * 1024) << big.name;
    }
    EXPECT_NE(b.err.find("nessuna bolletta da leggere"), std::string::npos) << big.name;
    if (std::string(big.name) == "codes") {
      EXPECT_NE(b.err.find("codes.prn: offset 1: 1000000 codici di controllo sconosciuti di seguito (0x07)\n"),
                std::string::npos)
          << b.err.substr(0, 300);
      EXPECT_LT(b.err.size(), 400u) << "one line for the run";
    }
  }
  EXPECT_EQ(pngCount("feeds"), 50000 * 36 / (22 * 216) + 1);
  EXPECT_EQ(run({write("over.prn", "A\rA\r")}).out, path("over") + "-001.png: 2 caratteri\n");
}

// A slip as the program prints it: these settings (factory ones: Ambo 1000
// on Bari), these numbers.
std::string printedSlip(int direction, const std::vector<uint8_t>& numbers, int32_t slipNumber,
                        const marcatto::PrintSettings& settings = {}) {
  marcatto::SlipImage image;
  marcatto::composeSlipFields(image, settings);
  marcatto::markSlipNumbers(image, numbers, static_cast<int>(numbers.size()));
  std::vector<uint8_t> bytes = marcatto::slipBytes(image, settings, direction, slipNumber, "PROVA", "2.08");
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(SlipPreview, ExitStatuses) {
  const std::string good = write("good.prn", printedSlip(marcatto::kVerticale, {7, 21}, 1));
  const std::string unknown = write("unknown.prn", printedSlip(marcatto::kVerticale, {7, 21}, 1) +
                                                       "AB\n\x07"
                                                       "C");
  const std::string printout = write("printout.prn", "AB\n\f");
  const std::string empty = write("empty.prn", "");
  const std::string oneByte = write("one.prn", "\xB7");
  const std::string random = write("random.prn", std::string("\x9C\x03\xF1"
                                                             "a\x00\x7F"
                                                             "7",
                                                             7));
  marcatto::PrintSettings stakes2500;
  stakes2500.slip.stakes = {1500, 1000, 0, 0, 0};  // the card's Total shows 2000 of it
  const std::string badTotal = write("total.prn", printedSlip(marcatto::kVerticale, {7, 21}, 1, stakes2500));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string said;  // on stderr or in the listing, or on stdout for --help and --version
    int pages;         // of the prefix "out"
  };
  const Case cases[] = {
      {{good, path("out")}, 0, "", 1},
      {{printout, path("out")}, 1, "nessuna bolletta da leggere", 1},
      {{empty, path("out")}, 1, "nessuna bolletta da leggere", 0},
      {{"/dev/null", path("out")}, 1, "nessuna bolletta da leggere", 0},
      {{random, path("out")}, 1, "nessuna bolletta da leggere", 1},
      {{oneByte, path("out")}, 1, "nessuna bolletta da leggere", 1},
      {{"--list-only", badTotal}, 1, "ERRORE: il Totale segnato (2000) non corrisponde alle puntate (2500)", 0},
      {{good, "--estrazione", "BA 5 17 33 17 88"}, 2, "il numero 17 e' ripetuto (ruota BA)", 0},
      {{good, "--estrazione", "BA 5 17 33 61 95"}, 2, "il numero 95 e' fuori da 1-90", 0},
      {{good, "--estrazione", "XY 5 17 33 61 88"}, 2, "ruota sconosciuta \"XY\"", 0},
      {{good, "--estrazione", "BA 5 17 33 61"}, 2, "servono cinque numeri estratti, dati 4", 0},
      {{good, "--estrazione=BA 1 2 3 4 5", "--estrazione", "ba 6 7 8 9 10"},
       2,
       "la ruota di Bari e' data due volte",
       0},
      {{good, "--estrazione"}, 2, "--estrazione vuole un valore", 0},
      {{"--attesa", "-1", good}, 2, "--attesa -1: indicare i secondi", 0},
      {{"--help"}, 0, "Uso: marcatto-preview [--page-length POLLICI]", 0},
      {{"--version"}, 0, "marcatto-preview 2.08\n", 0},
      {{unknown, path("out")},
       1,
       "unknown.prn: offset " + std::to_string(printedSlip(marcatto::kVerticale, {7, 21}, 1).size() + 3) +
           ": codice di controllo sconosciuto 0x07",
       2},
      {{path("missing.prn"), path("out")}, 1, "missing.prn: No such file or directory", 0},
      {{good, path("no/such/folder/out")}, 1, "out-001.png", 0},
      {{}, 2, "uso: marcatto-preview", 0},
      {{good, path("out"), "third"}, 2, "uso: marcatto-preview", 0},
      {{"--bogus", good}, 2, "opzione sconosciuta --bogus", 0},
      {{good, "--page-length"}, 2, "--page-length vuole un valore", 0},
      {{"--page-length", "0.5", good, path("out")}, 2, "--page-length 0.5", 0},
      {{"--page-length=23", good, path("out")}, 2, "--page-length 23", 0},
      {{"--page-length", "12in", good, path("out")}, 2, "--page-length 12in", 0},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (entry.path().filename().string().starts_with("out-")) std::filesystem::remove(entry.path());
    }
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
    const std::string said = c.status == 0 && c.pages == 0 ? r.out : r.err + r.out;
    EXPECT_NE(said.find(c.said), std::string::npos) << shown << ": " << said;
    EXPECT_EQ(pngCount("out"), c.pages) << shown;
    if (c.status == 2) {
      EXPECT_EQ(r.out, "") << shown << ": a usage error says only what is wrong";
    }
  }
}

// The reading of each slip on the standard output, beside its page, and
// the same legend drawn under the page; a slip that is not valid, and a
// serial line, read the same way.
TEST_F(SlipPreview, ListsWhatEverySlipSaysAndWritesItUnderItsPage) {
  const std::string two =
      printedSlip(marcatto::kOrizzontaleInverso, {7, 21}, 1) + printedSlip(marcatto::kVerticale, {90}, 2);
  Outcome r = run({write("two.prn", two)});
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t listed = r.out.find("Bolletta 1, byte 0-");
  const size_t page = r.out.find(path("two") + "-001.png: ");
  const size_t second = r.out.find("Bolletta 2, byte ");
  ASSERT_NE(listed, std::string::npos) << r.out;
  EXPECT_LT(listed, page) << "listed before its page";
  EXPECT_LT(page, second) << r.out;
  EXPECT_NE(r.out.find("  Numeri (2): 7 21\n  Ruote: Bari\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Verticale: \"Marcatto! 2.08 PROVA #.2\"\n  Numeri (1): 90\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Bollette lette: 2, non valide: 0\n"), std::string::npos) << r.out;

  // Under the page: five legend lines of 20 pixels on the card below the
  // page's own border; without the legend the page would end 60 pixels
  // below its last glyph, and there would be no ink there.
  Image withLegend = png("two-001.png");
  int lastInkRow = -1;
  for (int y = 0; y < withLegend.height; ++y) {
    for (int x = 0; x < withLegend.width; ++x) {
      if (withLegend.dark(x, y)) lastInkRow = y;
    }
  }
  EXPECT_EQ(withLegend.height - lastInkRow - 1 > 60, true) << "the bottom border stays";
  bool legendInk = false;
  for (int x = 0; x < withLegend.width; ++x)
    legendInk = legendInk || withLegend.dark(x, withLegend.height - 60 - 20 * 5 + 5);
  EXPECT_TRUE(legendInk) << "the first legend line";

  // A mark moved onto the space beside its cell: said, exit status 1; and
  // --list-only writes no PNG.
  std::string damaged = printedSlip(marcatto::kOrizzontaleInverso, {7, 21}, 1);
  const size_t mark = damaged.find('\xDF');
  std::swap(damaged[mark], damaged[mark + 1]);
  Outcome bad = run({"--list-only", write("bad.prn", damaged)});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("  ERRORE: segno fuori da ogni casella"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("Bollette lette: 1, non valide: 1\n"), std::string::npos) << bad.out;
  EXPECT_EQ(pngCount("bad"), 0);

  // The serial printer's line: record by record, no PNG.
  marcatto::PrintSettings settings;
  marcatto::SerialSlipRecord record;
  const std::vector<uint8_t> numbers{45, 3};
  marcatto::buildSerialSlip(record, settings, numbers, 2, "2.08", "Ric. Lotto N.");
  std::vector<uint8_t> line = marcatto::serialLineBytes(record, 1);
  Outcome serial = run({write("com2.bin", std::string(line.begin(), line.end()) + "K")});
  EXPECT_EQ(serial.status, 1) << "the record cut short after the first";
  EXPECT_NE(serial.out.find("Record 1, byte 0-" + std::to_string(line.size() - 1) +
                            ", unita' esterna: \"Marcatto! 2.08 di Ric. Lotto N.\"\n  Numeri (2): 45 3\n"),
            std::string::npos)
      << serial.out;
  EXPECT_NE(serial.out.find("Record 2, byte " + std::to_string(line.size())), std::string::npos) << serial.out;
  EXPECT_NE(serial.out.find("Record letti: 2, non validi: 1\n"), std::string::npos) << serial.out;
  EXPECT_EQ(pngCount("com2"), 0);
}

// A printed run of 40 slips, and of 40 serial records, through a pipe, from
// standard input and from a FIFO: every slip read, nothing lost to the
// first bytes looked at. A FIFO nobody writes to ends with a message.
TEST_F(SlipPreview, ReadsPipesStandardInputAndFifosWithoutLosingAByte) {
  std::string slips;
  for (int n = 1; n <= 40; ++n) slips += printedSlip(marcatto::kOrizzontaleInverso, {static_cast<uint8_t>(n), 90}, n);
  const std::string printer = write("run.prn", slips);
  std::string records;
  marcatto::PrintSettings settings;
  for (int n = 1; n <= 40; ++n) {
    marcatto::SerialSlipRecord record;
    const std::vector<uint8_t> numbers{static_cast<uint8_t>(n), 90};
    marcatto::buildSerialSlip(record, settings, numbers, 2, "2.08", "Ric. Lotto N.");
    std::vector<uint8_t> line = marcatto::serialLineBytes(record, 1);
    records.append(line.begin(), line.end());
  }
  const std::string serial = write("com2.bin", records);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);

  struct Case {
    std::string command;
    const char* said;
  };
  const std::string slipsRead = "Bollette lette: 40, non valide: 0\n";
  const std::string recordsRead = "Record letti: 40, non validi: 0\n";
  const Case cases[] = {
      {"cat '" + printer + "' | \"$P\" --list-only /dev/stdin", slipsRead.c_str()},
      {"cat '" + printer + "' | \"$P\" --list-only -", slipsRead.c_str()},
      {"\"$P\" --list-only - < '" + printer + "'", slipsRead.c_str()},
      {"cat '" + serial + "' | \"$P\" -", recordsRead.c_str()},
      // One byte a write: the first bytes looked at come one by one.
      {"(head -c 1 '" + serial + "'; sleep 0.01; tail -c +2 '" + serial + "') | \"$P\" -", recordsRead.c_str()},
      {"cat '" + printer + "' > '" + path("fifo") + "' & \"$P\" --list-only '" + path("fifo") + "'; wait",
       slipsRead.c_str()},
  };
  for (const Case& c : cases) {
    Outcome r = shell(c.command);
    EXPECT_EQ(r.status, 0) << c.command << "\n" << r.err;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << c.command << "\n" << r.out.substr(0, 400);
    EXPECT_EQ(r.err.find("ESC @"), std::string::npos) << c.command << "\n" << r.err;
  }
  // PNGs of standard input take the prefix "stdin" in the working folder.
  Outcome drawn = shell("cd '" + dir_ + "' && cat '" + printer + "' | \"$P\" -");
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(pngCount("stdin"), 40);

  Outcome noWriter = run({"--attesa", "0", path("fifo")});
  EXPECT_EQ(noWriter.status, 1);
  EXPECT_NE(noWriter.err.find("fifo: nessuno scrive nella FIFO"), std::string::npos) << noWriter.err;
  EXPECT_EQ(noWriter.out, "");
}

// What used to print 52 MB of English lines for 1 MiB of zero bytes: one
// line for the run, in Italian, with its offset and length; exit status 1.
TEST_F(SlipPreview, AFileOfZeroBytesIsOneRunAndNoSlip) {
  const std::string zeros = write("zeros.bin", std::string(1 << 20, '\0'));
  Outcome r = run({"--list-only", zeros});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, zeros +
                       ": offset 0: 1048576 codici di controllo sconosciuti di seguito (0x00)\n"
                       "marcatto-preview: " +
                       zeros +
                       ": nessuna stampa\n"
                       "marcatto-preview: " +
                       zeros + ": nessuna bolletta da leggere\n");
}

// A printed run, then the draw check: exactly the slips that win are named,
// each on the wheels it was played on, with its hits and the combinations
// of each staked class that win; then the totals.
TEST_F(SlipPreview, TheDrawCheckNamesExactlyTheWinningSlips) {
  marcatto::PrintSettings bari;  // Ambo 1000 on Bari
  marcatto::PrintSettings tutte;
  tutte.slip.wheels = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  tutte.slip.stakes = {1000, 1000, 0, 0, 0};
  marcatto::PrintSettings roma;
  roma.slip.wheels = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  roma.slip.stakes = {0, 0, 1000, 0, 0};
  const std::string run = printedSlip(marcatto::kVerticale, {5, 17, 40}, 1, bari) +           // Bari: ambo
                          printedSlip(marcatto::kOrizzontale, {5, 40, 41}, 2, bari) +         // one hit: no ambo
                          printedSlip(marcatto::kVerticaleInverso, {1, 2, 61}, 3, tutte) +    // Roma 1 2, Bari 61
                          printedSlip(marcatto::kOrizzontaleInverso, {5, 17, 33}, 4, roma) +  // on Roma only
                          printedSlip(marcatto::kVerticale, {1, 2, 3, 70}, 5, roma);          // Roma: a terno
  const std::string file = write("draw.prn", run);
  Outcome r = this->run({file, "--estrazione", "BA 5 17 33 61 88", "--estrazione=RM 1 2 3 4 5"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Bolletta 1, Bari: presi 5 17 (2 su 3); Ambo 1 su 3\n"
            "Bolletta 3, Bari: presi 61 (1 su 3); Estratto 1 su 3, Ambo 0 su 3\n"
            "Bolletta 3, Roma: presi 1 2 (2 su 3); Estratto 2 su 3, Ambo 1 su 3\n"
            "Bolletta 5, Roma: presi 1 2 3 (3 su 4); Terno 1 su 4\n"
            "Bollette vincenti: 3; combinazioni vincenti: Estratto 3, Ambo 2, Terno 1, Quaterna 0, Cinquina 0\n"
            "Bollette lette: 5, non valide: 0\n");
  EXPECT_EQ(pngCount("draw"), 0) << "the draw check draws no page";

  // A slip that is not valid is listed with its fault, and the status is 1.
  std::string damaged = printedSlip(marcatto::kOrizzontaleInverso, {5, 17}, 1, bari);
  const size_t mark = damaged.find('\xDF');
  std::swap(damaged[mark], damaged[mark + 1]);
  Outcome bad = this->run({write("bad.prn", damaged + run), "--estrazione", "BA 5 17 33 61 88"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("  ERRORE: segno fuori da ogni casella"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("Bolletta 2, Bari: presi 5 17 (2 su 3); Ambo 1 su 3\n"), std::string::npos) << bad.out;
}

}  // namespace

namespace {

// The card's faint colour in the PNG (the palette's fourth entry).
constexpr uint32_t kBoxLineColour = 0xCEAA8C;

// The top-left pixel of every mark on a page: a 20 x 13 block of ink.
std::vector<std::pair<int, int>> markCorners(const Image& page) {
  std::vector<std::pair<int, int>> corners;
  for (int y = 1; y + 13 < page.height; ++y) {
    for (int x = 1; x + 20 < page.width; ++x) {
      if (!page.dark(x, y) || page.dark(x - 1, y) || page.dark(x, y - 1)) continue;
      bool block = true;
      for (int dx = 0; dx < 20 && block; ++dx) block = page.dark(x + dx, y) && page.dark(x + dx, y + 12);
      if (block) corners.emplace_back(x, y);
    }
  }
  return corners;
}

}  // namespace

// The factory card's boxes are where a factory-calibrated print puts each
// cell: the alignment slip (every cell marked) through the printer model
// puts its 221 marks exactly on the 221 boxes, in every direction.
TEST(FactoryCard, TheBoxesAreWhereTheFactoryPrintPutsEveryCell) {
  for (int direction = marcatto::kVerticale; direction <= marcatto::kOrizzontaleInverso; ++direction) {
    marcatto::PrintSettings factory;
    factory.slip.printNameSerial = marcatto::kNo;
    marcatto::SlipImage image;
    marcatto::fillSlipTestPattern(image);
    const std::vector<uint8_t> bytes = marcatto::slipBytes(image, factory, direction, 1, "PROVA", "2.08");
    std::vector<std::pair<int, int>> marks;
    for (const marcatto::PrinterPage& page : marcatto::interpretEscp(bytes).pages) {
      for (const marcatto::PlacedGlyph& g : page.glyphs) {
        if (g.byte == marcatto::markChar) marks.emplace_back(g.x, g.y);
      }
    }
    std::vector<std::pair<int, int>> boxes;
    for (const marcatto::CardBox& box : marcatto::factoryCardBoxes(direction)) boxes.emplace_back(box.x, box.y);
    std::sort(marks.begin(), marks.end());
    std::sort(boxes.begin(), boxes.end());
    EXPECT_EQ(boxes.size(), marcatto::kCardBoxes) << "direction " << direction;
    EXPECT_EQ(marks, boxes) << "direction " << direction;
  }
  EXPECT_TRUE(marcatto::factoryCardBoxes(0).empty());
  const std::vector<marcatto::CardBox> boxes = marcatto::factoryCardBoxes(marcatto::kVerticale);
  std::vector<std::string> labels;
  for (const marcatto::CardBox& box : boxes) labels.emplace_back(box.label.data());
  for (const char* label : {"1", "90", "20", "BA", "TT", "50k", "1k", "500", "10"}) {
    EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
  }
}

// In the PNG the card lies faintly under the marks: a slip printed with the
// factory calibration has every mark inside its box's outline, one printed
// a character to the right has none; a printout that is no slip has no card.
TEST_F(SlipPreview, TheCardLiesUnderTheMarks) {
  marcatto::PrintSettings shifted;
  shifted.slip.lateralShift = 1;
  struct Case {
    const char* name;
    int direction;
    marcatto::PrintSettings settings;
    bool inBoxes;
  } cases[] = {
      {"verticale", marcatto::kVerticale, {}, true},
      {"orizzontale", marcatto::kOrizzontale, {}, true},
      {"inverso", marcatto::kOrizzontaleInverso, {}, true},
      {"spostata", marcatto::kVerticaleInverso, shifted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r =
        run({write(std::string(c.name) + ".prn", printedSlip(c.direction, {7, 21, 90}, 1, c.settings)), path(c.name)});
    ASSERT_EQ(r.status, 0) << r.err;
    const Image page = png(std::string(c.name) + "-001.png");
    int boxPixels = 0;
    for (int y = 0; y < page.height; ++y) {
      for (int x = 0; x < page.width; ++x) boxPixels += page.colour(x, y) == kBoxLineColour;
    }
    EXPECT_GT(boxPixels, 221 * 60) << "the outlines and labels of the card's boxes";
    const std::vector<std::pair<int, int>> marks = markCorners(page);
    EXPECT_EQ(marks.size(), 6u) << "three numbers, Bari, the Ambo 1000 and the total";
    for (auto [x, y] : marks) {
      // The outline runs two pixels outside the mark on its left and right.
      const bool framed = page.colour(x - 2, y + 6) == kBoxLineColour && page.colour(x + 21, y + 6) == kBoxLineColour;
      EXPECT_EQ(framed, c.inBoxes) << "mark at (" << x << ", " << y << ")";
    }
  }
  Outcome r = run({write("printout.prn", "\x1BM AB\n\f"), path("printout")});
  const Image page = png("printout-001.png");
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) ASSERT_NE(page.colour(x, y), kBoxLineColour) << x << ", " << y;
  }
}
