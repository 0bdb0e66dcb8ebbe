// Any text, and any command line, given to the system-file writer: it either
// refuses with a message and no files, or makes files that the program
// reads back as exactly the combinations of the text, each within its
// range, with a header that agrees with them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system_writer_core.h"

namespace marcatto {
namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

class BytesFile : public InputFile {
 public:
  explicit BytesFile(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t read(std::span<uint8_t> buffer) override {
    const size_t n = std::min(buffer.size(), bytes_.size() - pos_);
    if (n > 0) std::memcpy(buffer.data(), bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  bool failed() const override { return false; }
  uint64_t size() const override { return bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

void checkMessage(const std::string& message) {
  for (char c : message) require(c >= 0x20 && c < 0x7F);  // escapedBytes quotes what is not
}

void checkBuilt(const WriterOptions& options, const WriterResult& r) {
  require(r.files.size() == systemFileExtensions(options).size());
  require(r.combinationCount >= 1);
  const SystemFileBytes& index = r.files[0];
  require(!index.bytes.empty() && index.bytes.back() == kStreamEnd);
  CombinationStream stream(std::make_unique<BytesFile>(index.bytes));
  Combination c;
  int32_t read = 0;
  for (int n; (n = stream.readCombination(c)) >= 0; ++read) {
    require(n >= 1 && n <= kMaxCombinationNumbers);
    if (options.type == kCondotto) require(n == options.perSlip);
    for (int i = 0; i < n; ++i) {
      if (options.type == kRidotto) {
        require(c.numbers[i] < options.numbersCount);
      } else {
        require(c.numbers[i] >= 1 && c.numbers[i] <= 90);
      }
      for (int k = 0; k < i; ++k) require(c.numbers[k] != c.numbers[i]);
    }
  }
  require(read == r.combinationCount);
  if (r.files.size() < 2) return;
  const std::vector<uint8_t>& header = r.files[1].bytes;
  if (options.type == kRidotto) {
    const RidottoHeader h = parseRidottoHeader(header);
    require(h.combinationCount == r.combinationCount && h.numbersCount == options.numbersCount);
  } else {
    const CondizionatoHeader h = parseCondizionatoHeader(header);
    require(h.combinationCount == r.combinationCount);
  }
}

}  // namespace
}  // namespace marcatto

// Layout: type, guarantee, coverage, numbersCount, perSlip, a count of
// header numbers and that many numbers, then the text. The same text, cut
// at NUL bytes, is also a command line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marcatto;
  if (size < 6) return 0;
  WriterOptions options;
  options.type = static_cast<SystemType>(data[0] % 8);
  options.guarantee = data[1] % 12;
  options.coverage = data[2] % 4;
  options.numbersCount = data[3] % 100;
  options.perSlip = data[4] % 13;
  size_t at = 6;
  for (size_t i = 0; i < data[5] % 16 && at < size; ++i) options.headerNumbers.push_back(data[at++] % 96);
  options.date = "25/12/2026";
  const std::string_view text(reinterpret_cast<const char*>(data + at), size - at);

  const WriterResult r = buildSystemFiles(options, text);
  if (r.error.empty()) {
    require(checkWriterOptions(options).empty());
    checkBuilt(options, r);
  } else {
    require(r.files.empty());
    checkMessage(r.error);
  }

  std::vector<std::string_view> arguments;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\0', start), text.size());
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
    if (arguments.size() > 32) break;
  }
  const WriterCommand command = parseWriterCommand(arguments);
  if (command.error.empty() && !command.help) {
    require(checkWriterOptions(command.options).empty());
    require(isDos83Name(command.name) && command.name.find('.') == std::string::npos);
    require(!command.folder.empty());
  } else {
    checkMessage(command.error);
  }
  return 0;
}
