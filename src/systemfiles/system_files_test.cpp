/*
 * Checks the system file layer against files held in memory, so no test touches a disk.
 * `MemoryFile` plays a file that may be slow, damaged or unable to seek, and `MemoryFileSystem`
 * hands such files out by path. Most tests run a table of cases: bytes are built by hand, passed
 * through the parser or stream, and compared with values worked out from the layout. The headers
 * are also encoded again and compared byte by byte, and then taken into an `OpenSystem` to see
 * which fields and chosen numbers they fill.
 */
#include "systemfiles/system_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace marcatto {
namespace {

using Bytes = std::vector<uint8_t>;

// A file in memory that hands out at most `chunk` bytes per read and can
// fail after a given number of bytes, as a damaged disk would.
class MemoryFile : public InputFile {
 public:
  // With the defaults a read is limited only by the buffer and the file's length, and no read
  // fails.
  MemoryFile(Bytes bytes, size_t chunk = SIZE_MAX, size_t failAt = SIZE_MAX)
      : bytes_(std::move(bytes)), chunk_(chunk), failAt_(failAt) {}

  size_t read(std::span<uint8_t> buffer) override {
    ++reads;
    // Bytes before `failAt_` are still delivered; the failure shows only on the read that starts
    // there, as a result of 0 with `failed()` true. At a plain end of file the result is 0 too,
    // but `failed()` stays false.
    size_t end = std::min(bytes_.size(), failAt_);
    if (pos_ >= end) {
      failed_ = pos_ >= failAt_;
      return 0;
    }
    size_t n = std::min({buffer.size(), chunk_, end - pos_});
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(pos_), n, buffer.begin());
    pos_ += n;
    return n;
  }
  bool failed() const override { return failed_; }
  uint64_t size() const override { return bytes_.size(); }
  bool seek(uint64_t offset) override {
    // Refuses before touching `pos_`, so the next read goes on where the last one stopped.
    if (!seekable) return false;
    // An offset past the end is cut to the file's length, which keeps `end - pos_` in `read` from
    // wrapping when no failure is set.
    pos_ = static_cast<size_t>(std::min<uint64_t>(offset, bytes_.size()));
    failed_ = false;
    return true;
  }

  // Counts every call, also those that gave nothing, so a test can tell block reads from reads of
  // single bytes.
  int reads = 0;
  bool seekable = true;

 private:
  Bytes bytes_;
  size_t chunk_;
  size_t failAt_;
  size_t pos_ = 0;
  bool failed_ = false;
};

class MemoryFileSystem : public FileSystem {
 public:
  // `std::less<>` lets `find` take a string_view without building a string for each lookup.
  std::map<std::string, Bytes, std::less<>> files;

  bool exists(std::string_view path) override { return files.find(path) != files.end(); }
  std::unique_ptr<InputFile> openRead(std::string_view path) override {
    auto it = files.find(path);
    if (it == files.end()) return nullptr;
    // The file gets its own copy of the bytes and starts at offset 0, so opening a path twice
    // gives two independent readers.
    return std::make_unique<MemoryFile>(it->second);
  }
  std::unique_ptr<ReplacementFile> beginReplace(std::string_view) override { return nullptr; }
  bool append(std::string_view, std::span<const uint8_t>) override { return false; }
  std::vector<std::string> findFiles(std::string_view) override { return {}; }
  bool remove(std::string_view) override { return false; }
  bool makeFolder(std::string_view) override { return false; }
};

std::string hex(const Bytes& bytes) {
  std::string s;
  // Two hex digits, a space and the terminator fill the four bytes exactly.
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X ", v);
    s += b;
  }
  return s;
}

// Every combination the stream gives up to its end, then checks the end stays.
std::vector<Bytes> readAll(CombinationStream& stream) {
  std::vector<Bytes> out;
  Combination c;
  for (int n; (n = stream.readCombination(c)) >= 0;) {
    EXPECT_EQ(n, c.count);
    out.emplace_back(c.numbers.begin(), c.numbers.begin() + c.count);
    // The largest stream read here has 5000 combinations, so the limit is reached only by a stream
    // that fails to end; the check after the loop then reports it instead of the test hanging.
    if (out.size() > 100000) break;  // a stream that never ends
  }
  EXPECT_EQ(stream.readCombination(c), -1) << "the end marker must stay";
  return out;
}

