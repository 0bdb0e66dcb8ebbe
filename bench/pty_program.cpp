/*
 * Runs a program on a pseudo-terminal, types to it, and follows its output on a small model of the
 * screen, so that benchmarks can time what a user would see. start() comes first; the waits then
 * poll the terminal's master side, and readAvailable passes the bytes to TerminalScreen, which the
 * screen tests and clickOn consult. That model is only as fresh as the last read. masterClosed_
 * ends the reading loops, and pid_ stays positive until the child has been reaped. The last two
 * functions handle a benchmark's command line.
 */
#include "pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

namespace marcatto::bench {
namespace {

// A poll time-out in whole milliseconds, rounded up so that a wait never
// wakes before its deadline and spins.
int pollTimeoutMs(Clock::duration left) {
  // A wait of 1.2 ms becomes 2 ms. Waits are capped at a minute so that the count fits poll's int;
  // callers loop and work out the rest again.
  if (left <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, 60'000));
}

// "NAME=" of a "NAME=value" entry.
std::string_view namePart(std::string_view entry) { return entry.substr(0, entry.find('=') + 1); }

// Names are compared with their equals sign, so LINES=40 is dropped and LINESX=40 stays. Dropping
// the caller's own names too keeps an inherited value from standing beside the new one.
bool dropFromEnvironment(std::string_view entry, const std::vector<std::string>& replaced) {
  for (std::string_view name : {"TERM=", "ESCDELAY=", "LINES=", "COLUMNS="})
    if (entry.substr(0, name.size()) == name) return true;
  for (const std::string& mine : replaced)
    if (namePart(entry) == namePart(mine)) return true;
  return false;
}

// The numbers of a CSI's parameters ("5;12"), 0 for one left out.
std::vector<int> csiNumbers(std::string_view parameters) {
  // Starting with one zero means the result is never empty, so endCsi may read n[0] even for a
  // bare ESC[H.
  std::vector<int> numbers{0};
  for (char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      // The cap holds the next step to at most 100,009, so a long run of digits cannot overflow
      // the int.
      numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 10'000);
    }
  }
  return numbers;
}

}  // namespace

void TerminalScreen::clear() {
  for (std::string& row : rows_) row.assign(kColumns, ' ');
}

void TerminalScreen::put(char c) {
  rows_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(column_ - 1)] = c;
  if (column_ < kColumns) ++column_;  // autowrap is off: the last column is written over
}

void TerminalScreen::endCsi(char final) {
  // A private mode (ESC[?25l) or one with intermediates (ESC[2 q) moves nothing.
  if (parameters_.find_first_not_of("0123456789;") != std::string::npos) return;
  // ESC[5;12H goes to row 5, column 12, and ESC[H to row 1, column 1. Positions beyond the edge
  // are clamped, which keeps the indexes in put() within the rows.
  const std::vector<int> n = csiNumbers(parameters_);
  auto orOne = [](int value) { return value == 0 ? 1 : value; };
  switch (final) {
    case 'H':
    case 'f':
      row_ = std::clamp(orOne(n[0]), 1, kRows);
      column_ = std::clamp(orOne(n.size() > 1 ? n[1] : 0), 1, kColumns);
      break;
    case 'C':
      column_ = std::min(column_ + orOne(n[0]), kColumns);
      break;
    case 'J':
      // Only the whole-screen erase is modelled, and it leaves the cursor where it was.
      if (n[0] == 2) clear();
      break;
    default:
      break;
  }
}

