#include "platform/device.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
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
    case 110: return B110;
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    default: return B9600;
  }
}

tcflag_t termiosSize(int dataBits) {
  switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

bool sameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b) &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// A character device, a FIFO or a regular file opened for appending.
class FdDevice : public Device {
 public:
  enum class StatusSource { None, ParallelPort, UsbPrinter };

  FdDevice(std::string name, UniqueFd fd, StatusSource source)
      : name_(std::move(name)), fd_(std::move(fd)), source_(source) {}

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
    int error = 0;
    const DeviceProgress progress = writeSome(fd_.get(), bytes, taken, error);
    answering_ = progress == DeviceProgress::Done;
    if (progress == DeviceProgress::Failed) failure_ = {name_, errnoText(error)};
    return progress;
  }

  int waitFds(pollfd (&fds)[2]) override {
    fds[0] = {fd_.get(), POLLOUT, 0};
    return 1;
  }

  PrinterFailure failure() const override { return failure_; }
  std::string name() const override { return name_; }

  bool configureSerial(uint8_t parameters) override {
    // The line is set before every slip: the settings this handle has taken
    // already cost nothing, so no slip pays for system calls that change
    // nothing. A new handle (a port opened again) is set afresh.
    if (lineSet_ && *lineSet_ == parameters) return true;
    if (!isTerminal_) isTerminal_ = ::isatty(fd_.get()) != 0;
    if (!*isTerminal_) return true;  // a file or a printer: no line to set
    const bool set = setLine(parameters);
    lineSet_.reset();
    if (set) lineSet_ = parameters;
    return set;
  }

 private:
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

  std::string name_;
  UniqueFd fd_;
  StatusSource source_;
  bool answering_ = true;
  PrinterFailure failure_;
  std::optional<bool> isTerminal_;
  std::optional<uint8_t> lineSet_;  // the parameters the line has now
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

// "|command": one run of /bin/sh -c command per job, in a process group of
// its own, fed the job on its standard input. Its standard output and error
// go to /dev/null so that nothing it says lands on the full-screen display.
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
    input_.reset();  // the command sees the end of its input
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

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, readEnd.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    // The command starts with the signals as a shell expects them, not with
    // this program's ignored SIGPIPE or its mask, and in a group of its own,
    // so that it and whatever it starts can be ended together.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH})
      sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    std::vector<char> command(command_.begin(), command_.end());
    command.push_back('\0');
    char* argv[] = {shell, dashC, command.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, shell, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
      failure_ = {"|" + command_, errnoText(rc)};
      return false;
    }
    pid_ = pid;
    reaped_ = false;
    registerSpooler(pid_);
    int flags = ::fcntl(writeEnd.get(), F_GETFL);
    ::fcntl(writeEnd.get(), F_SETFL, flags | O_NONBLOCK);
    pidfd_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    readEnd_ = std::move(readEnd);
    input_ = std::move(writeEnd);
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

  // The job of a command that has exited: done only with status 0 and
  // nothing left unread in its pipe.
  DeviceProgress failFinished() {
    DeviceProgress result = DeviceProgress::Done;
    int unread = 0;
    if (WIFSIGNALED(exitStatus_)) {
      result = fail("ended by signal " + std::to_string(WTERMSIG(exitStatus_)));
    } else if (WIFEXITED(exitStatus_) && WEXITSTATUS(exitStatus_) != 0) {
      result = fail("exited with status " + std::to_string(WEXITSTATUS(exitStatus_)));
    } else if (readEnd_ && ::ioctl(readEnd_.get(), FIONREAD, &unread) == 0 && unread > 0) {
      result = fail("ended without reading the last " + std::to_string(unread) + " bytes of its job");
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
    pid_ = -1;
    reaped_ = false;
  }

  std::string command_;
  UniqueFd input_;    // the pipe's writing end, open until the job's input ends
  UniqueFd readEnd_;  // the program's copy of the reading end
  UniqueFd pidfd_;    // -1 when the kernel has no pidfd_open
  pid_t pid_ = -1;    // also the process group
  bool reaped_ = false;
  int exitStatus_ = 0;
  PrinterFailure failure_;
};

}  // namespace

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

namespace {

// A print file: opened afresh for every job, so that a file the operator
// has moved away or deleted to look at comes back with the next job instead
// of taking the slips into the old one.
class PrintFileDevice : public Device {
 public:
  PrintFileDevice(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  uint8_t status() override { return kPrinterReady; }

  DeviceProgress write(std::span<const uint8_t> bytes, size_t& taken) override {
    taken = 0;
    if (bytes.empty()) return DeviceProgress::Done;
    // Non-blocking: a FIFO put in the file's place without a reader refuses
    // the open instead of holding the program.
    if (!fd_) {
      const int create = mayCreatePrintFile(path_) ? O_CREAT : 0;
      fd_ = UniqueFd(::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | create, 0644));
      if (!fd_) {
        failure_ = {path_, errnoText(errno)};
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
  PrinterFailure failure_;
};

std::unique_ptr<Device> openPath(const std::string& path) {
  int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) {
      flags |= O_APPEND;
    } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
      flags |= O_NONBLOCK;
    } else {
      return nullptr;
    }
  } else if (errno == ENOENT && mayCreatePrintFile(path)) {
    flags |= O_CREAT | O_APPEND;
  } else {
    return nullptr;
  }
  UniqueFd fd(::open(path.c_str(), flags, 0644));
  if (!fd || ::fstat(fd.get(), &st) != 0) return nullptr;
  if (S_ISREG(st.st_mode)) return std::make_unique<PrintFileDevice>(path, std::move(fd));
  ignoreSigpipeOnce();  // a FIFO whose reader goes away
  auto source = FdDevice::StatusSource::None;
  if (S_ISCHR(st.st_mode)) {
    unsigned deviceMajor = major(st.st_rdev);
    if (deviceMajor == kParallelPrinterMajor) source = FdDevice::StatusSource::ParallelPort;
    if (deviceMajor == kUsbMajor) source = FdDevice::StatusSource::UsbPrinter;
  } else if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    return nullptr;
  }
  return std::make_unique<FdDevice>(path, std::move(fd), source);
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

std::string mappedDeviceName(PortKind kind, int index,
                             const std::function<std::optional<std::string>(const char*)>& getEnv) {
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

std::unique_ptr<Device> openMappedDevice(PortKind kind, int index,
                                         const std::function<std::optional<std::string>(const char*)>& getEnv) {
  std::string name = mappedDeviceName(kind, index, getEnv);
  if (name.empty()) return nullptr;
  if (name[0] == '|') {
    std::string command = name.substr(1);
    if (command.find_first_not_of(" \t") == std::string::npos) return nullptr;
    return std::make_unique<CommandDevice>(std::move(command));
  }
  return openPath(name);
}

}  // namespace marcatto
