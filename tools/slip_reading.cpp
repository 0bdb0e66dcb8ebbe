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

constexpr int kVerticale = 1;
constexpr int kOrizzontale = 2;
constexpr int kVerticaleInverso = 3;
constexpr int kOrizzontaleInverso = 4;

// The card: a 40 x 40 picture whose cells lie in odd columns 9-33.
constexpr int kRows = 40;
constexpr int kColumns = 40;
constexpr int kCaptionColumn = 31;  // the horizontal directions' caption line; no cell lies in it

constexpr std::array<int32_t, 10> kTotalAmounts{50000, 40000, 30000, 20000, 10000, 5000, 4000, 3000, 2000, 1000};
constexpr std::array<int32_t, 20> kStakeAmounts{50000, 40000, 30000, 20000, 10000, 5000, 4000, 3000, 2000, 1000,
                                                500,   400,   300,   200,   100,   50,   40,   30,   20,   10};
constexpr std::array<int, 10> kMultiples{2, 3, 4, 5, 6, 7, 8, 9, 10, 20};
constexpr std::array<std::string_view, kReadingWheels> kWheelNames{
    "Bari", "Cagliari", "Firenze", "Genova", "Milano", "Napoli", "Palermo", "Roma", "Torino", "Venezia", "Tutte"};
constexpr std::array<std::string_view, kReadingBets> kBetNames{"Estratto", "Ambo", "Terno", "Quaterna", "Cinquina"};

constexpr bool isCellAt(int row, int column) {
  if (column < 9 || column > 33 || column % 2 == 0) return false;
  if (row >= 4 && row <= 13) return column <= 25 || column == 33;  // numbers, multiple
  if (row == 16) return column <= 27 || column == 33;              // wheels, Tutte
  if (row >= 20 && row <= 29) return column <= 19;                 // total, stakes
  if (row >= 30 && row <= 39) return column >= 11 && column <= 19;  // stakes
  return false;
}

// The rows that hold a cell, a bit each, for every column.
constexpr std::array<uint64_t, kColumns> kCellRows = [] {
  std::array<uint64_t, kColumns> rows{};
  for (int column = 0; column < kColumns; ++column) {
    for (int row = 0; row < kRows; ++row) rows[static_cast<size_t>(column)] |= isCellAt(row, column) ? 1ull << row : 0;
  }
  return rows;
}();

bool isCell(int row, int column) {
  return row >= 0 && row < kRows && column >= 0 && column < kColumns &&
         (kCellRows[static_cast<size_t>(column)] >> row & 1) != 0;
}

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

// The spaces and the ESC among 64 bytes, a bit for each, bit 0 the first.
struct SpacesAndEscapes {
  uint64_t spaces = 0;
  uint64_t escapes = 0;
};

SpacesAndEscapes spacesAndEscapesPlain(const uint8_t* data) {
  SpacesAndEscapes found;
#if defined(__SSE2__)
  const __m128i spaces = _mm_set1_epi8(' ');
  const __m128i escapes = _mm_set1_epi8(static_cast<char>(kEsc));
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * q));
    found.spaces |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, spaces)))) << (16 * q);
    found.escapes |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, escapes))))
                     << (16 * q);
  }
#else
  for (int k = 0; k < 64; ++k) {
    found.spaces |= data[k] == kSpace ? 1ull << k : 0;
    found.escapes |= data[k] == kEsc ? 1ull << k : 0;
  }
#endif
  return found;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same in 32-byte steps, on the processors that have them.
[[gnu::target("avx2")]] SpacesAndEscapes spacesAndEscapesWide(const uint8_t* data) {
  const __m256i spaces = _mm256_set1_epi8(' ');
  const __m256i escapes = _mm256_set1_epi8(static_cast<char>(kEsc));
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
  const auto lowSpaces = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, spaces)));
  const auto highSpaces = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, spaces)));
  const auto lowEscapes = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, escapes)));
  const auto highEscapes = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, escapes)));
  return {lowSpaces | static_cast<uint64_t>(highSpaces) << 32, lowEscapes | static_cast<uint64_t>(highEscapes) << 32};
}