TEST(SystemFiles, FileNamesFollowTheType) {
  struct Case {
    SystemType type;
    int parameter;
    const char* indexPath;
    const char* headerPath;
  };
  // For kCondotto the digit is the last one of the parameter, so 10 gives "O1I"; this cannot
  // collide, as a parameter of 1 is out of range. Types without a header file expect an empty
  // header path.
  const Case cases[] = {
      {kRidotto, 0, "SISTEMI\\PROVA2.RI", "SISTEMI\\PROVA2.RH"},
      {kCondizionato, 0, "SISTEMI\\PROVA2.CI", "SISTEMI\\PROVA2.CH"},
      {kCondotto, 10, "SISTEMI\\PROVA2.O1I", ""},
      {kCondotto, 2, "SISTEMI\\PROVA2.O2I", ""},
      {kCondotto, 9, "SISTEMI\\PROVA2.O9I", ""},
      {kNSystem, 3, "SISTEMI\\PROVA2.N3I", ""},
      {kNSystem, 9, "SISTEMI\\PROVA2.N9I", ""},
      {kCapogioco, 0, "SISTEMI\\PROVA2.GI", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " parameter " << c.parameter);
    EXPECT_EQ(systemFilePath("PROVA2", indexExtension(c.type, c.parameter)), c.indexPath);
    std::string_view header = headerExtension(c.type);
    // An empty extension is tested first, because `systemFilePath` would still build a path around
    // it.
    EXPECT_EQ(header.empty() ? "" : systemFilePath("PROVA2", header), c.headerPath);
  }
}

TEST(SystemFiles, NoIndexExtensionWithoutFilesOrForAParameterOutOfRange) {
  struct Case {
    SystemType type;
    int parameter;
  };
  // These parameters lie just outside the ranges 2-10 for kCondotto and 2-9 for kNSystem.
  const Case cases[] = {{kManual, 0}, {kCondotto, 1}, {kCondotto, 11}, {kNSystem, 10}, {kNSystem, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(indexExtension(c.type, c.parameter), "") << "type " << c.type << " parameter " << c.parameter;
  }
  EXPECT_EQ(headerExtension(kManual), "");
  EXPECT_EQ(headerExtension(kCapogioco), "");
}

TEST(CombinationStream, ReadsCombinationsUntilTheEnd) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<Bytes> combinations;
  };
  // 0x63 is 99: it ends the stream only where a combination would begin. In {0x05, 0x63, 0xFE,
  // 0x63} the first 0x63 is a number of the slip and the second is the end.
  const Case cases[] = {
      {"three combinations",
       {0x05, 0x11, 0xFE, 0x07, 0xFE, 0x33, 0x44, 0x55, 0xFE, 0x63},
       {{5, 17}, {7}, {51, 68, 85}}},
      {"end of file without 99", {0x05, 0x11, 0xFE, 0x07, 0xFE}, {{5, 17}, {7}}},
      {"empty file", {}, {}},
      {"only the end marker", {0x63}, {}},
      {"a combination cut off by the end of the file", {0x05, 0xFE, 0x07, 0x08}, {{5}}},
      {"nothing after 99 is read", {0x05, 0xFE, 0x63, 0x07, 0xFE}, {{5}}},
      {"a terminator where a combination begins is its first number", {0xFE, 0x04, 0xFE, 0x63}, {{0xFE, 4}}},
      {"ten numbers", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFE, 0x63}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}},
      {"eleven numbers keep the first ten",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFE, 0x20, 0xFE, 0x63},
       {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0x20}}},
      {"99 inside a combination is a value", {0x05, 0x63, 0xFE, 0x63}, {{5, 99}}},
  };
  for (const Case& c : cases) {
    // One byte at a time puts a read boundary between every two bytes, and three at a time puts
    // some inside combinations; the result must not depend on where a read stops.
    for (size_t chunk : {size_t{1}, size_t{3}, SIZE_MAX}) {
      SCOPED_TRACE(testing::Message() << c.what << ": " << hex(c.bytes) << "read " << chunk << " at a time");
      CombinationStream stream(std::make_unique<MemoryFile>(c.bytes, chunk));
      EXPECT_EQ(readAll(stream), c.combinations);
    }
  }
}