// The state and the parameters live in the object, so a sequence split between two reads goes on
// where it stopped.
void TerminalScreen::feed(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::Escape:
        if (c == '[') {
          parameters_.clear();
          state_ = State::Csi;
        } else {
          // A second ESC starts the sequence afresh; any other byte is swallowed with the ESC
          // before it.
          state_ = c == '\x1b' ? State::Escape : State::Ground;
        }
        continue;
      case State::Csi:
        if (byte >= 0x40 && byte <= 0x7E) {
          endCsi(c);
          state_ = State::Ground;
        } else if (parameters_.size() < 32) {
          parameters_.push_back(c);
        }
        continue;
      case State::Ground:
        break;
    }
    if (c == '\x1b') {
      state_ = State::Escape;
    } else if (c == '\r') {
      column_ = 1;
    } else if (c == '\n') {
      row_ = std::min(row_ + 1, kRows);
    } else if (c == '\b') {
      column_ = std::max(column_ - 1, 1);
    } else if (byte >= 0xC0) {
      // One cell per character, whatever its length in bytes, keeps the text after it in the right
      // column.
      put('\x7f');  // the lead byte of a UTF-8 character; what follows it is skipped
    } else if (byte >= 0x20 && byte < 0x7F) {
      put(c);
    }
  }
}

// Cells hold one byte each, so the offset in a row is the column less one. The topmost match wins,
// then the leftmost; text running over two rows is not found.
std::optional<TerminalScreen::Cell> TerminalScreen::find(std::string_view text) const {
  for (int r = 0; r < kRows; ++r) {
    const size_t at = rows_[static_cast<size_t>(r)].find(text);
    if (at != std::string::npos) return Cell{static_cast<int>(at) + 1, r + 1};
  }
  return std::nullopt;
}

std::string_view TerminalScreen::row(int row) const {
  return rows_[static_cast<size_t>(std::clamp(row, 1, kRows) - 1)];
}

PtyProgram::~PtyProgram() {
  // waitForEnd sets pid_ to -1 once it has reaped the child, so a number the system may have given
  // to another process is not signalled here.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  if (master_ >= 0) ::close(master_);
}

bool PtyProgram::start(const std::string& path, const std::vector<std::string>& arguments, const std::string& folder,
                       std::string& error, const std::vector<std::string>& environment) {
  // Everything the child needs is built before the fork: after it, only
  // chdir and execve.
  std::vector<std::string> argvStrings{path};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers are taken only after the vector has its final size: growing it later could move
  // the strings and leave them dangling. The same holds for mine below.
  for (std::string& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::string term = "TERM=xterm-256color";
  std::vector<std::string> mine = environment;
  std::vector<char*> envp{term.data()};
  for (std::string& entry : mine) envp.push_back(entry.data());
  for (char** e = environ; *e != nullptr; ++e)
    if (!dropFromEnvironment(*e, mine)) envp.push_back(*e);
  envp.push_back(nullptr);

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  // Taken before the fork, so the times waitForFrame returns include creating the process and
  // loading the program.
  started_ = Clock::now();
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    error = std::string("forkpty: ") + std::strerror(errno);
    return false;
  }
  if (pid_ == 0) {
    // _exit leaves alone the exit handlers and stdio buffers copied from the parent. Status 126
    // means the folder could not be entered, 127 that the program could not be executed.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  // A pidfd turns readable when the process ends, which lets waitForEnd poll for the end and for
  // output together.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) {
    error = std::string("pidfd_open: ") + std::strerror(errno);
    // The child is already running here; pid_ stays set, so the destructor kills and reaps it.
    return false;
  }
  return true;
}

// Reads until the terminal has nothing more, which relies on start() having made the master
// non-blocking. count is added to, not reset.
PtyProgram::ReadResult PtyProgram::readAvailable(bool keep, size_t* count) {
  char buffer[16 * 1024];
  ReadResult result = ReadResult::Empty;
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      screen_.feed(std::string_view(buffer, static_cast<size_t>(n)));
      if (keep) output_.append(buffer, static_cast<size_t>(n));
      if (count != nullptr) *count += static_cast<size_t>(n);
      result = ReadResult::Data;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return result;
    // EIO: every handle on the terminal's other side is closed.
    masterClosed_ = true;
    // Data that came just before the close is still reported as Data; the callers' loops learn of
    // the close from masterClosed_.
    return result == ReadResult::Data ? result : ReadResult::Closed;
  }
}

