#include "platform/terminal_session.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/device.h"

namespace marcatto {
namespace {

// Taken over: alternate screen, autowrap off, cursor hidden (each frame says
// what it wants), mouse reports for press, drag and motion in SGR form, and
// Alt+letter sent as ESC letter (xterm otherwise sends it as an accented
// letter, and every Alt_ key of the program would be lost).
constexpr char kTakeOver[] =
    "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h\x1b[?1036h\x1b[?1039h";

// Given back. CAN first ends any sequence a frame cut short; the palette
// (setPalette) comes right after it.
constexpr char kCancel[] = "\x18";
constexpr char kGiveBackMouse[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1036l\x1b[?1039l\x1b[0m";
constexpr char kGiveBackCursor[] = "\x1b[0 q\x1b[?25h";
constexpr char kGiveBackLinuxCursor[] = "\x1b[?0c\x1b[?25h";
constexpr char kGiveBackScreen[] = "\x1b[?7h\x1b[?1049l";
constexpr char kGiveBackLinuxScreen[] = "\x1b[?7h\x1b[H\x1b[2J";

constexpr int kStallMs = 5000;

// Everything the signal handlers touch: program-wide by nature, since a
// handler reaches nothing else. Filled before the handlers are installed.
struct SessionState {
  int fd = -1;
  int wakeRead = -1, wakeWrite = -1;
  termios saved{};
  termios raw{};
  char takeOverBytes[2048] = {};
  size_t takeOverLength = 0;
  // CAN, the palette's give-back (entry by entry), then the rest.
  char restoreBytes[2048] = {};
  size_t restoreLength = 0;
  bool virtualConsole = false;
  volatile sig_atomic_t takenOver = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t resumed = 0;
  bool open = false;
  bool atexitInstalled = false;
};
SessionState state;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previousEnd[sizeof kEndSignals / sizeof kEndSignals[0]];
struct sigaction previousStop, previousContinue, previousResize;

// Async-signal-safe: write(2) and poll(2) only.
void writeAllSafe(int fd, const char* bytes, size_t length, int stallMs) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      int ready = ::poll(&p, 1, stallMs);
      if (ready > 0 && (p.revents & POLLOUT)) continue;
      if (ready < 0 && errno == EINTR) continue;
    }
    return;  // hung up or stuck: nothing more can be done
  }
}

void restoreNow() {
  if (!state.takenOver) return;
  state.takenOver = 0;
  if (state.virtualConsole) ::ioctl(state.fd, KIOCSOUND, 0);
  writeAllSafe(state.fd, state.restoreBytes, state.restoreLength, 200);
  ::tcsetattr(state.fd, TCSANOW, &state.saved);
}

void retakeNow() {
  ::tcsetattr(state.fd, TCSANOW, &state.raw);
  writeAllSafe(state.fd, state.takeOverBytes, state.takeOverLength, 200);
  state.takenOver = 1;
}

void wake() {
  char byte = 0;
  ssize_t ignored = ::write(state.wakeWrite, &byte, 1);  // a full pipe already wakes
  (void)ignored;
}

void onEnd(int sig) {
  int savedErrno = errno;
  restoreNow();
  // A spooler command must not outlive the program.
  endRunningSpoolers();
  // The default action, with the signal's own exit status or core dump.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = savedErrno;
}

void onStop(int) {
  int savedErrno = errno;
  bool wasTakenOver = state.takenOver != 0;
  restoreNow();
  ::raise(SIGSTOP);
  // Running again: take the terminal back before anything else is written
  // (unless the program had already given it back on its way out).
  if (wasTakenOver) {
    retakeNow();
    state.resumed = 1;
    wake();
  }
  errno = savedErrno;
}

void onContinue(int) {
  int savedErrno = errno;
  state.resumed = 1;
  wake();
  errno = savedErrno;
}

void onResize(int) {
  int savedErrno = errno;
  state.resized = 1;
  wake();
  errno = savedErrno;
}

void restoreAtExit() { restoreNow(); }

void install(int sig, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(sig, &action, previous);
}

bool isCrashSignal(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGABRT;
}

// A terminating signal ignored when the program started (nohup, a
// background job) stays ignored; the crash signals are always caught.
void installHandlers(bool keepPrevious) {
  for (size_t i = 0; i < sizeof kEndSignals / sizeof kEndSignals[0]; ++i) {
    int sig = kEndSignals[i];
    struct sigaction current {};
    ::sigaction(sig, nullptr, &current);
    if (keepPrevious) previousEnd[i] = current;
    if (!isCrashSignal(sig) && previousEnd[i].sa_handler == SIG_IGN) continue;
    install(sig, onEnd, 0, nullptr);
  }
  struct sigaction* noSave = nullptr;
  install(SIGTSTP, onStop, SA_RESTART, keepPrevious ? &previousStop : noSave);
  install(SIGCONT, onContinue, SA_RESTART, keepPrevious ? &previousContinue : noSave);
  install(SIGWINCH, onResize, SA_RESTART, keepPrevious ? &previousResize : noSave);
}

void uninstallHandlers() {
  for (size_t i = 0; i < sizeof kEndSignals / sizeof kEndSignals[0]; ++i) {
    ::sigaction(kEndSignals[i], &previousEnd[i], nullptr);
  }
  ::sigaction(SIGTSTP, &previousStop, nullptr);
  ::sigaction(SIGCONT, &previousContinue, nullptr);
  ::sigaction(SIGWINCH, &previousResize, nullptr);
}

// The prebuilt strings the handlers write; false when one would not fit.
template <size_t N>
bool append(char (&buffer)[N], size_t& used, std::string_view bytes) {
  if (used + bytes.size() > N) return false;
  std::memcpy(buffer + used, bytes.data(), bytes.size());
  used += bytes.size();
  return true;
}

void appendRestore(std::string_view bytes) { append(state.restoreBytes, state.restoreLength, bytes); }

std::string describe(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::unique_ptr<TerminalSession> TerminalSession::open(const Options& options, std::string& error) {
  if (state.open) {
    error = "il terminale e' gia' in uso da questo programma";
    return nullptr;
  }
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = describe("nessun terminale (/dev/tty)");
    return nullptr;
  }
  if (!::isatty(fd) || ::tcgetattr(fd, &state.saved) != 0) {
    error = "/dev/tty non e' un terminale";
    ::close(fd);
    return nullptr;
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = describe("pipe");
    ::close(fd);
    return nullptr;
  }

  state.fd = fd;
  state.wakeRead = pipeFds[0];
  state.wakeWrite = pipeFds[1];
  state.resized = 0;
  state.resumed = 0;
  int mode = 0;
  state.virtualConsole = ::ioctl(fd, KDGETMODE, &mode) == 0;

  // Raw: every byte as it comes, no signals from keys, no flow control, no
  // translation. VMIN 1 with O_NONBLOCK: an empty read is EAGAIN, so a read
  // of 0 means the terminal has gone.
  state.raw = state.saved;
  state.raw.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK);
  state.raw.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  state.raw.c_cflag |= CS8;
  state.raw.c_cc[VMIN] = 1;
  state.raw.c_cc[VTIME] = 0;

