/*
 * Checks readSystem against real files in a temporary folder made anew for each test. The fixture
 * builds them with buildSystemFiles, the same code the writer uses, and the tests then read them
 * back or first remove, swap or hand-write a file to provoke a refusal. Results are compared as
 * the systems' own numbers, after pointsOf has undone the mapping to points.
 */
#include "system_reading.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "system_writer_core.h"

namespace marcatto {
namespace {

class SystemReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so it needs a writable buffer, and the folder's name is
    // known only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "system-reading-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void write(const WriterOptions& options, const std::string& name, std::string_view text) {
    WriterResult r = buildSystemFiles(options, text);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(r.error, "");
    for (const SystemFileBytes& f : r.files) writeBytes(name + "." + f.extension, f.bytes);
  }
  void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(folder_ + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The one parameter goes to perSlip for a Condotto and to guarantee for an N- or a Ridotto; for
  // the other types it is dropped.
  static WriterOptions ofType(SystemType type, int parameter = 0) {
    WriterOptions o;
    o.type = type;
    o.date = "01/01/2027";
    if (type == kCondotto) o.perSlip = parameter;
    if (type == kNSystem || type == kRidotto) o.guarantee = parameter;
    return o;
  }
  static std::vector<std::vector<int>> pointsOf(const ReadSystem& s) {
    std::vector<std::vector<int>> out;
    for (const PointSet& c : s.combinations) {
      std::vector<int> numbers;
      for (int p = 0; p < 128; ++p) {
        // at() throws if a set holds a point that has no entry in `numbers`.
        if (c.has(p)) numbers.push_back(s.numbers.at(p));
      }
      out.push_back(numbers);
    }
    return out;
  }

  std::string folder_;
};

TEST_F(SystemReadingTest, EveryTypeOverItsOwnNumbers) {
  WriterOptions ridotto = ofType(kRidotto, 3);
  ridotto.numbersCount = 6;
  write(ridotto, "RID", "0 1 2\n3 4 5\n");
  write(ofType(kCondizionato), "COND", "5 17 90\n17 33\n");
  write(ofType(kCondotto, 10), "DIECI", "1 2 3 4 5 6 7 8 9 10\n");
  write(ofType(kNSystem, 2), "NG", "8 9\n");
  write(ofType(kCapogioco), "CAPO", "7 70\n");
  struct Case {
    std::string path;
    SystemType type;
    std::vector<int> numbers;
    std::vector<std::vector<int>> combinations;
  };
  // The paths mix upper and lower case, index, header and bare names. COND shares 17 between its
  // combinations, so it has four numbers, not five.
  const Case cases[] = {
      {"RID.RI", kRidotto, {0, 1, 2, 3, 4, 5}, {{0, 1, 2}, {3, 4, 5}}},
      {"rid.rh", kRidotto, {0, 1, 2, 3, 4, 5}, {{0, 1, 2}, {3, 4, 5}}},
      {"COND", kCondizionato, {5, 17, 33, 90}, {{5, 17, 90}, {17, 33}}},
      {"DIECI.O1I", kCondotto, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}},
      {"NG", kNSystem, {8, 9}, {{8, 9}}},
      {"capo.gi", kCapogioco, {7, 70}, {{7, 70}}},
  };
  for (const Case& c : cases) {
    ReadSystem s = readSystem(folder_ + "/" + c.path);
    ASSERT_EQ(s.error, "") << c.path;
    EXPECT_EQ(s.type, c.type) << c.path;
    EXPECT_EQ(s.numbers, c.numbers) << c.path;
    EXPECT_EQ(pointsOf(s), c.combinations) << c.path;
    EXPECT_EQ(s.ignored, 0u) << c.path;
  }
  EXPECT_EQ(readSystem(folder_ + "/RID").guarantee, 3);
}

TEST_F(SystemReadingTest, RefusesWhatIsNoSystem) {
  // Two types under one base name, so the bare "DUE" is ambiguous.
  write(ofType(kCapogioco), "DUE", "1 2\n");
  write(ofType(kNSystem, 3), "DUE", "1 2 3\n");
  WriterOptions ridotto = ofType(kRidotto, 2);
  ridotto.numbersCount = 4;
  write(ridotto, "SOLO", "0 1\n");
  std::filesystem::remove(folder_ + "/SOLO.RH");
  writeBytes("VUOTO.GI", {99});
  struct Case {
    std::string path;
    std::string message;  // a part of it
  };
  // NESSUNO and MANCA.GI are both absent but fail differently: a bare name is searched for, while
  // a given extension goes straight to opening the index. DUE.TXT is refused by its extension
  // alone.
  const Case cases[] = {
      {"NESSUNO", "non trovo un sistema"},
      {"DUE", "piu' sistemi si chiamano"},
      {"DUE.TXT", "non e' il file di un sistema"},
      {"SOLO.RI", "non posso aprire l'intestazione"},
      {"MANCA.GI", "non posso aprire il file indice"},
      {"VUOTO.GI", "non ha combinazioni"},
  };
  for (const Case& c : cases) {
    ReadSystem s = readSystem(folder_ + "/" + c.path);
    EXPECT_NE(s.error.find(c.message), std::string::npos) << c.path << ": " << s.error;
  }
}

TEST_F(SystemReadingTest, PositionsBeyondTheHeaderAreIgnored) {
  // A damaged Ridotto: its header says 4 numbers, a combination holds
  // position 7.
  WriterOptions ridotto = ofType(kRidotto, 2);
  // Eight numbers let the builder accept position 7; the header is swapped for the smaller one
  // afterwards.
  ridotto.numbersCount = 8;
  write(ridotto, "ROTTO", "0 1 7\n2 3\n");
  ridotto.numbersCount = 4;
  write(ridotto, "HEAD", "0 1\n");
  std::filesystem::rename(folder_ + "/HEAD.RH", folder_ + "/ROTTO.RH");
  ReadSystem s = readSystem(folder_ + "/ROTTO.RI");
  ASSERT_EQ(s.error, "");
  EXPECT_EQ(s.numbers.size(), 4u);
  // Position 7 has no point under a header of 4, so {0, 1, 7} becomes {0, 1} and counts one
  // ignored number.
  EXPECT_EQ(s.ignored, 1u);
  EXPECT_EQ(pointsOf(s), (std::vector<std::vector<int>>{{0, 1}, {2, 3}}));
}

}  // namespace
}  // namespace marcatto