TEST(CombinationStream, AReadErrorEndsTheStream) {
  Bytes bytes = {0x05, 0xFE, 0x06, 0xFE, 0x07, 0xFE, 0x63};
  // The failure at offset 3 lets 05 FE 06 through. The 6 has no terminator yet, so it is dropped
  // like a combination cut off by the end of the file, and only {5} comes out.
  CombinationStream stream(std::make_unique<MemoryFile>(bytes, SIZE_MAX, 3));
  EXPECT_EQ(readAll(stream), (std::vector<Bytes>{{5}}));
}

TEST(CombinationStream, ReadsTheFileInBlocks) {
  Bytes bytes;
  for (int i = 0; i < 5000; ++i) bytes.insert(bytes.end(), {static_cast<uint8_t>(i % 90 + 1), 0xFE});
  bytes.push_back(0x63);
  auto file = std::make_unique<MemoryFile>(bytes);
  // The stream takes over the file, so this plain pointer is good only as long as `stream` lives.
  MemoryFile* seen = file.get();
  CombinationStream stream(std::move(file));
  std::vector<Bytes> all = readAll(stream);
  ASSERT_EQ(all.size(), 5000u);
  EXPECT_EQ(all[4999], Bytes{4999 % 90 + 1});
  // 5000 pairs and the marker make 10001 bytes, which blocks of 4096 cover as 4096 + 4096 + 1809.
  // The limit of 4 leaves room for one more read that finds the end.
  EXPECT_LE(seen->reads, 4) << "10001 bytes should take three block reads";
}

// The offsets kept while reading lead back to the same combinations, from
// anywhere in the stream and after its end, across block boundaries.
TEST(CombinationStream, SeeksBackToAnOffsetItGave) {
  Bytes bytes;
  for (int i = 0; i < 3000; ++i) {
    // Combinations grow from 1 to 6 numbers and start over, so their offsets are unevenly spaced
    // and cannot be computed from the index by one multiplication. The 13501 bytes span several
    // blocks.
    for (int k = 0; k <= i % 6; ++k) bytes.push_back(static_cast<uint8_t>((i + k) % 90 + 1));
    bytes.push_back(0xFE);
  }
  bytes.push_back(0x63);
  for (size_t chunk : {size_t{5}, SIZE_MAX}) {
    SCOPED_TRACE(testing::Message() << "read " << chunk << " at a time");
    CombinationStream stream(std::make_unique<MemoryFile>(bytes, chunk));
    std::vector<uint64_t> offsets;
    std::vector<Bytes> all;
    Combination c;
    // One offset is kept before the first read and one after each success, so `offsets[k]` is
    // where `all[k]` begins and there is one offset more than combinations.
    for (offsets.push_back(stream.offset()); stream.readCombination(c) >= 0; offsets.push_back(stream.offset())) {
      all.emplace_back(c.numbers.begin(), c.numbers.begin() + c.count);
    }
    ASSERT_EQ(all.size(), 3000u);
    EXPECT_EQ(offsets.front(), 0u);
    EXPECT_EQ(offsets.back(), bytes.size() - 1) << "the end marker is not consumed";
    // The first jump goes back from the ended stream to its last combination; the others go
    // backward and forward, and 1234 is visited twice to show that a seek leaves nothing behind.
    for (size_t k : {size_t{2999}, size_t{0}, size_t{1234}, size_t{585}, size_t{586}, size_t{1234}}) {
      ASSERT_TRUE(stream.seek(offsets[k])) << k;
      ASSERT_GE(stream.readCombination(c), 0) << k;
      EXPECT_EQ(Bytes(c.numbers.begin(), c.numbers.begin() + c.count), all[k]) << "combination " << k + 1;
      EXPECT_EQ(stream.offset(), offsets[k + 1]) << k;
    }
    ASSERT_TRUE(stream.seek(offsets[2999]));
    // The end was already reached once, so this read succeeds only if `seek` cleared it.
    EXPECT_GE(stream.readCombination(c), 0);
    EXPECT_EQ(stream.readCombination(c), -1) << "the end comes back after the last";
  }
}

