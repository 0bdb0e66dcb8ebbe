// Feeds what a terminal might send at start-up to the answer reader in
// chunks of random size, and checks that every palette colour taken is a
// well-formed rgb: name (it goes back to the terminal at exit) and that,
// where no string outgrows an answer's length, a second reader fed all
// at once reads the same answers and passes on the same input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/terminal_answers.h"

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "terminal answer invariant broken: %s\n", what);
    std::abort();
  }
}

bool wellFormed(const std::string& colour) {
  if (colour.rfind("rgb:", 0) != 0) return false;
  return std::all_of(colour.begin() + 4, colour.end(), [](char c) {
    return c == '/' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

}  // namespace

// Layout: steps, each a length byte (0-15 taken) followed by the chunk.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  marcatto::TerminalAnswerReader chunked, whole;
  std::string chunkedInput, wholeInput, all;
  size_t i = 0;
  while (i < size) {
    const size_t wanted = data[i] & 0x0F;
    ++i;
    const size_t length = std::min(wanted, size - i);
    const std::string_view chunk(reinterpret_cast<const char*>(data + i), length);
    chunked.feed(chunk, chunkedInput);
    all += chunk;
    i += length;
  }
  whole.feed(all, wholeInput);
  chunked.finish(chunkedInput);
  whole.finish(wholeInput);

  for (const auto& entry : chunked.answers().palette) require(!entry || wellFormed(*entry), "malformed colour kept");
  require(chunkedInput.size() <= all.size(), "more input passed on than came");
  if (all.size() <= 512) {
    require(chunkedInput == wholeInput, "input passed on differs when split");
    require(chunked.answers().palette == whole.answers().palette, "palette differs when split");
    require(chunked.answers().keepsDirectColour == whole.answers().keepsDirectColour, "DECRQSS differs when split");
    require(chunked.answers().claimsRgb == whole.answers().claimsRgb, "XTGETTCAP differs when split");
    require(chunked.answers().complete == whole.answers().complete, "completion differs when split");
  }
  return 0;
}
