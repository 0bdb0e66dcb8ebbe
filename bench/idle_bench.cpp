// CPU time of the idle main menu: the real program on a fresh 80 x 25 pty,
// left alone on its menu for 10 s of wall time (its output drained all the
// while), then ended with Escape. Baseline: the wall time itself; the ratio
// CPU / wall is expected below 1 %.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <optional>
#include <string>

#include "pty_program.h"
#include "temp_folder.h"

namespace marcatto::bench {
namespace {

constexpr const char* kMenuTitle = "Quale vuoi stampare";
constexpr auto kIdle = std::chrono::seconds(10);
constexpr auto kPatience = std::chrono::seconds(10);

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

void BM_IdleMainMenu(benchmark::State& state, const std::string& program) {
  TempFolder folder;
  if (folder.path().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  double cpuSeconds = 0, wallSeconds = 0;
  size_t idleBytes = 0;
  for (auto _ : state) {
    PtyProgram child;
    std::string error;
    if (!child.start(program, {}, folder.path(), error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    if (!child.waitForFrame(kMenuTitle, std::chrono::milliseconds(20), kPatience)) {
      state.SkipWithError(("no menu from " + program).c_str());
      break;
    }
    const std::optional<std::chrono::nanoseconds> cpuBefore = child.cpuTime();
    const Clock::time_point wallBefore = Clock::now();
    idleBytes += child.drainUntil(wallBefore + kIdle);
    const std::optional<std::chrono::nanoseconds> cpuAfter = child.cpuTime();
    const Clock::time_point wallAfter = Clock::now();
    if (!cpuBefore || !cpuAfter) {
      state.SkipWithError("the program's CPU time cannot be read (did it end?)");
      break;
    }
    child.send("\x1b");
    std::optional<ProgramEnd> end = child.waitForEnd(kPatience);
    if (!end || end->killed || !WIFEXITED(end->status) || WEXITSTATUS(end->status) != 0) {
      state.SkipWithError("the program did not end with status 0 on Escape");
      break;
    }
    const double cpu = seconds(*cpuAfter - *cpuBefore);
    cpuSeconds += cpu;
    wallSeconds += seconds(wallAfter - wallBefore);
    state.SetIterationTime(cpu);
  }
  if (wallSeconds <= 0) return;

  const double ratio = cpuSeconds / wallSeconds;
  state.counters["cpu_ms"] = cpuSeconds * 1000.0;
  state.counters["wall_s"] = wallSeconds;
  state.counters["idle_bytes"] = static_cast<double>(idleBytes);
  state.counters["ratio_percent"] = ratio * 100.0;
  std::printf("idle_bench: %.1f ms of CPU over %.2f s on the idle menu, %zu bytes sent to the terminal meanwhile\n",
              cpuSeconds * 1000.0, wallSeconds, idleBytes);
  std::printf("ratio: idle_bench CPU / wall = %.4f %% (aim < 1 %%)\n", ratio * 100.0);
  std::fflush(stdout);
}

}  // namespace
}  // namespace marcatto::bench

int main(int argc, char** argv) {
  return marcatto::bench::runProgramBenchmark(argc, argv, "BM_IdleMainMenu", marcatto::bench::BM_IdleMainMenu, 1);
}
