// A print run of 100,000 dot-matrix slips to a file: per slip what the run
// does (the numbers marked on the `SlipImage`, the printer's status read, the
// ESC/P bytes built and handed over byte by byte through Ports, then flushed)
// over the real device mapping, MARCATTO_LPT1 naming a file. Baseline: the
// same bytes, built beforehand, written with one write(2) per slip to another
// file. Throughput ratio, run over baseline; aim >= 0.5. Resident memory is
// read before the run, after 10,000 slips and at the end: it must stay flat.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dotmatrix/slip_bytes.h"
#include "dotmatrix/slip_image.h"
#include "driver/program.h"
#include "driver/system_files.h"
#include "platform/ports.h"
#include "temp_folder.h"

namespace marcatto::bench {
namespace {

constexpr int32_t kSlips = 100'000;
constexpr int32_t kEarlySlip = 10'000;  // where memory is read the first time
constexpr int32_t kBaselineBatch = 1'000;
constexpr const char* kSystemName = "RID90";

// Every slip's numbers: six distinct numbers 1-90 from a fixed sequence, so
// the run and the baseline print the same slips.
class Combinations {
 public:
  Combination next() {
    Combination c;
    bool used[91] = {};
    while (c.count < 6) {
      const int number = 1 + static_cast<int>(random_() % 90);
      if (used[number]) continue;
      used[number] = true;
      c.numbers[static_cast<size_t>(c.count++)] = static_cast<uint8_t>(number);
    }
    return c;
  }

 private:
  std::mt19937 random_{1990};
};

// The next slip's bytes, built the way the print run builds them.
class SlipMaker {
 public:
  explicit SlipMaker(const PrintSettings& settings) : settings_(settings) { composeSlipFields(image_, settings_); }

  std::vector<uint8_t> slip(int32_t slipNumber) {
    const Combination c = combinations_.next();
    clearSlipNumbers(image_);
    markSlipNumbers(image_, c.numbers, c.count);
    return slipBytes(image_, settings_, settings_.slip.printDirection, slipNumber, kSystemName, kVersionText);
  }

 private:
  const PrintSettings& settings_;
  SlipImage image_;
  Combinations combinations_;
};

// VmRSS (or another field) of /proc/self/status, in KiB; 0 when unreadable.
long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, std::strlen(field), field) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

struct RunFigures {
  double seconds = 0;
  long rssBeforeKb = 0, rssEarlyKb = 0, rssAfterKb = 0;
  bool ok = false;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

RunFigures printRun(const PrintSettings& settings, const std::string& sinkPath) {
  RunFigures figures;
  figures.rssBeforeKb = statusKb("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  const std::function<std::optional<std::string>(const char*)> getEnv =
      [&sinkPath](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "MARCATTO_LPT1") return sinkPath;
    return std::nullopt;
  };
  Ports ports([&getEnv](PortKind kind, int index) { return openMappedDevice(kind, index, getEnv); });
  SlipMaker maker(settings);
  for (int32_t slipNumber = 1; slipNumber <= kSlips; ++slipNumber) {
    // The readiness test comes before each slip's bytes, as in the real job.
    if (ports.printerStatus(0) != kPrinterReady) return figures;
    const std::vector<uint8_t> bytes = maker.slip(slipNumber);
    ports.printBytes(0, bytes);
    if (!ports.flush()) return figures;
    if (slipNumber == kEarlySlip) figures.rssEarlyKb = statusKb("VmRSS:");
  }
  ports.endJobs();
  figures.seconds = secondsSince(start);
  figures.rssAfterKb = statusKb("VmRSS:");
  figures.ok = true;
  return figures;
}

struct BaselineFigures {
  double writeSeconds = 0;  // the write(2) calls: the baseline
  double buildSeconds = 0;  // building the bytes beforehand, for the breakdown
};

// The bytes are built a batch at a time, then written one write(2) per slip;
// the two are timed apart.
std::optional<BaselineFigures> baselineRun(const PrintSettings& settings, const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return std::nullopt;
  SlipMaker maker(settings);
  std::vector<std::vector<uint8_t>> batch(kBaselineBatch);
  BaselineFigures figures;
  bool ok = true;
  for (int32_t first = 1; ok && first <= kSlips; first += kBaselineBatch) {
    const int32_t count = std::min(kBaselineBatch, kSlips - first + 1);
    const auto built = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < count; ++i) batch[static_cast<size_t>(i)] = maker.slip(first + i);
    figures.buildSeconds += secondsSince(built);
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; ok && i < count; ++i) {
      const std::vector<uint8_t>& bytes = batch[static_cast<size_t>(i)];
      ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    figures.writeSeconds += secondsSince(start);
  }
  ok = ::close(fd) == 0 && ok;
  return ok ? std::optional<BaselineFigures>(figures) : std::nullopt;
}

bool sameContents(const std::string& a, const std::string& b, uint64_t& size) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::vector<char> ba(1 << 20), bb(1 << 20);
  size = 0;
  while (fa && fb) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<size_t>(fa.gcount())) != 0)
      return false;
    size += static_cast<uint64_t>(fa.gcount());
  }
  return fa.eof() && fb.eof() && size > 0;
}

