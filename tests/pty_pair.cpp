// pty_pair OUT: a pseudo-terminal whose slave stands for a serial port in
// the end-to-end tests. Prints the slave's path on a line of its own, then
// appends every byte that arrives on the master to the file OUT until
// SIGTERM or SIGINT, when it takes what is still on its way (until the line
// has been quiet for 200 ms) and ends with status 0.
// The slave is left in the state a new pty starts in (cooked, 38400 baud,
// one stop bit, output processing on), so a program has to set the line
// itself; this process keeps the slave open, so the line keeps what the
// program set after the program closes it, and the master never sees a hang-up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kQuietMs = 200;

int fail(const char* what) {
  std::fprintf(stderr, "pty_pair: %s: %s\n", what, std::strerror(errno));
  return 1;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Moves what the master has to the file; false on a read or write error.
// With the master non-blocking, it stops when nothing more is waiting.
bool copyWaiting(int master, int out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      if (!writeAll(out, buffer, static_cast<size_t>(n))) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pty_pair <output-file>\n");
    return 2;
  }
  int out = ::open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return fail(argv[1]);

  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return fail("posix_openpt");
  const char* slavePath = ::ptsname(master);
  if (!slavePath) return fail("ptsname");
  int slave = ::open(slavePath, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return fail(slavePath);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  if (::sigprocmask(SIG_BLOCK, &stop, nullptr) != 0) return fail("sigprocmask");
  int signals = ::signalfd(-1, &stop, SFD_CLOEXEC);
  if (signals < 0) return fail("signalfd");

  std::printf("%s\n", slavePath);
  std::fflush(stdout);

  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {signals, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return fail("poll");
    }
    if ((fds[0].revents & POLLIN) && !copyWaiting(master, out)) return fail("copy");
    if (fds[1].revents & POLLIN) {
      // The kernel hands a slave's writes to the master a little later:
      // what the program wrote just before the signal may still be coming.
      pollfd last{master, POLLIN, 0};
      while (::poll(&last, 1, kQuietMs) > 0) {
        if (!copyWaiting(master, out)) return fail("copy");
      }
      ::close(slave);
      return ::close(out) == 0 ? 0 : fail("close");
    }
  }
}
