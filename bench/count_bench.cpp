// Counting the combinations of an index file as the program does when it
// opens a system (countSystemCombinations: open, count with the clock read
// after every block, close) against read(2) of the same file in blocks of
// the same size (open, read, close), the two alternating in every iteration,
// each going first in turn; the medians are compared. Two files, both in the
// page cache: 1M combinations (about 7 MB, which the last-level cache can
// hold) and one of three times the last-level cache (from sysfs), which
// comes from memory as a large system's file does. Throughput ratio,
// counting over reading; aims >= 0.8 for the small file, >= 0.9 for the
// large one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "driver/combination_count.h"
#include "plain_read.h"
#include "support/script_platform.h"
#include "systemfiles/system_files.h"
#include "temp_folder.h"

namespace marcatto::bench {
namespace {

constexpr double kBytesPerCombination = 7.0;  // 2-10 numbers (6 on average) and the 0xFE

// The largest cache of cpu0 in bytes (32 MiB when sysfs does not say).
size_t lastLevelCacheBytes() {
  size_t largest = 0;
  for (int index = 0; index < 8; ++index) {
    std::ifstream size("/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/size");
    size_t value = 0;
    char unit = 0;
    if (!(size >> value)) continue;
    size >> unit;
    if (unit == 'K') value *= 1024;
    if (unit == 'M') value *= 1024 * 1024;
    largest = std::max(largest, value);
  }
  return largest != 0 ? largest : size_t{32} << 20;
}

// Writes folder/SISTEMI/CONTA.O6I: `combinations` combinations of 2-10
// distinct numbers 1-90, each ended by 0xFE, in 1 MiB writes. False when it
// cannot.
bool writeIndexFile(const std::string& folder, int64_t combinations) {
  const std::string sistemi = folder + "/SISTEMI";
  if (::mkdir(sistemi.c_str(), 0755) != 0) return false;
  int fd = ::open((sistemi + "/CONTA.O6I").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::mt19937 random(90);
  std::vector<uint8_t> block;
  block.reserve(1024 * 1024 + 16);
  bool ok = true;
  for (int64_t written = 0; ok && written < combinations;) {
    block.clear();
    for (; block.size() < 1024 * 1024 && written < combinations; ++written) {
      const int count = 2 + static_cast<int>(random() % 9);
      bool used[91] = {};
      for (int k = 0; k < count;) {
        const int number = 1 + static_cast<int>(random() % 90);
        if (used[number]) continue;
        used[number] = true;
        block.push_back(static_cast<uint8_t>(number));
        ++k;
      }
      block.push_back(kCombinationEnd);
    }
    ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
  }
  return ::close(fd) == 0 && ok;
}

// The program's platform as far as the count sees it: the disk under the
// folder and the monotonic clock (the script backend's clock would stand
// still).
class CountPlatform : public ScriptPlatform {
 public:
  explicit CountPlatform(std::string root) : ScriptPlatform(std::move(root)) {}
  uint64_t nowMs() override {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void countCombinations(benchmark::State& state, int64_t combinations, const char* what, double aim) {
  TempFolder folder;
  if (folder.path().empty() || !writeIndexFile(folder.path(), combinations)) {
    state.SkipWithError("cannot write the index file");
    return;
  }
  const std::string path = folder.file("SISTEMI/CONTA.O6I");
  CountPlatform platform(folder.path());
  PrintSettings settings;
  Ui ui{platform, settings};
  std::vector<uint8_t> buffer(kCountBlockBytes);
  plainRead(path, buffer);  // into the page cache
  std::vector<double> countTimes, readTimes;
  size_t bytes = 0;
  CountResult counted;
  bool countFirst = false;
  for (auto _ : state) {
    using std::chrono::steady_clock;
    double countTime = 0, readTime = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const steady_clock::time_point t0 = steady_clock::now();
      if ((turn == 0) == countFirst) {
        counted = countSystemCombinations(ui, "SISTEMI\\CONTA.O6I");
        countTime = seconds(steady_clock::now() - t0);
      } else {
        bytes = plainRead(path, buffer);
        readTime = seconds(steady_clock::now() - t0);
      }
    }
    countFirst = !countFirst;
    countTimes.push_back(countTime);
    readTimes.push_back(readTime);
    state.SetIterationTime(countTime);
  }
  if (counted.outcome != CountOutcome::kCounted || counted.count != combinations || bytes == 0) {
    state.SkipWithError(
        ("counted " + std::to_string(counted.count) + " combinations, wrote " + std::to_string(combinations)).c_str());
    return;
  }
  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  const double countRate = mb / median(countTimes);
  const double readRate = mb / median(readTimes);
  const double ratio = countRate / readRate;
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["count_MBps"] = countRate;
  state.counters["read_MBps"] = readRate;
  state.counters["ratio"] = ratio;
  std::printf(
      "count_bench: %s, %d combinations in %.1f MB (last-level cache %zu MB); count %.0f MB/s, "
      "read(2) %.0f MB/s (medians of %zu)\n",
      what, counted.count, mb, lastLevelCacheBytes() >> 20, countRate, readRate, countTimes.size());
  std::printf("ratio: count_bench count / read(2) throughput, %s = %.2f (aim >= %.1f)\n", what, ratio, aim);
  std::fflush(stdout);
}

}  // namespace
}  // namespace marcatto::bench

int main(int argc, char** argv) {
  using namespace marcatto::bench;
  const auto large = static_cast<int64_t>(3.0 * static_cast<double>(lastLevelCacheBytes()) / kBytesPerCombination);
  benchmark::RegisterBenchmark("BM_CountCombinations/small", countCombinations, int64_t{1'000'000}, "the small file",
                               0.8)
      ->Iterations(301)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_CountCombinations/three_times_the_cache", countCombinations, large,
                               "the file of 3x the last-level cache", 0.9)
      ->Iterations(41)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
