/*
 * Tests the exact messages of the parameter check, then runs the generator through to its summary
 * line, once where a construction answers and twice with a budget set in moves. Sizes and proofs
 * are compared with the lower bound, and error is asserted empty before the rest is looked at.
 */
#include "ridotto_generator.h"

#include <gtest/gtest.h>

namespace marcatto {
namespace {

TEST(RidottoGenerator, RefusesParametersOutOfRange) {
  struct Case {
    CoveringParameters p;
    const char* message;  // "" when accepted
  };
  // The accepted rows include both extremes, 2/2/2 and 90/10/3. Some refused rows break two rules
  // and so fix the order of the tests: 0/3/2 also has K > V, yet must report the range of V.
  const Case cases[] = {
      {{15, 3, 2}, ""},
      {{90, 10, 3}, ""},
      {{2, 2, 2}, ""},
      {{0, 3, 2}, "--numbers 0 e' fuori dai limiti (1-90)"},
      {{91, 3, 2}, "--numbers 91 e' fuori dai limiti (1-90)"},
      {{20, 1, 2}, "--per-slip 1 e' fuori dai limiti (2-10)"},
      {{20, 11, 2}, "--per-slip 11 e' fuori dai limiti (2-10)"},
      {{20, 5, 1}, "--guarantee 1 e' fuori dai limiti (2 Ambo, 3 Terno)"},
      {{20, 5, 4}, "--guarantee 4 e' fuori dai limiti (2 Ambo, 3 Terno)"},
      {{5, 6, 2}, "--per-slip 6 supera i 5 numeri del sistema"},
      {{10, 2, 3}, "--guarantee 3 supera i 2 numeri per bolletta"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checkGeneratorParameters(c.p), c.message) << c.p.v << "/" << c.p.k << "/" << c.p.t;
  }
}

TEST(RidottoGenerator, ConstructionsAreProvenLeast) {
  GeneratorRequest request;
  // 21 numbers make 210 pairs and a block of 5 holds 10, so 21 blocks is the least possible, with
  // each pair covered once.
  request.p = {21, 5, 2};
  GeneratorResult r = generateCovering(request);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.design.blocks.size(), 21u);
  EXPECT_TRUE(r.provenLeast);
  EXPECT_EQ(r.method, "piano proiettivo PG(2,4)");
  EXPECT_EQ(generatorSummary(r), "21 combinazioni, limite inferiore 21: e' la misura piu' piccola possibile");
}

TEST(RidottoGenerator, SearchedSystemSaysWhatItProved) {
  // A budget far too small for 40 numbers in tens: the greedy start, a
  // little better perhaps, checked and not proven least.
  GeneratorRequest request;
  request.p = {40, 10, 3};
  request.threads = 1;
  // Counted per search thread; with one thread it is the whole budget.
  request.moveBudget = 20'000;
  GeneratorResult r = generateCovering(request);
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(checkCovering(r.design).covers());
  EXPECT_FALSE(r.provenLeast);
  EXPECT_GT(r.design.blocks.size(), r.lowerBound);
  EXPECT_NE(generatorSummary(r).find(": non e' provato che sia la misura piu' piccola"), std::string::npos);

  // One above Schönheim for 10 numbers in fours: the summary names both.
  request.p = {10, 4, 2};
  // The request is reused, so threads stays 1; only the parameters and the move budget change.
  request.moveBudget = 10'000'000;
  r = generateCovering(request);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(generatorSummary(r),
            "9 combinazioni, limite inferiore 9 (Schoenheim 8): e' la misura piu' piccola possibile");
}

}  // namespace
}  // namespace marcatto
