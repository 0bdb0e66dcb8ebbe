// Little-endian integers at explicit offsets of a byte buffer, as the DOS
// files of the program store them. Header-only and pure.
#pragma once

#include <cstdint>

namespace marcatto {

inline int16_t load16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

inline int32_t load32(const uint8_t* p) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | p[i];
  return static_cast<int32_t>(u);
}

inline void store16(uint8_t* p, int16_t v) {
  auto u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}

inline void store32(uint8_t* p, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace marcatto
