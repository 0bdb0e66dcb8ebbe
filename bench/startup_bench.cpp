// Start-up to the first complete frame: the real program started on a fresh
// 80 x 25 pty, timed from the fork to the last byte of the main menu's first
// frame (the menu's title has arrived and the output then pauses 20 ms), and
// its peak resident memory. Baseline: /bin/true started the same way, timed
// from the fork to its end, alternating with the program's runs. Aims:
// <= 30 ms and <= 8 MB.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pty_program.h"
#include "temp_folder.h"

namespace marcatto::bench {
namespace {

constexpr const char* kMenuTitle = "Quale vuoi stampare";
constexpr auto kQuiet = std::chrono::milliseconds(20);
constexpr auto kPatience = std::chrono::seconds(10);

struct Run {
  double ms = 0;  // fork to first frame (or to the end, for the baseline)
  long maxRssKb = 0;
  std::string error;  // empty when the run went as it should
};

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool endedCleanly(const std::optional<ProgramEnd>& end) {
  return end && !end->killed && WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0;
}

// The program up to its menu, then Escape, which ends it with status 0.
Run runProgram(const std::string& program, const std::string& folder) {
  Run run;
  PtyProgram child;
  if (!child.start(program, {}, folder, run.error)) return run;
  std::optional<Clock::duration> frame = child.waitForFrame(kMenuTitle, kQuiet, kPatience);
  if (!frame) {
    run.error = "no menu from " + program + "; its output began: " + child.output().substr(0, 200);
    return run;
  }
  run.ms = millis(*frame);
  child.send("\x1b");
  std::optional<ProgramEnd> end = child.waitForEnd(kPatience);
  if (!endedCleanly(end)) {
    run.error = "the program did not end with status 0 on Escape";
    return run;
  }
  run.maxRssKb = end->usage.ru_maxrss;
  return run;
}

Run runBaseline(const std::string& folder) {
  Run run;
  PtyProgram child;
  if (!child.start("/bin/true", {}, folder, run.error)) return run;
  std::optional<ProgramEnd> end = child.waitForEnd(kPatience);
  if (!endedCleanly(end)) {
    run.error = "/bin/true did not end with status 0";
    return run;
  }
  run.ms = millis(end->at - child.started());
  run.maxRssKb = end->usage.ru_maxrss;
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_StartUpToFirstFrame(benchmark::State& state, const std::string& program) {
  TempFolder folder;
  if (folder.path().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  // Not counted: the first start in an empty folder writes the default
  // settings file, and it brings the program's pages into the cache.
  if (Run warmUp = runProgram(program, folder.path()); !warmUp.error.empty()) {
    state.SkipWithError(warmUp.error.c_str());
    return;
  }
  std::vector<double> frameMs, baselineMs;
  long peakKb = 0;
  for (auto _ : state) {
    Run baseline = runBaseline(folder.path());
    Run run = runProgram(program, folder.path());
    const std::string& error = !baseline.error.empty() ? baseline.error : run.error;
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    baselineMs.push_back(baseline.ms);
    frameMs.push_back(run.ms);
    peakKb = std::max(peakKb, run.maxRssKb);
    state.SetIterationTime(run.ms / 1000.0);
  }
  if (frameMs.empty()) return;

  const double frameMin = *std::min_element(frameMs.begin(), frameMs.end());
  const double frameMedian = median(frameMs);
  const double baseMin = *std::min_element(baselineMs.begin(), baselineMs.end());
  const double baseMedian = median(baselineMs);
  const double ratio = frameMedian / baseMedian;
  state.counters["frame_min_ms"] = frameMin;
  state.counters["frame_median_ms"] = frameMedian;
  state.counters["true_median_ms"] = baseMedian;
  state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024.0;
  state.counters["ratio"] = ratio;
  std::printf(
      "startup_bench: first frame min %.1f ms, median %.1f ms over %zu runs (aim <= 30 ms); "
      "/bin/true min %.2f ms, median %.2f ms; peak RSS %.1f MB (aim <= 8 MB)\n",
      frameMin, frameMedian, frameMs.size(), baseMin, baseMedian, static_cast<double>(peakKb) / 1024.0);
  std::printf("ratio: startup_bench first frame / /bin/true start = %.1f (medians)\n", ratio);
  std::fflush(stdout);
}

}  // namespace
}  // namespace marcatto::bench

int main(int argc, char** argv) {
  return marcatto::bench::runProgramBenchmark(argc, argv, "BM_StartUpToFirstFrame",
                                              marcatto::bench::BM_StartUpToFirstFrame, 20);
}
