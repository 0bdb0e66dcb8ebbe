#include "platform/device.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

extern char** environ;

namespace marcatto {
namespace {

// How long a spooler command that is being ended gets to go before it is
// killed.
constexpr int kEndGraceMs = 500;
// When pidfd_open is missing, a running command is looked at this often.
constexpr int kRetryPauseMs = 10;

// Character device majors: the parallel printer driver and USB class
// devices (the USB printer driver among them).
constexpr unsigned kParallelPrinterMajor = 6;
constexpr unsigned kUsbMajor = 180;

int64_t monotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string errnoText(int error) { return std::strerror(error); }

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// One non-blocking write of as much as fd takes. EAGAIN is Waiting; any
// other error (ENOSPC, EPIPE from a reader gone, EIO from a printer
// unplugged) is Failed with its errno left in error.
DeviceProgress writeSome(int fd, std::span<const uint8_t> bytes, size_t& taken, int& error) {
  taken = 0;
  while (taken < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + taken, bytes.size() - taken);
    if (n > 0) {
      taken += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return DeviceProgress::Waiting;
    error = n < 0 ? errno : EIO;
    return DeviceProgress::Failed;
  }
  return DeviceProgress::Done;
}

speed_t termiosSpeed(int baud) {
  switch (baud) {
    case 110:
      return B110;
    case 150:
      return B150;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    default:
      return B9600;
  }
}

tcflag_t termiosSize(int dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

bool sameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b) && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

// A character device, a FIFO or a regular file opened for appending.
class FdDevice : public Device {
 public:
  enum class StatusSource { None, ParallelPort, UsbPrinter };

  FdDevice(std::string name, UniqueFd fd, StatusSource source, bool fifo = false)
      : name_(std::move(name)), fd_(std::move(fd)), source_(source), fifo_(fifo) {}

  ~FdDevice() override {
    // A non-blocking USB printer drops what it has not sent yet when closed;
    // give it the usual time to take the last block.
    if (answering_ && source_ == StatusSource::UsbPrinter) {
      pollfd pfd{fd_.get(), POLLOUT, 0};
      ::poll(&pfd, 1, kUsbCloseWaitMs);
    }
  }

  uint8_t status() override {
    if (source_ == StatusSource::None) return kPrinterReady;
    int driverStatus = 0;
    int result;
    do {
      result = ::ioctl(fd_.get(), LPGETSTATUS, &driverStatus);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      // A driver without the request answers like a plain file; any other
      // failure (an unplugged USB printer, no answer) is a printer that does
      // not answer.
      if (errno == ENOTTY || errno == EINVAL) return kPrinterReady;
      return kStatusTimeOut | kStatusIoError;
    }
    return biosPrinterStatus(driverStatus, source_ == StatusSource::UsbPrinter);
  }

  DeviceProgress write(std::span<const uint8_t> bytes, size_t& taken) override {
    draining_ = false;
    givenUp_ = false;
    int error = 0;
    const DeviceProgress progress = writeSome(fd_.get(), bytes, taken, error);
    answering_ = progress == DeviceProgress::Done;
    if (progress == DeviceProgress::Failed) {
      // EIO on a terminal: its far end closed (a pty) or the adapter left the bus.
      failure_ = {name_, error == EIO && isTerminal() ? kLineHungUp : errnoText(error)};
    }
    return progress;
  }

  int waitFds(pollfd (&fds)[2]) override {
    // While the line drains, only a hang-up is worth waking for: the time
    // its queue needs is known (backlog).
    fds[0] = {fd_.get(), static_cast<short>(draining_ ? 0 : POLLOUT), 0};
    return 1;
  }

  // A serial record counts as printed once the line has sent it: write()
  // only put it in the kernel's output queue. A pty's queue is always empty
  // (its far end holds what it has not read), so there only a hang-up shows.
  // One system call a look: a line that hung up (its far end closed, the
  // adapter gone) answers every request but a few with EIO.
  DeviceProgress finishJob() override {
    draining_ = false;
    if (fifo_) return fifoTaken();
    if (!isTerminal()) return DeviceProgress::Done;
    int queued = 0;
    if (::ioctl(fd_.get(), TIOCOUTQ, &queued) != 0) {
      if (errno == EIO) return hungUp();
      failure_ = {name_, errnoText(errno)};
      return DeviceProgress::Failed;
    }
    if (queued <= 0) return DeviceProgress::Done;
    queued_ = static_cast<size_t>(queued);
    draining_ = true;
    return DeviceProgress::Waiting;
  }

