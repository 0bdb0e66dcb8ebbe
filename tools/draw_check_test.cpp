// The draw check's two halves apart from the tool: a draw as the operator
// types it, and what a slip wins with it (C(hits, k) for each class staked,
// on the wheels it was played on).
#include "draw_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marcatto {
namespace {

TEST(DrawCheck, ReadsADrawOrSaysWhatIsWrong) {
  struct Case {
    const char* text;
    // 0-9 is the wheel expected; a refused row is judged by its reason alone.
    int wheel;         // -1: refused
    const char* said;  // in the reason
  };
  const Case cases[] = {
      {"BA 5 17 33 61 88", 0, ""},
      {"  ve\t90 1 2 3 4 ", 9, ""},
      {"RM 5 17 33 61", -1, "servono cinque numeri estratti, dati 4"},
      {"RM 5 17 33 61 88 2", -1, "dati 6"},
      {"XX 5 17 33 61 88", -1, "ruota sconosciuta \"XX\""},
      {"TT 5 17 33 61 88", -1, "ruota sconosciuta"},
      {"BA 5 17 33 61 91", -1, "il numero 91 e' fuori da 1-90"},
      {"BA 0 17 33 61 88", -1, "il numero 0 e' fuori da 1-90"},
      {"BA 5 17 33 17 88", -1, "il numero 17 e' ripetuto"},
      {"BA 5 17 33 6x 88", -1, "\"6x\" non e' un numero"},
      {"BA 5 17 33 -6 88", -1, "il numero -6 e' fuori da 1-90"},
      {"", -1, "estrazione vuota"},
  };
  // One `why` per row, so the text left by a refused row cannot satisfy the next one.
  for (const Case& c : cases) {
    std::string why;
    std::optional<WheelDraw> draw = parseWheelDraw(c.text, why);
    if (c.wheel < 0) {
      EXPECT_FALSE(draw) << c.text;
      // A substring search, so a row may give just the telling part: "dati 6" is enough for six
      // numbers sent.
      EXPECT_NE(why.find(c.said), std::string::npos) << c.text << ": " << why;
    } else {
      // ASSERT, not EXPECT: the next line dereferences the optional, which must not be empty.
      ASSERT_TRUE(draw) << c.text << ": " << why;
      EXPECT_EQ(draw->wheel, c.wheel) << c.text;
    }
  }
  std::string why;
  EXPECT_EQ(parseWheelDraw("BA 5 17 33 61 88", why)->numbers, (std::array<uint8_t, 5>{5, 17, 33, 61, 88}));
}

// Numbers fill the slots from 0 and a repeat takes a slot of its own: {5, 5, 17} gives numberCount
// 3. Wheels are indexes to switch on, 0 Bari to 9 Venezia and 10 for Tutte. Stakes go by class,
// index k - 1 for k numbers: 0 estratto, 1 ambo, 4 cinquina. Nothing is bounds-checked, so a row
// must fit the reading's arrays.
SlipReading slip(std::vector<uint8_t> numbers, std::vector<int> wheels, std::array<int32_t, 5> stakes) {
  SlipReading r;
  r.fieldsRead = true;
  for (uint8_t n : numbers) r.numbers[static_cast<size_t>(r.numberCount++)] = n;
  for (int w : wheels) r.wheels[static_cast<size_t>(w)] = true;
  r.stakes = stakes;
  return r;
}

TEST(DrawCheck, CountsTheWinningCombinationsOfEachClassStaked) {
  std::string why;
  const WheelDraw bari = *parseWheelDraw("BA 5 17 33 61 88", why);
  // Shares the 5 with Bari, so one slip can hit on both wheels with different counts.
  const WheelDraw roma = *parseWheelDraw("RM 1 2 3 4 5", why);
  const std::vector<WheelDraw> draws{bari, roma};
  struct Case {
    const char* what;
    SlipReading reading;
    std::vector<int> wheels;                      // wheels won on, in the draws' order
    std::vector<std::array<int64_t, 5>> winning;  // for each
  };
  // "Tutte and Bari" plays 5 17 1 2: Bari draws 5 and 17, C(2,2) = 1 ambo; Roma draws 1, 2 and 5,
  // C(3,2) = 3. Bari is marked twice, by itself and through Tutte, and still gives one win.
  const Case cases[] = {
      {"ambo on Bari, two hit", slip({5, 17, 40}, {0}, {0, 1000, 0, 0, 0}), {0}, {{0, 1, 0, 0, 0}}},
      {"one hit wins no ambo", slip({5, 40}, {0}, {0, 1000, 0, 0, 0}), {}, {}},
      {"one hit wins the estratto", slip({5, 40}, {0}, {500, 1000, 0, 0, 0}), {0}, {{1, 0, 0, 0, 0}}},
      {"four of six: C(4,k)", slip({5, 17, 33, 61, 70, 80}, {0}, {100, 100, 100, 100, 100}), {0}, {{4, 6, 4, 1, 0}}},
      {"played on Roma only", slip({5, 17}, {7}, {0, 1000, 0, 0, 0}), {}, {}},
      {"Tutte: every wheel given", slip({5, 1, 2}, {10}, {0, 1000, 0, 0, 0}), {7}, {{0, 3, 0, 0, 0}}},
      {"Tutte and Bari", slip({5, 17, 1, 2}, {0, 10}, {0, 1000, 0, 0, 0}), {0, 7}, {{0, 1, 0, 0, 0}, {0, 3, 0, 0, 0}}},
      {"a cinquina staked on two numbers plays none", slip({5, 17}, {0}, {0, 0, 0, 0, 1000}), {}, {}},
      {"the whole draw: a cinquina", slip({5, 17, 33, 61, 88}, {0}, {0, 0, 0, 0, 1000}), {0}, {{0, 0, 0, 0, 1}}},
      {"a number sent twice counts once", slip({5, 5, 17}, {0}, {0, 1000, 0, 0, 0}), {0}, {{0, 1, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    const std::vector<SlipWin> wins = checkSlip(c.reading, draws);
    // Split into two lists in step, so comparing them also checks how many wins there are and
    // their order.
    std::vector<int> wheels;
    std::vector<std::array<int64_t, 5>> winning;
    for (const SlipWin& w : wins) wheels.push_back(w.wheel), winning.push_back(w.winning);
    EXPECT_EQ(wheels, c.wheels) << c.what;
    EXPECT_EQ(winning, c.winning) << c.what;
  }
  // Without the flag this slip would win: 5 and 17 are drawn on Bari, 5 on Roma, and each class
  // has a stake.
  SlipReading alignment = slip({5, 17}, {10}, {1000, 1000, 1000, 1000, 1000});
  alignment.alignment = true;
  EXPECT_TRUE(checkSlip(alignment, draws).empty()) << "the test slip is no bet";

  // Played on Bari alone, so its win there is entry 0. Four hits give C(4,2) = 6 of C(6,2) = 15
  // ambi and C(4,3) = 4 of C(6,3) = 20 terni; the classes without a stake stay out of the line.
  const SlipReading six = slip({5, 17, 33, 61, 70, 80}, {0}, {0, 100, 100, 0, 0});
  EXPECT_EQ(winLine("Bolletta 3", six, checkSlip(six, draws)[0]),
            "Bolletta 3, Bari: presi 5 17 33 61 (4 su 6); Ambo 6 su 15, Terno 4 su 20");
}

}  // namespace
}  // namespace marcatto
