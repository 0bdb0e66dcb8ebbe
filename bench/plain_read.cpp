/*
 * Sums what read(2) returns while each block overwrites the last in buffer, until end of file or
 * an error.
 */
#include "plain_read.h"

#include <fcntl.h>
#include <unistd.h>

namespace marcatto::bench {

size_t plainRead(const std::string& path, std::vector<uint8_t>& buffer) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  size_t total = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  ::close(fd);
  return total;
}

}  // namespace marcatto::bench