  JobBacklog backlog() const override {
    if (!draining_) return {};
    if (fifo_) return {queued_, kFifoLookMs, "takes no byte"};
    const SerialLineSettings line = decodeSerialParameters(lineSet_.value_or(kUsualLine));
    return {queued_, serialDrainWaitMs(queued_, line)};
  }

  // What the line has not sent of an abandoned record is dropped, so that a
  // line that comes back does not print the cut record's tail before the next.
  void abandonJob() override {
    draining_ = false;
    // A pipe cannot be emptied from this end: what it holds is no longer waited for.
    givenUp_ = fifo_;
    if (isTerminal()) ::tcflush(fd_.get(), TCOFLUSH);
  }

  PrinterFailure failure() const override { return failure_; }
  std::string name() const override { return name_; }

  bool configureSerial(uint8_t parameters) override {
    // The line is set before every slip: the settings this handle has taken
    // already cost nothing, so no slip pays for system calls that change
    // nothing. A new handle (a port opened again) is set afresh.
    if (lineSet_ && *lineSet_ == parameters) return true;
    if (!isTerminal()) return true;  // a file or a printer: no line to set
    const bool set = setLine(parameters);
    lineSet_.reset();
    if (set) lineSet_ = parameters;
    return set;
  }

 private:
  static constexpr const char* kLineHungUp = "the line hung up";
  // The line's settings when the program has not set them: the slip printer's.
  static constexpr uint8_t kUsualLine = 0xE7;

  bool isTerminal() {
    if (!isTerminal_) isTerminal_ = ::isatty(fd_.get()) != 0;
    return *isTerminal_;
  }

  // A FIFO's printer has taken a job once the pipe holds none of it: what
  // write() put there may still be lost with a reader that stops or goes.
  DeviceProgress fifoTaken() {
    if (givenUp_) return DeviceProgress::Done;
    pollfd p{fd_.get(), 0, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & POLLERR)) {
      failure_ = {name_, errnoText(EPIPE)};  // its reader went away
      return DeviceProgress::Failed;
    }
    int queued = 0;
    if (::ioctl(fd_.get(), FIONREAD, &queued) != 0 || queued <= 0) return DeviceProgress::Done;
    queued_ = static_cast<size_t>(queued);
    draining_ = true;
    return DeviceProgress::Waiting;
  }

  DeviceProgress hungUp() {
    failure_ = {name_, kLineHungUp};
    return DeviceProgress::Failed;
  }

  bool setLine(uint8_t parameters) {
    termios current{};
    if (::tcgetattr(fd_.get(), &current) != 0) return false;
    SerialLineSettings line = decodeSerialParameters(parameters);
    speed_t speed = termiosSpeed(line.baud);
    termios wanted = current;
    ::cfmakeraw(&wanted);
    wanted.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    wanted.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    wanted.c_cflag |= termiosSize(line.dataBits) | CLOCAL | CREAD;
    if (line.parity != 'N') wanted.c_cflag |= PARENB;
    if (line.parity == 'O') wanted.c_cflag |= PARODD;
    if (line.stopBits == 2) wanted.c_cflag |= CSTOPB;
    wanted.c_cc[VMIN] = 0;
    wanted.c_cc[VTIME] = 0;
    if (::cfsetispeed(&wanted, speed) != 0 || ::cfsetospeed(&wanted, speed) != 0) return false;
    // The line is set again before every slip; the same settings again would
    // only reprogram the port under a byte still being sent.
    if (sameTermios(current, wanted)) return true;
    if (::tcsetattr(fd_.get(), TCSANOW, &wanted) != 0) return false;
    // tcsetattr succeeds when any of the changes took: check the ones that matter.
    termios now{};
    if (::tcgetattr(fd_.get(), &now) != 0) return false;
    const tcflag_t kChecked = CSIZE | PARENB | PARODD | CSTOPB;
    return (now.c_cflag & kChecked) == (wanted.c_cflag & kChecked) && cfgetospeed(&now) == speed;
  }

