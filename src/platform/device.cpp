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
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

extern char** environ;

namespace marcatto {
namespace {

// A device that takes no byte for this long is not answering.
constexpr int kStallTimeoutMs = 5000;
// How long the end of a job waits for its spooler command to finish.
constexpr int kJobEndWaitMs = 2000;
// When poll says "writable" but the write still says EAGAIN (the parallel
// printer driver has no poll of its own), wait this long between tries.
constexpr int kRetryPauseMs = 10;

// Character device majors: the parallel printer driver and USB class
// devices (the USB printer driver among them).
constexpr unsigned kParallelPrinterMajor = 6;
constexpr unsigned kUsbMajor = 180;

int64_t monotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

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

// Writes every byte to fd in as few system calls as the device allows. A
// full device is waited for in poll; kStallTimeoutMs without progress, an
// error or a closed reader (EPIPE) gives false.
bool writeAll(int fd, std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  // The clock is read only once the device stops taking bytes: a write that
  // goes through at once costs the write alone.
  int64_t deadline = 0;
  bool pollLied = false;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
      deadline = 0;
      pollLied = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (deadline == 0) deadline = monotonicMs() + kStallTimeoutMs;
    int64_t remaining = deadline - monotonicMs();
    if (remaining <= 0) return false;
    if (pollLied) {
      ::poll(nullptr, 0, static_cast<int>(std::min<int64_t>(remaining, kRetryPauseMs)));
      continue;
    }
    pollfd pfd{fd, POLLOUT, 0};
    int r = ::poll(&pfd, 1, static_cast<int>(remaining));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    pollLied = true;  // cleared by the next write that makes progress
  }
  return true;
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

  FdDevice(UniqueFd fd, StatusSource source) : fd_(std::move(fd)), source_(source) {}

  ~FdDevice() override {
    // A non-blocking USB printer drops what it has not sent yet when closed;
    // give it the usual time to take the last block.
    if (answering_ && source_ == StatusSource::UsbPrinter) {
      pollfd pfd{fd_.get(), POLLOUT, 0};
      ::poll(&pfd, 1, kStallTimeoutMs);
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

  bool write(std::span<const uint8_t> bytes) override {
    answering_ = writeAll(fd_.get(), bytes);
    return answering_;
  }

  bool configureSerial(uint8_t parameters) override {
    if (!::isatty(fd_.get())) return true;  // a file or a printer: no line to set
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

 private:
  UniqueFd fd_;
  StatusSource source_;
  bool answering_ = true;
};

void ignoreSigpipeOnce() {
  // A spooler that ends before reading its whole job must give the writer
  // EPIPE, not end the program.
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
  });
}

// "|command": one run of /bin/sh -c command per job, fed the job on its
// standard input. Its standard output and error go to /dev/null so that
// nothing it says lands on the full-screen display.
class CommandDevice : public Device {
 public:
  explicit CommandDevice(std::string command) : command_(std::move(command)) {}

  ~CommandDevice() override {
    endJob();
    reapFinished();
    // Children still running are left to finish on their own.
    for (Child& c : pending_) c.pidfd.reset();
  }

  uint8_t status() override {
    reapFinished();
    if (lastJobFailed_) {
      // Reported once: the operator sees "not ready", and a retry starts afresh.
      lastJobFailed_ = false;
      return kStatusNotBusy | kStatusSelected | kStatusIoError;
    }
    return kPrinterReady;
  }

  bool write(std::span<const uint8_t> bytes) override {
    if (bytes.empty()) return true;
    if (!input_ && !start()) return false;
    return writeAll(input_.get(), bytes);
  }

  void endJob() override {
    if (!input_) return;
    input_.reset();  // the command sees the end of its input
    if (!waitFor(running_, kJobEndWaitMs)) pending_.push_back(std::move(running_));
    running_ = Child{};
  }

 private:
  struct Child {
    pid_t pid = -1;
    UniqueFd pidfd;  // -1 when the kernel has no pidfd_open
  };

  bool start() {
    ignoreSigpipeOnce();
    reapFinished();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    UniqueFd readEnd(fds[0]), writeEnd(fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, readEnd.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    // The command starts with the signals as a shell expects them, not with
    // this program's ignored SIGPIPE or its mask.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH})
      sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    std::vector<char> command(command_.begin(), command_.end());
    command.push_back('\0');
    char* argv[] = {shell, dashC, command.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, shell, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return false;

    readEnd.reset();
    int flags = ::fcntl(writeEnd.get(), F_GETFL);
    ::fcntl(writeEnd.get(), F_SETFL, flags | O_NONBLOCK);
    running_.pid = pid;
    running_.pidfd = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    input_ = std::move(writeEnd);
    return true;
  }

  // Reaps the child if it ends within ms; false when it is still running.
  bool waitFor(Child& child, int ms) {
    int64_t deadline = monotonicMs() + ms;
    for (;;) {
      int status = 0;
      pid_t r = ::waitpid(child.pid, &status, WNOHANG);
      if (r == child.pid || (r < 0 && errno != EINTR)) {
        if (r == child.pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) lastJobFailed_ = true;
        child.pidfd.reset();
        return true;
      }
      int64_t remaining = deadline - monotonicMs();
      if (remaining <= 0) return false;
      if (child.pidfd) {
        pollfd pfd{child.pidfd.get(), POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(remaining));
      } else {
        ::poll(nullptr, 0, static_cast<int>(std::min<int64_t>(remaining, kRetryPauseMs)));
      }
    }
  }

  void reapFinished() {
    for (size_t i = 0; i < pending_.size();) {
      if (waitFor(pending_[i], 0)) {
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }

  std::string command_;
  UniqueFd input_;  // open while a job runs
  Child running_;
  std::vector<Child> pending_;  // ended jobs whose command had not finished yet
  bool lastJobFailed_ = false;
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

  bool write(std::span<const uint8_t> bytes) override {
    if (bytes.empty()) return true;
    // Non-blocking: a FIFO put in the file's place without a reader refuses
    // the open instead of holding the program.
    if (!fd_) {
      const int create = mayCreatePrintFile(path_) ? O_CREAT : 0;
      fd_ = UniqueFd(::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | create, 0644));
    }
    return fd_ && writeAll(fd_.get(), bytes);
  }

  void endJob() override { fd_.reset(); }

 private:
  std::string path_;
  UniqueFd fd_;  // open while a job runs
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
  auto source = FdDevice::StatusSource::None;
  if (S_ISCHR(st.st_mode)) {
    unsigned deviceMajor = major(st.st_rdev);
    if (deviceMajor == kParallelPrinterMajor) source = FdDevice::StatusSource::ParallelPort;
    if (deviceMajor == kUsbMajor) source = FdDevice::StatusSource::UsbPrinter;
  } else if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    return nullptr;
  }
  return std::make_unique<FdDevice>(std::move(fd), source);
}

}  // namespace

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
