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
#include <cstring>

extern char** environ;

namespace marcatto::bench {
namespace {

// A poll time-out in whole milliseconds, rounded up so that a wait never
// wakes before its deadline and spins.
int pollTimeoutMs(Clock::duration left) {
  if (left <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, 60'000));
}

bool dropFromEnvironment(std::string_view entry) {
  for (std::string_view name : {"TERM=", "ESCDELAY=", "LINES=", "COLUMNS="})
    if (entry.substr(0, name.size()) == name) return true;
  return false;
}

}  // namespace

PtyProgram::~PtyProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  if (master_ >= 0) ::close(master_);
}

bool PtyProgram::start(const std::string& path, const std::vector<std::string>& arguments,
                       const std::string& folder, std::string& error) {
  // Everything the child needs is built before the fork: after it, only
  // chdir and execve.
  std::vector<std::string> argvStrings{path};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::string term = "TERM=xterm-256color";
  std::vector<char*> envp{term.data()};
  for (char** e = environ; *e != nullptr; ++e)
    if (!dropFromEnvironment(*e)) envp.push_back(*e);
  envp.push_back(nullptr);

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  started_ = Clock::now();
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    error = std::string("forkpty: ") + std::strerror(errno);
    return false;
  }
  if (pid_ == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) {
    error = std::string("pidfd_open: ") + std::strerror(errno);
    return false;
  }
  return true;
}

PtyProgram::ReadResult PtyProgram::readAvailable(bool keep, size_t* count) {
  char buffer[16 * 1024];
  ReadResult result = ReadResult::Empty;
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      if (keep) output_.append(buffer, static_cast<size_t>(n));
      if (count != nullptr) *count += static_cast<size_t>(n);
      result = ReadResult::Data;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return result;
    // EIO: every handle on the terminal's other side is closed.
    masterClosed_ = true;
    return result == ReadResult::Data ? result : ReadResult::Closed;
  }
}

std::optional<Clock::duration> PtyProgram::waitForFrame(std::string_view marker, std::chrono::milliseconds quiet,
                                                        std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  bool seen = output_.find(marker) != std::string::npos;
  Clock::time_point lastByte = Clock::now();
  while (!masterClosed_) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return std::nullopt;
    if (seen && now - lastByte >= quiet) return lastByte - started_;
    const Clock::time_point wakeAt = seen ? std::min(deadline, lastByte + quiet) : deadline;
    pollfd pfd{master_, POLLIN, 0};
    int r = ::poll(&pfd, 1, pollTimeoutMs(wakeAt - now));
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (r <= 0) continue;
    const size_t searchFrom = output_.size() >= marker.size() ? output_.size() - marker.size() + 1 : 0;
    if (readAvailable(true, nullptr) == ReadResult::Data) {
      lastByte = Clock::now();
      seen = seen || output_.find(marker, searchFrom) != std::string::npos;
    }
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

bool PtyProgram::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<std::chrono::nanoseconds> PtyProgram::cpuTime() const {
  if (pid_ <= 0) return std::nullopt;
  clockid_t clock;
  timespec ts{};
  if (::clock_getcpuclockid(pid_, &clock) != 0 || ::clock_gettime(clock, &ts) != 0) return std::nullopt;
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

std::optional<ProgramEnd> PtyProgram::waitForEnd(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const Clock::time_point deadline = Clock::now() + timeout;
  ProgramEnd end;
  for (;;) {
    const Clock::time_point now = Clock::now();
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
    if (pfds[1].revents != 0) readAvailable(false, nullptr);
  }
  end.at = Clock::now();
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
      argv[kept++] = argv[i];
    }
  }
  argv[kept] = nullptr;
  argc = kept;
  return program;
}

int runProgramBenchmark(int argc, char** argv, const char* name, ProgramBenchmark measure, int iterations) {
  const std::string program = takeProgramOption(argc, argv, MARCATTO_PROGRAM);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark(name, measure, program)
      ->Iterations(iterations)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace marcatto::bench