  // How long a USB printer gets to take its last block when it is closed.
  static constexpr int kUsbCloseWaitMs = 5000;
  // A pipe tells nobody when it empties: it is looked at this often.
  static constexpr int kFifoLookMs = 5;

  std::string name_;
  UniqueFd fd_;
  StatusSource source_;
  bool fifo_;
  bool answering_ = true;
  PrinterFailure failure_;
  std::optional<bool> isTerminal_;
  std::optional<uint8_t> lineSet_;  // the parameters the line has now
  bool draining_ = false;           // finishJob waits for the output queue
  bool givenUp_ = false;            // the job was abandoned with bytes in a pipe
  size_t queued_ = 0;               // what it held at the last look
};

void ignoreSigpipeOnce() {
  // A reader that goes away (a spooler, a FIFO's printer) must give the
  // writer EPIPE, not end the program.
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
  });
}

// The process groups of the spooler commands running now, for the signal
// handlers: a fixed table of atomics, since a handler may not allocate or lock.
constexpr size_t kSpoolerSlots = 16;
std::atomic<pid_t> runningSpoolers[kSpoolerSlots];

void registerSpooler(pid_t group) {
  for (std::atomic<pid_t>& slot : runningSpoolers) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, group)) return;
  }
}

void unregisterSpooler(pid_t group) {
  for (std::atomic<pid_t>& slot : runningSpoolers) {
    pid_t mine = group;
    if (slot.compare_exchange_strong(mine, 0)) return;
  }
}

// How much of a spooler command's standard error is kept per job: enough
// for what lp or a script says before it fails; what it writes beyond
// fails on its side and is lost.
constexpr size_t kErrorTextBytes = 16 * 1024;
// How much of it goes into the failure's reason: its last two lines.
constexpr size_t kErrorReasonBytes = 200;

// The last two lines that say something, joined, control bytes as spaces,
// cut at kErrorReasonBytes on a character boundary.
std::string lastErrorLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
    if (!line.empty()) lines.push_back(line);
    from = end + 1;
  }
  std::string joined;
  for (size_t i = lines.size() > 2 ? lines.size() - 2 : 0; i < lines.size(); ++i) {
    if (!joined.empty()) joined += " / ";
    joined += lines[i];
  }
  for (char& c : joined) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  if (joined.size() > kErrorReasonBytes) {
    size_t cut = kErrorReasonBytes;
    while (cut > 0 && (static_cast<unsigned char>(joined[cut]) & 0xC0) == 0x80) --cut;
    joined.resize(cut);
  }
  return joined;
}

// Closes every descriptor from first on, without allocating (after fork).
void closeFrom(int first) {
  if (::syscall(SYS_close_range, first, ~0U, 0) == 0) return;
  rlimit limit{};
  const int most =
      ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? static_cast<int>(limit.rlim_cur) : 65536;
  for (int fd = first; fd < most; ++fd) ::close(fd);
}

