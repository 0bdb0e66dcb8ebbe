// Reading back a printer file of 100,000 slips (the four print directions in
// turn, 2-10 numbers each, as the program's slip code prints them) against a
// plain read(2) of the same file in the same 64 KiB blocks, the two
// alternating in every iteration, the file on tmpfs (/dev/shm when there is
// one). The reader reads byte by byte, as a judge should, so reading back
// runs at a fraction of read(2); its aim is the time a pass over the 100,000
// slips takes: well under a second (aim < 500 ms). The ratio, reading back
// over reading, is printed beside it. The reader's resident memory is
// measured around each pass: it must stay flat.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dotmatrix/slip_bytes.h"
#include "dotmatrix/slip_image.h"
#include "plain_read.h"
#include "slip_reading.h"
#include "temp_folder.h"

namespace marcatto::bench {
namespace {

constexpr int kSlips = 100'000;
constexpr size_t kBlockBytes = 64 * 1024;

// Writes the slips to path; the bytes written, or 0.
size_t writePrinterFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 0;
  std::mt19937 random(90);
  PrintSettings settings;
  settings.slip.stakes = {1000, 2000, 1000, 0, 0};  // a Total of 4000, which its column can mark
  settings.slip.wheels = {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  settings.slip.multiple = 3;
  SlipImage composed[4];
  for (SlipImage& image : composed) composeSlipFields(image, settings);
  std::vector<uint8_t> chunk;
  chunk.reserve(1024 * 1024 + 4096);
  size_t written = 0;
  bool ok = true;
  for (int slip = 1; slip <= kSlips && ok; ++slip) {
    const int direction = 1 + slip % 4;
    SlipImage& image = composed[direction - 1];
    clearSlipNumbers(image);
    std::vector<uint8_t> numbers;
    const int count = 2 + static_cast<int>(random() % 9);
    while (static_cast<int>(numbers.size()) < count) {
      const auto n = static_cast<uint8_t>(1 + random() % 90);
      if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
    }
    markSlipNumbers(image, numbers, count);
    const std::vector<uint8_t> bytes = slipBytes(image, settings, direction, slip, "BENCH", "2.08");
    chunk.insert(chunk.end(), bytes.begin(), bytes.end());
    if (chunk.size() >= 1024 * 1024 || slip == kSlips) {
      ok = ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
      written += chunk.size();
      chunk.clear();
    }
  }
  return ::close(fd) == 0 && ok ? written : 0;
}

struct ReadBack {
  size_t slips = 0;
  size_t valid = 0;
  size_t numbers = 0;
};

// The reading marcatto-preview --list-only does, without the printing.
ReadBack readBack(const std::string& path, std::vector<uint8_t>& buffer) {
  // A file that cannot be opened gives zero counts, which the caller's check against kSlips turns
  // into an error.
  ReadBack result;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return result;
  DotMatrixReader reader;
  auto count = [&] {
    for (const SlipReading& r : reader.take()) {
      ++result.slips;
      result.valid += r.valid() ? 1 : 0;
      result.numbers += static_cast<size_t>(r.numberCount);
    }
  };
  for (;;) {
    // End of file and a read error both end the loop; an error shows up later as missing slips.
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    reader.feed(std::span(buffer).first(static_cast<size_t>(n)));
    count();
  }
  ::close(fd);
  // finish() must come before the last count(), so that readings it completes are included.
  reader.finish();
  count();
  return result;
}

// Resident memory in KiB.
long residentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  // The second field of statm is in pages: with 4096-byte pages, 2000 of them give 8000 KiB.
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_ReadBack100kSlips(benchmark::State& state) {
  struct stat shm {};
  if (std::getenv("TMPDIR") == nullptr && ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode)) {
    ::setenv("TMPDIR", "/dev/shm", 0);
  }
  TempFolder folder;
  const std::string path = folder.file("stampante-lpt1.prn");
  const size_t written = folder.path().empty() ? 0 : writePrinterFile(path);
  if (written == 0) {
    state.SkipWithError("cannot write the printer file");
    return;
  }
  ::sync();
  std::vector<uint8_t> buffer(kBlockBytes);
  double readBackSeconds = 0, readSeconds = 0;
  size_t bytes = 0;
  ReadBack read;
  long growthKb = 0;
  for (auto _ : state) {
    using std::chrono::steady_clock;
    const steady_clock::time_point t0 = steady_clock::now();
    bytes = plainRead(path, buffer);
    const steady_clock::time_point t1 = steady_clock::now();
    const long before = residentKb();
    const steady_clock::time_point t2 = steady_clock::now();
    read = readBack(path, buffer);
    const steady_clock::time_point t3 = steady_clock::now();
    growthKb = std::max(growthKb, residentKb() - before);
    readSeconds += seconds(t1 - t0);
    readBackSeconds += seconds(t3 - t2);
    state.SetIterationTime(seconds(t3 - t2));
  }
  if (read.slips != kSlips || read.valid != kSlips || bytes != written) {
    state.SkipWithError(("read back " + std::to_string(read.slips) + " slips, " + std::to_string(read.valid) +
                         " valid, of " + std::to_string(kSlips))
                            .c_str());
    return;
  }
  const double iterations = static_cast<double>(state.iterations());
  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  const double readBackRate = mb * iterations / readBackSeconds;
  const double readRate = mb * iterations / readSeconds;
  const double ratio = readBackRate / readRate;
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["slips"] = static_cast<double>(read.slips);
  state.counters["read_MBps"] = readRate;
  state.counters["ratio"] = ratio;
  state.counters["rss_growth_KiB"] = static_cast<double>(growthKb);
  std::printf(
      "read_back_bench: %zu slips (%zu numbers) in %.0f MB on %s; read back %.0f MB/s, plain read %.0f MB/s; "
      "resident memory grew %ld KiB in a pass\n",
      read.slips, read.numbers, mb, folder.path().c_str(), readBackRate, readRate, growthKb);
  std::printf(
      "ratio: read_back_bench read back / read throughput = %.2f; %zu slips read back in %.0f ms a pass "
      "(aim < 500 ms)\n",
      ratio, read.slips, 1000.0 * readBackSeconds / iterations);
  std::fflush(stdout);
}
BENCHMARK(BM_ReadBack100kSlips)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marcatto::bench

BENCHMARK_MAIN();
