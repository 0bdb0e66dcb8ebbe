// Counting the combinations of an index file as the opening does (the clock
// looked at after every block, to know when to show progress) against a
// plain read(2) of the same file in blocks of the same size, for 1M
// combinations (about 7 MB) and 10M (about 70 MB), the file in the page
// cache. The two alternate in every iteration, each going first in turn;
// the medians are compared. Throughput ratio, counting over reading; aims
// >= 0.8 for 1M and >= 0.9 for 10M.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "systemfiles/system_files.h"
#include "platform/file_system.h"
#include "plain_read.h"
#include "temp_folder.h"

namespace marcatto::bench {
namespace {

// Writes folder/SISTEMI/CONTA.O6I: `combinations` combinations of 2-10
// distinct numbers 1-90 (7 bytes each on average), each ended by 0xFE, in
// 1 MiB writes. False when it cannot.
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

// The opening's count: after every block the clock is read and compared
// with the moment progress would be shown (half a second on).
std::optional<int32_t> countWatchingTheClock(FileSystem& files) {
  std::unique_ptr<InputFile> file = files.openRead("SISTEMI\\CONTA.O6I");
  if (!file) return std::nullopt;
  const auto showAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  int late = 0;
  std::optional<int32_t> count = countTerminators(*file, [&](uint64_t) {
    late += std::chrono::steady_clock::now() >= showAt;
    return true;
  });
  benchmark::DoNotOptimize(late);
  return count;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_CountCombinations(benchmark::State& state) {
  const int64_t combinations = state.range(0);
  const double aim = combinations >= 10'000'000 ? 0.9 : 0.8;
  TempFolder folder;
  if (folder.path().empty() || !writeIndexFile(folder.path(), combinations)) {
    state.SkipWithError("cannot write the index file");
    return;
  }
  const std::string path = folder.file("SISTEMI/CONTA.O6I");
  std::unique_ptr<FileSystem> files = makeDiskFileSystem(folder.path());
  std::vector<uint8_t> buffer(kCountBlockBytes);
  plainRead(path, buffer);  // into the page cache
  std::vector<double> countTimes, readTimes;
  size_t bytes = 0;
  std::optional<int32_t> counted;
  bool countFirst = false;
  for (auto _ : state) {
    using std::chrono::steady_clock;
    double countTime = 0, readTime = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const steady_clock::time_point t0 = steady_clock::now();
      if ((turn == 0) == countFirst) {
        counted = countWatchingTheClock(*files);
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
  if (!counted || *counted != combinations || bytes == 0) {
    state.SkipWithError(("counted " + std::to_string(counted.value_or(-1)) + " combinations, wrote " +
                         std::to_string(combinations)).c_str());
    return;
  }
  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  const double countRate = mb / median(countTimes);
  const double readRate = mb / median(readTimes);
  const double ratio = countRate / readRate;
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["read_MBps"] = readRate;
  state.counters["ratio"] = ratio;
  std::printf("count_bench: %d combinations in %.1f MB; count %.0f MB/s, plain read %.0f MB/s (medians of %zu)\n",
              *counted, mb, countRate, readRate, countTimes.size());
  std::printf("ratio: count_bench count / read throughput, %lldM combinations = %.2f (aim >= %.1f)\n",
              static_cast<long long>(combinations / 1'000'000), ratio, aim);
  std::fflush(stdout);
}
BENCHMARK(BM_CountCombinations)
    ->Arg(1'000'000)
    ->Iterations(301)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountCombinations)
    ->Arg(10'000'000)
    ->Iterations(41)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marcatto::bench

BENCHMARK_MAIN();
