// The card of a dot-matrix slip, read from the shape of its printed body:
// which direction the lines say it was printed in, which cell each
// character lands in, and what the marked cells say (numbers, wheels,
// stakes, total, multiple, caption) with every fault found on the way.
// Knows nothing of printer codes: slip_reading.h turns the bytes into the
// lines and characters this reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "reading_result.h"

namespace marcatto {

// A character of a slip's body: its printed line and its place along the
// line, counted in characters from 0.
struct BodyGlyph {
  uint16_t line;
  uint16_t column;
  uint8_t byte;
};

// A slip as the printer stream laid it out.
struct SlipBody {
  std::string_view head;  // the set-up's ESC commands up to ESC 8 / ESC 9, in order
  int lineCount = 0;      // every line ended by a line feed
  // The first lines kept (at most 64): the characters of each, spaces
  // included; a bit per line with an ESC J / ESC j before its first
  // character; a bit per line that opens with a space widened by ESC SP
  // (its first ESC SP before any character, the second, of value 0, after one).
  std::span<const int32_t> widths;
  uint64_t feedLines = 0;
  uint64_t widenedLeads = 0;
  std::span<const BodyGlyph> glyphs;  // in the order printed
  size_t glyphsDropped = 0;           // characters past those kept
};

// Reads slips one after another; what it learnt from the slip before (the
// amounts a run repeats on every slip) makes the next one cheaper, never
// different.
class SlipCardReader {
 public:
  // Fills the direction, lines, cells and fields of `reading` and adds the
  // body's faults after those already in it. A body that fits no direction
  // has its fault listed and no field read.
  void read(const SlipBody& body, SlipReading& reading);

 private:
  // The marks the card writes for the last amount looked up in each column
  // (the Total column, after the five stakes).
  struct AmountMemo {
    bool known = false;
    int64_t amount = 0;
    uint32_t marks = 0;
  };
  std::array<AmountMemo, kReadingBets + 1> memo_{};
};

// "Verticale", "Orizzontale", "Verticale INVerso", "Orizzontale INVerso",
// or "direzione sconosciuta".
std::string_view directionName(int direction);

// One box of the card: where a mark in its cell lands when the slip is
// printed with the factory calibration, as the printer model places it (x
// in 1/120 inch from the left edge, y in 1/216 inch from the page's first
// print line), and the text printed in the box ("90", "20" in the multiple
// column, "BA" for Bari, "50k" or "500" for an amount).
struct CardBox {
  int x = 0;
  int y = 0;
  std::array<char, 4> label{};
};
constexpr size_t kCardBoxes = kSlipCells;

// The card's boxes as a card fed in `direction` (1-4) has them: the place of
// each cell along its printed line is the one the reading assigns cells by,
// moved by the factory settings' top feed, gap feeds and widened spaces.
// Empty for another direction.
std::vector<CardBox> factoryCardBoxes(int direction);

}  // namespace marcatto
