// Any DOS path, name and wildcard pattern against a small folder tree with
// names in mixed case: a path never reaches outside the folder, letter
// case never changes which file a path or a pattern finds, and every name
// found is a valid upper-case 8.3 name that matches its pattern, sorted.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "support/fuzz_run_folder.h"

namespace marcatto {
namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// root/ holds the tree; a file beside it must never be reached.
FileSystem& tree() {
  static const FuzzRunFolder folder("fsfuzz");
  static std::unique_ptr<FileSystem> files = [] {
    const std::string base = folder.path();
    const std::string root = base + "/root";
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/SISTEMI").c_str(), 0755);
    ::mkdir((root + "/Common").c_str(), 0755);
    ::mkdir((root + "/SISTEMI/Dir.GI").c_str(), 0755);  // a folder with a file's name
    writeFile(base + "/SECRET", "OUT");
    for (const char* f : {"SISTEMI/RID90.RH", "SISTEMI/rid90.ri", "SISTEMI/Cond15.Ch", "SISTEMI/CAPO.GI", "SISTEMI/A.B",
                          "SISTEMI/.HIDDEN.GI", "SISTEMI/toolongname.gi", "SISTEMI/two.dot.gi",
                          "SISTEMI/Dir.GI/INNER.GI", "Common/Uno.PER", "MARCATTO.PRN"}) {
      writeFile(root + "/" + f, std::string("IN ") + f);
    }
    ::symlink("../../SECRET", (root + "/SISTEMI/LINK.GI").c_str());
    return makeDiskFileSystem(root);
  }();
  return *files;
}

std::string cased(std::string_view s, bool upper) {
  std::string out(s);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<std::string> contents(FileSystem& files, std::string_view path) {
  std::unique_ptr<InputFile> file = files.openRead(path);
  if (!file) return std::nullopt;
  std::array<uint8_t, 64> block;
  std::string text;
  for (size_t n; (n = file->read(block)) > 0;) text.append(block.begin(), block.begin() + static_cast<long>(n));
  return text;
}

}  // namespace
}  // namespace marcatto

// The input is a path or pattern; cut at its first NUL it is also a
// pattern and a name for the matcher alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marcatto;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  FileSystem& files = tree();

  const std::optional<std::string> text = contents(files, input);
  // The link leads out of the folder by the operator's own doing; nothing
  // else may.
  if (text && *text == "OUT") require(cased(input, true).find("LINK.GI") != std::string::npos);
  if (text) require(files.exists(input));
  // The tree has no two names that differ only in case.
  require(contents(files, cased(input, true)) == text && contents(files, cased(input, false)) == text);

  const std::vector<std::string> found = files.findFiles(input);
  require(std::is_sorted(found.begin(), found.end()));
  require(std::adjacent_find(found.begin(), found.end()) == found.end());
  const size_t cut = input.find_last_of("\\/");
  const std::string_view pattern = cut == std::string_view::npos ? input : input.substr(cut + 1);
  for (const std::string& name : found) {
    require(isDos83Name(name) && cased(name, true) == name);
    require(dosWildcardMatch(pattern, name));
  }
  require(files.findFiles(cased(input, true)) == found && files.findFiles(cased(input, false)) == found);

  const size_t nul = input.find('\0');
  if (nul != std::string_view::npos) {
    const std::string_view p = input.substr(0, nul), name = input.substr(nul + 1);
    const bool match = dosWildcardMatch(p, name);
    require(dosWildcardMatch(cased(p, true), cased(name, false)) == match);
    if (isDos83Name(name)) {
      require(dosWildcardMatch(name, name) && dosWildcardMatch("*.*", name));
    }
  }
  return 0;
}