// The leader of a spooler's process group, forked from the program: it
// runs the command (sh -c) as its child and exits as the command did. Told
// by the kernel when the program dies (PR_SET_PDEATHSIG), whatever ended
// it, it ends its whole group: SIGTERM, and after kEndGraceMs SIGKILL.
// Between fork and exec only system calls: the program may have threads.
[[noreturn]] void superviseSpooler(int input, int errors, char* const argv[], pid_t program) {
  ::setpgid(0, 0);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &defaults, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != program) ::_exit(127);  // gone before the death signal was set

  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(input, STDIN_FILENO);
  ::dup2(devNull, STDOUT_FILENO);
  ::dup2(errors >= 0 ? errors : devNull, STDERR_FILENO);
  closeFrom(3);
  const pid_t command = ::fork();
  if (command == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve("/bin/sh", argv, environ);
    ::_exit(127);
  }
  // The pipe's end stays with the command alone: the program counts what
  // is left in it.
  ::close(STDIN_FILENO);
  ::close(STDOUT_FILENO);
  ::close(STDERR_FILENO);
  if (command < 0) ::_exit(127);

  sigset_t wanted;
  sigemptyset(&wanted);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&wanted, sig);
  bool orphaned = false;
  int64_t killAt = 0;
  for (;;) {
    int status = 0;
    if (::waitpid(command, &status, WNOHANG) == command) {
      if (orphaned) ::kill(0, SIGKILL);  // what the command left, and this process
      if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
      // Ended by a signal: end by the same one, for the program to read.
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      const int sig = WTERMSIG(status);
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, sig);
      ::kill(::getpid(), sig);
      ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
      ::_exit(128 + sig);
    }
    // The death signal is SIGTERM, which the program also sends the group
    // to end a job: which one came is told by the parent that is left.
    if (!orphaned && ::getppid() != program) {
      orphaned = true;
      ::kill(0, SIGTERM);
      ::kill(0, SIGCONT);
      killAt = monotonicMs() + kEndGraceMs;
    }
    // Another look at the parent now and then: the death signal comes when
    // the thread that forked ends, which need not be the program's end.
    int64_t waitMs = 5000;
    if (orphaned) {
      waitMs = killAt - monotonicMs();
      if (waitMs <= 0) ::kill(0, SIGKILL);
    }
    const timespec timeout{static_cast<time_t>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1'000'000};
    siginfo_t info{};
    ::sigtimedwait(&wanted, &info, &timeout);
  }
}

// "|command": one run of /bin/sh -c command per job, under its supervisor
// (superviseSpooler) in a process group of its own, fed the job on its
// standard input. Its standard output goes to /dev/null and its standard
// error to a memory file, so that nothing it says lands on the full-screen
// display and what it said when it failed goes into the failure's reason.
// The program keeps a copy of the pipe's reading end: when the command has
// exited, whatever is still in the pipe is what it never read.
class CommandDevice : public Device {
 public:
  explicit CommandDevice(std::string command) : command_(std::move(command)) {}

  ~CommandDevice() override { abandonJob(); }

  uint8_t status() override { return kPrinterReady; }

  DeviceProgress write(std::span<const uint8_t> bytes, size_t& taken) override {
    taken = 0;
    if (bytes.empty()) return DeviceProgress::Done;
    if (pid_ < 0 && !start()) return DeviceProgress::Failed;
    if (!input_) return fail("the job's input was already ended");
    int error = 0;
    DeviceProgress progress = writeSome(input_.get(), bytes, taken, error);
    if (progress == DeviceProgress::Failed) return fail(errnoText(error));
    // The pipe is full: a command that has ended will never empty it.
    if (progress == DeviceProgress::Waiting && reap()) return failFinished();
    return progress;
  }

  int waitFds(pollfd (&fds)[2]) override {
    int n = 0;
    if (input_) fds[n++] = {input_.get(), POLLOUT, 0};
    if (pidfd_) fds[n++] = {pidfd_.get(), POLLIN, 0};
    return n;
  }

  DeviceProgress finishJob() override {
    if (pid_ < 0) return DeviceProgress::Done;  // no byte, no job
    input_.reset();                             // the command sees the end of its input
    if (!reap()) return DeviceProgress::Waiting;
    return failFinished();
  }

  void abandonJob() override {
    input_.reset();
    if (pid_ < 0) return;
    if (!reap()) {
      ::kill(-pid_, SIGTERM);
      ::kill(-pid_, SIGCONT);  // a stopped command must run to see it
      const int64_t deadline = monotonicMs() + kEndGraceMs;
      while (!reap() && monotonicMs() < deadline) waitForExit(deadline - monotonicMs());
      if (!reaped_) {
        ::kill(-pid_, SIGKILL);
        reap();
      }
    }
    clear();
  }

  PrinterFailure failure() const override { return failure_; }
  std::string name() const override { return "|" + command_; }

