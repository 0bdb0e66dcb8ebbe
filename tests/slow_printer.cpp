// slow_printer FIFO FIRST OUT: a printer behind a FIFO that takes FIRST
// bytes, then none until it is sent SIGUSR1 (the paper is back), then
// everything; what it takes is appended to OUT as it comes. Its pipe is
// shrunk to one page at once, so a writer feels the stall after a few
// thousand bytes instead of the usual 64 KiB. It holds the FIFO open for
// writing too, as a printer stays there while the program closes and opens
// its port again; it ends when it is killed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: slow_printer FIFO FIRST OUT\n");
    return 2;
  }
  const long first = std::atol(argv[2]);
  // SIGUSR1 is taken with sigwait, never by a handler.
  sigset_t resume;
  sigemptyset(&resume);
  sigaddset(&resume, SIGUSR1);
  sigprocmask(SIG_BLOCK, &resume, nullptr);
  // Non-blocking, so the pipe is shrunk before the writer can fill it.
  const int fifo = ::open(argv[1], O_RDONLY | O_NONBLOCK);
  const int out = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fifo < 0 || out < 0) {
    std::perror("slow_printer");
    return 1;
  }
  ::fcntl(fifo, F_SETPIPE_SZ, 4096);
  if (::open(argv[1], O_WRONLY | O_NONBLOCK) < 0) {  // kept open: read never ends for want of a writer
    std::perror("slow_printer");
    return 1;
  }
  long taken = 0;
  bool resumed = false;
  char buffer[4096];
  for (;;) {
    long want = static_cast<long>(sizeof buffer);
    if (!resumed && first - taken < want) want = first - taken;
    if (!resumed && taken == first) {
      int signal = 0;
      sigwait(&resume, &signal);
      resumed = true;
    }
    const ssize_t n = ::read(fifo, buffer, static_cast<size_t>(want));
    if (n > 0) {
      if (::write(out, buffer, static_cast<size_t>(n)) != n) return 1;
      taken += n;
      continue;
    }
    pollfd pfd{fifo, POLLIN, 0};
    ::poll(&pfd, 1, -1);
  }
}
