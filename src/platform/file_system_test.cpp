/*
 * Checks the DOS wildcard matcher, the 8.3 name test and the disk file system against real files
 * on a Linux disk. The two name functions are pure and run over tables of cases. The other tests
 * share a fixture that gives each one a fresh temporary tree, with the working root in a subfolder
 * so that there is an outside to escape to. They set up the disk directly and look at it through
 * FileSystem, or act through FileSystem and then look at the disk directly, so the code under test
 * does not vouch for itself. Several need a case-sensitive disk, as they create names that differ
 * only in letter case.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace marcatto {
namespace {

namespace fs = std::filesystem;

TEST(DosWildcardMatch, NameAndExtensionAreMatchedSeparately) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // The results follow from comparing each part place by place. For "A?" and "A" the "?" meets the
  // end of the name and passes; for "A?C" and "AC" the "?" takes the C, and the pattern's own C is
  // left with nothing to match. For "R*Z.CI" the "*" fills the rest of the name part, so the Z is
  // not compared. The last rows give names that are not valid 8.3 names, which even "*.*" must
  // refuse.
  const Case kCases[] = {
      {"*.CI", "RID90.CI", true},
      {"*.CI", "RID90.CH", false},
      {"*.CI", "RID90.CIX", false},
      {"*.CI", "CI", false},
      {"*.ci", "Rid90.cI", true},
      {"*.C?", "RID90.CH", true},
      {"*.C?", "RID90.C", true},  // "?" also matches the end of its part
      {"*.C?", "RID90.X", false},
      {"A?", "A", true},
      {"A?", "AB", true},
      {"A?", "ABC", false},
      {"A?C", "AC", false},  // but not a character in the middle
      {"A?C", "ABC", true},
      {"RID*.*", "RID90.RI", true},
      {"RID*.*", "RID", true},
      {"RID*.*", "RI.RID", false},
      {"R*Z.CI", "RID90.CI", true},  // what follows "*" in its part is ignored
      {"*", "README", true},         // "*" alone: names without an extension only
      {"*", "RID90.CI", false},
      {"*.*", "README", true},
      {"*.*", "RID90.CI", true},
      {"????????.???", "ABCDEFGH.IJK", true},
      {"???", "ABCD", false},
      {"ABC.", "ABC", true},
      {"ABC.", "ABC.D", false},
      {"ABCDEFGHIJ", "ABCDEFGH", true},  // a pattern part is cut to its 8 or 3 places
      {"", "A", false},
      {"*.*", "", false},
      {"*.*", "TOOLONGNAME.CI", false},
      {"*.*", "A.B.C", false},
  };
  for (const Case& c : kCases) {
    // The rows share this one check, so the message has to carry the pattern and the name to tell
    // which row failed.
    EXPECT_EQ(dosWildcardMatch(c.pattern, c.name), c.matches)
        << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
  }
}

TEST(IsDos83Name, AcceptsOnlyWhatDosCouldName) {
  struct Case {
    // A std::string and not a char pointer, because one row has a NUL inside: "A\0B" with length
    // 3. As a C string it would end after the A, which is a valid name, and the row would test
    // something else.
    std::string name;
    bool valid;
  };
  // The "\x8A" "A" row is written as two literals because a hex escape takes in as many hex digits
  // as follow, and the A would be read as one more.
  const Case kCases[] = {
      {"RID90.CI", true},
      {"a", true},
      {"ABCDEFGH.IJK", true},
      {"rid90.ci", true},
      {"_-!#$%&'.(){", true},
      {"@^`{}~", true},
      {"X.Y", true},
      {"", false},
      {"ABCDEFGHI", false},
      {"A.BCDE", false},
      {"A.", false},
      {".CI", false},
      {"A.B.C", false},
      {"MY FILE", false},
      {"A*.CI", false},
      {"A?", false},
      {"A\\B", false},
      {"A/B", false},
      {"A:B", false},
      {"A+B", false},
      {"\x8A"
       "A",
       false},
      {std::string("A\0B", 3), false},
      {"A\tB", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(isDos83Name(c.name), c.valid) << "\"" << c.name << "\"";
}

// Layout: base_/work is the root, base_/data the fallback root, and whatever else lies in base_ is
// outside both. SetUp() does not create data, so in most tests the fallback is a folder that does
// not exist.
class DiskFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/marcatto-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    base_ = pattern;
    root_ = base_ / "work";
    fs::create_directories(root_);
    files_ = makeDiskFileSystem(root_.string(), {(base_ / "data").string()});
  }
  void TearDown() override {
    // A test may leave root_ without write permission, and then its entries could not be deleted.
    // Adding the owner's rights first lets remove_all() empty it.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(base_);
  }

  // Creates the parent folders as needed and overwrites an existing file. The mode of a new file
  // is 0666 less the umask, which one of the link cases counts on.
  static void put(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Reads straight from the disk, following links and bypassing files_. A missing file gives "",
  // the same as an empty one, so use entries() or fs::exists() where that difference matters.
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  std::string readAll(std::string_view dosPath, size_t chunk = 100) {
    auto file = files_->openRead(dosPath);
    if (!file) return "<none>";
    std::string out;
    std::vector<uint8_t> buffer(chunk);
    while (size_t n = file->read(buffer)) out.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    // read() returns 0 both at the end and on an error; only failed() tells a complete text from a
    // cut one.
    EXPECT_FALSE(file->failed());
    return out;
  }
  // The names directly in the folder, spelled as on disk and with dot files included, so a
  // leftover temporary file shows up as an extra entry.
  std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path base_, root_;
  std::unique_ptr<FileSystem> files_;
};

TEST_F(DiskFileSystemTest, ComponentsAreFoundWhateverTheirCase) {
  put(root_ / "sistemi" / "Rid90.rh", "header");
  put(root_ / "MARCATTO.PRN", "settings");
  struct Case {
    const char* dosPath;
    const char* expected;
  };
  const Case kCases[] = {
      {"SISTEMI\\RID90.RH", "header"}, {"sistemi\\rid90.rh", "header"}, {"Sistemi/RID90.rh", "header"},
      {"marcatto.prn", "settings"},    {"SISTEMI\\RID90.RI", "<none>"}, {"SISTEMI", "<none>"},
  };
  for (const Case& c : kCases) EXPECT_EQ(readAll(c.dosPath), c.expected) << c.dosPath;
  EXPECT_TRUE(files_->exists("SISTEMI"));
  EXPECT_TRUE(files_->exists("SISTEMI\\rid90.RH"));
  EXPECT_FALSE(files_->exists("SISTEMI\\RID91.RH"));
}

TEST_F(DiskFileSystemTest, ExactNameIsPreferredOverOtherCases) {
  put(root_ / "a.txt", "lower");
  put(root_ / "A.TXT", "upper");
  EXPECT_EQ(readAll("a.txt"), "lower");
  EXPECT_EQ(readAll("A.TXT"), "upper");
  // "a.TXT" equals neither name exactly. In byte order 'A' (0x41) comes before 'a' (0x61), so
  // A.TXT is the first candidate.
  EXPECT_EQ(readAll("a.TXT"), "upper") << "no exact match: the first name in byte order";
}

// Refusal goes by the form of the path, not by where it would end up: ".\SISTEMI\X.CI" and
// "SISTEMI\\X.CI" would lead to a file that is there, yet a "." or an empty component is enough to
// refuse them. A trailing backslash counts too, since "SISTEMI" without it is found.
TEST_F(DiskFileSystemTest, PathsNeverLeaveTheFolder) {
  put(base_ / "SECRET.TXT", "outside");
  put(root_ / "SISTEMI" / "X.CI", "inside");
  // The two NUL rows need an explicit length of 13, or the string would stop at the NUL. If the
  // first were passed on as a C string it would name the real SISTEMI\X.CI, so the NUL has to be
  // noticed before that.
  const std::string kPaths[] = {
      "..\\SECRET.TXT",
      "SISTEMI\\..\\..\\SECRET.TXT",
      ".\\SISTEMI\\X.CI",
      "SISTEMI\\.\\X.CI",
      "SISTEMI\\\\X.CI",
      "\\SISTEMI\\X.CI",
      "SISTEMI\\",
      "",
      (base_ / "SECRET.TXT").string(),
      std::string("SISTEMI\\X.CI\0", 13),
      std::string("SIS\0TEMI\\X.CI", 13),
  };
  for (const std::string& path : kPaths) {
    EXPECT_FALSE(files_->exists(path)) << path;
    EXPECT_EQ(files_->openRead(path), nullptr) << path;
    EXPECT_EQ(files_->beginReplace(path), nullptr) << path;
    EXPECT_FALSE(files_->remove(path)) << path;
  }
  // The loop also tried to replace and remove this file by ".." and by its absolute path, so its
  // text must have survived.
  EXPECT_EQ(contents(base_ / "SECRET.TXT"), "outside");
}

TEST_F(DiskFileSystemTest, MakeFolderCreatesOnceInUpperCaseAndOnlyInsideTheRoot) {
  EXPECT_TRUE(files_->makeFolder("common"));
  EXPECT_TRUE(fs::is_directory(root_ / "COMMON"));
  put(root_ / "COMMON" / "A.PER", " 3,");
  EXPECT_TRUE(files_->makeFolder("COMMON")) << "already there: kept with what it holds";
  EXPECT_EQ(contents(root_ / "COMMON" / "A.PER"), " 3,");
  // Created as FILE and asked for as "file": the clash must be found whatever the case, or a
  // folder would appear beside the file.
  put(root_ / "FILE", "x");
  EXPECT_FALSE(files_->makeFolder("file")) << "a file of that name is not a folder";
  // "MISSING\SUB" fails because the parent is not there: one call makes one folder, not a chain of
  // them.
  for (const char* path : {"..\\OUT", "", "MISSING\\SUB"}) EXPECT_FALSE(files_->makeFolder(path)) << path;
  EXPECT_FALSE(fs::exists(base_ / "OUT"));
}

TEST_F(DiskFileSystemTest, FallbackRootIsUsedOnlyWhenTheFirstComponentIsMissing) {
  // The data folder appears only now, after SetUp() built the file system, so the fallback roots
  // have to be looked at on each call and not once at construction.
  put(base_ / "data" / "HELP" / "TIPO.HLG", "installed");
  EXPECT_EQ(readAll("HELP\\TIPO.HLG"), "installed");
  EXPECT_TRUE(files_->exists("help\\tipo.hlg"));
  EXPECT_FALSE(files_->remove("HELP\\TIPO.HLG")) << "the installed data is never deleted";
  EXPECT_EQ(files_->beginReplace("HELP\\TIPO.HLG"), nullptr) << "nor written";
  EXPECT_EQ(files_->findFiles("HELP\\*.HLG"), std::vector<std::string>{"TIPO.HLG"});

  // The choice of root hangs on the first component alone. Once help exists here, TIPO.HLG is not
  // looked for in the data folder, though it is still there and missing here.
  fs::create_directory(root_ / "help");  // the working folder's own HELP wins, even empty
  EXPECT_EQ(readAll("HELP\\TIPO.HLG"), "<none>");
  EXPECT_TRUE(files_->findFiles("HELP\\*.HLG").empty());
  put(root_ / "help" / "TIPO.HLG", "local");
  EXPECT_EQ(readAll("HELP\\TIPO.HLG"), "local");
}

TEST_F(DiskFileSystemTest, OnlyOrdinaryFilesAreOpenedForReading) {
  // Named as on disk and in another case, which are looked up differently.
  put(root_ / "SISTEMI" / "REAL.GI", "real");
  fs::create_directory(root_ / "SISTEMI" / "DIR.GI");
  // Opening a FIFO for reading normally waits for a writer. There is none, so an implementation
  // that opened it that way would hang this test and not just fail it.
  ASSERT_EQ(::mkfifo((root_ / "SISTEMI" / "PIPE.GI").c_str(), 0666), 0);
  fs::create_symlink("REAL.GI", root_ / "SISTEMI" / "LINK.GI");
  fs::create_symlink("GONE.GI", root_ / "SISTEMI" / "DANGLING.GI");
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case kCases[] = {
      {"REAL.GI", "real"}, {"LINK.GI", "real"}, {"DIR.GI", "<none>"}, {"PIPE.GI", "<none>"}, {"DANGLING.GI", "<none>"},
  };
  for (const Case& c : kCases) {
    for (std::string folder : {"SISTEMI\\", "sistemi\\"}) {
      std::string lower = c.name;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(readAll(folder + c.name), c.expected) << folder << c.name;
      EXPECT_EQ(readAll(folder + lower), c.expected) << folder << lower;
    }
  }
}

TEST_F(DiskFileSystemTest, ReadsInAnyPieceSizeWithTheSizeKnownAtOpen) {
  std::string data;
  // The i >> 8 term makes neighbouring runs of 256 bytes differ: byte 1 is 31, byte 257 is 31 ^ 1
  // = 30. Without it the data would repeat every 256 bytes and mixed-up pieces could go unnoticed.
  for (int i = 0; i < 300'000; ++i) data.push_back(static_cast<char>((i * 31) ^ (i >> 8)));
  put(root_ / "BIG.BIN", data);
  // 300,000 is not a multiple of 7, 4096, 65536 or 70,000, so those sizes end in a short piece
  // (one byte for 7). The last size is larger than the file.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, size_t{65536}, size_t{70'000}, size_t{1 << 20}}) {
    EXPECT_EQ(readAll("BIG.BIN", chunk), data) << "pieces of " << chunk;
  }
  auto file = files_->openRead("big.bin");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->size(), data.size());
  put(root_ / "EMPTY", "");
  EXPECT_EQ(readAll("EMPTY"), "");
}

// A read after a seek starts at the offset, whatever the block buffer held
// and even after the end was reached.
TEST_F(DiskFileSystemTest, SeekPositionsTheNextRead) {
  std::string data;
  for (int i = 0; i < 200'000; ++i) data.push_back(static_cast<char>(i * 7 + (i >> 9)));
  put(root_ / "BIG.BIN", data);
  auto file = files_->openRead("BIG.BIN");
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> piece(10);
  // Makes a single read() call, so the test also expects all ten bytes in one piece where the file
  // has them. Only the first n bytes of `piece` are used; the rest is left from earlier reads.
  auto readAt = [&](uint64_t offset) {
    EXPECT_TRUE(file->seek(offset)) << offset;
    const size_t n = file->read(piece);
    return std::string(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
  };
  while (file->read(piece) > 0) {
  }  // to the end first
  // The offsets jump back and forth. The read at 65,530 runs across the 65,536 mark, and the one
  // at 199,995 gets only the five bytes left, as substr() does.
  for (uint64_t offset : {uint64_t{150'000}, uint64_t{3}, uint64_t{65'530}, uint64_t{199'995}, uint64_t{0}}) {
    EXPECT_EQ(readAt(offset), data.substr(offset, 10)) << "at " << offset;
  }
  // Seeking past the end still succeeds, which readAt() checks; the empty read after it counts as
  // the end and not as a failure.
  EXPECT_EQ(readAt(300'000), "") << "past the end reads nothing";
  EXPECT_FALSE(file->failed());
}

TEST_F(DiskFileSystemTest, FindFilesListsOrdinaryDosNamesSortedInUpperCase) {
  fs::path folder = root_ / "sistemi";
  for (const char* name : {"rid90.ci", "Zeta.Ci", "B.CI", "A1.CI", "RID90.CH", ".hidden.ci", "toolongname.ci",
                           "two words.ci", "a.b.ci", "NOEXT"}) {
    put(folder / name, "x");
  }
  fs::create_directory(folder / "FOLDER.CI");
  // Links are judged by what they lead to: the one to B.CI is listed under its own name, those to
  // a folder and to nothing are left out.
  fs::create_symlink(folder / "B.CI", folder / "LINK.CI");
  fs::create_symlink(folder / "FOLDER.CI", folder / "DIRLINK.CI");
  fs::create_symlink(folder / "GONE", folder / "DANGLE.CI");
  EXPECT_EQ(files_->findFiles("SISTEMI\\*.CI"),
            (std::vector<std::string>{"A1.CI", "B.CI", "LINK.CI", "RID90.CI", "ZETA.CI"}));
  EXPECT_EQ(files_->findFiles("SISTEMI\\R*.C?"), (std::vector<std::string>{"RID90.CH", "RID90.CI"}));
  EXPECT_EQ(files_->findFiles("sistemi/*"), std::vector<std::string>{"NOEXT"});
  EXPECT_TRUE(files_->findFiles("SISTEMI\\*.RI").empty());
  EXPECT_TRUE(files_->findFiles("COMMON\\*.*").empty()) << "a missing folder lists nothing";
  // Here an ordinary file stands where a folder is needed, which gives an empty list as a missing
  // folder does.
  EXPECT_TRUE(files_->findFiles("SISTEMI\\B.CI\\*.*").empty());
}

TEST_F(DiskFileSystemTest, NamesDifferingOnlyInCaseAreListedOnce) {
  put(root_ / "x.prn", "1");
  put(root_ / "X.PRN", "2");
  EXPECT_EQ(files_->findFiles("*.PRN"), std::vector<std::string>{"X.PRN"});
}

TEST_F(DiskFileSystemTest, FindFilesCopesWithThousandsOfFiles) {
  fs::path folder = root_ / "SISTEMI";
  fs::create_directories(folder);
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    // Four digits with leading zeros make the text order the same as the number order. Multiples
    // of 3 from 0 to 2997 get CI, which is 1000 files with S2997 last.
    std::snprintf(name, sizeof name, "S%04d.%s", i, i % 3 == 0 ? "CI" : "RI");
    std::ofstream(folder / name) << "x";
  }
  std::vector<std::string> found = files_->findFiles("SISTEMI\\*.CI");
  // Fatal on purpose: front() and back() below must not be called on an empty list.
  ASSERT_EQ(found.size(), 1000u);
  EXPECT_EQ(found.front(), "S0000.CI");
  EXPECT_EQ(found.back(), "S2997.CI");
  EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
}

TEST_F(DiskFileSystemTest, ReplacementTakesEffectOnlyAtCommit) {
  put(root_ / "marcatto.prn", "old settings");
  ::chmod((root_ / "marcatto.prn").c_str(), 0640);
  {
    // This one goes out of scope without a commit, so its destructor has to remove the temporary
    // file and leave the old text.
    auto file = files_->beginReplace("MARCATTO.PRN");
    ASSERT_NE(file, nullptr);
    const std::string kNew = "new";
    EXPECT_TRUE(file->write({reinterpret_cast<const uint8_t*>(kNew.data()), kNew.size()}));
    EXPECT_EQ(contents(root_ / "marcatto.prn"), "old settings") << "nothing changes before the commit";
  }
  EXPECT_EQ(contents(root_ / "marcatto.prn"), "old settings");
  EXPECT_EQ(entries(root_), std::set<std::string>{"marcatto.prn"}) << "the temporary file is gone";

  auto file = files_->beginReplace("MARCATTO.PRN");
  ASSERT_NE(file, nullptr);
  const std::string kNew = "new settings";
  // Two writes, "new " and then "settings", must end up one after the other in the same file.
  EXPECT_TRUE(file->write({reinterpret_cast<const uint8_t*>(kNew.data()), 4}));
  EXPECT_TRUE(file->write({reinterpret_cast<const uint8_t*>(kNew.data()) + 4, kNew.size() - 4}));
  EXPECT_TRUE(file->commit());
  EXPECT_EQ(contents(root_ / "marcatto.prn"), "new settings");
  EXPECT_EQ(entries(root_), std::set<std::string>{"marcatto.prn"}) << "replaced under its own name";
  struct stat st {};
  ASSERT_EQ(::stat((root_ / "marcatto.prn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Destroying the object after a commit must not undo anything, so the text is checked once more
  // afterwards.
  file.reset();
  EXPECT_EQ(contents(root_ / "marcatto.prn"), "new settings");
}

// What a replacement of MARCATTO.PRN does to what the name stands for: a
// link is written through and kept, only an ordinary file is ever replaced.
TEST_F(DiskFileSystemTest, ReplacementKeepsWhatTheNameIs) {
  // Lies outside root_. A path may not leave the root through "..", but a link placed in the root
  // may lead out of it, and these cases rely on that.
  const fs::path other = base_ / "other";
  fs::create_directories(other);
  const std::string otherAbs = other.string();
  struct Case {
    const char* what;
    std::function<void()> setUp;  // in root_ and other
    // Also the switch for the loop below: nullptr means beginReplace() must refuse and leave the
    // name as it was.
    const char* writtenFile;      // relative to base_; nullptr: nothing may be replaced
    unsigned mode;                // of the written file
  } cases[] = {
      {"new file: 0644 less the umask", [] {}, "work/MARCATTO.PRN", 0644},
      {"ordinary file keeps its mode",
       [&] {
         put(root_ / "MARCATTO.PRN", "old");
         ::chmod((root_ / "MARCATTO.PRN").c_str(), 0604);
       },
       "work/MARCATTO.PRN", 0604},
      {"relative link to a file elsewhere",
       [&] {
         put(other / "real.prn", "old");
         ::chmod((other / "real.prn").c_str(), 0600);
         fs::create_symlink("../other/real.prn", root_ / "MARCATTO.PRN");
       },
       "other/real.prn", 0600},
      {"lower-case link, absolute target, through a second link",
       [&] {
         put(other / "real.prn", "old");
         fs::create_symlink(otherAbs + "/real.prn", other / "hop");
         // The expected 0664 is 0666 & ~002: the umask is set before the loop and setUp() runs
         // inside it, so put() already works under it.
         fs::create_symlink(otherAbs + "/hop", root_ / "marcatto.prn");
       },
       "other/real.prn", 0664},  // as put() made it under the umask
      {"link whose target is missing: the target is created",
       [&] { fs::create_symlink("../other/new.prn", root_ / "MARCATTO.PRN"); }, "other/new.prn", 0644},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo((root_ / "MARCATTO.PRN").c_str(), 0666), 0); }, nullptr, 0},
      {"link to a FIFO",
       [&] {
         ASSERT_EQ(::mkfifo((other / "pipe").c_str(), 0666), 0);
         fs::create_symlink(other / "pipe", root_ / "MARCATTO.PRN");
       },
       nullptr, 0},
      {"link to a device", [&] { fs::create_symlink("/dev/null", root_ / "MARCATTO.PRN"); }, nullptr, 0},
      {"link to a folder", [&] { fs::create_symlink(otherAbs, root_ / "MARCATTO.PRN"); }, nullptr, 0},
      {"loop of links",
       [&] {
         // A link may be made before its target exists, which is how a and b can point at each
         // other. Following them has no end, so the lookup must give up and refuse.
         fs::create_symlink(otherAbs + "/b", other / "a");
         fs::create_symlink(otherAbs + "/a", other / "b");
         fs::create_symlink(otherAbs + "/a", root_ / "MARCATTO.PRN");
       },
       nullptr, 0},
  };
  // The umask belongs to the whole process and decides the expected modes, so it is fixed here and
  // put back at the end. For a new file 0644 & ~002 stays 0644.
  const mode_t oldMask = ::umask(002);
  for (const Case& c : cases) {
    // Empties both folders between cases. remove() deletes a link itself and not its target, so
    // /dev/null is not touched.
    for (const fs::path& folder : {root_, other})
      for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
    c.setUp();
    const std::set<std::string> before = entries(root_);
    // Setup leaves at most one entry in root_, possibly in lower case; that spelling has to be
    // kept. With none, the new file gets the upper-case name.
    const std::string name = before.empty() ? "MARCATTO.PRN" : *before.begin();
    // symlink_status() does not follow links, so it can show later that a link is still a link and
    // not a file put in its place.
    const fs::file_status statusBefore = fs::symlink_status(root_ / name);
    auto file = files_->beginReplace("MARCATTO.PRN");
    if (!c.writtenFile) {
      EXPECT_EQ(file, nullptr) << c.what;
      EXPECT_EQ(entries(root_), before) << c.what;
      EXPECT_EQ(fs::symlink_status(root_ / name).type(), statusBefore.type()) << c.what;
      continue;
    }
    // Records the failure and goes on. An ASSERT would leave the test here, skipping the other
    // cases and the restoring of the umask.
    if (!file) {
      ADD_FAILURE() << c.what << ": cannot be replaced";
      continue;
    }
    const std::string kNew = "new";
    EXPECT_TRUE(file->write({reinterpret_cast<const uint8_t*>(kNew.data()), kNew.size()})) << c.what;
    EXPECT_TRUE(file->commit()) << c.what;
    // Destroyed before the checks, so that whatever the destructor cleans up is gone when
    // leftovers are looked for.
    file.reset();
    const fs::path written = base_ / c.writtenFile;
    EXPECT_EQ(contents(written), "new") << c.what;
    EXPECT_EQ(contents(root_ / name), "new") << c.what << ": read through the name";
    struct stat st {};
    // lstat() looks at the entry itself: the file at the end of the links must be an ordinary one
    // and not a further link.
    EXPECT_EQ(::lstat(written.c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.what;
    // When there was nothing before, the new file itself changes the listing, so the comparison
    // only makes sense for a name that existed.
    if (!before.empty()) {
      EXPECT_EQ(entries(root_), before) << c.what << ": no temporary left, the name as it was";
      EXPECT_EQ(fs::symlink_status(root_ / name).type(), statusBefore.type()) << c.what;
    }
    // A temporary file may have been made beside the link's target. The listing cannot be compared
    // as a whole, since one case rightly adds new.prn here, so only names with ".tmp" are looked
    // for.
    for (const auto& e : fs::directory_iterator(other))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << c.what;
  }
  ::umask(oldMask);
}

TEST_F(DiskFileSystemTest, NewFilesGetUpperCaseNamesInExistingFolders) {
  fs::create_directory(root_ / "common");
  auto file = files_->beginReplace("common\\arch1.arc");
  ASSERT_NE(file, nullptr);
  const std::string kText = " 1, 2,90,";
  EXPECT_TRUE(file->write({reinterpret_cast<const uint8_t*>(kText.data()), kText.size()}));
  EXPECT_TRUE(file->commit());
  // The folder keeps its lower-case name because it was found, not made; only the new file's name
  // is turned to upper case.
  EXPECT_EQ(entries(root_ / "common"), std::set<std::string>{"ARCH1.ARC"});
  EXPECT_EQ(contents(root_ / "common" / "ARCH1.ARC"), kText);

  EXPECT_EQ(files_->beginReplace("MISSING\\ARCH1.ARC"), nullptr) << "folders are not created";
  fs::create_directory(root_ / "common" / "SUB.ARC");
  EXPECT_EQ(files_->beginReplace("COMMON\\SUB.ARC"), nullptr) << "a folder is not replaced";
}

// Root passes every permission check, so a folder made read-only by chmod
// stays writable for it; sysfs refuses new files to everyone (a /sys that is
// a plain folder, in a chroot, would not).
TEST_F(DiskFileSystemTest, ReadOnlyFolderRefusesTheReplacement) {
  put(root_ / "MARCATTO.PRN", "old");
  fs::permissions(root_, fs::perms::owner_read | fs::perms::owner_exec);
  std::vector<std::pair<std::unique_ptr<FileSystem>, std::string>> cases;
  // access() succeeds for root in spite of the mode, and then this case is left out because the
  // replacement would rightly work.
  if (::access(root_.c_str(), W_OK) != 0) cases.emplace_back(makeDiskFileSystem(root_.string()), "MARCATTO.PRN");
  struct statfs sys {};
  if (::statfs("/sys", &sys) == 0 && sys.f_type == SYSFS_MAGIC) {
    cases.emplace_back(makeDiskFileSystem("/sys"), "MARCATTO.PRN");
  }
  if (cases.empty()) GTEST_SKIP() << "no read-only folder here";
  for (auto& [files, name] : cases) {
    // The refusal may come at the start or only at the commit, and both are accepted; the result
    // of write() in between does not matter.
    auto file = files->beginReplace(name);
    if (file) {
      const std::string kText = "new";
      file->write({reinterpret_cast<const uint8_t*>(kText.data()), kText.size()});
      EXPECT_FALSE(file->commit());
    }
  }
  EXPECT_EQ(contents(root_ / "MARCATTO.PRN"), "old");
}

TEST_F(DiskFileSystemTest, RemoveDeletesTheOrdinaryFileInEveryCase) {
  put(root_ / "SISTEMI" / "rid90.ci", "x");
  put(root_ / "SISTEMI" / "Rid90.CI", "x");
  put(root_ / "SISTEMI" / "RID90.CH", "x");
  fs::create_directory(root_ / "SISTEMI" / "DIR.CI");
  // One call deletes both rid90.ci and Rid90.CI. If it took only one of them, the file would seem
  // to be still there under the same DOS name, and the second call would succeed.
  EXPECT_TRUE(files_->remove("SISTEMI\\RID90.CI"));
  EXPECT_FALSE(files_->remove("SISTEMI\\RID90.CI")) << "already gone";
  EXPECT_FALSE(files_->remove("SISTEMI\\DIR.CI"));
  EXPECT_FALSE(files_->remove("SISTEMI"));
  EXPECT_EQ(entries(root_ / "SISTEMI"), (std::set<std::string>{"DIR.CI", "RID90.CH"}));
}

// Appends go to the file whatever the case of its name, create a new one
// in upper case, and never touch what is not an ordinary file.
TEST_F(DiskFileSystemTest, AppendAddsToOrdinaryFilesOnly) {
  // The span only points at the text and does not own it; the string literals passed here outlive
  // the call.
  const auto bytes = [](std::string_view text) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  EXPECT_TRUE(files_->append("marcatto.log", bytes("uno\n")));
  EXPECT_TRUE(files_->append("MARCATTO.LOG", bytes("due\n")));
  EXPECT_EQ(entries(root_), (std::set<std::string>{"MARCATTO.LOG"}));
  EXPECT_EQ(contents(root_ / "MARCATTO.LOG"), "uno\ndue\n");
  // An existing file is found in any case and keeps its own spelling, whereas the log created
  // above from "marcatto.log" became MARCATTO.LOG.
  put(root_ / "Altro.Log", "vecchio\n");
  EXPECT_TRUE(files_->append("ALTRO.LOG", bytes("nuovo\n")));
  EXPECT_EQ(contents(root_ / "Altro.Log"), "vecchio\nnuovo\n");

  ASSERT_EQ(::mkfifo((root_ / "PIPE.LOG").c_str(), 0666), 0);
  EXPECT_FALSE(files_->append("PIPE.LOG", bytes("x")));  // and returns at once: nobody reads it
  fs::create_directory(root_ / "DIR.LOG");
  EXPECT_FALSE(files_->append("DIR.LOG", bytes("x")));
  EXPECT_FALSE(files_->append("MANCA\\X.LOG", bytes("x")));
  EXPECT_FALSE(files_->append("..\\X.LOG", bytes("x")));
  // Looks outside the root as well, since a false result alone would not show that no file was
  // created there.
  EXPECT_FALSE(fs::exists(base_ / "X.LOG"));
}

}  // namespace
}  // namespace marcatto
