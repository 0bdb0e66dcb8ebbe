// Feeds terminal input in chunks of random size at advancing times and checks
// that every event is well-formed and that a second decoder, fed the same
// bytes one at a time at the same times, decodes exactly the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "platform/input_decoder.h"

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "input decoder invariant broken: %s\n", what);
    std::abort();
  }
}

void checkEvents(const std::vector<marcatto::InputEvent>& events) {
  for (const marcatto::InputEvent& e : events) {
    if (e.kind == marcatto::InputEvent::Kind::Key) {
      require(e.key >= 1 && e.key <= 511, "key code outside 1..511");
    } else {
      require(e.column >= 1 && e.column <= 80, "mouse column outside 1..80");
      require(e.row >= 1 && e.row <= 25, "mouse row outside 1..25");
      require(e.buttons <= 7, "unknown mouse button bits");
    }
  }
}

}  // namespace

// Layout: one byte of escape delay, then steps. Each step is a control byte
// (low four bits: chunk length, 0 = tick only; high four bits: time advance
// in 8 ms units) followed by the chunk.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int delay = data[0] % 120;
  marcatto::InputDecoder chunked(delay);
  marcatto::InputDecoder single(delay);
  std::vector<marcatto::InputEvent> chunkedOut;
  std::vector<marcatto::InputEvent> singleOut;
  uint64_t now = 1000;

  size_t i = 1;
  while (i < size) {
    const uint8_t control = data[i++];
    now += static_cast<uint64_t>(control >> 4) * 8;
    const size_t length = std::min<size_t>(control & 0x0F, size - i);
    if (length == 0) {
      chunked.tick(now, chunkedOut);
      single.tick(now, singleOut);
    } else {
      chunked.feed(std::span(data + i, length), now, chunkedOut);
      for (size_t k = 0; k < length; ++k) single.feed(std::span(data + i + k, 1), now, singleOut);
      i += length;
    }
    const std::optional<int> wait = chunked.msUntilDeadline(now);
    require(wait == single.msUntilDeadline(now), "deadline differs when split");
    require(!wait || (*wait >= 0 && *wait <= std::max(delay, 1)), "deadline outside 0..delay");
  }
  now += static_cast<uint64_t>(std::max(delay, 1));
  chunked.tick(now, chunkedOut);
  single.tick(now, singleOut);
  require(!chunked.msUntilDeadline(now), "sequence still pending after its deadline");

  checkEvents(chunkedOut);
  require(chunkedOut == singleOut, "events differ when fed byte by byte");
  return 0;
}