using SpacesAndEscapesFunction = SpacesAndEscapes (*)(const uint8_t*);
// Chosen while the program starts, maybe before the processor's features
// were looked up for others: so looked up here first.
const SpacesAndEscapesFunction spacesAndEscapes = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? spacesAndEscapesWide : spacesAndEscapesPlain;
}();
#else
constexpr auto spacesAndEscapes = spacesAndEscapesPlain;
#endif

// Whether the (at least two) bytes at data begin a printer code other than
// a line feed or ESC SP: the set-up, a form feed, a paper feed; those go
// byte by byte, without the 64-byte scan around them.
inline bool startsCode(const uint8_t* data) {
  return data[0] < kSpace && data[0] != kLineFeed && (data[0] != kEsc || data[1] != kSpace);
}

// The bits below bit k, k 0-64.
constexpr uint64_t bitsBelow(int k) { return k >= 64 ? ~0ull : (1ull << k) - 1; }

// The set bits: without the popcnt instruction std::popcount is a call.
inline int bitCount(uint64_t x) {
#if defined(__POPCNT__)
  return std::popcount(x);
#else
  x -= x >> 1 & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + (x >> 2 & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>(x * 0x0101010101010101ull >> 56);
#endif
}

std::string hexByte(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// An amount as the card writes it: distinct denominations, largest first,
// each taken while it fits; bit i for denomination i.
template <size_t N>
uint32_t amountMarks(const std::array<int32_t, N>& denominations, int64_t amount) {
  uint32_t marks = 0;
  for (size_t i = 0; i < N; ++i) {
    const bool taken = amount > 0 && amount >= denominations[i];
    marks |= static_cast<uint32_t>(taken) << i;
    amount -= taken ? denominations[i] : 0;
  }
  return marks;
}

template <size_t N>
int32_t amountOf(const std::array<int32_t, N>& denominations, uint32_t marks) {
  int32_t sum = 0;
  for (; marks != 0; marks &= marks - 1) sum += denominations[static_cast<size_t>(std::countr_zero(marks))];
  return sum;
}

template <size_t N>
std::string markedAmounts(const std::array<int32_t, N>& denominations, uint32_t marks) {
  std::string text;
  for (; marks != 0; marks &= marks - 1) {
    text += (text.empty() ? "" : " + ") + std::to_string(denominations[static_cast<size_t>(std::countr_zero(marks))]);
  }
  return text;
}

}  // namespace

void SlipReading::setCaptionChar(size_t at, uint8_t byte) {
  if (at >= kReadingCaptionChars) return;
  while (captionLength < at) captionChars[captionLength++] = ' ';
  captionChars[at] = byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
  captionLength = std::max(captionLength, at + 1);
}

void SlipReading::addProblem(std::string text) {
  if (problems.size() < kReadingProblemsKept) {
    problems.push_back(std::move(text));
  } else {
    ++moreProblems;
  }
}

std::string_view directionName(int direction) {
  switch (direction) {
    case kVerticale:
      return "Verticale";
    case kOrizzontale:
      return "Orizzontale";
    case kVerticaleInverso:
      return "Verticale INVerso";
    case kOrizzontaleInverso:
      return "Orizzontale INVerso";
    default:
      return "direzione sconosciuta";
  }
}

// Inside a stretch the spaces only count along the line (a character's
// column is its offset less the line's base), so only the other bytes are
// looked at: 64 bytes at a time, a bit for each that is not a space.
// Characters, line feeds, ESC SP and the body's ESC E / ESC F are read here,
// window after window, on copies of the reader's state kept in registers;
// anything else stops the scan (`slow`) for handleByte. Returns where the
// next byte is.
template <bool kSlip>
size_t DotMatrixReader::scanWindows(const uint8_t* data, size_t i, size_t n, size_t base, bool& slow) {
  // Only the state every character touches is kept in registers; the
  // line's record and the flags stay where they are.
  size_t lineBase = lineBase_;
  int lineCount = lineCount_;
  size_t glyphsKept = glyphsKept_;
  // The ESC SP among `now`, in the window at i: each moves the line's base
  // three bytes on; the line keeps where its first two fell and the
  // second's value.
  const auto widen = [&](uint64_t now) {
    printing_ = true;
    for (; line_.spacings < 2 && now != 0; now &= now - 1) {
      const auto at = static_cast<size_t>(std::countr_zero(now));
      const auto column = static_cast<int>(std::min<size_t>(base + i + at - lineBase, 1u << 20));
      if (line_.spacings == 1) line_.secondSpacing = data[i + at + 2];
      line_.spacingColumns[line_.spacings++] = column;
      lineBase += 3;
    }
    const int more = bitCount(now);
    line_.spacings += more;
    lineBase += static_cast<size_t>(3 * more);
  };
  while (!slow && i + 64 <= n) {
    const SpacesAndEscapes kinds = spacesAndEscapes(data + i);
    // ESC SP, its value two bytes on and not to be read as anything else;
    // from a value that is itself the ESC of an ESC SP on, and an ESC SP
    // whose value lies past the bytes fed, handleByte reads.
    uint64_t widening = kinds.escapes & kinds.spaces >> 1;
    const uint64_t chained = widening & (widening >> 2 | (i + 64 < n ? 0 : 1ull << 62));
    if (chained != 0) widening &= bitsBelow(std::countr_zero(chained));
    uint64_t pending = widening;
    uint64_t others = ~kinds.spaces & ~widening & ~(widening << 2);
    size_t next = (widening >> 62 & 1) != 0 ? i + 65 : i + 64;  // a value past the window
    while (others != 0) {
      const int k = std::countr_zero(others);
      others &= others - 1;
      const size_t at = i + static_cast<size_t>(k);
      const uint64_t before = pending & ((1ull << k) - 1);
      if (before != 0) {
        pending ^= before;
        widen(before);
      }
      const uint8_t byte = data[at];
      if (byte > kSpace) {
        if constexpr (kSlip) {
          const size_t column = base + at - lineBase;
          if (glyphsKept < kGlyphsKept && column < 0xFFFF && lineCount < 0xFFFF) {
            glyphs_[glyphsKept++] = {static_cast<uint16_t>(lineCount), static_cast<uint16_t>(column), byte};
          } else {
            ++glyphsDropped_;
          }
        } else {
          text_ = true;
          printing_ = printing_ || byte == kMark;
        }
      } else if (byte == kLineFeed) {
        endLineLayout(base + at - lineBase);
        ++lineCount;
        lineBase = base + at + 1;
      } else if (byte == kEsc && headDone_ && at + 1 < n && (data[at + 1] == 'E' || data[at + 1] == 'F')) {
        lineBase += 2;
        printing_ = true;
        others &= ~(2ull << k);
        next = std::max(next, at + 2);
      } else if (byte == kEsc && headDone_ && at + 2 < n && (data[at + 1] == 'J' || data[at + 1] == 'j') &&
                 base + at == lineBase && ((widening >> 2) >> k & 1) == 0) {
        // A paper feed before the line's first character; its value is
        // read as nothing else (nor as the ESC of an ESC SP: left above).
        line_.feedBefore = true;
        lineBase += 3;
        printing_ = true;
        others &= ~(6ull << k);
        next = std::max(next, at + 3);
      } else {
        next = at;
        slow = true;
        break;
      }
    }
    if (!slow && pending != 0) widen(pending);
    i = next;
  }
  lineBase_ = lineBase;
  lineCount_ = lineCount;
  glyphsKept_ = glyphsKept;
  return i;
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
    problem("codice sconosciuto " + hexByte(byte) + " al byte " + std::to_string(offset));
    ++lineBase_;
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
      spacing(at, value);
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
      i = slip_ ? scanWindows<true>(data, i, n, base, slow) : scanWindows<false>(data, i, n, base, slow);
      if (!slow) continue;
    } else if (state_ == State::kText && open_) {
      i = skipSpaces(data, i, n);
      if (i == n) break;
    }
    handleByte(base + i, data[i]);
    ++i;
  }
  offset_ = base + n;
}