// The common wait: seen() must have held once, and then no byte may come for quiet. It returns the
// time of the last byte, not of the return: with quiet at 20 ms and the last byte at 40 ms, it
// returns at about 60 ms but reports 40.
std::optional<Clock::time_point> PtyProgram::watch(const std::function<bool()>& seen, bool keep,
                                                   std::chrono::milliseconds quiet, std::chrono::milliseconds timeout,
                                                   const Tick& tick) {
  const Clock::time_point deadline = Clock::now() + timeout;
  const bool ticking = tick.call && tick.every > Clock::duration::zero();
  Clock::time_point nextTick = ticking ? Clock::now() + tick.every : Clock::time_point::max();
  bool shown = seen();
  // If seen() holds already and nothing more comes, this moment is the one returned.
  Clock::time_point lastByte = Clock::now();
  while (!masterClosed_) {
    Clock::time_point now = Clock::now();
    if (now >= nextTick) {
      tick.call();
      now = Clock::now();
      // Counted from the end of the call, so a slow tick delays the next one instead of causing a
      // burst to catch up.
      nextTick = now + tick.every;
    }
    if (now >= deadline) return std::nullopt;
    if (shown && now - lastByte >= quiet) return lastByte;
    // Sleeps until the nearest of the deadline, the end of the quiet spell and the next tick.
    const Clock::time_point wakeAt = std::min(shown ? std::min(deadline, lastByte + quiet) : deadline, nextTick);
    pollfd pfd{master_, POLLIN, 0};
    int r = ::poll(&pfd, 1, pollTimeoutMs(wakeAt - now));
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (r <= 0) continue;
    if (readAvailable(keep, nullptr) == ReadResult::Data) {
      lastByte = Clock::now();
      // Once true it stays true: a text drawn and then wiped still counts, and seen() is not
      // called again.
      shown = shown || seen();
    }
  }
  // The terminal closed before the quiet spell was over, so even a frame already seen is not
  // reported.
  return std::nullopt;
}

std::optional<Clock::duration> PtyProgram::waitForFrame(std::string_view marker, std::chrono::milliseconds quiet,
                                                        std::chrono::milliseconds timeout) {
  // Only what came since the last look is searched (with the marker's
  // length less one before it, for a marker split between reads).
  size_t searched = 0;
  auto seen = [&] {
    // With a marker of 5 bytes and 100 already searched, the search resumes at 96, taking in the
    // last 4 old bytes.
    const size_t from = searched >= marker.size() ? searched - marker.size() + 1 : 0;
    searched = output_.size();
    return output_.find(marker, from) != std::string::npos;
  };
  // Bytes must be kept here because the marker is sought in output_, which the screen waits do not
  // fill.
  std::optional<Clock::time_point> lastByte = watch(seen, true, quiet, timeout, Tick{});
  if (!lastByte) return std::nullopt;
  return *lastByte - started_;
}

std::optional<Clock::time_point> PtyProgram::waitForScreen(std::string_view text, std::chrono::milliseconds quiet,
                                                           std::chrono::milliseconds timeout, const Tick& tick) {
  return waitForScreen([text](const TerminalScreen& screen) { return screen.shows(text); }, quiet, timeout, tick);
}

std::optional<Clock::time_point> PtyProgram::waitForScreen(const ScreenTest& done, std::chrono::milliseconds quiet,
                                                           std::chrono::milliseconds timeout, const Tick& tick) {
  return watch([&] { return done(screen_); }, false, quiet, timeout, tick);
}

std::optional<Clock::time_point> PtyProgram::waitForOutput(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!masterClosed_) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return std::nullopt;
    pollfd pfd{master_, POLLIN, 0};
    int r = ::poll(&pfd, 1, pollTimeoutMs(deadline - now));
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (r <= 0) continue;
    // Taken before the read, so that the time spent updating the screen model is not counted.
    // Output already waiting unread counts as having come.
    const Clock::time_point came = Clock::now();
    if (readAvailable(false, nullptr) == ReadResult::Data) return came;
  }
  return std::nullopt;
}

size_t PtyProgram::drainUntil(Clock::time_point deadline) {
  size_t count = 0;
  while (!masterClosed_) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    pollfd pfd{master_, POLLIN, 0};
    int r = ::poll(&pfd, 1, pollTimeoutMs(deadline - now));
    if (r < 0 && errno != EINTR) break;
    if (r > 0) readAvailable(false, &count);
  }
  return count;
}