TEST(CombinationStream, AFileThatCannotSeekLeavesTheStreamAsItWas) {
  auto file = std::make_unique<MemoryFile>(Bytes{5, 0xFE, 6, 0xFE, 7, 0xFE, 0x63});
  file->seekable = false;
  CombinationStream stream(std::move(file));
  Combination c;
  ASSERT_EQ(stream.readCombination(c), 1);
  EXPECT_FALSE(stream.seek(0));
  // Getting 6 here, and not 5 again or the end, shows that the refused seek kept both the block
  // already read and the place in it.
  ASSERT_EQ(stream.readCombination(c), 1);
  EXPECT_EQ(c.numbers[0], 6);
}

TEST(CountCombinations, CountsTerminatorsAcrossBlockBoundaries) {
  // Terminators right at and around the edges of 64 KiB blocks, in a file of
  // almost four blocks, read whole and in odd-sized pieces.
  Bytes bytes(4 * 65536 - 7, 0x05);
  // The eight offsets include both ends of the file and both sides of the edges at 65536 and
  // 131072, where a byte could be skipped or counted twice.
  for (size_t at : {size_t{0}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{131071}, size_t{131072},
                    size_t{200000}, bytes.size() - 1}) {
    bytes[at] = 0xFE;
  }
  // Pieces of 4093 bytes do not divide a block evenly, so the reads drift against its edges.
  for (size_t chunk : {size_t{4093}, size_t{65536}, SIZE_MAX}) {
    MemoryFile file(bytes, chunk);
    EXPECT_EQ(countTerminators(file), 8) << "read " << chunk << " at a time";
  }
}

TEST(CountCombinations, DenseAndRandomFilesCountExactly) {
  // All terminators (a lane counter that overflowed would lose some), and
  // random bytes, in lengths around the counting loop's strides.
  std::mt19937 random(7);
  for (size_t length : {0, 31, 32, 33, 127, 128, 129, 8160, 8193, 32640, 32641, 70001}) {
    Bytes dense(length, 0xFE);
    MemoryFile denseFile(dense, 5000);
    EXPECT_EQ(countTerminators(denseFile), static_cast<int32_t>(length)) << length;
    MemoryFile wholeBlocks(dense, SIZE_MAX);  // blocks long enough for the counters to be emptied
    EXPECT_EQ(countTerminators(wholeBlocks), static_cast<int32_t>(length)) << length;
    Bytes mixed(length);
    // Yields 0xFC to 0xFF, so about one byte in four is a terminator and the others are its
    // nearest values, which a loose comparison would count as well.
    for (uint8_t& b : mixed) b = static_cast<uint8_t>(0xFC + random() % 4);
    MemoryFile mixedFile(mixed, 4093);
    EXPECT_EQ(countTerminators(mixedFile), std::count(mixed.begin(), mixed.end(), 0xFE)) << length;
  }
}

TEST(CountCombinations, CountsTheFileOrSaysItCannotBeOpened) {
  MemoryFileSystem files;
  files.files["SISTEMI\\PROVA.GI"] = {0x05, 0x11, 0xFE, 0x07, 0xFE, 0x33, 0x44, 0x55, 0xFE, 0x63};
  files.files["SISTEMI\\VUOTO.GI"] = {};
  EXPECT_EQ(countCombinations(files, "SISTEMI\\PROVA.GI"), 3);
  // An empty file counts as 0, which must stay distinct from the nothing given for a file that
  // cannot be opened.
  EXPECT_EQ(countCombinations(files, "SISTEMI\\VUOTO.GI"), 0);
  EXPECT_EQ(countCombinations(files, "SISTEMI\\MANCA.GI"), std::nullopt);
}

