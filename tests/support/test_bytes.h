// For tests: byte strings written and shown as hexadecimal.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace marcatto {

using Bytes = std::vector<uint8_t>;

// "1B 40 ..." -> bytes; '#' starts a comment that runs to the end of the line.
inline Bytes hex(std::string_view text) {
  Bytes out;
  int high = -1;
  bool comment = false;
  for (char ch : text) {
    if (ch == '\n') comment = false;
    if (comment || std::isspace(static_cast<unsigned char>(ch))) continue;
    if (ch == '#') {
      comment = true;
      continue;
    }
    int digit = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::toupper(ch) - 'A' + 10;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  return out;
}

// "1B 40 ...": what a failed comparison prints.
inline std::string show(const Bytes& bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    char cell[4];
    std::snprintf(cell, sizeof cell, "%02X ", b);
    out += cell;
  }
  return out;
}

inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace marcatto
