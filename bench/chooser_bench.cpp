// Listing a folder of 10,000 files for the file chooser, with the pattern
// R*: the chooser's whole listing (listFiles: the pattern typed, the names
// found and written seven a row into the list window, which scrolls) and,
// beneath it, FileSystem::findFiles on "SISTEMI\R*.GI" (DOS 8.3 names and
// wildcards, ordinary files only, upper-cased and sorted), each against a
// plain readdir scan of the same folder, all three in every iteration. Aim:
// the listing takes at most 2x the plain scan.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "numbers/file_chooser.h"
#include "platform/file_system.h"
#include "support/script_platform.h"
#include "temp_folder.h"
#include "ui/ui.h"

namespace marcatto::bench {
namespace {

constexpr int kFiles = 10'000;

// Creates the files in folder/SISTEMI and returns how many of them the
// pattern R*.GI must list. Names mix systems of every kind, letter cases,
// names that are not 8.3 and a few sub-folders, as a well-used SISTEMI
// folder would hold.
int populate(const std::string& folder) {
  const std::string sistemi = folder + "/SISTEMI";
  if (::mkdir(sistemi.c_str(), 0755) != 0) return -1;
  constexpr std::array<const char*, 7> kPrefixes{"RID", "R", "rid", "COND", "N", "CAPO", "ZEFO"};
  constexpr std::array<const char*, 9> kExtensions{"GI", "RI", "RH", "CI", "CH", "O5I", "N3I", "gi", "TXT"};
  int matching = 0;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = std::string(kPrefixes[i % kPrefixes.size()]) + std::to_string(i);
    const bool longName = i % 50 == 49;  // "RID1249-copia.GI": not a DOS name
    if (longName) {
      name += "-copia";
    } else {
      name = name.substr(0, 8);
      // A cut name can repeat an earlier one; the index keeps it unique.
      if (name.size() == 8) name = name.substr(0, 3) + std::to_string(i);
    }
    const std::string extension = kExtensions[(i / kPrefixes.size()) % kExtensions.size()];
    const std::string file = name + "." + extension;
    const std::string path = sistemi + "/" + file;
    if (i % 500 == 0) {
      if (::mkdir(path.c_str(), 0755) != 0) return -1;  // a folder named like a system
      continue;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return -1;
    ::close(fd);
    const bool isR = name[0] == 'R' || name[0] == 'r';
    if (!longName && isR && (extension == "GI" || extension == "gi")) ++matching;
  }
  return matching;
}

size_t readdirScan(const std::string& folder) {
  size_t entries = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  while (dirent* e = ::readdir(dir)) {
    benchmark::DoNotOptimize(e->d_name[0]);
    ++entries;
  }
  ::closedir(dir);
  return entries;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_FindFilesInFolderOf10000(benchmark::State& state) {
  TempFolder folder;
  const int matching = folder.path().empty() ? -1 : populate(folder.path());
  if (matching < 0) {
    state.SkipWithError("cannot create the files");
    return;
  }
  std::unique_ptr<FileSystem> files = makeDiskFileSystem(folder.path());
  const std::string sistemi = folder.file("SISTEMI");
  ScriptPlatform screen(folder.path());
  PrintSettings settings;
  Ui ui{screen, settings};
  double findSeconds = 0, scanSeconds = 0, listSeconds = 0;
  size_t listed = 0, scanned = 0;
  bool drawn = true;
  for (auto _ : state) {
    using std::chrono::steady_clock;
    const steady_clock::time_point t0 = steady_clock::now();
    scanned = readdirScan(sistemi);
    const steady_clock::time_point t1 = steady_clock::now();
    std::vector<std::string> names = files->findFiles("SISTEMI\\R*.GI");
    const steady_clock::time_point t2 = steady_clock::now();
    screen.keys("R*").key(13);
    drawn =
        screen.run([&] { listFiles(ui, "SISTEMI", "GI", "Scegli un sistema per la stampa", true); }).returned && drawn;
    const steady_clock::time_point t3 = steady_clock::now();
    listed = names.size();
    benchmark::DoNotOptimize(names.data());
    scanSeconds += seconds(t1 - t0);
    findSeconds += seconds(t2 - t1);
    listSeconds += seconds(t3 - t2);
    state.SetIterationTime(seconds(t3 - t2));
  }
  bool annulla = false;  // the list's last line, whatever row the scrolling left it on
  for (int row = 3; row <= 22; ++row) annulla = annulla || screen.rowText(row).find("Annulla") != std::string::npos;
  if (!drawn || !annulla) {
    state.SkipWithError("listFiles did not draw the list");
    return;
  }
  if (listed != static_cast<size_t>(matching)) {
    state.SkipWithError(
        ("findFiles listed " + std::to_string(listed) + " names, expected " + std::to_string(matching)).c_str());
    return;
  }
  const double iterations = static_cast<double>(state.iterations());
  const double ratio = listSeconds / scanSeconds;
  state.counters["listed"] = static_cast<double>(listed);
  state.counters["entries"] = static_cast<double>(scanned);
  state.counters["readdir_us"] = scanSeconds / iterations * 1e6;
  state.counters["findFiles_ratio"] = findSeconds / scanSeconds;
  state.counters["ratio"] = ratio;
  std::printf("chooser_bench: listFiles %.0f us (findFiles %.0f us) for %zu of %zu entries, plain readdir %.0f us\n",
              listSeconds / iterations * 1e6, findSeconds / iterations * 1e6, listed, scanned,
              scanSeconds / iterations * 1e6);
  std::printf("ratio: chooser_bench listFiles / readdir = %.2f (aim <= 2); findFiles / readdir = %.2f\n", ratio,
              findSeconds / scanSeconds);
  std::fflush(stdout);
}
BENCHMARK(BM_FindFilesInFolderOf10000)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace marcatto::bench

BENCHMARK_MAIN();
