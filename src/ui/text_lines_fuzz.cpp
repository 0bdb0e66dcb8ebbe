// Feeds arbitrary bytes, split into arbitrary blocks, to the help and error
// text readers: no line may exceed its limit and nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "ui/text_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marcatto;
  if (size == 0) return 0;
  // The first byte chooses the block size, so splits vary.
  const size_t block = 1 + data[0] % 97;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  TextLineSplitter splitter(kHelpLineChars);
  std::vector<std::string> lines;
  for (size_t i = 0; i < bytes.size(); i += block) {
    splitter.feed(bytes.subspan(i, std::min(block, bytes.size() - i)), lines);
  }
  splitter.finish(lines);
  size_t total = 0;
  for (const std::string& line : lines) {
    if (line.empty() || line.size() > kHelpLineChars) std::abort();
    total += line.size();
    TextLine row = helpRow(line);
    if (row.size() != 80) std::abort();
  }
  // Nothing is invented: the lines hold at most the input's bytes.
  if (total > bytes.size()) std::abort();
  return 0;
}
