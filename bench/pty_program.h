// A program started on a fresh 80 x 25 pseudo-terminal, as a terminal
// emulator starts it, for the benchmarks that measure the real program from
// outside: its output read until a frame is complete (and replayed on a model
// of the screen), its CPU time and memory read while it runs, keys typed, and
// its end reaped with its resource use.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <functional>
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

// What the program's output shows on its 80 x 25 screen, as far as the
// benchmarks need it: the text of every cell (a character outside ASCII is
// kept as 0x7F), with the program's cursor moves (CUP, CUF, CR, LF, BS) and
// the clearing ED 2 applied, colours and modes ignored, autowrap off. Bytes
// may come split anywhere.
class TerminalScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  struct Cell {
    int column = 0;  // 1-based, as in a mouse report
    int row = 0;
  };

  TerminalScreen() { clear(); }
  void feed(std::string_view bytes);
  // The first cell, row by row, where text starts on one row.
  std::optional<Cell> find(std::string_view text) const;
  bool shows(std::string_view text) const { return find(text).has_value(); }
  // Row 1-25 as 80 characters.
  std::string_view row(int row) const;

 private:
  enum class State { Ground, Escape, Csi };
  void clear();
  void put(char c);
  void endCsi(char final);

  std::array<std::string, kRows> rows_;
  int column_ = 1, row_ = 1;
  State state_ = State::Ground;
  std::string parameters_;
};

// Something to do every so often while output is awaited, such as reading
// the child's memory.
struct Tick {
  Clock::duration every{};
  std::function<void()> call;
};

class PtyProgram {
 public:
  PtyProgram() = default;
  // Kills and reaps a child that is still running.
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Starts path with arguments in folder, with TERM=xterm-256color (ESCDELAY,
  // LINES and COLUMNS removed from the environment) and the NAME=value
  // entries of environment (each replacing an inherited one of that name) on
  // a new pty of 80 x 25. started() is read just before the fork. False, with
  // the reason in error, when the pty or the process cannot be made; a
  // program that cannot be executed ends at once with status 127.
  bool start(const std::string& path, const std::vector<std::string>& arguments, const std::string& folder,
             std::string& error, const std::vector<std::string>& environment = {});

  // Reads the output until marker has arrived and then nothing more for
  // quiet: the time from started() to the last byte before the pause.
  // Nothing when the output ends or timeout passes first.
  std::optional<Clock::duration> waitForFrame(std::string_view marker, std::chrono::milliseconds quiet,
                                              std::chrono::milliseconds timeout);
  // Reads the output (replaying it on screen(), not keeping it in output())
  // until the screen shows text and then nothing more comes for quiet: the
  // time of the last byte before the pause. Calls tick.call about every
  // tick.every meanwhile, when given. Nothing when the output ends or
  // timeout passes first.
  std::optional<Clock::time_point> waitForScreen(std::string_view text, std::chrono::milliseconds quiet,
                                                 std::chrono::milliseconds timeout, const Tick& tick = {});
  // The same, until done(screen()) holds.
  using ScreenTest = std::function<bool(const TerminalScreen&)>;
  std::optional<Clock::time_point> waitForScreen(const ScreenTest& done, std::chrono::milliseconds quiet,
                                                 std::chrono::milliseconds timeout, const Tick& tick = {});
  // Reads output (replaying it on screen()) until some arrives: the time the
  // first of it was read. Nothing when the output ends or timeout passes
  // first.
  std::optional<Clock::time_point> waitForOutput(std::chrono::milliseconds timeout);
  // Reads and drops output until deadline (sleeping in poll meanwhile); the
  // number of bytes that came.
  size_t drainUntil(Clock::time_point deadline);
  // Presses and releases the left button on the first cell of text as
  // screen() shows it; false when it is not there.
  bool clickOn(std::string_view text);
  // Gives the terminal a new size (the program is told with SIGWINCH).
  bool resize(int columns, int rows);
  // Types bytes on the terminal; false when they could not all be written.
  bool send(std::string_view bytes);
  // The child's CPU time (user + system) so far; nothing once it has ended.
  std::optional<std::chrono::nanoseconds> cpuTime() const;
  // A field of the child's /proc/<pid>/status given in kB, such as "VmRSS";
  // nothing once it has ended or when the field is missing.
  std::optional<long> statusKb(std::string_view field) const { return statusNumber(field); }
  // The same for any field that is a number, such as
  // "voluntary_ctxt_switches".
  std::optional<long> statusNumber(std::string_view field) const;
  // Waits up to timeout for the child to end, reading its output meanwhile
  // so that it never blocks on a full terminal; kills it when the time is up.
  // Nothing when no child was started or it was already reaped.
  std::optional<ProgramEnd> waitForEnd(std::chrono::milliseconds timeout);

  Clock::time_point started() const { return started_; }
  pid_t pid() const { return pid_; }
  // Everything read by waitForFrame, escape sequences included.
  const std::string& output() const { return output_; }
  // Everything read so far, replayed.
  const TerminalScreen& screen() const { return screen_; }

 private:
  enum class ReadResult { Data, Empty, Closed };
  // Reads what is waiting without blocking, onto screen_; keeps it in
  // output_ when keep.
  ReadResult readAvailable(bool keep, size_t* count);
  // Reads until seen() has been true once and then quiet has passed with no
  // output: the time of the last byte before the pause.
  std::optional<Clock::time_point> watch(const std::function<bool()>& seen, bool keep, std::chrono::milliseconds quiet,
                                         std::chrono::milliseconds timeout, const Tick& tick);

  pid_t pid_ = -1;
  int master_ = -1;
  int pidfd_ = -1;
  bool masterClosed_ = false;
  Clock::time_point started_{};
  std::string output_;
  TerminalScreen screen_;
};

// The benchmarks' --program=PATH option: its value (builtIn without it),
// taken out of argv so that the rest can go to the benchmark library.
std::string takeProgramOption(int& argc, char** argv, const char* builtIn);

// The main of a benchmark that times the program from outside: takes
// --program, runs `measure` the given number of times in milliseconds.
using ProgramBenchmark = void (*)(benchmark::State&, const std::string& program);
int runProgramBenchmark(int argc, char** argv, const char* name, ProgramBenchmark measure, int iterations);

}  // namespace marcatto::bench
