// The Ridotto generator on a grid of cases beside the table it is held to:
// for each, the size it reaches within its budget against the Schönheim
// bound (the baseline: no covering is smaller), their ratio (aim 1.00: the
// size proven least), the greedy start it improved on, and the time. The
// seed is fixed; the search runs on MARCATTO_BENCH_THREADS threads (8 unless
// set) for at most MARCATTO_BENCH_SECONDS seconds a case (10 unless set),
// so a size is what this machine reached, and a case that meets its bound
// ends early.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "covering_search.h"
#include "ridotto_generator.h"

namespace {

using marcatto::CoveringParameters;

int fromEnvironment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

void generate(benchmark::State& state, CoveringParameters p, int seconds, int threads) {
  marcatto::GeneratorResult result;
  for (auto _ : state) {
    marcatto::GeneratorRequest request;
    request.p = p;
    request.seconds = seconds;
    request.threads = threads;
    request.seed = 1;
    result = marcatto::generateCovering(request);
    benchmark::DoNotOptimize(result.design.blocks.data());
  }
  if (!result.error.empty()) {
    state.SkipWithError(result.error.c_str());
    return;
  }
  const double size = static_cast<double>(result.design.blocks.size());
  state.counters["size"] = size;
  state.counters["schoenheim"] = static_cast<double>(result.schoenheim);
  state.counters["lower"] = static_cast<double>(result.lowerBound);
  state.counters["ratio"] = size / static_cast<double>(result.schoenheim);
  state.counters["aim"] = 1.0;
  state.counters["greedy"] = static_cast<double>(marcatto::greedyCovering(p, 1).size());
  state.counters["least"] = result.provenLeast ? 1 : 0;
  state.SetLabel(result.method.substr(0, result.method.find(' ', 12)));
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = fromEnvironment("MARCATTO_BENCH_SECONDS", 10);
  const int threads = fromEnvironment("MARCATTO_BENCH_THREADS", 8);
  // None of these is in the table the generator is held to (the six
  // classic systems, K = 3 and 4 with T = 2 up to 30 numbers).
  static const CoveringParameters kGrid[] = {
      {10, 5, 2}, {12, 6, 2}, {14, 5, 2}, {15, 5, 2}, {15, 6, 2}, {18, 5, 2},  {18, 6, 2},  {20, 5, 2},
      {20, 6, 2}, {20, 7, 2}, {24, 6, 2}, {25, 6, 2}, {30, 5, 2}, {30, 6, 2},  {30, 8, 2},  {31, 6, 2},
      {32, 5, 2}, {35, 7, 2}, {36, 6, 2}, {40, 5, 2}, {40, 8, 2}, {40, 10, 2}, {33, 3, 2},  {34, 4, 2},
      {37, 4, 2}, {40, 4, 2}, {10, 4, 3}, {10, 5, 3}, {12, 6, 3}, {14, 4, 3},  {15, 5, 3},  {16, 6, 3},
      {18, 6, 3}, {20, 4, 3}, {20, 5, 3}, {20, 7, 3}, {22, 8, 3}, {25, 10, 3}, {30, 10, 3}, {40, 10, 3},
  };
  for (const CoveringParameters& p : kGrid) {
    const std::string name = "Generate/" + std::to_string(p.v) + "/" + std::to_string(p.k) + "/" + std::to_string(p.t);
    benchmark::RegisterBenchmark(name.c_str(), generate, p, seconds, threads)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
  }
  std::printf("generator_bench: %d s at most a case, %d threads, seed 1\n", seconds, threads);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