 private:
  bool start() {
    ignoreSigpipeOnce();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      failure_ = {"|" + command_, errnoText(errno)};
      return false;
    }
    UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    // A memory file of a fixed size: a command that says more than it
    // holds cannot fill the program's memory or block on a full pipe.
    UniqueFd errors(::memfd_create("marcatto-spooler-errors", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (errors && (::ftruncate(errors.get(), kErrorTextBytes) != 0 ||
                   ::fcntl(errors.get(), F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) != 0)) {
      errors.reset();
    }

    // Everything the supervisor needs is made before the fork.
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    std::vector<char> command(command_.begin(), command_.end());
    command.push_back('\0');
    char* argv[] = {shell, dashC, command.data(), nullptr};
    const pid_t program = ::getpid();
    // No handler of the program's may run in the child before it has set
    // its own signals.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = ::fork();
    if (pid == 0) superviseSpooler(readEnd.get(), errors ? errors.get() : -1, argv, program);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) {
      failure_ = {"|" + command_, errnoText(forkError)};
      return false;
    }
    // Set here too: the job's first bytes may come before the child has run.
    ::setpgid(pid, pid);
    pid_ = pid;
    reaped_ = false;
    registerSpooler(pid_);
    int flags = ::fcntl(writeEnd.get(), F_GETFL);
    ::fcntl(writeEnd.get(), F_SETFL, flags | O_NONBLOCK);
    pidfd_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    readEnd_ = std::move(readEnd);
    input_ = std::move(writeEnd);
    errors_ = std::move(errors);
    return true;
  }

  // True once the command has exited (and is reaped); its status is kept.
  bool reap() {
    if (reaped_) return true;
    siginfo_t info{};
    int r;
    do {
      r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    if (r == 0 && info.si_pid == 0) return false;
    // Its leader is a zombie now, so the group's id is still ours: whatever
    // the command left running in it ends with it.
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exitStatus_ = status;
    reaped_ = true;
    unregisterSpooler(pid_);
    return true;
  }

  void waitForExit(int64_t ms) {
    if (ms <= 0) return;
    if (!pidfd_) {
      ::poll(nullptr, 0, static_cast<int>(std::min<int64_t>(ms, kRetryPauseMs)));
      return;
    }
    pollfd pfd{pidfd_.get(), POLLIN, 0};
    ::poll(&pfd, 1, static_cast<int>(ms));
  }

  // What the command wrote on its standard error in this job.
  std::string errorText() const {
    if (!errors_) return {};
    const off_t written = ::lseek(errors_.get(), 0, SEEK_CUR);  // shared with the command's descriptor
    if (written <= 0) return {};
    std::string text(std::min<size_t>(static_cast<size_t>(written), kErrorTextBytes), '\0');
    const ssize_t n = ::pread(errors_.get(), text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return lastErrorLines(text);
  }

  // The job of a command that has exited: done only with status 0 and
  // nothing left unread in its pipe.
  DeviceProgress failFinished() {
    std::string reason;
    int unread = 0;
    if (WIFSIGNALED(exitStatus_)) {
      reason = "ended by signal " + std::to_string(WTERMSIG(exitStatus_));
    } else if (WIFEXITED(exitStatus_) && WEXITSTATUS(exitStatus_) != 0) {
      reason = "exited with status " + std::to_string(WEXITSTATUS(exitStatus_));
    } else if (readEnd_ && ::ioctl(readEnd_.get(), FIONREAD, &unread) == 0 && unread > 0) {
      reason = "ended without reading the last " + std::to_string(unread) + " bytes of its job";
    }
    DeviceProgress result = DeviceProgress::Done;
    if (!reason.empty()) {
      const std::string said = errorText();
      result = fail(said.empty() ? reason : reason + ": " + said);
    }
    clear();
    return result;
  }

  DeviceProgress fail(std::string reason) {
    failure_ = {"|" + command_, std::move(reason)};
    return DeviceProgress::Failed;
  }

  void clear() {
    if (!reaped_ && pid_ > 0) unregisterSpooler(pid_);
    input_.reset();
    readEnd_.reset();
    pidfd_.reset();
    errors_.reset();
    pid_ = -1;
    reaped_ = false;
  }

  std::string command_;
  UniqueFd input_;    // the pipe's writing end, open until the job's input ends
  UniqueFd readEnd_;  // the program's copy of the reading end
  UniqueFd pidfd_;    // -1 when the kernel has no pidfd_open
  UniqueFd errors_;   // the command's standard error in this job; -1 when none could be made
  pid_t pid_ = -1;    // the supervisor's, which is also the process group
  bool reaped_ = false;
  int exitStatus_ = 0;
  PrinterFailure failure_;
};

}  // namespace

namespace {

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::optional<std::string> realPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

// Where path leads: its links followed, as far as they go; a name that is
// not there (the end of a dangling link too) within its real folder.
std::optional<std::string> whereItLeads(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    if (std::optional<std::string> real = realPath(path)) return real;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
      if (n <= 0) return std::nullopt;
      const std::string link(target, static_cast<size_t>(n));
      const size_t slash = path.find_last_of('/');
      path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
      continue;
    }
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::optional<std::string> real = realPath(folder);
    if (!real) return std::nullopt;
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return (*real == "/" ? "" : *real) + "/" + name;
  }
  return std::nullopt;
}

