// A step of one slip in the F6 preview of a system of 1,000,000
// combinations (about 7 MB, in the page cache), as the window does it: back
// from slip 1,000,000 to 999,999 and forward again, each read from the
// nearest offset kept. Baseline, in the same run: the same step without
// the offsets, a fresh reader going from the start to slip 999,999. The two
// alternate; the medians are compared. Aims: a step within a frame (1/60 s)
// and at least 100 times quicker than the baseline.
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

#include "platform/file_system.h"
#include "printcontrol/preview_slips.h"
#include "temp_folder.h"

namespace marcatto::bench {
namespace {

constexpr int64_t kCombinations = 1'000'000;
constexpr double kFrameSeconds = 1.0 / 60;
constexpr double kAimRatio = 100;

// folder/SISTEMI/PASSO.GI: combinations of 2-10 numbers, each ended by 0xFE.
bool writeIndexFile(const std::string& folder) {
  const std::string sistemi = folder + "/SISTEMI";
  if (::mkdir(sistemi.c_str(), 0755) != 0) return false;
  int fd = ::open((sistemi + "/PASSO.GI").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::mt19937 random(60);
  std::vector<uint8_t> bytes;
  for (int64_t i = 0; i < kCombinations; ++i) {
    const int count = 2 + static_cast<int>(random() % 9);
    for (int k = 0; k < count; ++k) bytes.push_back(static_cast<uint8_t>(1 + random() % 90));
    bytes.push_back(kCombinationEnd);
  }
  bytes.push_back(kStreamEnd);
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && ok;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_PreviewStep(benchmark::State& state) {
  TempFolder folder;
  if (folder.path().empty() || !writeIndexFile(folder.path())) {
    state.SkipWithError("cannot write the index file");
    return;
  }
  std::unique_ptr<FileSystem> files = makeDiskFileSystem(folder.path());
  SlipSource source;
  source.systemType = kCapogioco;
  source.indexPath = "SISTEMI\\PASSO.GI";
  PreviewReader window(*files, source);
  Combination c;
  const auto t0 = std::chrono::steady_clock::now();
  if (window.read(kCombinations, c) != PreviewReader::Outcome::kRead) {
    state.SkipWithError("the last slip cannot be read");
    return;
  }
  const double toTheEnd = seconds(std::chrono::steady_clock::now() - t0);
  std::vector<double> stepTimes, baselineTimes;
  bool ok = true;
  for (auto _ : state) {
    using std::chrono::steady_clock;
    const steady_clock::time_point s0 = steady_clock::now();
    ok &= window.read(kCombinations - 1, c) == PreviewReader::Outcome::kRead;
    ok &= window.read(kCombinations, c) == PreviewReader::Outcome::kRead;
    const double step = seconds(steady_clock::now() - s0) / 2;
    const steady_clock::time_point b0 = steady_clock::now();
    PreviewReader fresh(*files, source);
    ok &= fresh.read(kCombinations - 1, c) == PreviewReader::Outcome::kRead;
    baselineTimes.push_back(seconds(steady_clock::now() - b0));
    stepTimes.push_back(step);
    state.SetIterationTime(step);
  }
  if (!ok) {
    state.SkipWithError("a step did not read its slip");
    return;
  }
  const double step = median(stepTimes), baseline = median(baselineTimes);
  state.counters["ratio"] = baseline / step;
  std::printf(
      "preview_step_bench: %lld combinations; to the last slip %.1f ms; a step %.3f ms, from the start %.1f ms"
      " (medians of %zu)\n",
      static_cast<long long>(kCombinations), toTheEnd * 1e3, step * 1e3, baseline * 1e3, stepTimes.size());
  std::printf("ratio: preview_step_bench from the start / step = %.0f (aim >= %.0f); step %.3f ms (aim <= %.1f ms)\n",
              baseline / step, kAimRatio, step * 1e3, kFrameSeconds * 1e3);
  std::fflush(stdout);
}
BENCHMARK(BM_PreviewStep)->Iterations(51)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marcatto::bench

BENCHMARK_MAIN();
