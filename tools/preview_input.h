// Where marcatto-preview reads its bytes from: a file, a pipe, standard
// input ("-" or /dev/stdin) or a FIFO, read once from the start in blocks.
// The first bytes, looked at to tell the serial line from the printer
// stream, are kept and handed out again first: nothing is read twice, so a
// pipe loses no byte. A FIFO is opened without waiting for a writer; its
// first bytes are then waited for at most a given time, so a FIFO nobody
// writes to is said, not waited on for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace marcatto {

class PreviewInput {
 public:
  // Opens `path` ("-" and "/dev/stdin": the standard input). nullptr with
  // `why` in Italian when it cannot be opened, or when it is a FIFO (or a
  // pipe given by name) and nothing came within waitMs milliseconds.
  static std::unique_ptr<PreviewInput> open(const std::string& path, int waitMs, std::string& why);
  ~PreviewInput();
  PreviewInput(const PreviewInput&) = delete;
  PreviewInput& operator=(const PreviewInput&) = delete;

  // The first n bytes (fewer at the end of the stream), read as needed and
  // kept for read().
  std::span<const uint8_t> peek(size_t n);
  // The next bytes, up to buffer.size(); 0 at the end or after an error.
  size_t read(std::span<uint8_t> buffer);
  // True once a read failed (as opposed to reaching the end).
  bool failed() const { return failed_; }

 private:
  PreviewInput(int fd, bool owned) : fd_(fd), owned_(owned) {}
  size_t readFd(uint8_t* to, size_t n);

  int fd_;
  bool owned_;
  bool failed_ = false;
  std::vector<uint8_t> sniffed_;  // read by peek, not yet handed out
  size_t sniffedAt_ = 0;
};

}  // namespace marcatto
