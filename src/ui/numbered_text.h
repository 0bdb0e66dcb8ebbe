// A text of a fixed prefix, a number and a fixed suffix, for a number that
// mostly goes up by one from one use to the next (a print run's slip): the
// next number's digits are the last one's carried, not converted anew, and
// the prefix and suffix are not copied again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace marcatto {

class NumberedText {
 public:
  NumberedText(std::string_view prefix, std::string_view suffix);
  // The prefix, number as "%ld" writes it, and the suffix; it stays valid
  // until the next call.
  std::string_view show(int32_t number);
  // What the last show gave; empty before the first.
  std::string_view text() const { return {buffer_.data() + textBegin_, buffer_.size() - textBegin_}; }

 private:
  static constexpr size_t kMostDigits = 11;  // "-2147483648"
  void placePrefix();

  std::string prefix_;
  std::string buffer_;  // room for the prefix and the most digits, then the suffix
  size_t textBegin_;    // where the prefix starts; the buffer's end before the first show
  size_t digitsBegin_;  // the number's first digit, or its sign
  size_t digitsEnd_;    // where the suffix starts
  // The number whose digits are the last ones carried: one more than the
  // last shown when that was 0 or more; never an int32_t otherwise.
  static constexpr int64_t kNeverCarried = -1 - int64_t{INT32_MAX} - 1;
  int64_t carried_ = kNeverCarried;
};

}  // namespace marcatto
