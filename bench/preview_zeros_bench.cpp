// marcatto-preview --list-only on 2 GiB of zero bytes (a sparse file, so the
// disk is not what is timed) against a plain read(2) of the same file in
// 64 KiB blocks, the two alternating in every iteration. What it used to do:
// an English line for every byte (about 100 GB on stderr) and minutes of
// work. Aim: one line for the run, under 4 KiB on stderr in all, and the
// whole file within a minute; the ratio, preview time over plain read time,
// shows what the two readers (printer model and read-back) cost a byte.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "plain_read.h"
#include "temp_folder.h"

extern char** environ;

namespace marcatto::bench {
namespace {

constexpr off_t kZeroBytes = off_t{2} << 30;

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs the preview on path, its standard output to /dev/null and its
// standard error to errPath; the exit status, or -1.
int runPreview(const std::string& path, const std::string& errPath) {
  std::string program = MARCATTO_PREVIEW, listOnly = "--list-only", input = path;
  char* argv[] = {program.data(), listOnly.data(), input.data(), nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void BM_PreviewOn2GiBOfZeroBytes(benchmark::State& state) {
  TempFolder folder;
  const std::string path = folder.file("zeri.bin"), errPath = folder.file("stderr.txt");
  const int fd = folder.path().empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::ftruncate(fd, kZeroBytes) != 0) {
    state.SkipWithError("cannot make the file of zero bytes");
    if (fd >= 0) ::close(fd);
    return;
  }
  ::close(fd);
  std::vector<uint8_t> buffer(64 * 1024);
  double previewSeconds = 0, readSeconds = 0;
  off_t errBytes = 0;
  int status = 0;
  for (auto _ : state) {
    using std::chrono::steady_clock;
    const steady_clock::time_point t0 = steady_clock::now();
    const size_t read = plainRead(path, buffer);
    const steady_clock::time_point t1 = steady_clock::now();
    status = runPreview(path, errPath);
    const steady_clock::time_point t2 = steady_clock::now();
    benchmark::DoNotOptimize(read);
    readSeconds += seconds(t1 - t0);
    previewSeconds += seconds(t2 - t1);
    state.SetIterationTime(seconds(t2 - t1));
    struct stat st {};
    errBytes = ::stat(errPath.c_str(), &st) == 0 ? st.st_size : -1;
  }
  if (status != 1) {
    state.SkipWithError(("the preview ended with " + std::to_string(status) + ", not 1").c_str());
    return;
  }
  const double iterations = static_cast<double>(state.iterations());
  const double ratio = previewSeconds / readSeconds;
  state.counters["preview_s"] = previewSeconds / iterations;
  state.counters["read_s"] = readSeconds / iterations;
  state.counters["stderr_bytes"] = static_cast<double>(errBytes);
  state.counters["ratio"] = ratio;
  std::printf("preview_zeros_bench: 2 GiB of zero bytes: preview %.2f s, plain read %.2f s, %lld bytes on stderr\n",
              previewSeconds / iterations, readSeconds / iterations, static_cast<long long>(errBytes));
  std::printf("ratio: preview_zeros_bench preview / plain read time = %.1f (aim: under 60 s and 4 KiB of stderr: %s)\n",
              ratio, previewSeconds / iterations < 60 && errBytes < 4096 ? "met" : "MISSED");
  std::fflush(stdout);
}
BENCHMARK(BM_PreviewOn2GiBOfZeroBytes)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marcatto::bench

BENCHMARK_MAIN();