[[gnu::always_inline]] inline void DotMatrixReader::spacing(int column, uint8_t value) {
  if (line_.spacings < 2) line_.spacingColumns[line_.spacings] = column;
  if (line_.spacings == 1) line_.secondSpacing = value;
  ++line_.spacings;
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
  // Field by field: a copy of the whole record right after its fields were
  // written would wait for those stores to land, at every line.
  if (linesKept_ < kLinesKept) {
    Line& kept = lines_[linesKept_++];
    kept.width = static_cast<int>(std::min<size_t>(width, 1u << 20));
    kept.feedBefore = line_.feedBefore;
    kept.spacings = line_.spacings;
    kept.spacingColumns[0] = line_.spacingColumns[0];
    kept.spacingColumns[1] = line_.spacingColumns[1];
    kept.secondSpacing = line_.secondSpacing;
  }
  line_.feedBefore = false;
  line_.spacings = 0;
  line_.spacingColumns[0] = line_.spacingColumns[1] = -1;
  line_.secondSpacing = -1;
}

[[gnu::always_inline]] inline void DotMatrixReader::lineFeed(size_t offset) {
  endLineLayout(offset - lineBase_);
  ++lineCount_;
  lineBase_ = offset + 1;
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
  glyphsKept_ = 0;
  glyphsDropped_ = 0;
  problems_.clear();
  moreProblems_ = 0;
}