void BM_PrintRun100000Slips(benchmark::State& state) {
  TempFolder folder;
  if (folder.path().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  PrintSettings settings;  // the defaults: Orizzontale INVerso, caption on, form feed
  settings.slip.lastSlip = kSlips;
  const std::string sink = folder.file("LPT1.PRN");
  const std::string baselineFile = folder.file("BASELINE.PRN");
  double runSeconds = 0, baselineSeconds = 0, buildSeconds = 0;
  uint64_t bytes = 0;
  RunFigures last;
  for (auto _ : state) {
    ::unlink(sink.c_str());
    ::unlink(baselineFile.c_str());
    last = printRun(settings, sink);
    const std::optional<BaselineFigures> baseline = baselineRun(settings, baselineFile);
    if (!last.ok || !baseline) {
      state.SkipWithError("the print run or the baseline could not write its file");
      return;
    }
    if (!sameContents(sink, baselineFile, bytes)) {
      state.SkipWithError("the print run's file differs from the baseline's");
      return;
    }
    runSeconds += last.seconds;
    baselineSeconds += baseline->writeSeconds;
    buildSeconds += baseline->buildSeconds;
    state.SetIterationTime(last.seconds);
  }
  const double iterations = static_cast<double>(state.iterations());
  const double slipsPerSecond = kSlips * iterations / runSeconds;
  const double baselinePerSecond = kSlips * iterations / baselineSeconds;
  const double ratio = slipsPerSecond / baselinePerSecond;
  state.SetItemsProcessed(static_cast<int64_t>(kSlips) * state.iterations());
  state.counters["bytes_per_slip"] = static_cast<double>(bytes) / kSlips;
  state.counters["baseline_slips_per_s"] = baselinePerSecond;
  // Where a run's time goes: building the bytes, writing them, and the rest
  // (handing them over byte by byte, the status reads).
  const double usPerSlip = 1e6 / (kSlips * iterations);
  state.counters["build_us_per_slip"] = buildSeconds * usPerSlip;
  state.counters["write_us_per_slip"] = baselineSeconds * usPerSlip;
  state.counters["run_us_per_slip"] = runSeconds * usPerSlip;
  state.counters["rss_before_KiB"] = static_cast<double>(last.rssBeforeKb);
  state.counters["rss_10k_KiB"] = static_cast<double>(last.rssEarlyKb);
  state.counters["rss_after_KiB"] = static_cast<double>(last.rssAfterKb);
  state.counters["ratio"] = ratio;
  std::printf("print_run_bench: %d slips, %.0f bytes each; run %.0f slips/s, one write per slip %.0f slips/s; "
              "RSS %ld KiB before, %ld KiB after %d slips, %ld KiB after %d\n",
              kSlips, static_cast<double>(bytes) / kSlips, slipsPerSecond, baselinePerSecond, last.rssBeforeKb,
              last.rssEarlyKb, kEarlySlip, last.rssAfterKb, kSlips);
  std::printf("print_run_bench: per slip %.2f us in the run; building the bytes %.2f us, writing them %.2f us\n",
              runSeconds * usPerSlip, buildSeconds * usPerSlip, baselineSeconds * usPerSlip);
  std::printf("ratio: print_run_bench run / one write per slip throughput = %.2f (aim >= 0.5)\n", ratio);
  std::fflush(stdout);
}
BENCHMARK(BM_PrintRun100000Slips)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marcatto::bench

BENCHMARK_MAIN();
