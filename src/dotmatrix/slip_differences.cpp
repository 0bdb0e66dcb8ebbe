#include "dotmatrix/slip_differences.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace marcatto {
namespace {

size_t takeMask(uint64_t differing, size_t base, uint16_t* changed) {
  size_t n = 0;
  for (; differing != 0; differing &= differing - 1) {
    changed[n++] = static_cast<uint16_t>(base + static_cast<size_t>(__builtin_ctzll(differing)));
  }
  return n;
}

#if defined(__x86_64__)

[[gnu::target("avx2")]] __m256i sameWide(const uint8_t* a, const uint8_t* b) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
}

// The differing bytes of 64 at a time, one bit each.
[[gnu::target("avx2")]] uint64_t differingWide(const uint8_t* a, const uint8_t* b) {
  const uint64_t same = static_cast<uint32_t>(_mm256_movemask_epi8(sameWide(a, b))) |
                        uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(sameWide(a + 32, b + 32)))} << 32;
  return ~same;
}

// 256 bytes are looked at together, and only a stretch that differs is
// looked into: most of a slip is as it was.
[[gnu::target("avx2")]] size_t differencesWide(const uint8_t* a, const uint8_t* b, size_t begin, size_t end,
                                               uint16_t* changed) {
  constexpr size_t kStretch = 256;
  size_t n = 0;
  size_t k = begin;
  for (; k + kStretch <= end; k += kStretch) {
    __m256i same = sameWide(a + k, b + k);
    for (size_t q = 32; q < kStretch; q += 32) same = _mm256_and_si256(same, sameWide(a + k + q, b + k + q));
    if (_mm256_movemask_epi8(same) == -1) continue;
    for (size_t c = k; c < k + kStretch; c += 64) n += takeMask(differingWide(a + c, b + c), c, changed + n);
  }
  for (; k < end; k += 64) n += takeMask(differingWide(a + k, b + k), k, changed + n);
  return n;
}

size_t differencesNarrow(const uint8_t* a, const uint8_t* b, size_t begin, size_t end, uint16_t* changed) {
  size_t n = 0;
  for (size_t k = begin; k < end; k += 64) {
    uint64_t same = 0;
    for (size_t q = 0; q < 4; ++q) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k + 16 * q));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k + 16 * q));
      same |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))} << (16 * q);
    }
    if (same != ~uint64_t{0}) n += takeMask(~same, k, changed + n);
  }
  return n;
}

}  // namespace

DifferenceFinder differenceFinder() { return __builtin_cpu_supports("avx2") ? differencesWide : differencesNarrow; }

std::vector<DifferenceFinder> differenceFinders() {
  std::vector<DifferenceFinder> finders{differencesNarrow};
  if (__builtin_cpu_supports("avx2")) finders.push_back(differencesWide);
  return finders;
}
#else
size_t differencesNarrow(const uint8_t* a, const uint8_t* b, size_t begin, size_t end, uint16_t* changed) {
  size_t n = 0;
  for (size_t k = begin; k < end; k += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x == y) continue;
    for (size_t i = k; i < k + 8; ++i) {
      if (a[i] != b[i]) changed[n++] = static_cast<uint16_t>(i);
    }
  }
  return n;
}

}  // namespace

DifferenceFinder differenceFinder() { return differencesNarrow; }

std::vector<DifferenceFinder> differenceFinders() { return {differencesNarrow}; }
#endif

}  // namespace marcatto
