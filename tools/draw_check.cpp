/*
 * Turns a typed draw into a wheel index and five checked numbers, then works out which stakes on a
 * read slip win against such draws and words each win as a line of Italian text. A wheel travels
 * as its position in the two tables here, which also indexes the slip's own wheel flags. Parsing
 * keeps drawn numbers within 1-90 and distinct, and the matching relies on that when it uses them
 * as array indexes. Winning counts are combinations of the hits, and the text sets them against
 * the combinations played.
 */
#include "draw_check.h"

#include <algorithm>
#include <charconv>

namespace marcatto {
namespace {

// The order must match kWheelNames, since a position found here is later used to look up the name
// there.
constexpr std::array<std::string_view, kDrawWheels> kWheelCodes{"BA", "CA", "FI", "GE", "MI",
                                                                "NA", "PA", "RM", "TO", "VE"};
constexpr std::array<std::string_view, kDrawWheels> kWheelNames{"Bari",   "Cagliari", "Firenze", "Genova", "Milano",
                                                                "Napoli", "Palermo",  "Roma",    "Torino", "Venezia"};
// Index in the slip's wheel flags, just past the ten wheels, that makes a slip match a draw on any
// wheel.
constexpr size_t kTutte = 10;

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::string_view drawWheelName(int wheel) { return kWheelNames[static_cast<size_t>(wheel)]; }

// On failure returns nothing and puts the reason in `why`; on success `why` is left as it was.
std::optional<WheelDraw> parseWheelDraw(std::string_view text, std::string& why) {
  const std::vector<std::string_view> parts = words(text);
  if (parts.empty()) {
    why = "estrazione vuota: indicare la ruota e cinque numeri, per esempio \"BA 5 17 33 61 88\"";
    return std::nullopt;
  }
  WheelDraw draw;
  std::string code(parts[0]);
  for (char& ch : code) ch = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
  const auto found = std::find(kWheelCodes.begin(), kWheelCodes.end(), code);
  if (found == kWheelCodes.end()) {
    why = "ruota sconosciuta \"" + std::string(parts[0]) + "\" (ruote: BA CA FI GE MI NA PA RM TO VE)";
    return std::nullopt;
  }
  draw.wheel = static_cast<int>(found - kWheelCodes.begin());
  if (parts.size() != 1 + kDrawnNumbers) {
    why = "sulla ruota " + code + " servono cinque numeri estratti, dati " + std::to_string(parts.size() - 1);
    return std::nullopt;
  }
  std::array<bool, 91> seen{};
  for (size_t i = 0; i < kDrawnNumbers; ++i) {
    const std::string_view word = parts[i + 1];
    int value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The end check refuses trailing characters, so "17x" fails here, while "-5" parses and is
    // refused by the range check.
    if (ec != std::errc() || end != word.data() + word.size()) {
      why = "\"" + std::string(word) + "\" non e' un numero (ruota " + code + ")";
      return std::nullopt;
    }
    // Must come before the lookup in `seen`, whose last index is 90.
    if (value < 1 || value > 90) {
      why = "il numero " + std::string(word) + " e' fuori da 1-90 (ruota " + code + ")";
      return std::nullopt;
    }
    if (seen[static_cast<size_t>(value)]) {
      why = "il numero " + std::to_string(value) + " e' ripetuto (ruota " + code + ")";
      return std::nullopt;
    }
    seen[static_cast<size_t>(value)] = true;
    draw.numbers[i] = static_cast<uint8_t>(value);
  }
  return draw;
}

// For n = 5, k = 3 the product runs 3, 6, 10.
int64_t combinationsOf(int n, int k) {
  if (k < 0 || k > n) return 0;
  int64_t c = 1;
  for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;  // exact at every step
  return c;
}

// An empty result means either no win or a slip that was not fully read or has `alignment` set.
std::vector<SlipWin> checkSlip(const SlipReading& reading, std::span<const WheelDraw> draws) {
  std::vector<SlipWin> wins;
  if (!reading.fieldsRead || reading.alignment) return wins;
  // A serial record may name a number twice; it is played once.
  std::array<bool, 91> played{};
  int numbers = 0;
  for (uint8_t n : reading.numberList()) {
    if (n >= 1 && n <= 90 && !played[n]) played[n] = true, ++numbers;
  }
  for (const WheelDraw& draw : draws) {
    if (!reading.wheels[static_cast<size_t>(draw.wheel)] && !reading.wheels[kTutte]) continue;
    SlipWin win;
    win.wheel = draw.wheel;
    for (uint8_t n : draw.numbers) {
      if (played[n]) win.hits.push_back(n);
    }
    std::sort(win.hits.begin(), win.hits.end());
    bool anyWin = false;
    for (int bet = 0; bet < kReadingBets; ++bet) {
      // Bet index 0 needs one number, index 1 two, and so on; a stake needing more numbers than
      // were played is passed over.
      if (reading.stakes[static_cast<size_t>(bet)] <= 0 || bet + 1 > numbers) continue;
      // With three hits, bet index 1 wins C(3,2) = 3 times; with one hit it wins 0.
      win.winning[static_cast<size_t>(bet)] = combinationsOf(static_cast<int>(win.hits.size()), bet + 1);
      anyWin = anyWin || win.winning[static_cast<size_t>(bet)] > 0;
    }
    // Hits too few for any staked bet leave no entry.
    if (anyWin) wins.push_back(std::move(win));
  }
  return wins;
}

// Counts distinct numbers and skips bets by the same tests as checkSlip, so the bets printed are
// those it filled in.
std::string winLine(std::string_view what, const SlipReading& reading, const SlipWin& win) {
  std::string line = std::string(what) + ", " + std::string(drawWheelName(win.wheel)) + ": presi";
  for (uint8_t n : win.hits) line += " " + std::to_string(n);
  int numbers = 0;
  std::array<bool, 91> played{};
  for (uint8_t n : reading.numberList()) {
    if (n >= 1 && n <= 90 && !played[n]) played[n] = true, ++numbers;
  }
  line += " (" + std::to_string(win.hits.size()) + " su " + std::to_string(numbers) + ");";
  bool first = true;
  for (size_t bet = 0; bet < kReadingBets; ++bet) {
    if (reading.stakes[bet] <= 0 || static_cast<int>(bet) + 1 > numbers) continue;
    // Three hits out of eight numbers at bet index 1 print as "3 su 28".
    line += (first ? " " : ", ") + std::string(kReadingBetNames[bet]) + " " + std::to_string(win.winning[bet]) +
            " su " + std::to_string(combinationsOf(numbers, static_cast<int>(bet) + 1));
    first = false;
  }
  return line;
}

}  // namespace marcatto
