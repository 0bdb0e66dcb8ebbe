#include "slip_reading.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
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

// A bit for each of the 64 bytes that is not a space, bit 0 the first.
uint64_t nonSpaces(const uint8_t* data) {
#if defined(__SSE2__)
  const __m128i spaces = _mm_set1_epi8(' ');
  uint64_t bits = 0;
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * q));
    const auto equal = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, spaces)));
    bits |= static_cast<uint64_t>(static_cast<uint16_t>(~equal)) << (16 * q);
  }
  return bits;
#else
  uint64_t bits = 0;
  for (int k = 0; k < 64; ++k) bits |= data[k] != kSpace ? 1ull << k : 0;
  return bits;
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
  for (size_t i = 0; i < N && amount > 0; ++i) {
    if (amount >= denominations[i]) {
      marks |= 1u << i;
      amount -= denominations[i];
    }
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

void DotMatrixReader::feed(std::span<const uint8_t> bytes) {
  const uint8_t* data = bytes.data();
  const size_t n = bytes.size();
  const size_t base = offset_;
  size_t i = 0;
  while (i < n) {
    // Inside a stretch the spaces only count along the line (a character's
    // column is its offset less the line's base), so only the other bytes
    // are looked at: 64 bytes at a time, a bit for each that is not a space.
    // Characters, line feeds and ESC SP are read here; anything else one
    // byte at a time below.
    if (state_ == State::kText && open_ && i + 64 <= n) {
      uint64_t others = nonSpaces(data + i);
      size_t next = i + 64;
      bool slow = false;
      while (others != 0) {
        const size_t at = i + static_cast<size_t>(std::countr_zero(others));
        const uint8_t byte = data[at];
        if (byte > kSpace) {
          glyph(base + at, byte);
          others &= others - 1;
        } else if (byte == kLineFeed) {
          lineFeed(base + at);
          others &= others - 1;
        } else if (byte == kEsc && at + 2 < n && data[at + 1] == kSpace) {
          lineBase_ += 3;
          printing_ = true;
          spacing(static_cast<int>(std::min<size_t>(base + at - (lineBase_ - 3), 1u << 20)), data[at + 2]);
          const size_t k = at - i;
          others &= k + 3 >= 64 ? 0 : ~0ull << (k + 3);
          next = std::max(next, at + 3);
        } else {
          next = at;
          slow = true;
          break;
        }
      }
      i = next;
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

void DotMatrixReader::handleByte(size_t offset, uint8_t byte) {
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

void DotMatrixReader::escape(size_t offset, uint8_t command) {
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
    head_ = "@";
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

void DotMatrixReader::argument(uint8_t value) {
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

[[gnu::always_inline]] inline void DotMatrixReader::lineFeed(size_t offset) {
  // Field by field: a copy of the whole record right after its fields were
  // written would wait for those stores to land, at every line.
  if (linesKept_ < kLinesKept) {
    Line& kept = lines_[linesKept_++];
    kept.width = static_cast<int>(std::min<size_t>(offset - lineBase_, 1u << 20));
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
  head_.clear();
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
  if (head_.size() < 12) head_ += static_cast<char>(command);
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

void DotMatrixReader::readSlip(SlipReading& reading) {
  reading.kind = ReadingKind::kDotMatrixSlip;
  reading.lines = lineCount_;
  for (std::string& p : problems_) reading.addProblem(std::move(p));
  reading.moreProblems += moreProblems_;

  const bool headKnown = head_.size() == 6 && head_.compare(0, 4, "@MEl") == 0 && (head_[4] == 'J' || head_[4] == 'j') &&
                         (head_[5] == '8' || head_[5] == '9');
  if (!headKnown) reading.addProblem("inizio della bolletta non riconosciuto (comandi ESC: " + head_ + ")");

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
  for (size_t k = 1; k < linesKept_; ++k) feeds |= lines_[k].feedBefore ? 1ull << k : 0;
  for (int k = 1; feeds != wantedFeeds && k < static_cast<int>(linesKept_); ++k) {
    const bool wanted = (wantedFeeds >> k & 1) != 0;
    if (feedBefore(k) != wanted) {
      reading.addProblem((wanted ? "manca l'avanzamento carta prima della riga " : "avanzamento carta inatteso prima della riga ") +
                         std::to_string(k + 1));
    }
  }
  const int captionLine = direction == kOrizzontale ? (kCaptionColumn - 9) / 2 : (33 - kCaptionColumn) / 2;
  std::array<uint8_t, 64> shift{};
  for (int k = 0; k < static_cast<int>(linesKept_); ++k) {
    const Line& line = lines_[static_cast<size_t>(k)];
    // Orizzontale INVerso: a leading space widened by ESC SP moves the whole line.
    if (direction == kOrizzontaleInverso && line.spacings >= 2 && line.spacingColumns[0] == 0 &&
        line.spacingColumns[1] == 1 && line.secondSpacing == 0) {
      shift[static_cast<size_t>(k)] = 1;
    }
    int expected = 0;
    bool ok = true;
    switch (direction) {
      case kVerticale:
        ok = line.width == 0 || line.width == 37;
        expected = 37;
        break;
      case kVerticaleInverso:
        expected = 38;
        ok = line.width == expected;
        break;
      case kOrizzontale:
        expected = 80;
        ok = line.width == expected || (k == captionLine && line.width > 30);
        break;
      case kOrizzontaleInverso:
        expected = 78 + shift[static_cast<size_t>(k)];
        ok = line.width == expected || k == captionLine;
        break;
    }
    if (!ok) {
      reading.addProblem("riga " + std::to_string(k + 1) + ": " + std::to_string(line.width) + " caratteri invece di " +
                         std::to_string(expected));
    }
  }
  if (glyphsDropped_ > 0) reading.addProblem(std::to_string(glyphsDropped_) + " caratteri in piu' non letti");

  // Every character to its cell: a bit per row in each column.
  std::array<uint64_t, kColumns> marked{};
  int captionStart = -1;
  for (const Glyph& g : std::span(glyphs_).first(glyphsKept_)) {
    int row = -1, column = -1;
    bool caption = false;
    const int along = g.column;
    switch (direction) {
      case kVerticale:
        row = kRows - 1 - g.line;
        column = along < kColumns ? along : -1;
        caption = row == 1;
        break;
      case kVerticaleInverso:
        row = g.line;
        column = along <= 37 ? 37 - along : -1;
        caption = row == 0;
        break;
      case kOrizzontale:
        column = 9 + 2 * g.line;
        row = along % 2 == 0 && along / 2 < kRows ? along / 2 : -1;
        caption = g.line == captionLine;
        break;
      case kOrizzontaleInverso: {
        column = 33 - 2 * g.line;
        const int a = along - (g.line < shift.size() ? shift[g.line] : 0);
        row = a >= 0 && a % 2 == 0 && a / 2 < kRows ? kRows - 1 - a / 2 : -1;
        caption = g.line == captionLine;
        break;
      }
    }
    if (g.byte == kMark && row >= 0 && column >= 0 && isCell(row, column)) {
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

  // The fields, each a run of bits in its column: numbers rows 4-13, the
  // multiple rows 4-13 of column 33, wheels row 16, amounts from row 20.
  for (int decade = 0; decade < 9; ++decade) {
    for (uint64_t units = marked[static_cast<size_t>(9 + 2 * decade)] >> 4 & 0x3FF; units != 0; units &= units - 1) {
      reading.numbers[static_cast<size_t>(reading.numberCount++)] =
          static_cast<uint8_t>(10 * decade + std::countr_zero(units) + 1);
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
