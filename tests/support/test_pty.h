// For tests: a pseudo-terminal pair whose slave stands for a serial port or
// a printer device, and whose master reads back what reached the line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace marcatto {

struct TestPty {
  TestPty() {
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~TestPty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  TestPty(const TestPty&) = delete;
  TestPty& operator=(const TestPty&) = delete;

  // What has arrived, until the line stays quiet for 200 ms.
  std::string drain() const {
    std::string got;
    char buffer[4096];
    for (;;) {
      pollfd pfd{master, POLLIN, 0};
      if (::poll(&pfd, 1, 200) <= 0) return got;
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) return got;
      got.append(buffer, static_cast<size_t>(n));
    }
  }

  int master = -1, slave = -1;
  char name[256] = {};
};

}  // namespace marcatto
