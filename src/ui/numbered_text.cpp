/*
 * Keeps the digits right-aligned against a suffix that stays put, and moves the prefix up to them
 * when their count changes or the number jumps.
 */
#include "ui/numbered_text.h"

#include <charconv>
#include <cstring>

namespace marcatto {

NumberedText::NumberedText(std::string_view prefix, std::string_view suffix)
    : prefix_(prefix),
      buffer_(prefix.size() + kMostDigits, ' '),
      digitsBegin_(buffer_.size()),
      digitsEnd_(buffer_.size()) {
  buffer_.append(suffix);
  textBegin_ = buffer_.size();
}

void NumberedText::placePrefix() {
  textBegin_ = digitsBegin_ - prefix_.size();
  std::memcpy(buffer_.data() + textBegin_, prefix_.data(), prefix_.size());
}

std::string_view NumberedText::show(int32_t number) {
  char* const digits = buffer_.data();
  if (number == carried_) {
    // From 199 to 200: both nines become 0, then the 1 before them becomes 2.
    size_t at = digitsEnd_;
    while (at > digitsBegin_ && digits[at - 1] == '9') digits[--at] = '0';
    if (at > digitsBegin_) {
      ++digits[at - 1];
    } else {  // 9...9 + 1: one digit more, and the prefix one place on
      digits[--digitsBegin_] = '1';
      placePrefix();
    }
  } else {
    char text[kMostDigits];
    const size_t length = static_cast<size_t>(std::to_chars(text, text + sizeof text, number).ptr - text);
    digitsBegin_ = digitsEnd_ - length;
    std::memcpy(digits + digitsBegin_, text, length);
    placePrefix();
  }
  // Added in 64 bits, so INT32_MAX + 1 matches no number; after a negative one the digits are
  // converted anew.
  carried_ = number >= 0 ? int64_t{number} + 1 : kNeverCarried;
  return text();
}

}  // namespace marcatto
