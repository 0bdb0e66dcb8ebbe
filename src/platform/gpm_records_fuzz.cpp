// Any bytes from gpm's socket, split anywhere: every event lies on the
// screen with known buttons, and the split never changes what comes out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/terminal_mouse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marcatto;
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 71;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  GpmRecordDecoder whole, split;
  std::vector<InputEvent> wholeOut, splitOut;
  whole.feed(bytes, wholeOut);
  for (size_t at = 0; at < bytes.size(); at += piece)
    split.feed(bytes.subspan(at, std::min(piece, bytes.size() - at)), splitOut);
  if (wholeOut != splitOut || wholeOut.size() != bytes.size() / GpmRecordDecoder::kRecordBytes) std::abort();
  for (const InputEvent& e : wholeOut) {
    if (e.kind != InputEvent::Kind::Mouse || e.column < 1 || e.column > 80 || e.row < 1 || e.row > 25 || e.buttons > 7)
      std::abort();
  }
  return 0;
}
