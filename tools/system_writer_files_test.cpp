/*
 * Runs checkPlaces and placeFiles on a real temporary folder, made for each test and removed after
 * it. The table cases put the folder in some state, call the function and compare the reason it
 * gives, or the whole folder afterwards. Failures in the middle of placing come from a rename
 * handed to placeFiles that fails at chosen calls.
 */
#include "system_writer_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace marcatto {
namespace {

using Folder = std::map<std::string, std::string>;  // file name -> contents

class SystemWriterFiles : public ::testing::Test {
 public:
  void SetUp() override {
    // mkdtemp replaces the X's in the string's own buffer, so afterwards pattern is the path of
    // the new folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "writer-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Entries cannot be deleted from a folder without write permission, so the owner's rights come
    // back before remove_all.
    chmod(dir_.c_str(), 0700);
    std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  // Takes a snapshot of the folder. Names that start with a dot are listed too, so a temporary
  // file left by placeFiles makes two snapshots differ.
  Folder contents() const {
    Folder out;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream all;
      all << in.rdbuf();
      out[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : all.str();
    }
    return out;
  }

  std::string dir_;
};

TEST_F(SystemWriterFiles, EveryPlaceIsCheckedFirst) {
  struct Case {
    const char* what;
    std::function<void(SystemWriterFiles&)> setUp;
    std::string folder;  // empty: the test's folder
    std::string error;   // what the reason starts with, given as a path of the folder
  };
  const Case cases[] = {
      {"nothing there yet", [](SystemWriterFiles&) {}, "", ""},
      {"old files to replace",
       [](SystemWriterFiles& t) {
         t.write("R.RI", "old");
         t.write("R.RH", "old");
       },
       "", ""},
      {"a folder where the header goes", [](SystemWriterFiles& t) { mkdir(t.path("R.RH").c_str(), 0755); }, "",
       "non posso sostituire @/R.RH: e' una cartella"},
      {"a pipe where the index goes", [](SystemWriterFiles& t) { mkfifo(t.path("R.RI").c_str(), 0644); }, "",
       "non posso sostituire @/R.RI: non e' un file normale"},
      {"a missing folder", [](SystemWriterFiles&) {}, "@/missing", "non posso scrivere in @/missing: No such file"},
      {"a file for the folder", [](SystemWriterFiles& t) { t.write("plain", ""); }, "@/plain",
       "@/plain non e' una cartella"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    c.setUp(*this);
    // Puts the test's folder in place of each '@'. The search starts again from the beginning
    // after every replacement, so the folder's own path must hold no '@'.
    auto fill = [&](std::string text) {
      for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir_);
      return text;
    };
    const std::string folder = c.folder.empty() ? dir_ : fill(c.folder);
    std::string why = checkPlaces(folder, {folder + "/R.RI", folder + "/R.RH"});
    // An empty prefix would match any message, so success is compared whole. A failure is compared
    // by its start, because the system's error text may follow.
    if (c.error.empty()) {
      EXPECT_EQ(why, "") << c.what;
    } else {
      EXPECT_EQ(why.substr(0, fill(c.error).size()), fill(c.error)) << c.what;
    }
  }
}

// Root may write in any folder its mode bits close; others may not.
TEST_F(SystemWriterFiles, AFolderThatCannotBeWrittenIn) {
  chmod(dir_.c_str(), 0555);
  if (access(dir_.c_str(), W_OK) == 0) GTEST_SKIP() << "this user writes in read-only folders";
  EXPECT_EQ(checkPlaces(dir_, {path("R.RI")}), "non posso scrivere in " + dir_ + ": Permission denied");
  const std::vector<uint8_t> bytes{1, 0xFE, 0x63};
  // Called without checkPlaces first: creating the first temporary file fails before any rename,
  // so unchanged keeps its default of true.
  Placement placed = placeFiles(dir_, {{path("R.RI"), bytes}});
  EXPECT_NE(placed.error, "");
  EXPECT_TRUE(placed.unchanged);
}

TEST_F(SystemWriterFiles, AFailedRenameLeavesTheFolderAsItWas) {
  const std::vector<uint8_t> index{1, 2, 0xFE, 0x63}, header{'h', 'e', 'a', 'd'};
  struct Case {
    const char* what;
    bool oldSystem;         // R.RI and R.RH there before
    std::set<int> failing;  // which renames fail, counting from 1
    bool unchanged;
  };
  // The count includes the renames that undo. With {2, 3} on an old system, call 1 places the
  // index, call 2 fails for the header and call 3 fails to put the old index back. On a new system
  // the undo is an unlink, so {2} sees just two calls.
  const Case cases[] = {
      {"a new system, all well", false, {}, true},
      {"an old system replaced", true, {}, true},
      {"a new system, the index's rename fails", false, {1}, true},
      {"a new system, the header's rename fails", false, {2}, true},
      {"an old system, the header's rename fails", true, {2}, true},
      {"an old system, the old index cannot be put back either", true, {2, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    if (c.oldSystem) {
      write("R.RI", "old index");
      write("R.RH", "old header");
    }
    const Folder before = contents();

    int calls = 0;
    RenameCall rename = [&](const char* from, const char* to) {
      if (c.failing.contains(++calls)) {
        errno = EIO;
        return -1;
      }
      return std::rename(from, to);
    };
    Placement placed = placeFiles(dir_, {{path("R.RI"), index}, {path("R.RH"), header}}, rename);
    const Folder after = contents();

    if (c.failing.empty()) {
      EXPECT_EQ(placed.error, "");
      EXPECT_EQ(after, (Folder{{"R.RI", "\x01\x02\xFE\x63"}, {"R.RH", "head"}}));
      continue;
    }
    // The set is ordered, so its first element is the rename that stopped the placing: 1 for the
    // index, 2 for the header.
    const std::string failed = path(*c.failing.begin() == 1 ? "R.RI" : "R.RH");
    // A ';' starts the list of paths not put back. Without one, find gives npos and the whole
    // message is compared.
    EXPECT_EQ(placed.error.substr(0, placed.error.find(';')),
              "non posso mettere al suo posto " + failed + ": Input/output error");
    EXPECT_EQ(placed.unchanged, c.unchanged);
    if (c.unchanged) {
      EXPECT_EQ(after, before);
      continue;
    }
    // The new index stays, the old one under the name the message gives.
    EXPECT_NE(placed.error.find("non ho potuto rimettere: " + path("R.RI")), std::string::npos) << placed.error;
    EXPECT_EQ(after.at("R.RI"), "\x01\x02\xFE\x63");
    EXPECT_EQ(after.at("R.RH"), "old header");
    // The new index, the untouched header and the second name of the old index; the header's own
    // second name is removed by the clean-up.
    ASSERT_EQ(after.size(), 3u);
    for (const auto& [name, bytes] : after) {
      if (name == "R.RI" || name == "R.RH") continue;
      EXPECT_EQ(bytes, "old index");
      EXPECT_NE(placed.error.find(path(name)), std::string::npos) << placed.error;
    }
  }
}

}  // namespace
}  // namespace marcatto