bool PtyProgram::clickOn(std::string_view text) {
  std::optional<TerminalScreen::Cell> cell = screen_.find(text);
  if (!cell) return false;
  const std::string at = std::to_string(cell->column) + ";" + std::to_string(cell->row);
  // The SGR mouse report of a left button: a final M presses, m releases. Text at column 12, row 5
  // sends 0;12;5.
  return send("\x1b[<0;" + at + "M") && send("\x1b[<0;" + at + "m");
}

bool PtyProgram::resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // The kernel signals a changed size to the terminal's foreground programs with SIGWINCH. The
  // screen model keeps its own fixed size.
  return ::ioctl(master_, TIOCSWINSZ, &size) == 0;
}

bool PtyProgram::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes, so the rest is sent again. On false, some of them
    // may already have gone.
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The clock covers all the process's threads, in user and kernel mode. It must be read before
// waitForEnd, which forgets the pid.
std::optional<std::chrono::nanoseconds> PtyProgram::cpuTime() const {
  if (pid_ <= 0) return std::nullopt;
  clockid_t clock;
  timespec ts{};
  if (::clock_getcpuclockid(pid_, &clock) != 0 || ::clock_gettime(clock, &ts) != 0) return std::nullopt;
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

std::optional<long> PtyProgram::statusNumber(std::string_view field) const {
  if (pid_ <= 0) return std::nullopt;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon check keeps Vm from matching VmRSS. For a value of "1234 kB", atol skips the
    // leading blanks and stops after 1234.
    if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 && line[field.size()] == ':')
      return std::atol(line.c_str() + field.size() + 1);
  }
  return std::nullopt;
}

std::optional<ProgramEnd> PtyProgram::waitForEnd(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const Clock::time_point deadline = Clock::now() + timeout;
  ProgramEnd end;
  for (;;) {
    const Clock::time_point now = Clock::now();
    // poll ignores a negative descriptor; a closed master left in the set would report its hang-up
    // at once each time and make the loop spin.
    pollfd pfds[2] = {{pidfd_, POLLIN, 0}, {masterClosed_ ? -1 : master_, POLLIN, 0}};
    int r = now >= deadline ? -1 : ::poll(pfds, 2, pollTimeoutMs(deadline - now));
    if (r < 0 && (now >= deadline || errno != EINTR)) {
      // Out of time (or unable to wait): the wait below must not hang.
      ::kill(pid_, SIGKILL);
      end.killed = true;
      break;
    }
    if (r <= 0) continue;
    if (pfds[0].revents != 0) break;
    // The output is still drained, or a program writing its last screen could block on a full
    // terminal and never end.
    if (pfds[1].revents != 0) readAvailable(false, nullptr);
  }
  end.at = Clock::now();
  // Reaps the child and collects its exit status and resource usage in one call.
  if (::wait4(pid_, &end.status, 0, &end.usage) != pid_) return std::nullopt;
  pid_ = -1;
  return end;
}

std::string takeProgramOption(int& argc, char** argv, const char* builtIn) {
  constexpr std::string_view kOption = "--program=";
  std::string program = builtIn;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.substr(0, kOption.size()) == kOption) {
      program = std::string(arg.substr(kOption.size()));
    } else {
      // Arguments are moved down in place, which is safe as kept never passes i. From "bench
      // --program=x --foo", "bench --foo" remains. If the option is repeated, the last one wins.
      argv[kept++] = argv[i];
    }
  }
  argv[kept] = nullptr;
  argc = kept;
  return program;
}

int runProgramBenchmark(int argc, char** argv, const char* name, ProgramBenchmark measure, int iterations) {
  // Must come before the library's check below, which would reject --program= as unrecognized.
  const std::string program = takeProgramOption(argc, argv, MARCATTO_PROGRAM);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // With manual time, measure has to set each iteration's time itself.
  benchmark::RegisterBenchmark(name, measure, program)
      ->Iterations(iterations)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace marcatto::bench
