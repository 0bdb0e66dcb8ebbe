#include "slip_reading.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marcatto {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kMark = 0xDF;

// The first byte from i on that is not a space, or n: eight bytes a step.
size_t skipSpaces(const uint8_t* data, size_t i, size_t n) {
  constexpr uint64_t kSpaces = 0x2020202020202020ull;
  while (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    const uint64_t differ = word ^ kSpaces;
    if (differ != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ);
      return i + static_cast<size_t>(bit / 8);
    }
    i += 8;
  }
  while (i < n && data[i] == kSpace) ++i;
  return i;
}

// The kinds of 64 bytes that the scan tells apart, a bit for each byte,
// bit 0 the first.
struct ByteKinds {
  uint64_t spaces = 0;
  uint64_t escapes = 0;
  uint64_t lineFeeds = 0;
  uint64_t printed = 0;  // above the space: characters and marks
};

[[gnu::always_inline]] inline ByteKinds byteKindsPlain(const uint8_t* data) {
  ByteKinds found;
#if defined(__SSE2__)
  const __m128i spaces = _mm_set1_epi8(' ');
  const __m128i escapes = _mm_set1_epi8(static_cast<char>(kEsc));
  const __m128i lineFeeds = _mm_set1_epi8(static_cast<char>(kLineFeed));
  const __m128i abovePrinted = _mm_set1_epi8(kSpace + 1);
  const auto bits = [](__m128i v) { return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v))); };
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * q));
    found.spaces |= bits(_mm_cmpeq_epi8(v, spaces)) << (16 * q);
    found.escapes |= bits(_mm_cmpeq_epi8(v, escapes)) << (16 * q);
    found.lineFeeds |= bits(_mm_cmpeq_epi8(v, lineFeeds)) << (16 * q);
    found.printed |= bits(_mm_cmpeq_epi8(_mm_max_epu8(v, abovePrinted), v)) << (16 * q);
  }
#else
  for (int k = 0; k < 64; ++k) {
    found.spaces |= static_cast<uint64_t>(data[k] == kSpace) << k;
    found.escapes |= static_cast<uint64_t>(data[k] == kEsc) << k;
    found.lineFeeds |= static_cast<uint64_t>(data[k] == kLineFeed) << k;
    found.printed |= static_cast<uint64_t>(data[k] > kSpace) << k;
  }
#endif
  return found;
}

// The set bits: without the popcnt instruction std::popcount is a call.
inline int bitCountPlain(uint64_t x) {
  x -= x >> 1 & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + (x >> 2 & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>(x * 0x0101010101010101ull >> 56);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MARCATTO_WIDE_SCAN 1
#define MARCATTO_WIDE_TARGET "avx2,popcnt,bmi,bmi2"
// The same in 32-byte steps, on the processors that have them.
[[gnu::target(MARCATTO_WIDE_TARGET)]] inline uint64_t bits(__m256i lowMatch, __m256i highMatch) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(lowMatch)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(highMatch))) << 32;
}

[[gnu::target(MARCATTO_WIDE_TARGET)]] inline ByteKinds byteKindsWide(const uint8_t* data) {
  const __m256i spaces = _mm256_set1_epi8(' ');
  const __m256i escapes = _mm256_set1_epi8(static_cast<char>(kEsc));
  const __m256i lineFeeds = _mm256_set1_epi8(static_cast<char>(kLineFeed));
  const __m256i abovePrinted = _mm256_set1_epi8(kSpace + 1);
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
  return {bits(_mm256_cmpeq_epi8(low, spaces), _mm256_cmpeq_epi8(high, spaces)),
          bits(_mm256_cmpeq_epi8(low, escapes), _mm256_cmpeq_epi8(high, escapes)),
          bits(_mm256_cmpeq_epi8(low, lineFeeds), _mm256_cmpeq_epi8(high, lineFeeds)),
          bits(_mm256_cmpeq_epi8(_mm256_max_epu8(low, abovePrinted), low),
               _mm256_cmpeq_epi8(_mm256_max_epu8(high, abovePrinted), high))};
}

// Looked up when the first reader is made, maybe before the processor's
// features were looked up for others: so looked up here first.
ScanWidth widestScan() {
  __builtin_cpu_init();
  const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                    __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return wide ? ScanWidth::kWide : ScanWidth::kPlain;
}
#else
ScanWidth widestScan() { return ScanWidth::kPlain; }
#endif

