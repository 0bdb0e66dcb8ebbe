// The draw check of marcatto-preview: the five numbers drawn on a wheel,
// given as "BA 5 17 33 61 88", and what each slip read back wins with them:
// on every wheel it was played on (Tutte: every wheel given), the numbers
// it hits and, for each class it has a stake on, how many of its
// combinations win: C(hits, k) of the C(numbers, k) it plays. The prize
// amounts are the official terminal's business, not computed here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reading_result.h"

namespace marcatto {

constexpr int kDrawWheels = 10;  // Bari ... Venezia; Tutte is no wheel of its own
constexpr int kDrawnNumbers = 5;

struct WheelDraw {
  int wheel = 0;  // 0 Bari ... 9 Venezia, as SlipReading::wheels
  std::array<uint8_t, kDrawnNumbers> numbers{};
};

// "BA 5 17 33 61 88": a wheel's two letters (BA CA FI GE MI NA PA RM TO VE,
// either case), then five different numbers 1-90, separated by blanks.
// nullopt with `why` in Italian otherwise.
std::optional<WheelDraw> parseWheelDraw(std::string_view text, std::string& why);

// "Bari", ..., "Venezia".
std::string_view drawWheelName(int wheel);

// One wheel a slip wins on.
struct SlipWin {
  int wheel = 0;
  std::vector<uint8_t> hits;                    // the slip's numbers drawn, ascending
  std::array<int64_t, kReadingBets> winning{};  // combinations that win, 0 where no stake
};

// The wins of one slip (a reading with its fields read; the alignment slip
// is a test, never a bet) on the draws, in the draws' order: only the wheels
// where a class it has a stake on has a winning combination.
std::vector<SlipWin> checkSlip(const SlipReading& reading, std::span<const WheelDraw> draws);

// The combinations of k among n: C(n, k), 0 when k > n.
int64_t combinationsOf(int n, int k);

// The listing's lines for one winning slip: "Bolletta 3, Bari: presi 5 17
// (2 su 6); Ambo 1, Terno 0". `what` names it ("Bolletta 3", "Record 2").
std::string winLine(std::string_view what, const SlipReading& reading, const SlipWin& win);

}  // namespace marcatto