  state.takeOverLength = 0;
  append(state.takeOverBytes, state.takeOverLength, std::string_view(kTakeOver, sizeof kTakeOver - 1));

  state.restoreLength = 0;
  appendRestore(kCancel);
  appendRestore(kGiveBackMouse);
  appendRestore(options.linuxConsole ? kGiveBackLinuxCursor : kGiveBackCursor);
  appendRestore(options.linuxConsole ? kGiveBackLinuxScreen : kGiveBackScreen);

  state.open = true;
  installHandlers(true);
  if (!state.atexitInstalled) {
    std::atexit(restoreAtExit);
    state.atexitInstalled = true;
  }
  retakeNow();
  return std::unique_ptr<TerminalSession>(new TerminalSession());
}

TerminalSession::~TerminalSession() {
  restoreNow();
  uninstallHandlers();
  ::close(state.wakeRead);
  ::close(state.wakeWrite);
  ::close(state.fd);
  state.fd = state.wakeRead = state.wakeWrite = -1;
  state.open = false;
}

int TerminalSession::fd() const { return state.fd; }
int TerminalSession::wakeFd() const { return state.wakeRead; }

TerminalSession::Notices TerminalSession::takeNotices() {
  Notices notices;
  if (!state.resized && !state.resumed) return notices;
  // Drained first: a signal that lands after the flags are read leaves its
  // byte, and the next poll wakes for it.
  char buffer[64];
  while (::read(state.wakeRead, buffer, sizeof buffer) > 0) {
  }
  notices.resized = state.resized != 0;
  notices.resumed = state.resumed != 0;
  state.resized = 0;
  state.resumed = 0;
  return notices;
}

TerminalSession::WriteResult TerminalSession::writeAll(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(state.fd, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd pfd{state.fd, POLLOUT, 0};
      int ready = ::poll(&pfd, 1, kStallMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return WriteResult::Stalled;
      if (pfd.revents & POLLOUT) continue;
    }
    return WriteResult::Gone;
  }
  return WriteResult::Done;
}

TerminalSession::Size TerminalSession::size() const {
  winsize ws{};
  if (::ioctl(state.fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {};
  return Size{ws.ws_col, ws.ws_row};
}

bool TerminalSession::virtualConsole() const { return state.virtualConsole; }

bool TerminalSession::sound(int hertz) {
  if (!state.virtualConsole) return false;
  // The PIT's input clock over the pitch; 0 stops the tone.
  long divisor = hertz > 0 ? 1193180L / hertz : 0;
  return ::ioctl(state.fd, KIOCSOUND, divisor) == 0;
}

void TerminalSession::setPalette(std::string_view set, std::string_view giveBack) {
  if (giveBack.empty() || state.takeOverLength + set.size() > sizeof state.takeOverBytes ||
      state.restoreLength + giveBack.size() > sizeof state.restoreBytes) {
    return;  // a palette that could not be given back is not set at all
  }
  // The handlers read both strings: they wait until the strings are whole.
  sigset_t all, previous;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &previous);
  append(state.takeOverBytes, state.takeOverLength, set);
  const size_t at = sizeof kCancel - 1;
  std::memmove(state.restoreBytes + at + giveBack.size(), state.restoreBytes + at, state.restoreLength - at);
  std::memcpy(state.restoreBytes + at, giveBack.data(), giveBack.size());
  state.restoreLength += giveBack.size();
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  writeAllSafe(state.fd, set.data(), set.size(), 200);
}

void TerminalSession::reclaimSignals() { installHandlers(false); }

void TerminalSession::retake() { retakeNow(); }

void TerminalSession::restore() { restoreNow(); }

void TerminalSession::discardInput(int settleMs) {
  if (state.fd < 0) return;
  ::poll(nullptr, 0, settleMs);
  ::tcflush(state.fd, TCIFLUSH);
}

}  // namespace marcatto