// The first component of where below folder, when it lies inside it.
std::optional<std::string_view> firstComponentBelow(std::string_view where, const std::string& folder, bool& direct) {
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  if (!where.starts_with(prefix) || where.size() == prefix.size()) return std::nullopt;
  std::string_view rest = where.substr(prefix.size());
  const size_t slash = rest.find('/');
  direct = slash == std::string_view::npos;
  return rest.substr(0, slash);
}

constexpr const char* kOwnFilesReason = "is one of the program's own files";
constexpr const char* kOwnFiles[] = {"MARCATTO.PRN", "MARCATTO.LOG", "MARCATTO.LOG.1"};
constexpr const char* kOwnFolders[] = {"SISTEMI", "COMMON", "HELP"};

// The same file as one of the working folder's own (a hard link, a bind
// mount): found by its name whatever its case, compared by identity.
std::optional<std::string> sameFileAsOwn(const struct stat& target, const std::string& workingFolder) {
  DIR* folder = ::opendir(workingFolder.c_str());
  if (!folder) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = ::readdir(folder)) {
    for (const char* own : kOwnFiles) {
      if (!sameLetters(entry->d_name, own)) continue;
      struct stat st {};
      if (::stat((workingFolder + "/" + entry->d_name).c_str(), &st) == 0 && st.st_dev == target.st_dev &&
          st.st_ino == target.st_ino) {
        found = own;
      }
    }
  }
  ::closedir(folder);
  return found;
}

}  // namespace

std::optional<std::string> programFileReason(const std::string& path, const ProgramFolders& folders) {
  const std::optional<std::string> where = whereItLeads(path);
  const std::optional<std::string> working = realPath(folders.workingFolder);
  if (where && working) {
    bool direct = false;
    if (std::optional<std::string_view> first = firstComponentBelow(*where, *working, direct)) {
      for (const char* own : kOwnFiles) {
        if (direct && sameLetters(*first, own)) return std::string(kOwnFilesReason) + " (" + own + ")";
      }
      for (const char* own : kOwnFolders) {
        if (sameLetters(*first, own)) return std::string(kOwnFilesReason) + " (in " + own + ")";
      }
    }
  }
  for (const std::string& data : folders.dataFolders) {
    const std::optional<std::string> real = realPath(data);
    bool direct = false;
    if (!where || !real) continue;
    std::optional<std::string_view> first = firstComponentBelow(*where, *real, direct);
    if (first && sameLetters(*first, "HELP")) return std::string(kOwnFilesReason) + " (in " + *real + "/HELP)";
  }
  struct stat st {};
  if (working && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (std::optional<std::string> own = sameFileAsOwn(st, *working)) {
      return std::string(kOwnFilesReason) + " (" + *own + ")";
    }
  }
  return std::nullopt;
}

// Judged by the folder the file would land in, so that no spelling of the
// path ("//dev/lp0", "/tmp/../dev/lp0", a link to /dev) gets past it.
bool mayCreatePrintFile(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return false;  // no folder: nothing to create
  const std::string_view where(resolved);
  return where != "/dev" && !where.starts_with("/dev/");
}

int serialDrainWaitMs(size_t queuedBytes, const SerialLineSettings& line) {
  const uint64_t bits =
      1 + static_cast<uint64_t>(line.dataBits) + (line.parity == 'N' ? 0 : 1) + static_cast<uint64_t>(line.stopBits);
  const uint64_t baud = static_cast<uint64_t>(std::max(line.baud, 1));
  const uint64_t ms = (static_cast<uint64_t>(queuedBytes) * bits * 1000 + baud - 1) / baud;
  return static_cast<int>(std::clamp<uint64_t>(ms, 1, kSerialDrainPauseMs));
}

