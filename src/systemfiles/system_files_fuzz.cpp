// Arbitrary bytes as a Ridotto header, a Condizionato header and an index
// stream: nothing may read out of bounds, a parsed header must survive its
// own encoding, and the stream must give the same combinations however the
// file hands out its bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "systemfiles/system_files.h"

namespace marcatto {
namespace {

// Hands out borrowed bytes in pieces of at most `chunk`. It keeps only a span, so the fuzzer's
// buffer must outlive it, and `chunk` must be at least 1, since a read of 0 bytes counts as the
// end of the file.
class FuzzFile : public InputFile {
 public:
  FuzzFile(std::span<const uint8_t> bytes, size_t chunk) : bytes_(bytes), chunk_(chunk) {}
  size_t read(std::span<uint8_t> buffer) override {
    // `pos_` grows only by `n`, which is bounded by the bytes left, so the subtraction cannot wrap
    // below zero.
    size_t n = std::min({buffer.size(), chunk_, bytes_.size() - pos_});
    if (n > 0) std::memcpy(buffer.data(), bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  bool failed() const override { return false; }
  uint64_t size() const override { return bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  size_t chunk_;
  size_t pos_ = 0;
};

// A trap stops the process in builds with NDEBUG too, where an assert would vanish, so the fuzzer
// keeps the input that broke the rule.
void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool sameRidotto(const RidottoHeader& a, const RidottoHeader& b) {
  return a.producerText.view() == b.producerText.view() && a.dateText.view() == b.dateText.view() &&
         a.guarantee == b.guarantee && a.coverage == b.coverage && a.numbersCount == b.numbersCount &&
         a.combinationCount == b.combinationCount;
}

bool sameCondizionato(const CondizionatoHeader& a, const CondizionatoHeader& b) {
  return a.producerText.view() == b.producerText.view() && a.dateText.view() == b.dateText.view() &&
         a.combinationCount == b.combinationCount && a.numbers == b.numbers && a.numbersCount == b.numbersCount;
}

std::vector<Combination> readAll(std::span<const uint8_t> bytes, size_t chunk) {
  CombinationStream stream(std::make_unique<FuzzFile>(bytes, chunk));
  std::vector<Combination> out;
  Combination c;
  for (int n; (n = stream.readCombination(c)) >= 0;) {
    check(n == c.count && n <= kMaxCombinationNumbers);
    check(n >= 1);  // the first byte is always a number
    // Starts at 1 because the first byte may itself be 0xFE; a later 0xFE would have ended the
    // combination.
    for (int i = 1; i < n; ++i) check(c.numbers[i] != kCombinationEnd);
    out.push_back(c);
  }
  check(stream.readCombination(c) == -1);
  return out;
}

}  // namespace
}  // namespace marcatto

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marcatto;
  std::span<const uint8_t> bytes(data, size);

  RidottoHeader ridotto = parseRidottoHeader(bytes);
  // Compares parsed with parsed, not bytes with bytes: the unused bytes and whatever follows a
  // text's terminator do not survive encoding.
  check(sameRidotto(parseRidottoHeader(encodeRidottoHeader(ridotto)), ridotto));
  CondizionatoHeader condizionato = parseCondizionatoHeader(bytes);
  check(sameCondizionato(parseCondizionatoHeader(encodeCondizionatoHeader(condizionato)), condizionato));
  OpenSystem system;
  std::array<int16_t, 91> chosen{};
  takeCondizionatoHeader(system, condizionato, chosen);
  for (int16_t v : chosen) check(v >= 0 && v <= 90);

  std::vector<Combination> whole = readAll(bytes, SIZE_MAX);
  // The piece size is 1 to 7, so reads split combinations: a first byte of 9 gives 1 + 9 % 7 = 3.
  // An empty input has no `data[0]` to look at.
  std::vector<Combination> pieces = readAll(bytes, size == 0 ? 1 : 1 + data[0] % 7);
  check(whole.size() == pieces.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    check(whole[i].count == pieces[i].count && whole[i].numbers == pieces[i].numbers);
  }
  FuzzFile file(bytes, SIZE_MAX);
  // Each combination returned used up one terminator, but the count may be higher: it also takes
  // 0xFE bytes after the marker 99 and those read as a first number.
  check(whole.size() <= static_cast<size_t>(countTerminators(file)));

  for (Combination c : whole) {
    mapRidottoPositions(c, chosen);
    // Holds for all positions 0-255, because the entries of `chosen` were limited to 0-90 above
    // and a position past them maps to 0.
    for (int i = 0; i < c.count; ++i) check(c.numbers[i] <= 90);
  }
  return 0;
}
