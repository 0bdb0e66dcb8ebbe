// A program started on a fresh 80 x 25 pseudo-terminal, as a terminal
// emulator starts it, for the benchmarks that measure the real program from
// outside: its output read until a frame is complete, its CPU time read while
// it runs, keys typed, and its end reaped with its resource use.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marcatto::bench {

using Clock = std::chrono::steady_clock;

struct ProgramEnd {
  Clock::time_point at;  // when the end was seen
  int status = 0;        // as waitpid gives it
  rusage usage{};        // of this child alone (ru_maxrss in KiB)
  bool killed = false;   // it did not end in time and was killed
};

class PtyProgram {
 public:
  PtyProgram() = default;
  // Kills and reaps a child that is still running.
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Starts path with arguments in folder, with TERM=xterm-256color (ESCDELAY,
  // LINES and COLUMNS removed from the environment) on a new pty of 80 x 25.
  // started() is read just before the fork. False, with the reason in error,
  // when the pty or the process cannot be made; a program that cannot be
  // executed ends at once with status 127.
  bool start(const std::string& path, const std::vector<std::string>& arguments, const std::string& folder,
             std::string& error);

  // Reads the output until marker has arrived and then nothing more for
  // quiet: the time from started() to the last byte before the pause.
  // Nothing when the output ends or timeout passes first.
  std::optional<Clock::duration> waitForFrame(std::string_view marker, std::chrono::milliseconds quiet,
                                              std::chrono::milliseconds timeout);
  // Reads and drops output until deadline (sleeping in poll meanwhile); the
  // number of bytes that came.
  size_t drainUntil(Clock::time_point deadline);
  // Types bytes on the terminal; false when they could not all be written.
  bool send(std::string_view bytes);
  // The child's CPU time (user + system) so far; nothing once it has ended.
  std::optional<std::chrono::nanoseconds> cpuTime() const;
  // Waits up to timeout for the child to end, reading its output meanwhile
  // so that it never blocks on a full terminal; kills it when the time is up.
  // Nothing when no child was started or it was already reaped.
  std::optional<ProgramEnd> waitForEnd(std::chrono::milliseconds timeout);

  Clock::time_point started() const { return started_; }
  pid_t pid() const { return pid_; }
  // Everything read by waitForFrame, escape sequences included.
  const std::string& output() const { return output_; }

 private:
  enum class ReadResult { Data, Empty, Closed };
  // Reads what is waiting without blocking; keeps it in output_ when keep.
  ReadResult readAvailable(bool keep, size_t* count);

  pid_t pid_ = -1;
  int master_ = -1;
  int pidfd_ = -1;
  bool masterClosed_ = false;
  Clock::time_point started_{};
  std::string output_;
};

// The benchmarks' --program=PATH option: its value (builtIn without it),
// taken out of argv so that the rest can go to the benchmark library.
std::string takeProgramOption(int& argc, char** argv, const char* builtIn);

// The main of a benchmark that times the program from outside: takes
// --program, runs `measure` the given number of times in milliseconds.
using ProgramBenchmark = void (*)(benchmark::State&, const std::string& program);
int runProgramBenchmark(int argc, char** argv, const char* name, ProgramBenchmark measure, int iterations);

}  // namespace marcatto::bench
