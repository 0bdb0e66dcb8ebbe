// CPU time of idle screens: the real program on a fresh 80 x 25 pty, left
// alone for 5 s of wall time on its menu, on a help window and on the
// numbers grid (its output drained all the while), then ended with Escape.
// Baseline: the wall time itself; the ratio CPU / wall is expected below 1 %
// on every screen.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "pty_program.h"
#include "temp_folder.h"

namespace marcatto::bench {
namespace {

constexpr const char* kMenuTitle = "Quale vuoi stampare";
constexpr auto kIdle = std::chrono::seconds(5);
constexpr auto kPatience = std::chrono::seconds(10);

// The screens left alone: each is reached with its keys from the menu and
// left with its Escapes, the last of which ends the program.
struct IdleScreen {
  const char* name;
  const char* keys;
  const char* shows;
  int escapes;
};
constexpr IdleScreen kScreens[] = {
    {"menu", "", kMenuTitle, 1},
    {"help", "\x1bOP", "AIUTO SU:", 2},  // F1; the help viewer redraws its text on every poll
    {"grid", "1", "Numeri Giocabili", 2},  // the manual slip's numbers grid
};

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

void BM_IdleScreens(benchmark::State& state, const std::string& program) {
  TempFolder folder;
  if (folder.path().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  double cpuSeconds = 0, wallSeconds = 0, worst = 0;
  size_t idleBytes = 0;
  for (auto _ : state) {
    double iterationCpu = 0;
    for (const IdleScreen& screen : kScreens) {
      PtyProgram child;
      std::string error;
      if (!child.start(program, {}, folder.path(), error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      if (!child.waitForFrame(kMenuTitle, std::chrono::milliseconds(20), kPatience)) {
        state.SkipWithError(("no menu from " + program).c_str());
        return;
      }
      child.send(screen.keys);
      if (!child.waitForFrame(screen.shows, std::chrono::milliseconds(20), kPatience)) {
        state.SkipWithError((std::string("no ") + screen.name + " screen").c_str());
        return;
      }
      const std::optional<std::chrono::nanoseconds> cpuBefore = child.cpuTime();
      const Clock::time_point wallBefore = Clock::now();
      const size_t bytes = child.drainUntil(wallBefore + kIdle);
      const std::optional<std::chrono::nanoseconds> cpuAfter = child.cpuTime();
      const Clock::time_point wallAfter = Clock::now();
      if (!cpuBefore || !cpuAfter) {
        state.SkipWithError("the program's CPU time cannot be read (did it end?)");
        return;
      }
      for (int i = 0; i < screen.escapes; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a lone ESC each
        child.send("\x1b");
      }
      std::optional<ProgramEnd> end = child.waitForEnd(kPatience);
      if (!end || end->killed || !WIFEXITED(end->status) || WEXITSTATUS(end->status) != 0) {
        state.SkipWithError("the program did not end with status 0 on Escape");
        return;
      }
      const double cpu = seconds(*cpuAfter - *cpuBefore);
      const double wall = seconds(wallAfter - wallBefore);
      std::printf("idle_bench: %s: %.1f ms of CPU over %.2f s, %zu bytes sent to the terminal meanwhile\n",
                  screen.name, cpu * 1000.0, wall, bytes);
      worst = std::max(worst, cpu / wall);
      iterationCpu += cpu;
      cpuSeconds += cpu;
      wallSeconds += wall;
      idleBytes += bytes;
    }
    state.SetIterationTime(iterationCpu);
  }
  if (wallSeconds <= 0) return;

  state.counters["cpu_ms"] = cpuSeconds * 1000.0;
  state.counters["wall_s"] = wallSeconds;
  state.counters["idle_bytes"] = static_cast<double>(idleBytes);
  state.counters["worst_ratio_percent"] = worst * 100.0;
  std::printf("ratio: idle_bench CPU / wall on the busiest idle screen = %.4f %% (aim < 1 %%)\n", worst * 100.0);
  std::fflush(stdout);
}

}  // namespace
}  // namespace marcatto::bench

int main(int argc, char** argv) {
  return marcatto::bench::runProgramBenchmark(argc, argv, "BM_IdleScreens", marcatto::bench::BM_IdleScreens, 1);
}