namespace {

// Why a link leads nowhere: "is a link to /dev/ttyUSB0, which is not there".
std::string danglingLinkReason(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  const std::string to = n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string("?");
  return "is a link to " + to + ", which is not there";
}

constexpr const char* kDeviceGone = "was a device and is not there any more";

// Opens the print file at path for appending. Created only where nothing
// at all is (not a dangling link) and outside /dev; never one of the
// program's own files; never anything but a plain file. -1 with the reason.
int openPrintFile(const std::string& path, const ProgramFolders& folders, std::string& reason) {
  if (std::optional<std::string> own = programFileReason(path, folders)) {
    reason = *own;
    return -1;
  }
  // Non-blocking: a FIFO put in the file's place without a reader refuses
  // the open instead of holding the program.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  struct stat st {};
  int fd = -1;
  if (::lstat(path.c_str(), &st) != 0) {
    const int error = errno;
    if (error != ENOENT || !mayCreatePrintFile(path)) {
      reason = errnoText(error);
      return -1;
    }
    // Exclusive: a link or a device that appeared meanwhile is not followed.
    fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  } else {
    fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT && S_ISLNK(st.st_mode)) {
      reason = danglingLinkReason(path);
      return -1;
    }
  }
  if (fd < 0) {
    reason = errnoText(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    reason = "is no longer a plain file";
    return -1;
  }
  return fd;
}

// A print file: opened afresh for every run of jobs, so that a file the
// operator has moved away or deleted to look at comes back with the next
// job instead of taking the slips into the old one.
class PrintFileDevice : public Device {
 public:
  PrintFileDevice(std::string path, UniqueFd fd, ProgramFolders folders)
      : path_(std::move(path)), fd_(std::move(fd)), folders_(std::move(folders)) {}

  uint8_t status() override { return kPrinterReady; }

  DeviceProgress write(std::span<const uint8_t> bytes, size_t& taken) override {
    taken = 0;
    if (bytes.empty()) return DeviceProgress::Done;
    if (!fd_) {
      std::string reason;
      fd_ = UniqueFd(openPrintFile(path_, folders_, reason));
      if (!fd_) {
        failure_ = {path_, reason};
        return DeviceProgress::Failed;
      }
    }
    int error = 0;
    const DeviceProgress progress = writeSome(fd_.get(), bytes, taken, error);
    if (progress == DeviceProgress::Failed) failure_ = {path_, errnoText(error)};
    return progress;
  }

  int waitFds(pollfd (&fds)[2]) override {
    if (!fd_) return 0;
    fds[0] = {fd_.get(), POLLOUT, 0};
    return 1;
  }

  void endJob() override { fd_.reset(); }

  PrinterFailure failure() const override { return failure_; }
  std::string name() const override { return path_; }

 private:
  std::string path_;
  UniqueFd fd_;  // open while a run of jobs goes on
  ProgramFolders folders_;
  PrinterFailure failure_;
};

// A path mapping: a print file, or a device or FIFO. devicesSeen holds the
// paths that were a device when opened before: one that is gone now (an
// adapter unplugged) fails instead of becoming a file.
OpenedDevice openPath(const std::string& path, const ProgramFolders& folders, std::set<std::string>& devicesSeen) {
  auto refused = [&path](std::string reason) { return OpenedDevice(PrinterFailure{path, std::move(reason)}); };
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ENOENT && devicesSeen.contains(path)) return refused(kDeviceGone);
    std::string reason;
    UniqueFd fd(openPrintFile(path, folders, reason));
    if (!fd) return refused(reason);
    return std::make_unique<PrintFileDevice>(path, std::move(fd), folders);
  }
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return refused(devicesSeen.contains(path) ? kDeviceGone : danglingLinkReason(path));
    return refused(errnoText(errno));
  }
  if (S_ISREG(st.st_mode)) {
    if (devicesSeen.contains(path)) return refused(kDeviceGone);  // a file where the device was
    std::string reason;
    UniqueFd fd(openPrintFile(path, folders, reason));
    if (!fd) return refused(reason);
    return std::make_unique<PrintFileDevice>(path, std::move(fd), folders);
  }
  if (S_ISDIR(st.st_mode)) return refused(errnoText(EISDIR));
  if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) return refused("is not a file or a device");
  if (std::optional<std::string> own = programFileReason(path, folders)) return refused(*own);
  // Never O_CREAT: a device unplugged since the look above is an error.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return refused(errnoText(errno));
  if (::fstat(fd.get(), &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    return refused("is not a file or a device");
  }
  devicesSeen.insert(path);
  ignoreSigpipeOnce();  // a FIFO whose reader goes away
  auto source = FdDevice::StatusSource::None;
  if (S_ISCHR(st.st_mode)) {
    const unsigned deviceMajor = major(st.st_rdev);
    if (deviceMajor == kParallelPrinterMajor) source = FdDevice::StatusSource::ParallelPort;
    if (deviceMajor == kUsbMajor) source = FdDevice::StatusSource::UsbPrinter;
  }
  return std::make_unique<FdDevice>(path, std::move(fd), source, S_ISFIFO(st.st_mode));
}

}  // namespace