// Whether the (at least two) bytes at data begin a printer code other than
// a line feed or ESC SP: the set-up, a form feed, a paper feed; those go
// byte by byte, without the 64-byte scan around them.
inline bool startsCode(const uint8_t* data) {
  return data[0] < kSpace && data[0] != kLineFeed && (data[0] != kEsc || data[1] != kSpace);
}

// The set-up a slip opens with: ESC @ ESC M ESC E ESC l n ESC J|j n ESC 8|9.
constexpr size_t kUsualHead = 14;
inline bool isUsualHead(const uint8_t* p) {
  return p[0] == kEsc && p[1] == '@' && p[2] == kEsc && p[3] == 'M' && p[4] == kEsc && p[5] == 'E' && p[6] == kEsc &&
         p[7] == 'l' && p[9] == kEsc && (p[10] == 'J' || p[10] == 'j') && p[12] == kEsc && (p[13] == '8' || p[13] == '9');
}

// The bits below bit k, k 0-64.
constexpr uint64_t bitsBelow(int k) { return k >= 64 ? ~0ull : (1ull << k) - 1; }

std::string hexByte(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

// Inside a stretch the spaces only count along the line (a character's
// column is its offset less the line's base), so only the other bytes are
// looked at: 64 bytes at a time, a bit for each byte of each kind.
// Characters, line feeds, ESC SP and the body's ESC E / ESC F / ESC J are
// read here, window after window, line by line: a character's column is
// the column of the window's first byte on its line, plus its place in the
// window, less three for each ESC SP before it on the line. Anything else
// stops the scan (`slow`) for handleByte. Returns where the next byte is.
template <bool kSlip, ScanWidth kWidth>
[[gnu::always_inline]] inline size_t DotMatrixReader::scanWindows(const uint8_t* data, size_t i, size_t n, size_t base,
                                                                  bool& slow) {
  // Only the state every character touches is kept in registers, as few
  // values as can be: the column of the window's first byte stands for
  // the line's base (lineBase_ = base + i - start, modulo 2^64).
  size_t start = base + i - lineBase_;
  int lineCount = lineCount_;
  size_t glyphsKept = glyphsKept_;
  const uint8_t* window = data + i;
  // The lines' layout too: a character stored is a byte, which the
  // compiler must take to change any member it could.
  size_t linesKept = linesKept_;
  uint64_t feedLines = feedLines_;
  uint64_t widenedLeads = widenedLeads_;
  Line line = line_;
  const auto endLine = [&](size_t width) __attribute__((always_inline)) {
    if (linesKept < kLinesKept) {
      widths_[linesKept] = static_cast<int32_t>(std::min<size_t>(width, 1u << 20));
      if (line.feedBefore | line.widenedLead) {  // a few lines of a slip
        feedLines |= static_cast<uint64_t>(line.feedBefore) << linesKept;
        widenedLeads |= static_cast<uint64_t>(line.widenedLead) << linesKept;
      }
      ++linesKept;
    }
    line.feedBefore = false;
    line.widenedLead = false;
    line.spacings = 0;
  };
  // The helpers below are inlined into each scan, where the wide one has
  // the popcnt instruction.
  const auto bitCount = [](uint64_t x) __attribute__((always_inline)) {
    if constexpr (kWidth != ScanWidth::kPlain) return __builtin_popcountll(x);
    return bitCountPlain(x);
  };
  // The characters among `glyphs`, all on the line being printed, with the
  // ESC SP among `widening` that lie before them.
  const auto characters = [&](uint64_t glyphs, uint64_t widening) __attribute__((always_inline)) {
    if constexpr (kSlip) {
      if (glyphs == 0) return;
      // Room for every character of the window, and columns and lines that
      // fit the record: then nothing to check for each. (A character never
      // lies before its line's base: the base moves only over bytes read.)
      const bool roomy = glyphsKept + 64 <= kGlyphsKept && lineCount < 0xFFFF &&
                         static_cast<ptrdiff_t>(start) < 0xFFFF - 64;
      for (; glyphs != 0; glyphs &= glyphs - 1) {
        const int k = std::countr_zero(glyphs);
        const size_t column =
            start + static_cast<size_t>(k) - static_cast<size_t>(3 * bitCount(widening & ((1ull << k) - 1)));
        if (roomy || ((glyphsKept < kGlyphsKept) & (column < 0xFFFF) & (lineCount < 0xFFFF))) {
          glyphs_[glyphsKept++] = {static_cast<uint16_t>(lineCount), static_cast<uint16_t>(column), window[k]};
        } else {
          ++glyphsDropped_;
        }
      }
    } else {
      text_ = text_ || glyphs != 0;
      for (; glyphs != 0 && !printing_; glyphs &= glyphs - 1) printing_ = window[std::countr_zero(glyphs)] == kMark;
    }
  };
  // The ESC SP among `widening`, all on the line being printed: each moves
  // the line's base three bytes on; the line keeps where its first two fell
  // and the second's value.
  const auto widen = [&](uint64_t widening) __attribute__((always_inline)) {
    if (widening == 0) return;
    if constexpr (!kSlip) printing_ = true;
    for (; line.spacings < 2 && widening != 0; widening &= widening - 1) {
      const auto at = static_cast<size_t>(std::countr_zero(widening));
      line.spacing(static_cast<int>(std::min<size_t>(start + at, 1u << 20)), window[at + 2]);
      start -= 3;
    }
    const int more = bitCount(widening);
    line.spacings += more;
    start -= static_cast<size_t>(3 * more);
  };
  // The characters, line feeds and ESC SP of the window, line by line.
  const auto lines = [&](uint64_t glyphs, uint64_t feeds, uint64_t widening) __attribute__((always_inline)) {
    for (; feeds != 0; feeds &= feeds - 1) {
      const int at = std::countr_zero(feeds);
      const uint64_t before = (1ull << at) - 1;
      if (((glyphs | widening) & before) != 0) {  // not a line of spaces only
        characters(glyphs & before, widening & before);
        widen(widening & before);
        glyphs &= ~before;
        widening &= ~before;
      }
      endLine(start + static_cast<size_t>(at));
      ++lineCount;
      start = ~static_cast<size_t>(at);  // the next byte is the new line's column 0
    }
    characters(glyphs, widening);
    widen(widening);
  };
  while (!slow && i + 64 <= n) {
    ByteKinds kinds;
#if defined(MARCATTO_WIDE_SCAN)
    if constexpr (kWidth == ScanWidth::kWide) {
      kinds = byteKindsWide(window);
    } else {
      kinds = byteKindsPlain(window);
    }
#else
    kinds = byteKindsPlain(window);
#endif
    // ESC SP, its value two bytes on and not to be read as anything else;
    // from a value that is itself the ESC of an ESC SP on, and an ESC SP
    // whose value lies past the bytes fed, handleByte reads.
    uint64_t widening = kinds.escapes & kinds.spaces >> 1;
    const uint64_t chained = widening & (widening >> 2 | (i + 64 < n ? 0 : 1ull << 62));
    if (chained != 0) widening &= bitsBelow(std::countr_zero(chained));
    const uint64_t read = ~kinds.spaces & ~widening & ~(widening << 2);
    uint64_t glyphs = kinds.printed & read;
    uint64_t feeds = kinds.lineFeeds & read;
    uint64_t codes = read & ~glyphs & ~feeds;
    size_t step = (widening >> 62 & 1) != 0 ? 65 : 64;  // a value past the window
    if (codes != 0) {
      const uint64_t allWidening = widening;
      do {
        const int k = std::countr_zero(codes);
        const uint64_t before = (1ull << k) - 1;
        lines(glyphs & before, feeds & before, widening & before);
        glyphs &= ~before;
        feeds &= ~before;
        widening &= ~before;
        codes &= codes - 1;
        const size_t at = i + static_cast<size_t>(k);
        // An ESC command of `bytes` bytes at k: the bytes after its ESC are
        // read as nothing else.
        auto takeCommand = [&](int bytes) {
          start -= static_cast<size_t>(bytes);
          if constexpr (!kSlip) printing_ = true;
          const uint64_t command = ~((((1ull << (bytes - 1)) - 1) << 1) << k);
          glyphs &= command;
          feeds &= command;
          codes &= command;
          step = std::max<size_t>(step, static_cast<size_t>(k + bytes));
        };
        if (data[at] == kEsc && headDone_ && at + 1 < n && (data[at + 1] == 'E' || data[at + 1] == 'F')) {
          takeCommand(2);
        } else if (data[at] == kEsc && headDone_ && at + 2 < n && (data[at + 1] == 'J' || data[at + 1] == 'j') &&
                   start + static_cast<size_t>(k) == 0 && ((allWidening >> 2) >> k & 1) == 0) {
          // A paper feed before the line's first character; its value is
          // read as nothing else (nor as the ESC of an ESC SP: left above).
          line.feedBefore = true;
          takeCommand(3);
        } else {
          step = static_cast<size_t>(k);
          slow = true;
          break;
        }
      } while (codes != 0);
    }
    if (!slow) lines(glyphs, feeds, widening);
    i += step;
    window += step;
    start += step;
  }
  lineBase_ = base + i - start;
  lineCount_ = lineCount;
  glyphsKept_ = glyphsKept;
  linesKept_ = linesKept;
  feedLines_ = feedLines;
  widenedLeads_ = widenedLeads;
  line_ = line;
  return i;
}

#if defined(MARCATTO_WIDE_SCAN)
[[gnu::target(MARCATTO_WIDE_TARGET)]] size_t DotMatrixReader::scanWide(const uint8_t* data, size_t i, size_t n,
                                                                      size_t base, bool& slow) {
  return slip_ ? scanWindows<true, ScanWidth::kWide>(data, i, n, base, slow)
               : scanWindows<false, ScanWidth::kWide>(data, i, n, base, slow);
}
#endif

size_t DotMatrixReader::scanPlain(const uint8_t* data, size_t i, size_t n, size_t base, bool& slow) {
  return slip_ ? scanWindows<true, ScanWidth::kPlain>(data, i, n, base, slow)
               : scanWindows<false, ScanWidth::kPlain>(data, i, n, base, slow);
}

ScanWidth DotMatrixReader::widest() {
  static const ScanWidth width = widestScan();
  return width;
}

void DotMatrixReader::narrowScan(ScanWidth width) { scanWidth_ = std::min(width, widest()); }

// Read at once, as handleByte would read it byte by byte.
void DotMatrixReader::usualHead(size_t offset, const uint8_t* head) {
  handleByte(offset, kEsc);
  handleByte(offset + 1, '@');
  for (const uint8_t command : {uint8_t{'M'}, uint8_t{'E'}, uint8_t{'l'}, head[10], head[13]}) noteHead(command);
  headDone_ = true;
  printing_ = true;
  command_ = head[10];
  escapeOffset_ = offset + 12;
  lineBase_ = offset + kUsualHead;
}

[[gnu::always_inline]] inline void DotMatrixReader::handleByte(size_t offset, uint8_t byte) {
  if (!open_) startStretch(offset, false);
  switch (state_) {
    case State::kEscape:
      escape(offset, byte);
      return;
    case State::kArgument:
      argument(byte);
      return;
    case State::kText:
      break;
  }
  switch (byte) {
    case kEsc:
      state_ = State::kEscape;
      escapeOffset_ = offset;
      ++lineBase_;
      return;
    case kLineFeed:
      lineFeed(offset);
      return;
    case kCarriageReturn:
      if (offset > lineBase_) problem("ritorno carrello a meta' riga al byte " + std::to_string(offset) +
                                      ": i caratteri dopo si sovrappongono");
      lineBase_ = offset + 1;
      return;
    case kFormFeed:
      if (slip_) {
        if (offset > lineBase_) problem("ultima riga senza a capo");
        endStretch(offset + 1);
      } else {
        lineBase_ = offset + 1;
      }
      return;
    default:
      break;
  }
  if (byte < kSpace) {
    printing_ = true;
    ++lineBase_;
    // Codes side by side are one fault: a file of zero bytes costs a count,
    // not a message a byte.
    if (codeRun_.length > 0 && codeRun_.start + codeRun_.length == offset) {
      ++codeRun_.length;
      return;
    }
    closeCodeRun();
    codeRun_ = {offset, 1, byte, problems_.size() < kReadingProblemsKept ? problems_.size() : SIZE_MAX};
    problem("codice sconosciuto " + hexByte(byte) + " al byte " + std::to_string(offset));
    return;
  }
  glyph(offset, byte);
}

[[gnu::always_inline]] inline void DotMatrixReader::escape(size_t offset, uint8_t command) {
  ++lineBase_;
  state_ = State::kText;
  if (command == '@') {
    // A new slip: whatever was open ends before its ESC. An outside stretch
    // that is only this ESC was never anything.
    const size_t at = escapeOffset_;
    if (slip_ || at > start_) {
      if (slip_ && at > lineBase_ - 2) problem("ultima riga senza a capo");
      endStretch(at, true);
    } else {
      open_ = false;
    }
    startStretch(at, true);
    head_[0] = '@';
    headLength_ = 1;
    lineBase_ = offset + 1;
    return;
  }
  printing_ = true;
  switch (command) {
    case 'M':
    case 'P':
    case 'E':
    case 'F':
    case '8':
    case '9':
      if (!headDone_) noteHead(command);
      if (command == '8' || command == '9') headDone_ = true;
      return;
    case ' ':
    case 'J':
    case 'j':
    case 'l':
      state_ = State::kArgument;
      command_ = command;
      return;
    case kEsc:
      problem("sequenza sconosciuta ESC " + hexByte(command) + " al byte " + std::to_string(escapeOffset_));
      state_ = State::kEscape;
      escapeOffset_ = offset;
      return;
    default:
      problem("sequenza sconosciuta ESC " + hexByte(command) + " al byte " + std::to_string(escapeOffset_));
      return;
  }
}

[[gnu::always_inline]] inline void DotMatrixReader::argument(uint8_t value) {
  ++lineBase_;
  state_ = State::kText;
  // The column where the command's ESC fell: the characters before it.
  const int at = static_cast<int>(std::min<size_t>(escapeOffset_ - (lineBase_ - 3), 1u << 20));
  switch (command_) {
    case ' ':
      line_.spacing(at, value);
      return;
    case 'J':
    case 'j':
      if (!headDone_) {
        noteHead(command_);
        return;
      }
      if (at > 0) {
        problem("avanzamento carta a meta' riga al byte " + std::to_string(escapeOffset_));
      }
      line_.feedBefore = true;
      return;
    case 'l':
      if (!headDone_) noteHead('l');
      return;
    default:
      return;
  }
}

void DotMatrixReader::feed(std::span<const uint8_t> bytes) {
  const uint8_t* data = bytes.data();
  const size_t n = bytes.size();
  const size_t base = offset_;
  size_t i = 0;
  while (i < n) {
    if (state_ == State::kText && open_ && i + 64 <= n && !startsCode(data + i)) {
      bool slow = false;
#if defined(MARCATTO_WIDE_SCAN)
      i = scanWidth_ == ScanWidth::kWide ? scanWide(data, i, n, base, slow) : scanPlain(data, i, n, base, slow);
#else
      i = scanPlain(data, i, n, base, slow);
#endif
      if (!slow) continue;
    } else if (state_ == State::kText && open_) {
      i = skipSpaces(data, i, n);
      if (i == n) break;
    }
    if (state_ == State::kText && i + kUsualHead <= n && isUsualHead(data + i)) {
      usualHead(base + i, data + i);
      i += kUsualHead;
      continue;
    }
    handleByte(base + i, data[i]);
    ++i;
  }
  offset_ = base + n;
}

[[gnu::always_inline]] inline void DotMatrixReader::glyph(size_t offset, uint8_t byte) {
  if (!slip_) {
    text_ = true;
    printing_ = printing_ || byte == kMark;
    return;
  }
  const size_t column = offset - lineBase_;
  if (glyphsKept_ < kGlyphsKept && column < 0xFFFF && lineCount_ < 0xFFFF) {
    glyphs_[glyphsKept_++] = {static_cast<uint16_t>(lineCount_), static_cast<uint16_t>(column), byte};
  } else {
    ++glyphsDropped_;
  }
}

[[gnu::always_inline]] inline void DotMatrixReader::endLineLayout(size_t width) {
  if (linesKept_ < kLinesKept) {
    const size_t k = linesKept_++;
    widths_[k] = static_cast<int32_t>(std::min<size_t>(width, 1u << 20));
    feedLines_ |= static_cast<uint64_t>(line_.feedBefore) << k;
    widenedLeads_ |= static_cast<uint64_t>(line_.widenedLead) << k;
  }
  line_.feedBefore = false;
  line_.widenedLead = false;
  line_.spacings = 0;
}

[[gnu::always_inline]] inline void DotMatrixReader::lineFeed(size_t offset) {
  endLineLayout(offset - lineBase_);
  ++lineCount_;
  lineBase_ = offset + 1;
}

void DotMatrixReader::closeCodeRun() {
  if (codeRun_.length > 1 && codeRun_.problem < problems_.size()) {
    problems_[codeRun_.problem] = std::to_string(codeRun_.length) + " codici sconosciuti di seguito (il primo " +
                                  hexByte(codeRun_.first) + ") dal byte " + std::to_string(codeRun_.start);
  }
  codeRun_ = {};
}

void DotMatrixReader::problem(std::string text) {
  if (problems_.size() < kReadingProblemsKept) {
    problems_.push_back(std::move(text));
  } else {
    ++moreProblems_;
  }
}

void DotMatrixReader::startStretch(size_t offset, bool slip) {
  open_ = true;
  slip_ = slip;
  start_ = offset;
  lineBase_ = offset;
  lineCount_ = 0;
  headLength_ = 0;
  headDone_ = !slip;
  text_ = false;
  printing_ = false;
  line_ = Line{};
  linesKept_ = 0;
  feedLines_ = 0;
  widenedLeads_ = 0;
  glyphsKept_ = 0;
  glyphsDropped_ = 0;
  problems_.clear();
  moreProblems_ = 0;
  codeRun_ = {};
}

void DotMatrixReader::noteHead(uint8_t command) {
  if (headLength_ < head_.size()) head_[headLength_++] = static_cast<char>(command);
}

void DotMatrixReader::endStretch(size_t endOffset, bool slipFollows) {
  closeCodeRun();
  open_ = false;
  // Blank paper (spaces, line and form feeds) says nothing.
  if (!slip_ && !text_ && !printing_) return;
  SlipReading& reading = done_.emplace_back();
  reading.offset = start_;
  reading.endOffset = endOffset;
  if (slip_) {
    ++slipCount_;
    readSlip(reading);
  } else {
    readOutside(reading, slipFollows);
  }
}

void DotMatrixReader::finish() {
  if (state_ != State::kText) {
    problem("sequenza ESC interrotta dalla fine del file al byte " + std::to_string(escapeOffset_));
    state_ = State::kText;
  }
  if (!open_) return;
  if (slip_ && offset_ > lineBase_) problem("ultima riga senza a capo");
  endStretch(offset_);
}

std::vector<SlipReading> DotMatrixReader::take() {
  // As many as were taken this time fit the next time without growing.
  std::vector<SlipReading> taken = std::exchange(done_, {});
  done_.reserve(taken.size());
  return taken;
}

// Bytes that belong to no slip: a screen printout is plain text; marks or
// printer codes there, in a stream that holds slips, are a slip that lost
// its start.
void DotMatrixReader::readOutside(SlipReading& reading, bool slipFollows) {
  reading.kind = ReadingKind::kOutsideSlip;
  reading.lines = lineCount_;
  if (printing_ && (slipCount_ > 0 || slipFollows)) {
    for (std::string& p : problems_) reading.addProblem(std::move(p));
    reading.moreProblems += moreProblems_;
    reading.addProblem("segni o codici di stampa fuori da ogni bolletta (manca l'ESC @ che la apre)");
  }
}

void DotMatrixReader::readSlip(SlipReading& reading) {
  for (std::string& p : problems_) reading.addProblem(std::move(p));
  reading.moreProblems += moreProblems_;
  SlipBody body;
  body.head = std::string_view(head_.data(), headLength_);
  body.lineCount = lineCount_;
  body.widths = std::span(widths_).first(linesKept_);
  body.feedLines = feedLines_;
  body.widenedLeads = widenedLeads_;
  body.glyphs = std::span(glyphs_).first(glyphsKept_);
  body.glyphsDropped = glyphsDropped_;
  card_.read(body, reading);
}

}  // namespace marcatto
