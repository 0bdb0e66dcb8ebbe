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

// Terminal bytes as a failure message shows them: ESC as "\e", other
// controls and bytes above ASCII as "\xNN".
inline std::string printable(std::string_view bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      s += "\\e";
    } else if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s;
}

// The bytes of an index stream: each combination's numbers (or a Ridotto's
// positions) ended by 0xFE, then the end mark 99.
inline std::string indexBytes(const std::vector<std::vector<int>>& combinations) {
  std::string bytes;
  for (const auto& c : combinations) {
    for (int n : c) bytes.push_back(static_cast<char>(n));
    bytes.push_back('\xFE');
  }
  bytes.push_back(99);
  return bytes;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace marcatto