TEST(RidottoMapping, PositionsBecomeTheChosenNumbers) {
  // Twelve numbers fill entries 0-11 and the remaining 79 are zero. Positions count from 0, so 5
  // gives 27 and 11 gives 90, while 12 meets a zero entry.
  std::array<int16_t, 91> chosen{3, 8, 14, 20, 22, 27, 33, 41, 50, 61, 77, 90};
  struct Case {
    Bytes positions;
    Bytes numbers;
  };
  const Case cases[] = {
      {{0x00, 0x05, 0x0B}, {3, 27, 90}},
      {{11, 0, 1, 2}, {90, 3, 8, 14}},
      {{12}, {0}},                 // past the chosen numbers: the entry is zero
      {{90, 91, 200}, {0, 0, 0}},  // past the entries
  };
  for (const Case& c : cases) {
    Combination comb;
    // Copied without a bounds check, so a case may hold at most 10 positions.
    std::copy(c.positions.begin(), c.positions.end(), comb.numbers.begin());
    comb.count = static_cast<int16_t>(c.positions.size());
    mapRidottoPositions(comb, chosen);
    EXPECT_EQ(Bytes(comb.numbers.begin(), comb.numbers.begin() + comb.count), c.numbers) << hex(c.positions);
  }
}

TEST(RidottoMapping, FromAStreamWithTheExampleSelection) {
  std::array<int16_t, 91> chosen{3, 8, 14, 20, 22, 27, 33, 41, 50, 61, 77, 90};
  CombinationStream stream(std::make_unique<MemoryFile>(Bytes{0x00, 0x05, 0x0B, 0xFE, 0x63}));
  Combination c;
  ASSERT_EQ(stream.readCombination(c), 3);
  mapRidottoPositions(c, chosen);
  EXPECT_EQ(Bytes(c.numbers.begin(), c.numbers.begin() + c.count), (Bytes{3, 27, 90}));
}

TEST(SlipNumbers, MappedThenTheFixedNumberWhileThereIsRoom) {
  std::array<int16_t, 91> chosen{3, 8, 14, 20, 22, 27, 33, 41, 50, 61, 77, 90};
  struct Case {
    const char* what;
    SystemType type;
    Bytes read;
    int16_t fixed;
    Bytes slip;
  } cases[] = {
      {"Ridotto: positions, then the fixed number unmapped", kRidotto, {0, 5, 11}, 7, {3, 27, 90, 7}},
      {"Capogioco: numbers as read", kCapogioco, {0x05, 0x11}, 99, {5, 17}},
      {"ten numbers leave no room", kCondotto, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 45, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"nine numbers take it", kNSystem, {1, 2, 3, 4, 5, 6, 8, 9, 10}, 7, {1, 2, 3, 4, 5, 6, 8, 9, 10, 7}},
      {"a manual slip without numbers", kManual, {}, 45, {45}},
  };
  for (const Case& c : cases) {
    Combination comb;
    std::copy(c.read.begin(), c.read.end(), comb.numbers.begin());
    comb.count = static_cast<int16_t>(c.read.size());
    completeSlipNumbers(comb, c.type, chosen, c.fixed);
    EXPECT_EQ(Bytes(comb.numbers.begin(), comb.numbers.begin() + comb.count), c.slip) << c.what;
  }
}

// A complete header that the tests alter or shorten. The producer text has nine characters, the
// longest its field holds, so byte 9 stays zero as its terminator.
Bytes ridottoBytes() {
  Bytes b(kRidottoHeaderBytes, 0);
  std::string producer = "Zefo! 2.1", date = "12/03/1994";
  std::copy(producer.begin(), producer.end(), b.begin());
  std::copy(date.begin(), date.end(), b.begin() + 10);
  b[40] = 0x03;                              // guarantee 3
  b[42] = 0x02;                              // Mixed-Mode
  b[43] = 0x77;                              // not read
  b[44] = 0x0C;                              // 12 numbers
  b[46] = 0x55;                              // not read
  // Little-endian 0x00011170 is 65536 + 4464 = 70000, a value that needs more than 16 bits and so
  // catches a count read too narrowly.
  b[48] = 0x70, b[49] = 0x11, b[50] = 0x01;  // 70000 combinations
  return b;
}