void endRunningSpoolers() {
  for (std::atomic<pid_t>& slot : runningSpoolers) {
    const pid_t group = slot.load();
    if (group <= 0) continue;
    ::kill(-group, SIGTERM);
    ::kill(-group, SIGCONT);
  }
}

uint8_t biosPrinterStatus(int driverStatus, bool usbPrinter) {
  uint8_t bios = 0;
  if (usbPrinter) {
    // USB printers report paper, select and error only; their flow control
    // is the bus, so they are never "busy" in the parallel-port sense.
    bios |= kStatusNotBusy;
  } else {
    if (driverStatus & LP_PBUSY) bios |= kStatusNotBusy;  // the register holds BUSY inverted
    if (!(driverStatus & LP_PACK)) bios |= kStatusAcknowledge;
  }
  if (driverStatus & LP_POUTPA) bios |= kStatusPaperOut;
  if (driverStatus & LP_PSELECD) bios |= kStatusSelected;
  if (!(driverStatus & LP_PERRORP)) bios |= kStatusIoError;
  return bios;
}

SerialLineSettings decodeSerialParameters(uint8_t parameters) {
  static constexpr int kBauds[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
  static constexpr char kParities[4] = {'N', 'O', 'N', 'E'};
  return SerialLineSettings{kBauds[parameters >> 5], 5 + (parameters & 0x03), kParities[(parameters >> 3) & 0x03],
                            (parameters & 0x04) ? 2 : 1};
}

std::string mappedDeviceName(PortKind kind, int index, const EnvironmentReader& getEnv) {
  if (index < 0 || index > 3) return {};
  static constexpr const char* kLptNames[4] = {"MARCATTO_LPT1", "MARCATTO_LPT2", "MARCATTO_LPT3", "MARCATTO_LPT4"};
  static constexpr const char* kComNames[4] = {"MARCATTO_COM1", "MARCATTO_COM2", "MARCATTO_COM3", "MARCATTO_COM4"};
  std::optional<std::string> value = getEnv(kind == PortKind::Lpt ? kLptNames[index] : kComNames[index]);
  if (value && !value->empty()) return *value;
  std::string number = std::to_string(index);
  if (kind == PortKind::Com) return "/dev/ttyS" + number;
  if (index == 0 && ::access("/dev/usb/lp0", F_OK) == 0) return "/dev/usb/lp0";
  return "/dev/lp" + number;
}

DeviceOpener mappedDeviceOpener(EnvironmentReader getEnv, ProgramFolders folders) {
  auto devicesSeen = std::make_shared<std::set<std::string>>();
  return [getEnv = std::move(getEnv), folders = std::move(folders), devicesSeen](PortKind kind,
                                                                                 int index) -> OpenedDevice {
    const std::string name = mappedDeviceName(kind, index, getEnv);
    if (name.empty()) return nullptr;
    if (name[0] == '|') {
      std::string command = name.substr(1);
      if (command.find_first_not_of(" \t") == std::string::npos) return PrinterFailure{name, "names no command"};
      return std::make_unique<CommandDevice>(std::move(command));
    }
    return openPath(name, folders, *devicesSeen);
  };
}

}  // namespace marcatto