void DotMatrixReader::noteHead(uint8_t command) {
  if (headLength_ < head_.size()) head_[headLength_++] = static_cast<char>(command);
}

void DotMatrixReader::endStretch(size_t endOffset, bool slipFollows) {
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

std::vector<SlipReading> DotMatrixReader::take() { return std::exchange(done_, {}); }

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

namespace {

// The lines' widths checked and every character put in its cell, for one
// direction: the direction is known for the whole slip, so each gets a loop
// of its own.
template <int kDirection, typename Line, typename Glyph>
void readBody(SlipReading& reading, std::span<const Line> lines, std::span<const Glyph> glyphs, size_t glyphsDropped,
              std::array<uint64_t, kColumns>& marked) {
  constexpr int captionLine = kDirection == kOrizzontale ? (kCaptionColumn - 9) / 2 : (33 - kCaptionColumn) / 2;
  std::array<uint8_t, 64> shift{};
  for (size_t k = 0; k < lines.size(); ++k) {
    const Line& line = lines[k];
    int expected = 0;
    bool ok = true;
    if constexpr (kDirection == kVerticale) {
      ok = (line.width == 0) | (line.width == 37);
      expected = 37;
    } else if constexpr (kDirection == kVerticaleInverso) {
      expected = 38;
      ok = line.width == expected;
    } else if constexpr (kDirection == kOrizzontale) {
      expected = 80;
      ok = (line.width == expected) | ((static_cast<int>(k) == captionLine) & (line.width > 30));
    } else {
      // A leading space widened by ESC SP moves the whole line.
      if (line.spacings >= 2 && line.spacingColumns[0] == 0 && line.spacingColumns[1] == 1 && line.secondSpacing == 0) {
        shift[k] = 1;
      }
      expected = 78 + shift[k];
      ok = (line.width == expected) | (static_cast<int>(k) == captionLine);
    }
    if (!ok) {
      reading.addProblem("riga " + std::to_string(k + 1) + ": " + std::to_string(line.width) + " caratteri invece di " +
                         std::to_string(expected));
    }
  }
  if (glyphsDropped > 0) reading.addProblem(std::to_string(glyphsDropped) + " caratteri in piu' non letti");

  // Every character to its cell: a bit per row in each column.
  int captionStart = -1;
  for (const Glyph& g : glyphs) {
    int row = -1, column = -1;
    bool caption = false;
    const int along = g.column;
    if constexpr (kDirection == kVerticale) {
      row = kRows - 1 - g.line;
      column = along < kColumns ? along : -1;
      caption = row == 1;
    } else if constexpr (kDirection == kVerticaleInverso) {
      row = g.line;
      column = along <= 37 ? 37 - along : -1;
      caption = row == 0;
    } else if constexpr (kDirection == kOrizzontale) {
      column = 9 + 2 * g.line;
      row = along % 2 == 0 && along / 2 < kRows ? along / 2 : -1;
      caption = g.line == captionLine;
    } else {
      column = 33 - 2 * g.line;
      const int a = along - (g.line < shift.size() ? shift[g.line] : 0);
      row = a >= 0 && a % 2 == 0 && a / 2 < kRows ? kRows - 1 - a / 2 : -1;
      caption = g.line == captionLine;
    }
    if (g.byte == kMark && isCell(row, column)) {
      uint64_t& rows = marked[static_cast<size_t>(column)];
      reading.markedCells += (rows >> row & 1) == 0 ? 1 : 0;
      rows |= 1ull << row;
      continue;
    }
    if (g.byte != kMark && caption) {
      if (captionStart < 0) captionStart = along;
      if (along >= captionStart) reading.setCaptionChar(static_cast<size_t>(along - captionStart), g.byte);
      continue;
    }
    const std::string where = " (riga " + std::to_string(g.line + 1) + ", carattere " + std::to_string(g.column + 1) + ")";
    reading.addProblem(g.byte == kMark ? "segno fuori da ogni casella" + where
                                       : "carattere " + hexByte(g.byte) + " fuori posto" + where);
  }
}

}  // namespace

void DotMatrixReader::readSlip(SlipReading& reading) {
  reading.kind = ReadingKind::kDotMatrixSlip;
  reading.lines = lineCount_;
  for (std::string& p : problems_) reading.addProblem(std::move(p));
  reading.moreProblems += moreProblems_;

  const std::string_view head(head_.data(), headLength_);
  const bool headKnown = head.size() == 6 && head.substr(0, 4) == "@MEl" && (head[4] == 'J' || head[4] == 'j') &&
                         (head[5] == '8' || head[5] == '9');
  if (!headKnown) reading.addProblem("inizio della bolletta non riconosciuto (comandi ESC: " + std::string(head) + ")");

  const auto feedBefore = [&](int line) {
    return line >= 0 && static_cast<size_t>(line) < linesKept_ && lines_[static_cast<size_t>(line)].feedBefore;
  };
  int direction = 0;
  if (lineCount_ == 16) {
    direction = kOrizzontale;
  } else if (lineCount_ == 13) {
    direction = kOrizzontaleInverso;
  } else if (lineCount_ == 40) {
    if (feedBefore(5)) {
      direction = kVerticale;
    } else if (feedBefore(19)) {
      direction = kVerticaleInverso;
    } else {
      for (const Line& line : std::span(lines_).first(linesKept_)) {
        if (line.width == 38) direction = kVerticaleInverso;
        if (line.width == 37 && direction == 0) direction = kVerticale;
      }
    }
  }
  reading.direction = direction;
  reading.fieldsRead = direction != 0;
  if (direction == 0) {
    reading.addProblem(lineCount_ == 0 ? std::string("bolletta senza righe stampate")
                                       : std::to_string(lineCount_) +
                                             " righe: non e' una bolletta in nessuna direzione");
    return;
  }

  // The body's shape: where the gap feeds fall (a bit per line; the feed
  // before the first line belongs to the top) and how wide each line is.
  constexpr uint64_t kVerticaleFeeds = 1ull << 5 | 1ull << 10 | 1ull << 15 | 1ull << 24 | 1ull << 37;
  constexpr uint64_t kInversoFeeds = 1ull << 19 | 1ull << 25 | 1ull << 30 | 1ull << 35;
  const uint64_t wantedFeeds = direction == kVerticale ? kVerticaleFeeds : direction == kVerticaleInverso ? kInversoFeeds : 0;
  uint64_t feeds = 0;
  for (size_t k = 1; k < linesKept_; ++k) feeds |= static_cast<uint64_t>(lines_[k].feedBefore) << k;
  for (int k = 1; feeds != wantedFeeds && k < static_cast<int>(linesKept_); ++k) {
    const bool wanted = (wantedFeeds >> k & 1) != 0;
    if (feedBefore(k) != wanted) {
      reading.addProblem((wanted ? "manca l'avanzamento carta prima della riga " : "avanzamento carta inatteso prima della riga ") +
                         std::to_string(k + 1));
    }
  }
  std::array<uint64_t, kColumns> marked{};
  const std::span<const Line> lines(lines_.data(), linesKept_);
  const std::span<const Glyph> glyphs(glyphs_.data(), glyphsKept_);
  switch (direction) {
    case kVerticale:
      readBody<kVerticale>(reading, lines, glyphs, glyphsDropped_, marked);
      break;
    case kOrizzontale:
      readBody<kOrizzontale>(reading, lines, glyphs, glyphsDropped_, marked);
      break;
    case kVerticaleInverso:
      readBody<kVerticaleInverso>(reading, lines, glyphs, glyphsDropped_, marked);
      break;
    default:
      readBody<kOrizzontaleInverso>(reading, lines, glyphs, glyphsDropped_, marked);
      break;
  }

  // The fields, each a run of bits in its column: numbers rows 4-13, the
  // multiple rows 4-13 of column 33, wheels row 16, amounts from row 20.
  // Numbers 1-60 in one word, 61-90 in another: a loop per word, not per decade.
  uint64_t numberBits[2] = {0, 0};
  for (int decade = 0; decade < 9; ++decade) {
    numberBits[decade / 6] |= (marked[static_cast<size_t>(9 + 2 * decade)] >> 4 & 0x3FF) << (10 * (decade % 6));
  }
  for (int word = 0; word < 2; ++word) {
    for (uint64_t bits = numberBits[word]; bits != 0; bits &= bits - 1) {
      reading.numbers[static_cast<size_t>(reading.numberCount++)] =
          static_cast<uint8_t>(60 * word + std::countr_zero(bits) + 1);
    }
  }
  for (size_t w = 0; w < 10; ++w) reading.wheels[w] = (marked[9 + 2 * w] >> 16 & 1) != 0;
  reading.wheels[10] = (marked[33] >> 16 & 1) != 0;
  reading.alignment = reading.markedCells == kSlipCells;

  const uint64_t multipleRows = marked[33] >> 4 & 0x3FF;
  if (multipleRows != 0) reading.multiple = kMultiples[static_cast<size_t>(63 - std::countl_zero(multipleRows))];
  const auto totalMarks = static_cast<uint32_t>(marked[9] >> 20 & 0x3FF);
  reading.total = amountOf(kTotalAmounts, totalMarks);
  int64_t staked = 0;
  std::array<uint32_t, kReadingBets> stakeMarks{};
  for (size_t bet = 0; bet < kReadingBets; ++bet) {
    stakeMarks[bet] = static_cast<uint32_t>(marked[11 + 2 * bet] >> 20 & 0xFFFFF);
    reading.stakes[bet] = amountOf(kStakeAmounts, stakeMarks[bet]);
    staked += reading.stakes[bet];
  }
  if (reading.alignment) return;  // every cell marked: no bet to check

  if ((multipleRows & (multipleRows - 1)) != 0) {
    std::string multiples;
    int count = 0;
    for (uint64_t rows = multipleRows; rows != 0; rows &= rows - 1, ++count) {
      multiples += (multiples.empty() ? "" : " ") + std::to_string(kMultiples[static_cast<size_t>(std::countr_zero(rows))]);
    }
    reading.addProblem("segnate " + std::to_string(count) + " multiple: " + multiples);
  }
  for (size_t bet = 0; bet < kReadingBets; ++bet) {
    if (stakeMarks[bet] != 0 && amountMarks(kStakeAmounts, reading.stakes[bet]) != stakeMarks[bet]) {
      reading.addProblem("la colonna " + std::string(kBetNames[bet]) + " non e' un importo (" +
                         markedAmounts(kStakeAmounts, stakeMarks[bet]) + ")");
    }
  }
  if (amountMarks(kTotalAmounts, reading.total) != totalMarks) {
    reading.addProblem("la colonna del Totale non e' un importo (" + markedAmounts(kTotalAmounts, totalMarks) + ")");
  } else if (amountMarks(kTotalAmounts, staked) != totalMarks) {
    reading.addProblem("il Totale segnato (" + std::to_string(reading.total) + ") non corrisponde alle puntate (" +
                       std::to_string(staked) + ", che segnano " +
                       std::to_string(amountOf(kTotalAmounts, amountMarks(kTotalAmounts, staked))) + ")");
  }
}

std::vector<std::string> readingLegend(const SlipReading& reading, size_t number) {
  std::vector<std::string> lines;
  const std::string bytes = "byte " + std::to_string(reading.offset) + "-" +
                            std::to_string(reading.endOffset == 0 ? 0 : reading.endOffset - 1);
  const std::string caption =
      reading.captionLength > 0 ? ": \"" + std::string(reading.caption()) + "\"" : std::string(", senza didascalia");
  switch (reading.kind) {
    case ReadingKind::kOutsideSlip:
      lines.push_back("Fuori bolletta, " + bytes + ": " + std::to_string(reading.lines) + " righe");
      break;
    case ReadingKind::kOutsideRecord:
      lines.push_back("Fuori record, " + bytes);
      break;
    case ReadingKind::kDotMatrixSlip:
      lines.push_back("Bolletta " + std::to_string(number) + ", " + bytes + ", " +
                      std::string(directionName(reading.direction)) + caption);
      break;
    case ReadingKind::kSerialRecord:
      lines.push_back("Record " + std::to_string(number) + ", " + bytes +
                      (reading.externalUnit ? ", unita' esterna" : "") + caption);
      break;
  }
  if (reading.fieldsRead) {
    if (reading.alignment && reading.kind == ReadingKind::kDotMatrixSlip) {
      lines.push_back("  Centraggio: tutte le " + std::to_string(kSlipCells) + " caselle segnate");
    } else {
      std::string numbers = "  Numeri (" + std::to_string(reading.numberCount) + "):";
      for (uint8_t n : reading.numberList()) numbers += " " + std::to_string(n);
      lines.push_back(numbers);
      std::string wheels = "  Ruote:";
      for (size_t w = 0; w < kWheelNames.size(); ++w) {
        if (reading.wheels[w]) wheels += " " + std::string(kWheelNames[w]);
      }
      lines.push_back(wheels == "  Ruote:" ? "  Ruote: nessuna" : wheels);
      std::string stakes = "  Puntate:";
      for (size_t bet = 0; bet < kBetNames.size(); ++bet) {
        stakes += (bet ? ", " : " ") + std::string(kBetNames[bet]) + " " + std::to_string(reading.stakes[bet]);
      }
      lines.push_back(stakes + "; Totale " + std::to_string(reading.total));
      if (reading.alignment) {
        lines.push_back("  Centraggio: bolletta di prova, codice di multipla 20");
      } else {
        lines.push_back("  Multipla: " + (reading.multiple == 0 ? std::string("nessuna") : std::to_string(reading.multiple)));
      }
      if (reading.kind == ReadingKind::kSerialRecord) {
        lines.push_back("  Spostamenti: X " + std::to_string(reading.shiftX) + ", Y " + std::to_string(reading.shiftY));
      }
    }
  }
  for (const std::string& p : reading.problems) lines.push_back("  ERRORE: " + p);
  if (reading.moreProblems > 0) lines.push_back("  ... e altri " + std::to_string(reading.moreProblems) + " errori");
  return lines;
}

}  // namespace marcatto