TEST(RidottoHeader, FieldsAtTheirOffsets) {
  RidottoHeader h = parseRidottoHeader(ridottoBytes());
  EXPECT_EQ(h.producerText, "Zefo! 2.1");
  EXPECT_EQ(h.dateText, "12/03/1994");
  EXPECT_EQ(h.guarantee, 3);
  EXPECT_FALSE(h.isAmbo());
  EXPECT_EQ(h.coverage, 2);
  EXPECT_FALSE(h.isNormale());
  EXPECT_EQ(h.numbersCount, 12);
  EXPECT_EQ(h.combinationCount, 70000);

  Bytes expected = ridottoBytes();
  expected[43] = expected[46] = 0;  // the writer leaves what is not read at zero
  auto encoded = encodeRidottoHeader(h);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), expected);
}

TEST(RidottoHeader, AShortHeaderReadsAsFarAsItGoes) {
  struct Case {
    size_t length;
    const char* producer;
    const char* date;
    int16_t guarantee;
    uint8_t coverage;
    int16_t numbers;
    int32_t combinations;
  };
  // The lengths cut inside fields on purpose. At 41 and 45 bytes only the low byte of an int16 is
  // there, enough for 3 and 12; at 50 the count has its low half, 0x1170 = 4464 instead of 70000.
  const Case cases[] = {
      {0, "", "", 0, 0, 0, 0},
      {5, "Zefo!", "", 0, 0, 0, 0},
      {14, "Zefo! 2.1", "12/0", 0, 0, 0, 0},
      {41, "Zefo! 2.1", "12/03/1994", 3, 0, 0, 0},
      {45, "Zefo! 2.1", "12/03/1994", 3, 2, 12, 0},
      {50, "Zefo! 2.1", "12/03/1994", 3, 2, 12, 0x1170},
      {52, "Zefo! 2.1", "12/03/1994", 3, 2, 12, 70000},
      {80, "Zefo! 2.1", "12/03/1994", 3, 2, 12, 70000},
  };
  Bytes full = ridottoBytes();
  // The filler is not zero, so a parser that read past the 52 bytes would show it in the 80-byte
  // case.
  full.resize(80, 0xEE);
  for (const Case& c : cases) {
    RidottoHeader h = parseRidottoHeader(std::span(full).first(c.length));
    SCOPED_TRACE(testing::Message() << c.length << " bytes");
    EXPECT_EQ(h.producerText, c.producer);
    EXPECT_EQ(h.dateText, c.date);
    EXPECT_EQ(h.guarantee, c.guarantee);
    EXPECT_EQ(h.coverage, c.coverage);
    EXPECT_EQ(h.numbersCount, c.numbers);
    EXPECT_EQ(h.combinationCount, c.combinations);
  }
}

TEST(RidottoHeader, TextsEndWithinTheirField) {
  // The numeric fields hold 'A' bytes too; only the texts matter here. Each keeps one byte less
  // than its field, 9 of 10 and 29 of 30, to leave room for the terminator.
  Bytes b(kRidottoHeaderBytes, 'A');  // no terminator anywhere
  RidottoHeader h = parseRidottoHeader(b);
  EXPECT_EQ(h.producerText.view(), std::string(9, 'A'));
  EXPECT_EQ(h.dateText.view(), std::string(29, 'A'));
  b[3] = 0;
  EXPECT_EQ(parseRidottoHeader(b).producerText, "AAA");
}

