#include "preview_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace marcatto {
namespace {

void setBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Waits for the first byte (or the writer's end) on a FIFO: true when
// something came within waitMs.
bool writerCame(int fd, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&p, 1, waitMs);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return true;  // the read will say what is wrong
  }
}

}  // namespace

std::unique_ptr<PreviewInput> PreviewInput::open(const std::string& path, int waitMs, std::string& why) {
  const bool standardInput = path == "-" || path == "/dev/stdin";
  int fd = 0;
  if (!standardInput) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      why = std::strerror(errno);
      return nullptr;
    }
  }
  std::unique_ptr<PreviewInput> input(new PreviewInput(fd, !standardInput));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    why = "e' una cartella";
    return nullptr;
  }
  // Standard input is read as it comes: whoever pipes into it is there.
  if (!standardInput && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) && !writerCame(fd, waitMs)) {
    why = "nessuno scrive nella FIFO (attesi " + std::to_string(waitMs / 1000) + " secondi)";
    return nullptr;
  }
  if (!standardInput) setBlocking(fd);
  return input;
}

PreviewInput::~PreviewInput() {
  if (owned_) ::close(fd_);
}

size_t PreviewInput::readFd(uint8_t* to, size_t n) {
  if (failed_) return 0;
  for (;;) {
    const ssize_t got = ::read(fd_, to, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Standard input left non-blocking by whoever started us.
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    failed_ = true;
    return 0;
  }
}

std::span<const uint8_t> PreviewInput::peek(size_t n) {
  // A pipe may hand the first bytes over one at a time.
  while (sniffed_.size() < n) {
    const size_t had = sniffed_.size();
    sniffed_.resize(n);
    const size_t got = readFd(sniffed_.data() + had, n - had);
    sniffed_.resize(had + got);
    if (got == 0) break;
  }
  return std::span<const uint8_t>(sniffed_).first(std::min(n, sniffed_.size()));
}

size_t PreviewInput::read(std::span<uint8_t> buffer) {
  if (sniffedAt_ < sniffed_.size()) {
    const size_t n = std::min(buffer.size(), sniffed_.size() - sniffedAt_);
    std::memcpy(buffer.data(), sniffed_.data() + sniffedAt_, n);
    sniffedAt_ += n;
    return n;
  }
  return readFd(buffer.data(), buffer.size());
}

}  // namespace marcatto
