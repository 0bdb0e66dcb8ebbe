// Counting the combinations of a 200 MB index file as the opening does (the
// clock looked at after every block, to know when to show progress) against
// a plain read(2) of the same file in the same 64 KiB blocks, the two
// alternating in every iteration, with the file in the page cache.
// Throughput ratio, counting over reading; aim >= 0.8.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "driver/system_files.h"
#include "platform/file_system.h"
#include "temp_folder.h"

namespace marcatto::bench {
namespace {

constexpr size_t kFileBytes = 200u * 1024 * 1024;
constexpr size_t kBlockBytes = 64 * 1024;  // the block countTerminators reads in

// Writes folder/SISTEMI/CONTA.O6I: combinations of 2-10 distinct numbers
// 1-90, each ended by 0xFE, up to kFileBytes, in 1 MiB writes. The count of
// combinations written, or -1.
int64_t writeIndexFile(const std::string& folder) {
  const std::string sistemi = folder + "/SISTEMI";
  if (::mkdir(sistemi.c_str(), 0755) != 0) return -1;
  int fd = ::open((sistemi + "/CONTA.O6I").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  std::mt19937 random(90);
  std::vector<uint8_t> block;
  block.reserve(1024 * 1024 + 16);
  int64_t combinations = 0;
  size_t written = 0;
  bool ok = true;
  while (ok && written < kFileBytes) {
    block.clear();
    while (block.size() < 1024 * 1024 && written + block.size() + 11 <= kFileBytes) {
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
      ++combinations;
    }
    if (block.empty()) break;
    ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    written += block.size();
  }
  return ::close(fd) == 0 && ok ? combinations : -1;
}

// The floor: the same bytes through read(2), looked at not at all.
size_t plainRead(const std::string& path, std::vector<uint8_t>& buffer) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  size_t total = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  ::close(fd);
  return total;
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

void BM_CountCombinations200MB(benchmark::State& state) {
  TempFolder folder;
  const int64_t written = folder.path().empty() ? -1 : writeIndexFile(folder.path());
  if (written < 0) {
    state.SkipWithError("cannot write the index file");
    return;
  }
  const std::string path = folder.file("SISTEMI/CONTA.O6I");
  std::unique_ptr<FileSystem> files = makeDiskFileSystem(folder.path());
  std::vector<uint8_t> buffer(kBlockBytes);
  double countSeconds = 0, readSeconds = 0;
  size_t bytes = 0;
  std::optional<int32_t> counted;
  for (auto _ : state) {
    using std::chrono::steady_clock;
    const steady_clock::time_point t0 = steady_clock::now();
    bytes = plainRead(path, buffer);
    const steady_clock::time_point t1 = steady_clock::now();
    counted = countWatchingTheClock(*files);
    const steady_clock::time_point t2 = steady_clock::now();
    readSeconds += seconds(t1 - t0);
    countSeconds += seconds(t2 - t1);
    state.SetIterationTime(seconds(t2 - t1));
  }
  if (!counted || *counted != written || bytes == 0) {
    state.SkipWithError(("counted " + std::to_string(counted.value_or(-1)) + " combinations, wrote " +
                         std::to_string(written)).c_str());
    return;
  }
  const double iterations = static_cast<double>(state.iterations());
  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  const double countRate = mb * iterations / countSeconds;
  const double readRate = mb * iterations / readSeconds;
  const double ratio = countRate / readRate;
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["combinations"] = static_cast<double>(*counted);
  state.counters["read_MBps"] = readRate;
  state.counters["ratio"] = ratio;
  std::printf("count_bench: %d combinations in %.0f MB; count %.0f MB/s, plain read %.0f MB/s\n",
              *counted, mb, countRate, readRate);
  std::printf("ratio: count_bench count / read throughput = %.2f (aim >= 0.8)\n", ratio);
  std::fflush(stdout);
}
BENCHMARK(BM_CountCombinations200MB)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marcatto::bench

BENCHMARK_MAIN();