TEST(RidottoHeader, ReadFromItsFile) {
  MemoryFileSystem files;
  Bytes shortFile = ridottoBytes();
  // 46 bytes end just after the count of numbers, so 12 is read whole and the combination count at
  // offset 48 is missing and reads as 0.
  shortFile.resize(46);
  files.files["SISTEMI\\RID12.RH"] = shortFile;
  std::optional<RidottoHeader> h = readRidottoHeader(files, "SISTEMI\\RID12.RH");
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->numbersCount, 12);
  EXPECT_EQ(h->combinationCount, 0);
  EXPECT_FALSE(readRidottoHeader(files, "SISTEMI\\RID13.RH").has_value());

  OpenSystem system;
  takeRidottoHeader(system, *h);
  EXPECT_EQ(system.numbersNeeded, 12);
  EXPECT_EQ(system.producerText, "Zefo! 2.1");
  EXPECT_EQ(system.dateText, "12/03/1994");
  EXPECT_EQ(system.ridottoHeader.guarantee, 3);
}

// A header that cannot be printed from: cut short, numbers outside 1-90,
// or a combination count below 0.
TEST(RidottoHeader, AHeaderThatCannotBePrintedFromIsFound) {
  struct Case {
    const char* what;
    size_t length;
    int16_t numbers;
    int32_t combinations;
    RidottoHeaderFault fault;
  };
  // A cut header must be reported as cut before its values are judged: at 20 bytes the numbers
  // read as 0, which alone would be kNumbers. At 51 bytes all values come out right, since the
  // missing byte is zero, and only the length read gives the cut away.
  const Case cases[] = {
      {"whole", 52, 12, 70000, RidottoHeaderFault::kNone},
      {"1 and 90 numbers, no combination", 52, 1, 0, RidottoHeaderFault::kNone},
      {"90 numbers", 52, 90, 1, RidottoHeaderFault::kNone},
      {"cut to 20 bytes", 20, 12, 70000, RidottoHeaderFault::kCutShort},
      {"one byte short", 51, 12, 70000, RidottoHeaderFault::kCutShort},
      {"empty", 0, 12, 70000, RidottoHeaderFault::kCutShort},
      {"-5 numbers", 52, -5, 10, RidottoHeaderFault::kNumbers},
      {"no numbers", 52, 0, 10, RidottoHeaderFault::kNumbers},
      {"91 numbers", 52, 91, 10, RidottoHeaderFault::kNumbers},
      {"-1 combinations", 52, 12, -1, RidottoHeaderFault::kCombinations},
  };
  for (const Case& c : cases) {
    Bytes b = ridottoBytes();
    // Goes through uint16_t so that the shift works on the bit pattern: -5 is 0xFFFB and is stored
    // as FB FF.
    b[44] = static_cast<uint8_t>(c.numbers), b[45] = static_cast<uint8_t>(static_cast<uint16_t>(c.numbers) >> 8);
    for (int i = 0; i < 4; ++i) b[48 + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.combinations) >> (8 * i));
    b.resize(c.length);
    MemoryFileSystem files;
    files.files["SISTEMI\\R.RH"] = b;
    // Starts at a value that is no case's length, so the empty file proves that 0 is really
    // written.
    size_t read = 99;
    std::optional<RidottoHeader> h = readRidottoHeader(files, "SISTEMI\\R.RH", &read);
    ASSERT_TRUE(h) << c.what;
    EXPECT_EQ(read, c.length) << c.what;
    EXPECT_EQ(ridottoHeaderFault(*h, read), c.fault) << c.what;
  }
}

Bytes condizionatoBytes() {
  Bytes b(kCondizionatoFileBytes, 0);
  std::string producer = "Zefo!", date = "1 aprile";
  std::copy(producer.begin(), producer.end(), b.begin());
  std::copy(date.begin(), date.end(), b.begin() + 10);
  b[40] = 0x2A;  // 42 combinations
  // Entry i holds 90 - i, running from 90 down to 1, so a shifted or reversed copy shows at once.
  // The high bytes stay zero, as no value exceeds 90.
  for (int i = 0; i < 90; ++i) b[44 + 2 * i] = static_cast<uint8_t>(90 - i);
  b[224] = 0x99;  // not read
  b[226] = 0x5A;  // 90 numbers, not used by printing
  return b;
}

