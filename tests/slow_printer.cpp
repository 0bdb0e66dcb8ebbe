// slow_printer FIFO FIRST STALL_MS OUT: a printer behind a FIFO that takes
// FIRST bytes, then none for STALL_MS milliseconds (-1: never again), then
// everything; what it takes is appended to OUT as it comes. Its pipe is
// shrunk to one page at once, so a writer feels the stall after a few
// thousand bytes instead of the usual 64 KiB. Ends when the writer closes.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: slow_printer FIFO FIRST STALL_MS OUT\n");
    return 2;
  }
  const long first = std::atol(argv[2]);
  const long stallMs = std::atol(argv[3]);
  // Non-blocking, so the pipe is shrunk before the writer can fill it.
  const int fifo = ::open(argv[1], O_RDONLY | O_NONBLOCK);
  const int out = ::open(argv[4], O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fifo < 0 || out < 0) {
    std::perror("slow_printer");
    return 1;
  }
  ::fcntl(fifo, F_SETPIPE_SZ, 4096);
  long taken = 0;
  bool writerSeen = false;
  char buffer[4096];
  for (;;) {
    long want = static_cast<long>(sizeof buffer);
    if (taken < first && first - taken < want) want = first - taken;
    if (taken == first && stallMs != 0) {
      if (stallMs < 0) {
        for (;;) ::pause();
      }
      ::usleep(static_cast<useconds_t>(stallMs) * 1000);
      taken = first + 1;  // the stall is over
    }
    const ssize_t n = ::read(fifo, buffer, static_cast<size_t>(want));
    if (n > 0) {
      writerSeen = true;
      if (::write(out, buffer, static_cast<size_t>(n)) != n) return 1;
      if (taken <= first) taken += n;
      continue;
    }
    if (n == 0 && writerSeen) return 0;  // the writer closed
    pollfd pfd{fifo, POLLIN, 0};
    ::poll(&pfd, 1, 10);  // no writer yet: no POLLIN to wait for
  }
}
