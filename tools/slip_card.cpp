#include "slip_card.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "settingsrecord/settings_record.h"

namespace marcatto {
namespace {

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

// Every cell has a place in the set of marked cells, each field a run of
// places, so that a field is read as one run of bits.
constexpr int kNumbersAt = 0;    // 1-90: decade d in column 9 + 2d, rows 4-13
constexpr int kMultipleAt = 90;  // column 33, rows 4-13: 2-10, 20
constexpr int kWheelsAt = 100;   // row 16: columns 9-27, then 33 (Tutte)
constexpr int kTotalAt = 111;    // column 9, rows 20-29
constexpr int kStakesAt = 121;   // bet b in column 11 + 2b, rows 20-39
constexpr uint8_t kNoCell = 0xFF;
static_assert(kStakesAt + 20 * kReadingBets == kSlipCells);

using MarkedCells = std::array<uint64_t, 4>;

constexpr uint8_t cellAt(int row, int column) {
  if (row < 0 || row >= kRows || column < 9 || column > 33 || column % 2 == 0) return kNoCell;
  const int pair = (column - 9) / 2;
  int cell = kNoCell;
  if (row >= 4 && row <= 13) {
    cell = column <= 25 ? kNumbersAt + 10 * pair + row - 4 : column == 33 ? kMultipleAt + row - 4 : kNoCell;
  } else if (row == 16) {
    cell = column <= 27 ? kWheelsAt + pair : column == 33 ? kWheelsAt + 10 : kNoCell;
  } else if (row >= 20 && row <= 29 && column == 9) {
    cell = kTotalAt + row - 20;
  } else if (row >= 20 && column >= 11 && column <= 19) {
    cell = kStakesAt + 20 * (pair - 1) + row - 20;
  }
  return static_cast<uint8_t>(cell);
}

// Where a printed line and a place along it fall on the card, in each
// direction: Verticale prints the rows bottom up, Verticale INVerso top
// down and right to left, the horizontal ones a column a line, two
// characters a row.
constexpr uint8_t cellOnLine(int direction, int line, int along) {
  switch (direction) {
    case kVerticale:
      return along < kColumns ? cellAt(kRows - 1 - line, along) : kNoCell;
    case kVerticaleInverso:
      return along <= 37 ? cellAt(line, 37 - along) : kNoCell;
    case kOrizzontale:
      return along % 2 == 0 ? cellAt(along / 2, 9 + 2 * line) : kNoCell;
    default:
      return along % 2 == 0 ? cellAt(kRows - 1 - along / 2, 33 - 2 * line) : kNoCell;
  }
}

// The lines and places that can hold a cell, and the line of the caption.
template <int kDirection>
constexpr int kTableLines = kDirection == kVerticale || kDirection == kVerticaleInverso ? kRows : (33 - 9) / 2 + 1;
template <int kDirection>
constexpr int kTableWidth = kDirection == kVerticale          ? kColumns
                            : kDirection == kVerticaleInverso ? 38
                                                              : 2 * kRows;
template <int kDirection>
constexpr int kCaptionLine = kDirection == kVerticale          ? kRows - 1 - 1
                             : kDirection == kVerticaleInverso ? 0
                             : kDirection == kOrizzontale      ? (kCaptionColumn - 9) / 2
                                                               : (33 - kCaptionColumn) / 2;

// The cell at each (line, place) of a direction, worked out when the
// program is built.
template <int kDirection>
constexpr auto kCellTable = [] {
  std::array<uint8_t, static_cast<size_t>(kTableLines<kDirection> * kTableWidth<kDirection>)> cells{};
  for (int line = 0; line < kTableLines<kDirection>; ++line) {
    for (int along = 0; along < kTableWidth<kDirection>; ++along) {
      cells[static_cast<size_t>(line * kTableWidth<kDirection> + along)] = cellOnLine(kDirection, line, along);
    }
  }
  return cells;
}();

// A caption byte as the reading shows it: printable ASCII, else '?'.
constexpr auto kCaptionChar = [] {
  std::array<char, 256> shown{};
  for (int byte = 0; byte < 256; ++byte)
    shown[static_cast<size_t>(byte)] = byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
  return shown;
}();

std::string hexByte(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The bits of the places at..at+count-1 (count at most 32).
uint32_t fieldBits(const MarkedCells& marked, int at, int count) {
  const auto word = static_cast<size_t>(at / 64);
  const int bit = at % 64;
  uint64_t bits = marked[word] >> bit;
  if (bit + count > 64) bits |= marked[word + 1] << (64 - bit);
  return static_cast<uint32_t>(bits & ((1ull << count) - 1));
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

// A character that lies in no cell and not on the caption's line.
[[gnu::noinline]] void misplaced(SlipReading& reading, int line, int column, uint8_t byte) {
  const std::string where = " (riga " + std::to_string(line + 1) + ", carattere " + std::to_string(column + 1) + ")";
  reading.addProblem(byte == kMark ? "segno fuori da ogni casella" + where
                                   : "carattere " + hexByte(byte) + " fuori posto" + where);
}

// The lines' widths checked and every character put in its cell, for one
// direction: the direction is known for the whole slip, so each gets a loop
// of its own.
template <int kDirection>
MarkedCells readBody(const SlipBody& body, SlipReading& reading) {
  constexpr int captionLine = kCaptionLine<kDirection>;
  // A leading space widened by ESC SP moves the whole line.
  const uint64_t widenedLeads = body.widenedLeads;
  const auto shift = [widenedLeads](size_t line) -> int {
    if constexpr (kDirection == kOrizzontaleInverso) {
      return line < 64 ? static_cast<int>(widenedLeads >> line & 1) : 0;
    } else {
      (void)widenedLeads;
      (void)line;
      return 0;
    }
  };
  const auto widthOk = [&](size_t k, int32_t width) {
    if constexpr (kDirection == kVerticale) {
      return (width == 0) | (width == 37);
    } else if constexpr (kDirection == kVerticaleInverso) {
      return width == 38;
    } else if constexpr (kDirection == kOrizzontale) {
      return (width == 80) | ((static_cast<int>(k) == captionLine) & (width > 30));
    } else {
      return (width == 78 + shift(k)) | (static_cast<int>(k) == captionLine);
    }
  };
  // All lines right is one pass the compiler can do four lines a step;
  // only a slip with a wrong line has them looked for one by one.
  bool allOk = true;
  for (size_t k = 0; k < body.widths.size(); ++k) allOk &= widthOk(k, body.widths[k]);
  uint64_t wrong = 0;
  for (size_t k = 0; !allOk && k < body.widths.size(); ++k) {
    wrong |= static_cast<uint64_t>(!widthOk(k, body.widths[k])) << k;
  }
  for (; wrong != 0; wrong &= wrong - 1) {
    const auto k = static_cast<size_t>(std::countr_zero(wrong));
    const int expected = kDirection == kVerticale          ? 37
                         : kDirection == kVerticaleInverso ? 38
                         : kDirection == kOrizzontale      ? 80
                                                           : 78 + shift(k);
    reading.addProblem("riga " + std::to_string(k + 1) + ": " + std::to_string(body.widths[k]) +
                       " caratteri invece di " + std::to_string(expected));
  }
  if (body.glyphsDropped > 0) reading.addProblem(std::to_string(body.glyphsDropped) + " caratteri in piu' non letti");

  // Every character to its cell: a bit per cell. The caption is written
  // here, not through setCaptionChar: the same text, spaces filled once.
  constexpr auto& cells = kCellTable<kDirection>;
  constexpr int width = kTableWidth<kDirection>;
  MarkedCells marked{};
  // The caption is put together here, where no store of a character can
  // be taken to change what the loop reads.
  std::array<char, kReadingCaptionChars> caption = reading.captionChars;
  size_t captionLength = reading.captionLength;
  int captionStart = -1;
  for (const BodyGlyph& g : body.glyphs) {
    const int line = g.line;
    const int column = g.column;
    const int along = column - shift(static_cast<size_t>(line));
    const bool onCard = static_cast<unsigned>(line) < kTableLines<kDirection> && static_cast<unsigned>(along) < width;
    const uint8_t cell = cells[onCard ? static_cast<size_t>(line * width + along) : 0];
    if (g.byte == kMark && onCard && cell != kNoCell) {
      marked[cell / 64] |= 1ull << (cell % 64);
    } else if (g.byte != kMark && line == captionLine) {
      if (captionStart < 0) {
        // Spaces wherever no character lands, up to the caption's end.
        captionStart = column;
        std::fill(caption.begin() + static_cast<ptrdiff_t>(captionLength), caption.end(), ' ');
      }
      const auto at = static_cast<size_t>(column - captionStart);
      if (column >= captionStart && at < kReadingCaptionChars) {
        caption[at] = kCaptionChar[g.byte];
        captionLength = std::max(captionLength, at + 1);
      }
    } else {
      misplaced(reading, line, column, g.byte);
    }
  }
  reading.captionChars = caption;
  reading.captionLength = captionLength;
  return marked;
}

template <size_t N>
uint32_t rememberedMarks(auto& memo, const std::array<int32_t, N>& denominations, int64_t amount) {
  if (!memo.known || memo.amount != amount) {
    memo.known = true;
    memo.amount = amount;
    memo.marks = amountMarks(denominations, amount);
  }
  return memo.marks;
}

// The label of a box: its number, multiple, wheel or amount (at most three
// characters: 50000 is "50k").
std::array<char, 4> boxLabel(int cell) {
  constexpr std::array<const char*, 11> kWheelCodes{"BA", "CA", "FI", "GE", "MI", "NA", "PA", "RM", "TO", "VE", "TT"};
  auto amount = [](int32_t lire) { return lire >= 1000 ? std::to_string(lire / 1000) + "k" : std::to_string(lire); };
  std::string text;
  if (cell < kMultipleAt) {
    text = std::to_string(cell - kNumbersAt + 1);
  } else if (cell < kWheelsAt) {
    text = std::to_string(kMultiples[static_cast<size_t>(cell - kMultipleAt)]);
  } else if (cell < kTotalAt) {
    text = kWheelCodes[static_cast<size_t>(cell - kWheelsAt)];
  } else if (cell < kStakesAt) {
    text = amount(kTotalAmounts[static_cast<size_t>(cell - kTotalAt)]);
  } else {
    text = amount(kStakeAmounts[static_cast<size_t>((cell - kStakesAt) % 20)]);
  }
  std::array<char, 4> label{};
  std::copy_n(text.begin(), std::min<size_t>(text.size(), label.size() - 1), label.begin());
  return label;
}

constexpr int kLineUnits = 36;  // a line feed, in 1/216 inch
constexpr int kCharUnits = 10;  // a 12-cpi character, in 1/120 inch

// Where the factory calibration prints line `line` of a direction, and the
// place `along` on it: a line feed is 36 units and a 12-cpi character 10;
// the gap feeds (ESC J) fall before the lines the byte layout sends them
// with, and the widened spaces (ESC SP) move what follows them on a line.
template <int kDirection>
std::pair<int, int> factoryPlace(const PrintSettings& factory, int line, int along) {
  const auto& spacing = factory.spacing.spacing;
  auto low = [](int16_t v) { return v & 0xFF; };
  int y = factory.slip.topFine + kLineUnits * line;
  int x = (factory.slip.lateralShift & 0xFF) * kCharUnits + kCharUnits * along;
  if constexpr (kDirection == kVerticale) {
    // The rows go up the card, 39 first; feeds before rows 34, 29, 24, 15 and 2.
    const int row = kRows - 1 - line;
    constexpr std::array<std::pair<int, int>, 5> kGaps{{{34, 0}, {29, 1}, {24, 2}, {15, 3}, {2, 4}}};
    for (auto [gapRow, entry] : kGaps) y += gapRow >= row ? low(spacing[static_cast<size_t>(entry)]) : 0;
  } else if constexpr (kDirection == kVerticaleInverso) {
    constexpr std::array<std::pair<int, int>, 5> kGaps{{{0, 9}, {19, 8}, {25, 7}, {30, 6}, {35, 5}}};
    for (auto [gapRow, entry] : kGaps) y += gapRow <= line ? low(spacing[static_cast<size_t>(entry)]) : 0;
  } else if constexpr (kDirection == kOrizzontale) {
    // Rows 1, 24, 29 and 34 and the space after each are widened by A-D.
    for (int q = 0; q < along / 2; ++q) {
      const int extra = q == 1    ? low(spacing[10])
                        : q == 24 ? low(spacing[11])
                        : q == 29 ? low(spacing[12])
                        : q == 34 ? low(spacing[13])
                                  : 0;
      x += 2 * extra;
    }
  } else {
    // The cells of rows 35, 30 and 25 alone are widened by G, F and E; a
    // line opens with a widened space when lateralFine is set.
    const int row = kRows - 1 - along / 2;
    x += (row < 35 ? low(spacing[16]) : 0) + (row < 30 ? low(spacing[15]) : 0) + (row < 25 ? low(spacing[14]) : 0);
    if (factory.slip.lateralFine != 0) x += kCharUnits + low(factory.slip.lateralFine);
  }
  return {x, y};
}

template <int kDirection>
std::vector<CardBox> boxesOf(const PrintSettings& factory) {
  std::vector<CardBox> boxes;
  boxes.reserve(kCardBoxes);
  constexpr auto& cells = kCellTable<kDirection>;
  constexpr int width = kTableWidth<kDirection>;
  for (int line = 0; line < kTableLines<kDirection>; ++line) {
    for (int along = 0; along < width; ++along) {
      const uint8_t cell = cells[static_cast<size_t>(line * width + along)];
      if (cell == kNoCell) continue;
      const auto [x, y] = factoryPlace<kDirection>(factory, line, along);
      boxes.push_back({x, y, boxLabel(cell)});
    }
  }
  return boxes;
}

}  // namespace

std::vector<CardBox> factoryCardBoxes(int direction) {
  const PrintSettings factory;  // the values a settings file starts with
  switch (direction) {
    case kVerticale:
      return boxesOf<kVerticale>(factory);
    case kOrizzontale:
      return boxesOf<kOrizzontale>(factory);
    case kVerticaleInverso:
      return boxesOf<kVerticaleInverso>(factory);
    case kOrizzontaleInverso:
      return boxesOf<kOrizzontaleInverso>(factory);
    default:
      return {};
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

void SlipCardReader::read(const SlipBody& body, SlipReading& reading) {
  reading.kind = ReadingKind::kDotMatrixSlip;
  reading.lines = body.lineCount;

  const std::string_view head = body.head;
  const bool headKnown = head.size() == 6 && head.substr(0, 4) == "@MEl" && (head[4] == 'J' || head[4] == 'j') &&
                         (head[5] == '8' || head[5] == '9');
  if (!headKnown) reading.addProblem("inizio della bolletta non riconosciuto (comandi ESC: " + std::string(head) + ")");

  const size_t linesKept = body.widths.size();
  const auto feedBefore = [&](int line) { return line >= 0 && line < 64 && (body.feedLines >> line & 1) != 0; };
  int direction = 0;
  if (body.lineCount == 16) {
    direction = kOrizzontale;
  } else if (body.lineCount == 13) {
    direction = kOrizzontaleInverso;
  } else if (body.lineCount == 40) {
    if (feedBefore(5)) {
      direction = kVerticale;
    } else if (feedBefore(19)) {
      direction = kVerticaleInverso;
    } else {
      for (const int32_t width : body.widths) {
        if (width == 38) direction = kVerticaleInverso;
        if (width == 37 && direction == 0) direction = kVerticale;
      }
    }
  }
  reading.direction = direction;
  reading.fieldsRead = direction != 0;
  if (direction == 0) {
    reading.addProblem(body.lineCount == 0
                           ? std::string("bolletta senza righe stampate")
                           : std::to_string(body.lineCount) + " righe: non e' una bolletta in nessuna direzione");
    return;
  }

  // The body's shape: where the gap feeds fall (a bit per line; the feed
  // before the first line belongs to the top) and how wide each line is.
  constexpr uint64_t kVerticaleFeeds = 1ull << 5 | 1ull << 10 | 1ull << 15 | 1ull << 24 | 1ull << 37;
  constexpr uint64_t kInversoFeeds = 1ull << 19 | 1ull << 25 | 1ull << 30 | 1ull << 35;
  const uint64_t wantedFeeds = direction == kVerticale          ? kVerticaleFeeds
                               : direction == kVerticaleInverso ? kInversoFeeds
                                                                : 0;
  const uint64_t kept = linesKept >= 64 ? ~0ull : (1ull << linesKept) - 1;
  const uint64_t feeds = body.feedLines & kept & ~1ull;
  if (feeds != wantedFeeds) {
    for (uint64_t differ = (feeds ^ wantedFeeds) & kept & ~1ull; differ != 0; differ &= differ - 1) {
      const int k = std::countr_zero(differ);
      reading.addProblem(((wantedFeeds >> k & 1) != 0 ? "manca l'avanzamento carta prima della riga "
                                                      : "avanzamento carta inatteso prima della riga ") +
                         std::to_string(k + 1));
    }
  }
  MarkedCells marked;
  switch (direction) {
    case kVerticale:
      marked = readBody<kVerticale>(body, reading);
      break;
    case kOrizzontale:
      marked = readBody<kOrizzontale>(body, reading);
      break;
    case kVerticaleInverso:
      marked = readBody<kVerticaleInverso>(body, reading);
      break;
    default:
      marked = readBody<kOrizzontaleInverso>(body, reading);
      break;
  }
  int markedCells = 0;
  for (uint64_t word : marked) {
    // Without the popcnt instruction std::popcount is a call.
    word -= word >> 1 & 0x5555555555555555ull;
    word = (word & 0x3333333333333333ull) + (word >> 2 & 0x3333333333333333ull);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    markedCells += static_cast<int>(word * 0x0101010101010101ull >> 56);
  }
  reading.markedCells += markedCells;

  // The fields, each a run of places. The numbers are counted here, not
  // in the reading, which each store of a number could change.
  uint8_t* const numbers = reading.numbers.data();
  size_t numberCount = static_cast<size_t>(reading.numberCount);
  for (uint64_t bits = marked[0]; bits != 0; bits &= bits - 1) {
    numbers[numberCount++] = static_cast<uint8_t>(std::countr_zero(bits) + 1);
  }
  for (uint64_t bits = marked[1] & ((1ull << (kMultipleAt - 64)) - 1); bits != 0; bits &= bits - 1) {
    numbers[numberCount++] = static_cast<uint8_t>(std::countr_zero(bits) + 65);
  }
  reading.numberCount = static_cast<int>(numberCount);
  const uint32_t wheels = fieldBits(marked, kWheelsAt, kReadingWheels);
  for (size_t w = 0; w < kReadingWheels; ++w) reading.wheels[w] = (wheels >> w & 1) != 0;
  reading.alignment = reading.markedCells == kSlipCells;

  const uint32_t multipleRows = fieldBits(marked, kMultipleAt, 10);
  if (multipleRows != 0) reading.multiple = kMultiples[static_cast<size_t>(std::bit_width(multipleRows) - 1)];
  const uint32_t totalMarks = fieldBits(marked, kTotalAt, 10);
  reading.total = amountOf(kTotalAmounts, totalMarks);
  int64_t staked = 0;
  std::array<uint32_t, kReadingBets> stakeMarks{};
  for (size_t bet = 0; bet < kReadingBets; ++bet) {
    stakeMarks[bet] = fieldBits(marked, kStakesAt + 20 * static_cast<int>(bet), 20);
    reading.stakes[bet] = amountOf(kStakeAmounts, stakeMarks[bet]);
    staked += reading.stakes[bet];
  }
  if (reading.alignment) return;  // every cell marked: no bet to check

  if ((multipleRows & (multipleRows - 1)) != 0) {
    std::string multiples;
    int count = 0;
    for (uint32_t rows = multipleRows; rows != 0; rows &= rows - 1, ++count) {
      multiples +=
          (multiples.empty() ? "" : " ") + std::to_string(kMultiples[static_cast<size_t>(std::countr_zero(rows))]);
    }
    reading.addProblem("segnate " + std::to_string(count) + " multiple: " + multiples);
  }
  for (size_t bet = 0; bet < kReadingBets; ++bet) {
    if (stakeMarks[bet] != 0 && rememberedMarks(memo_[bet], kStakeAmounts, reading.stakes[bet]) != stakeMarks[bet]) {
      reading.addProblem("la colonna " + std::string(kReadingBetNames[bet]) + " non e' un importo (" +
                         markedAmounts(kStakeAmounts, stakeMarks[bet]) + ")");
    }
  }
  if (rememberedMarks(memo_[kReadingBets], kTotalAmounts, reading.total) != totalMarks) {
    reading.addProblem("la colonna del Totale non e' un importo (" + markedAmounts(kTotalAmounts, totalMarks) + ")");
  } else if (reading.total != staked) {
    // The Total column shows whole thousands up to 50000: stakes that sum to
    // anything else (1500 + 1000) cannot be what it says, whatever it marks.
    reading.addProblem("il Totale segnato (" + std::to_string(reading.total) + ") non corrisponde alle puntate (" +
                       std::to_string(staked) + ")");
  }
}

}  // namespace marcatto