TEST(CondizionatoHeader, NumbersReplaceTheChosenNumbers) {
  MemoryFileSystem files;
  files.files["SISTEMI\\COND90.CH"] = condizionatoBytes();
  std::optional<CondizionatoHeader> h = readCondizionatoHeader(files, "SISTEMI\\COND90.CH");
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->numbersCount, 90);

  OpenSystem system;
  std::array<int16_t, 91> chosen;
  // Filled with 7 so that an entry the header does not write can be told from one it sets to zero;
  // entry 90 must keep its 7.
  chosen.fill(7);
  takeCondizionatoHeader(system, *h, chosen);
  EXPECT_EQ(system.combinationCount, 42);
  EXPECT_EQ(system.producerText, "Zefo!");
  EXPECT_EQ(system.dateText, "1 aprile");
  for (int i = 0; i < 90; ++i) EXPECT_EQ(chosen[i], 90 - i) << "entry " << i;
  EXPECT_EQ(chosen[90], 7) << "entry 90 is not the header's";

  Bytes expected = condizionatoBytes();
  // The encoder leaves byte 224 at zero, while the count at 226 is carried through and must match.
  expected[224] = 0;
  auto encoded = encodeCondizionatoHeader(*h);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), expected);
}

TEST(CondizionatoHeader, AShortOrDamagedHeaderLeavesNoUnusableEntry) {
  Bytes b = condizionatoBytes();
  b[44] = 0xFF, b[45] = 0x7F;  // 32767
  b[46] = 0xFF, b[47] = 0xFF;  // -1
  // 44 + 20 + 1 = 65 bytes: entries 0-9 are whole and entry 10 has only its low byte. Its value 80
  // still comes out right because the missing high byte reads as zero.
  b.resize(44 + 2 * 10 + 1);   // ten numbers and half of the eleventh
  CondizionatoHeader h = parseCondizionatoHeader(b);
  EXPECT_EQ(h.combinationCount, 42);
  EXPECT_EQ(h.numbersCount, 0);
  EXPECT_EQ(h.numbers[10], 80) << "the low byte was read";
  EXPECT_EQ(h.numbers[11], 0);

  OpenSystem system;
  std::array<int16_t, 91> chosen{};
  takeCondizionatoHeader(system, h, chosen);
  // The parser keeps 32767 and -1 as they stand; it is `takeCondizionatoHeader` that turns them
  // into 0, while the valid 88 after them passes unchanged.
  EXPECT_EQ(chosen[0], 0);
  EXPECT_EQ(chosen[1], 0);
  EXPECT_EQ(chosen[2], 88);
  EXPECT_EQ(chosen[89], 0);
}

TEST(OpenSystem, SystemsWithoutHeaderTakeTheProgramsTexts) {
  OpenSystem system;
  takeCountedSystem(system, 3);
  EXPECT_EQ(system.combinationCount, 3);
  EXPECT_EQ(system.producerText, "Zefo! 2.Xx");
  EXPECT_EQ(system.dateText, "N.D.");
  // Uses the same record again, so each text and the count must replace what the counted system
  // left there.
  takeManualSystem(system);
  EXPECT_EQ(system.combinationCount, 1);
  EXPECT_EQ(system.systemName, "Immediato");
  EXPECT_EQ(system.producerText, "Marcatto!");
  EXPECT_EQ(system.dateText, "Oggi!");
}

TEST(FixedText, KeepsWithinItsField) {
  struct Case {
    std::string_view in;
    std::string_view kept;
  };
  const Case cases[] = {
      {"", ""}, {"ABCD", "ABCD"}, {"ABCDE", "ABCD"}, {"ABCDEFGH", "ABCD"}, {std::string_view("AB\0CD", 5), "AB"},
  };
  for (const Case& c : cases) {
    FixedText<5> t(c.in);
    EXPECT_EQ(t.view(), c.kept) << c.in;
    // `strlen` finds the end by the terminator, so this shows that one lies within the five bytes
    // even when the text was cut to four characters.
    EXPECT_EQ(std::strlen(t.c_str()), c.kept.size());
  }
}

}  // namespace
}  // namespace marcatto
