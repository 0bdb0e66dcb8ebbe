// Archives come from other programs: any bytes must parse, within bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "numbers/number_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marcatto;
  const size_t n = size < kArchiveReadLimit ? size : kArchiveReadLimit;
  const int highest = size > 0 ? data[0] % 100 : kHighestNumber;
  NumberList marks;
  marks.fill(7);
  parseArchive({data, n}, marks, highest);
  for (int i = 0; i <= 90; ++i) {
    const int16_t m = marks[static_cast<size_t>(i)];
    if (i <= highest && m != 0 && (m != i || i == 0)) std::abort();
    if (i > highest && i <= 90 && m != 7) std::abort();
  }
  // What is written reads back as the same selection.
  NumberList again;
  const std::string text = archiveText(marks, highest);
  parseArchive({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, again, highest);
  for (int i = 1; i <= highest && i <= 90; ++i) {
    if ((again[static_cast<size_t>(i)] != 0) != (marks[static_cast<size_t>(i)] != 0)) std::abort();
  }
  return 0;
}
