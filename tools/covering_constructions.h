// The coverings that algebra gives at once, each of the least possible size
// (every T-subset in exactly one block, or every block needed): projective
// planes from Singer difference sets, affine planes over GF(q), Bose's and
// Skolem's Steiner triple systems, the Steiner quadruple systems of the
// planes of AG(n,2), Steiner systems found as an exact cover of the orbits
// of a cyclic group, and the trivial ones (one block; all K-subsets).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "covering_design.h"

namespace marcatto {

// GF(q) for a prime power q up to 16, as addition and multiplication tables
// over the elements 0..q-1 (0 and 1 the field's own).
class GaloisField {
 public:
  // Nothing when q is not a prime power 2-16.
  static std::optional<GaloisField> make(int q);
  int order() const { return q_; }
  int add(int a, int b) const { return add_[a * q_ + b]; }
  int multiply(int a, int b) const { return mul_[a * q_ + b]; }

 private:
  int q_ = 0;
  std::vector<uint8_t> add_, mul_;
};

// A covering and how it was made ("piano proiettivo PG(2,4)", ...).
struct Construction {
  CoveringDesign design;
  std::string name;
};

// Each one: the design for exactly these parameters, or nothing when the
// construction does not apply.
std::optional<Construction> projectivePlane(int q);     // V = q²+q+1, K = q+1, T = 2
std::optional<Construction> affinePlane(int q);         // V = q², K = q, T = 2
std::optional<Construction> boseTripleSystem(int v);    // V ≡ 3 (mod 6), K = 3, T = 2
std::optional<Construction> skolemTripleSystem(int v);  // V ≡ 1 (mod 6), K = 3, T = 2
std::optional<Construction> quadrupleSystem(int v);     // V = 2^n, K = 4, T = 3

// Whether a Steiner system S(T, K, V) passes the divisibility conditions:
// C(V-i, T-i) divisible by C(K-i, T-i) for every i below T.
bool steinerAdmissible(const CoveringParameters& p);

// A Steiner system on Z_n × {0..m-1} plus f fixed points (V = n·m + f),
// invariant under x -> x + 1, found as an exact cover of the T-subset orbits
// by block orbits. It tries the groups in a fixed order and gives up on each
// after a bounded search or at the deadline; nothing when none worked.
std::optional<Construction> cyclicSteinerSystem(const CoveringParameters& p,
                                                std::chrono::steady_clock::time_point deadline);

// The least covering for the parameters when one of the constructions above
// (or a trivial one: K = V, T = K) gives it; nothing otherwise. Only
// designs of size lowerBound(p) are returned.
std::optional<Construction> optimalConstruction(const CoveringParameters& p,
                                                std::chrono::steady_clock::time_point deadline);

}  // namespace marcatto
