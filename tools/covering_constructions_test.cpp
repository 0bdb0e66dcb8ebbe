/*
 * Judges the constructions by what they return, with checkCovering and lowerBound as the measures.
 * The field laws are tried first on the GaloisField tables alone; then whole designs go into one
 * table of cases and are held to coverage and size together. Two more tests look at refusals,
 * where the optional must be empty, and at which construction optimalConstruction picks. The
 * searches take a steady-clock deadline, so running out of time shows up as a missing design.
 */
#include "covering_constructions.h"

#include <gtest/gtest.h>

namespace marcatto {
namespace {

using Clock = std::chrono::steady_clock;

TEST(CoveringConstructions, GaloisFieldsAreFields) {
  for (int q : {2, 3, 4, 5, 7, 8, 9, 11, 13, 16}) {
    std::optional<GaloisField> f = GaloisField::make(q);
    ASSERT_TRUE(f) << q;
    for (int a = 0; a < q; ++a) {
      EXPECT_EQ(f->add(a, 0), a) << q;
      EXPECT_EQ(f->multiply(a, 1), a) << q;
      // Counting over the whole row tests existence and uniqueness at once: a nonzero a must meet
      // 1 exactly once among its products, and 0 must never meet it.
      int inverses = 0, negatives = 0;
      for (int b = 0; b < q; ++b) {
        inverses += f->multiply(a, b) == 1;
        negatives += f->add(a, b) == 0;
        EXPECT_EQ(f->multiply(a, b), f->multiply(b, a)) << q;
        for (int c = 0; c < q; ++c) {
          // One side of the distributive law is enough, because the loop above already requires
          // multiplication to commute.
          ASSERT_EQ(f->multiply(a, f->add(b, c)), f->add(f->multiply(a, b), f->multiply(a, c)))
              << "GF(" << q << ") distributes " << a << " " << b << " " << c;
          ASSERT_EQ(f->multiply(a, f->multiply(b, c)), f->multiply(f->multiply(a, b), c)) << q;
        }
      }
      EXPECT_EQ(inverses, a == 0 ? 0 : 1) << "GF(" << q << "): inverse of " << a;
      EXPECT_EQ(negatives, 1) << q;
    }
  }
  // 6, 10, 12 and 15 are not prime powers; 1 and 17 fall outside the range of orders, though 17 is
  // prime.
  for (int q : {1, 6, 10, 12, 15, 17}) EXPECT_FALSE(GaloisField::make(q)) << q;
}

// Every construction, for every size it makes within the Ridotto's limits:
// it covers, and with exactly the lower bound's blocks.
TEST(CoveringConstructions, EveryConstructionCoversAtTheBound) {
  struct Case {
    std::string what;
    std::optional<Construction> made;
    CoveringParameters p;
  };
  std::vector<Case> cases;
  // q = 8 gives 73 points; q = 9 would give 91, over the limit of 90, and is expected to be
  // refused in the next test.
  for (int q : {2, 3, 4, 5, 7, 8})
    cases.push_back({"PG(2," + std::to_string(q) + ")", projectivePlane(q), {q * q + q + 1, q + 1, 2}});
  for (int q : {2, 3, 4, 5, 7, 8, 9})
    cases.push_back({"AG(2," + std::to_string(q) + ")", affinePlane(q), {q * q, q, 2}});
  // Starting at 3 in steps of 6 keeps V ≡ 3 (mod 6), and 87 is the last such V not above 90. The
  // Skolem loop does the same for V ≡ 1 (mod 6), ending at 85.
  for (int v = 3; v <= 87; v += 6) cases.push_back({"Bose " + std::to_string(v), boseTripleSystem(v), {v, 3, 2}});
  for (int v = 7; v <= 85; v += 6) cases.push_back({"Skolem " + std::to_string(v), skolemTripleSystem(v), {v, 3, 2}});
  for (int v : {8, 16, 32, 64}) cases.push_back({"SQS " + std::to_string(v), quadrupleSystem(v), {v, 4, 3}});
  // One deadline is shared by the nine cyclic searches below, so a slow one leaves less time for
  // those after it.
  const Clock::time_point deadline = Clock::now() + std::chrono::minutes(1);
  for (CoveringParameters p : {CoveringParameters{13, 4, 2},
                               {25, 4, 2},
                               {28, 4, 2},
                               {37, 4, 2},
                               {41, 5, 2},
                               {31, 6, 2},
                               {10, 4, 3},
                               {14, 4, 3},
                               {15, 3, 2}}) {
    cases.push_back({"cyclic " + std::to_string(p.v) + "/" + std::to_string(p.k) + "/" + std::to_string(p.t),
                     cyclicSteinerSystem(p, deadline), p});
  }
  for (const Case& c : cases) {
    // Must be an ASSERT: the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(c.made) << c.what;
    const CoveringDesign& d = c.made->design;
    EXPECT_EQ(d.p.v, c.p.v) << c.what;
    EXPECT_EQ(d.p.k, c.p.k) << c.what;
    EXPECT_EQ(d.p.t, c.p.t) << c.what;
    CoverageCheck check = checkCovering(d);
    EXPECT_TRUE(check.covers()) << c.what << ": " << check.problem << " " << check.uncovered << " uncovered";
    // Covering alone would let spare blocks pass. For 13/4/2 the bound is 13: each point needs
    // ceil(12/3) = 4 blocks, and ceil(13·4/4) = 13.
    EXPECT_EQ(d.blocks.size(), lowerBound(c.p)) << c.what;
  }
}

TEST(CoveringConstructions, ConstructionsRefuseParametersTheyCannotMake) {
  EXPECT_FALSE(projectivePlane(6));  // no prime power
  EXPECT_FALSE(projectivePlane(9));  // 91 points
  EXPECT_FALSE(affinePlane(10));
  EXPECT_FALSE(boseTripleSystem(13));
  EXPECT_FALSE(skolemTripleSystem(15));
  EXPECT_FALSE(quadrupleSystem(12));
  EXPECT_FALSE(quadrupleSystem(128));
  // 22 points in fours fail at i = 0: C(22,2) = 231 is not divisible by C(4,2) = 6. With 25 points
  // both conditions hold: 300/6 = 50 and 24/3 = 8.
  EXPECT_FALSE(steinerAdmissible({22, 4, 2}));
  EXPECT_TRUE(steinerAdmissible({25, 4, 2}));
  EXPECT_FALSE(cyclicSteinerSystem({22, 4, 2}, Clock::now() + std::chrono::minutes(1)));
}

TEST(CoveringConstructions, OptimalConstructionForTheClassicCases) {
  struct Case {
    CoveringParameters p;
    const char* name;  // the start of the construction's name
  };
  // The names also fix the preference where several constructions fit: 15/3/2 can be made by the
  // cyclic search too, yet Bose's system is expected.
  const Case cases[] = {
      {{15, 3, 2}, "sistema di terne di Steiner di Bose"},
      {{13, 4, 2}, "piano proiettivo PG(2,3)"},
      {{16, 4, 2}, "piano affine AG(2,4)"},
      {{21, 5, 2}, "piano proiettivo PG(2,4)"},
      {{25, 5, 2}, "piano affine AG(2,5)"},
      {{16, 4, 3}, "sistema di quaterne di Steiner"},
      {{19, 3, 2}, "sistema di terne di Steiner di Skolem"},
      {{8, 8, 3}, "una sola combinazione"},
      {{12, 3, 3}, "sistema integrale"},
  };
  const Clock::time_point deadline = Clock::now() + std::chrono::minutes(1);
  for (const Case& c : cases) {
    std::optional<Construction> made = optimalConstruction(c.p, deadline);
    ASSERT_TRUE(made) << c.name;
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(made->name.rfind(c.name, 0), 0u) << made->name;
    EXPECT_TRUE(checkCovering(made->design).covers()) << c.name;
  }
  // No construction gives the least covering of 22 numbers in fours.
  EXPECT_FALSE(optimalConstruction({22, 4, 2}, deadline));
}

}  // namespace
}  // namespace marcatto
