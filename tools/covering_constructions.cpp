/*
 * Builds coverings in which every t-subset of v points lies in exactly one block of k points.
 * optimalConstruction picks a direct construction from the relations between v, k and t, and turns
 * to cyclicSteinerSystem when none applies or the chosen one returns nothing. That search assumes
 * a cyclic symmetry, groups t-subsets and candidate blocks into orbits, and lets ExactCover choose
 * block orbits that cover each t-subset orbit once. Each result passes through named, which sorts
 * it, and optimalConstruction keeps it only if its block count equals lowerBound. An empty
 * optional means that nothing was found within the limits, not that no design exists.
 */
#include "covering_constructions.h"

#include <algorithm>
#include <functional>
#include <map>

namespace marcatto {
namespace {

using Clock = std::chrono::steady_clock;

// p and n with q = p^n, or nothing.
std::optional<std::pair<int, int>> primePower(int q) {
  if (q < 2) return std::nullopt;
  // The least divisor above 1 is prime, and the loop ends at q itself at the latest. For q = 12, p
  // is 2 and the divisions give 12, 6, 3; 3 is not divisible by 2, so 12 is refused.
  int p = 2;
  while (q % p != 0) ++p;
  int n = 0;
  for (int rest = q; rest > 1; rest /= p) {
    if (rest % p != 0) return std::nullopt;
    ++n;
  }
  return std::pair{p, n};
}

Construction named(CoveringParameters p, std::vector<Block> blocks, std::string name) {
  // Points are sorted inside each block first, because the order of the blocks compares them point
  // by point.
  for (Block& b : blocks) std::sort(b.begin(), b.end());
  std::sort(blocks.begin(), blocks.end());
  return {{p, std::move(blocks)}, std::move(name)};
}

// A planar difference set mod q²+q+1 of q+1 elements holding 0 and 1 (any
// one can be moved there), found by a search in increasing order that never
// repeats a difference.
std::optional<std::vector<int>> singerDifferenceSet(int q) {
  // k elements have k(k - 1) = q² + q = v - 1 ordered differences, so when none repeats, each
  // nonzero residue occurs exactly once. For q = 2, v is 7: candidate 2 fails because 2 - 1
  // repeats the difference 1, candidate 3 brings 3, 4, 2 and 5, and the set is {0, 1, 3}.
  const int v = q * q + q + 1, k = q + 1;
  std::vector<int> set{0, 1};
  std::vector<bool> used(v, false);
  used[1] = used[v - 1] = true;
  std::function<bool()> extend = [&]() {
    if (static_cast<int>(set.size()) == k) return true;
    for (int candidate = set.back() + 1; candidate < v; ++candidate) {
      std::vector<int> added;
      bool fits = true;
      for (int e : set) {
        int d = (candidate - e) % v, back = (v - d) % v;
        if (used[d] || used[back] || d == back) {
          fits = false;
          break;
        }
        // Marked at once, so that the candidate's later differences are also checked against its
        // own earlier ones.
        used[d] = used[back] = true;
        added.push_back(d);
      }
      if (fits) {
        set.push_back(candidate);
        if (extend()) return true;
        set.pop_back();
      }
      // Runs both for a candidate that did not fit and for one whose extension failed; added holds
      // just the differences this candidate marked, so those of the set stay.
      for (int d : added) used[d] = used[(v - d) % v] = false;
    }
    return false;
  };
  if (!extend()) return std::nullopt;
  return set;
}

// Dancing links over the T-subset orbits (columns) and block orbits (rows):
// Knuth's Algorithm X, choosing the column with fewest rows.
class ExactCover {
 public:
  // Node 0 is the root, nodes 1 to columns are the column headers, and one node for each entry of
  // a row follows. Column numbers in rows start at 0, hence the c0 + 1. A row must not name a
  // column twice.
  ExactCover(int columns, const std::vector<std::vector<int>>& rows) {
    const int header = columns + 1;
    left_.resize(header);
    right_.resize(header);
    up_.resize(header);
    down_.resize(header);
    column_.resize(header);
    row_.assign(header, -1);
    size_.assign(columns + 1, 0);
    for (int c = 0; c <= columns; ++c) {
      left_[c] = c == 0 ? columns : c - 1;
      right_[c] = c == columns ? 0 : c + 1;
      up_[c] = down_[c] = column_[c] = c;
    }
    for (size_t r = 0; r < rows.size(); ++r) {
      int first = -1;
      for (int c0 : rows[r]) {
        int c = c0 + 1, node = static_cast<int>(left_.size());
        column_.push_back(c);
        row_.push_back(static_cast<int>(r));
        up_.push_back(up_[c]);
        down_.push_back(c);
        down_[up_[c]] = node;
        up_[c] = node;
        ++size_[c];
        if (first < 0) {
          first = node;
          left_.push_back(node);
          right_.push_back(node);
        } else {
          // The node goes in just before first, at the end of the row's ring. The old left_[first]
          // is needed to link the previous last node, so it is overwritten last.
          left_.push_back(left_[first]);
          right_.push_back(first);
          right_[left_[first]] = node;
          left_[first] = node;
        }
      }
    }
  }

  // The rows of a cover, or nothing when the search ends without one or
  // runs past its node budget or the deadline.
  std::optional<std::vector<int>> solve(uint64_t nodeBudget, Clock::time_point deadline) {
    budget_ = nodeBudget;
    deadline_ = deadline;
    chosen_.clear();
    if (search()) return chosen_;
    return std::nullopt;
  }

 private:
  // Takes column c out of the header ring, and each row that meets c out of its other columns. The
  // removed nodes keep their own links, which is what uncover restores them from; the vertical
  // list of c also stays whole, so search can go on walking it.
  void cover(int c) {
    right_[left_[c]] = right_[c];
    left_[right_[c]] = left_[c];
    for (int i = down_[c]; i != c; i = down_[i]) {
      for (int j = right_[i]; j != i; j = right_[j]) {
        down_[up_[j]] = down_[j];
        up_[down_[j]] = up_[j];
        --size_[column_[j]];
      }
    }
  }
  // Undoes cover in exactly the reverse order, upwards and leftwards. Columns must be uncovered
  // last covered first, or the links point at nodes that are still removed.
  void uncover(int c) {
    for (int i = up_[c]; i != c; i = up_[i]) {
      for (int j = left_[i]; j != i; j = left_[j]) {
        ++size_[column_[j]];
        down_[up_[j]] = j;
        up_[down_[j]] = j;
      }
    }
    right_[left_[c]] = c;
    left_[right_[c]] = c;
  }
  bool search() {
    // No column is left, so the chosen rows are a cover. This comes before the budget test, so a
    // cover completed by the last allowed node still counts.
    if (right_[0] == 0) return true;
    if (budget_ == 0) return false;
    // The clock is read only when the remaining budget is a multiple of 4096: from 3,000,000 that
    // is first after 1,728 nodes. Setting the budget to 0 makes the whole recursion unwind.
    if (--budget_ % 4096 == 0 && Clock::now() > deadline_) budget_ = 0;
    int best = right_[0];
    for (int c = right_[0]; c != 0; c = right_[c]) {
      if (size_[c] < size_[best]) best = c;
    }
    // A column without rows can no longer be covered. Nothing has been covered at this level yet,
    // so there is nothing to undo.
    if (size_[best] == 0) return false;
    cover(best);
    for (int r = down_[best]; r != best; r = down_[r]) {
      chosen_.push_back(row_[r]);
      for (int j = right_[r]; j != r; j = right_[j]) cover(column_[j]);
      bool done = search();
      for (int j = left_[r]; j != r; j = left_[j]) uncover(column_[j]);
      // Returning before pop_back keeps the row in chosen_, which solve hands back.
      if (done) return true;
      chosen_.pop_back();
      if (budget_ == 0) break;
    }
    uncover(best);
    return false;
  }

  std::vector<int> left_, right_, up_, down_, column_, row_, size_;
  std::vector<int> chosen_;
  uint64_t budget_ = 0;
  Clock::time_point deadline_;
};

// The points of Z_n × {0..m-1} as i·n + x, then the f fixed points.
struct CyclicGroup {
  // n is the length of each moving orbit, m the number of such orbits, and f the number of points
  // that shift leaves in place.
  int n, m, f;
  int shift(int point) const {
    if (point >= n * m) return point;
    // Only x advances, modulo n, so a point stays in its own orbit: with n = 5 and m = 2, 8 goes
    // to 9 and 9 back to 5.
    return point - point % n + (point % n + 1) % n;
  }
  std::string name() const {
    std::string s = "Z_" + std::to_string(n);
    if (m > 1) s += " su " + std::to_string(m) + " orbite";
    if (f > 0) s += " con " + std::to_string(f) + (f == 1 ? " punto fisso" : " punti fissi");
    return s;
  }
};

// Calls each(points) for every r-subset of 0..v-1 whose least point is
// `first`, in lexicographic order.
void forSubsetsFrom(int v, int r, int first, const std::function<void(const Block&)>& each) {
  Block s(r);
  s[0] = static_cast<uint8_t>(first);
  if (r == 1) {
    each(s);
    return;
  }
  for (int i = 1; i < r; ++i) s[i] = static_cast<uint8_t>(first + i);
  // Even the lowest choice of the other points runs past v - 1, so no subset starts at first.
  if (s[r - 1] >= v) return;
  while (true) {
    each(s);
    if (!nextSubset(s.data(), r, v, 1)) return;
  }
}

Block shifted(const Block& b, const CyclicGroup& g) {
  Block s(b.size());
  for (size_t i = 0; i < b.size(); ++i) s[i] = static_cast<uint8_t>(g.shift(b[i]));
  // The wrap to 0 can break the order, and both the ranking and the comparison of blocks need
  // sorted points: on Z_7, {1, 3, 6} becomes {2, 4, 0}, then {0, 2, 4}.
  std::sort(s.begin(), s.end());
  return s;
}

// Looks for a system that the shift maps onto itself, so whole orbits are chosen instead of single
// blocks. For S(2,3,7) on Z_7 the 21 pairs form 3 orbits of 7. The orbit of {0, 1, 2} meets the
// pairs at distance 1 twice and is dropped; that of {0, 1, 3} meets each pair once and is a
// solution by itself.
std::optional<Construction> steinerUnderGroup(const CoveringParameters& p, const CyclicGroup& g,
                                              Clock::time_point deadline) {
  const int v = p.v, k = p.k, t = p.t;
  // The orbit of every T-subset, by rank.
  const uint64_t tSubsets = binomial(v, t);
  std::vector<int32_t> orbitOf(tSubsets, -1);
  std::vector<int> orbitSize;
  for (int first = 0; first <= v - t; ++first) {
    forSubsetsFrom(v, t, first, [&](const Block& s) {
      uint64_t rank = subsetRank(s.data(), t);
      if (orbitOf[rank] >= 0) return;
      // Orbits can be shorter than n, so the size is counted: on Z_6 the pair {0, 3} returns after
      // 3 shifts.
      int id = static_cast<int>(orbitSize.size()), size = 0;
      Block member = s;
      do {
        orbitOf[subsetRank(member.data(), t)] = id;
        ++size;
        member = shifted(member, g);
      } while (member != s);
      orbitSize.push_back(size);
    });
  }
  // Block orbits by their least translate, whose least point is some (0, i);
  // kept only when they cover each T-subset of the orbits they touch once.
  std::vector<Block> bases;
  std::vector<std::vector<int>> rows;
  std::map<int, int> touched;
  std::vector<uint8_t> sub(t);
  for (int i = 0; i < g.m; ++i) {
    forSubsetsFrom(v, k, i * g.n, [&](const Block& b) {
      std::vector<Block> orbit{b};
      for (Block s = shifted(b, g); s != b; s = shifted(s, g)) {
        if (s < b) return;  // not the least translate
        orbit.push_back(s);
      }
      touched.clear();
      for (const Block& member : orbit) {
        // Every T-subset of the member, by index positions.
        std::vector<int> at(t);
        // The positions run through the t-subsets of 0..k-1 in order. The rightmost one below its
        // limit k - t + j moves up and those after it restart right behind it: for k = 4 and t =
        // 2, 0 3 is followed by 1 2.
        for (int j = 0; j < t; ++j) at[j] = j;
        while (true) {
          for (int j = 0; j < t; ++j) sub[j] = member[at[j]];
          ++touched[orbitOf[subsetRank(sub.data(), t)]];
          int j = t - 1;
          while (j >= 0 && at[j] == k - t + j) --j;
          if (j < 0) break;
          ++at[j];
          for (int l = j + 1; l < t; ++l) at[l] = at[l - 1] + 1;
        }
      }
      std::vector<int> row;
      for (auto [id, times] : touched) {
        // The shift carries the members of a T-subset orbit into one another, so the block orbit
        // covers them all equally often; a total equal to the orbit's size means once each. The
        // return only skips this block.
        if (times != orbitSize[id]) return;
        row.push_back(id);
      }
      bases.push_back(b);
      rows.push_back(std::move(row));
    });
  }
  ExactCover cover(static_cast<int>(orbitSize.size()), rows);
  std::optional<std::vector<int>> chosen = cover.solve(3'000'000, deadline);
  if (!chosen) return std::nullopt;
  std::vector<Block> blocks;
  for (int r : *chosen) {
    const Block& b = bases[r];
    blocks.push_back(b);
    // The cover names orbits by their base block; the remaining translates are generated again
    // here.
    for (Block s = shifted(b, g); s != b; s = shifted(s, g)) blocks.push_back(s);
  }
  return named(p, std::move(blocks),
               "sistema di Steiner S(" + std::to_string(t) + "," + std::to_string(k) + "," + std::to_string(v) +
                   ") ciclico su " + g.name());
}

}  // namespace

std::optional<GaloisField> GaloisField::make(int q) {
  std::optional<std::pair<int, int>> pn = primePower(q);
  if (!pn || q > 16) return std::nullopt;
  const int p = pn->first;
  const int n = pn->second;
  // Elements are polynomials of degree below n over GF(p), digit i of the
  // element in base p the coefficient of x^i.
  auto digits = [p, n](int a) {
    // For q = 4, element 3 has digits 1, 1 and stands for x + 1.
    std::vector<int> d(n);
    for (int i = 0; i < n; ++i, a /= p) d[i] = a % p;
    return d;
  };
  auto value = [p, n](const std::vector<int>& d) {
    int a = 0;
    for (int i = n - 1; i >= 0; --i) a = a * p + d[i];
    return a;
  };
  GaloisField f;
  f.q_ = q;
  f.add_.resize(q * q);
  f.mul_.resize(q * q);
  for (int a = 0; a < q; ++a) {
    for (int b = 0; b < q; ++b) {
      std::vector<int> da = digits(a), db = digits(b);
      for (int i = 0; i < n; ++i) da[i] = (da[i] + db[i]) % p;
      f.add_[a * q + b] = static_cast<uint8_t>(value(da));
    }
  }
  // A monic modulus x^n + c(x) is irreducible exactly when the products it
  // gives have no zero divisors; try the c in order.
  for (int c = 0; c < q; ++c) {
    // For q = 4, c = 0, 1 and 2 fail because 2·2, 3·3 and 2·3 give 0. c = 3, the modulus x² + x +
    // 1, has no zero products, and there 2·2 = 3.
    std::vector<int> modulus = digits(c);  // x^n = -c(x)
    bool field = true;
    for (int a = 1; a < q && field; ++a) {
      for (int b = 1; b < q && field; ++b) {
        std::vector<int> da = digits(a), db = digits(b), product(2 * n, 0);
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j) product[i + j] = (product[i + j] + da[i] * db[j]) % p;
        // The highest power is replaced first, since x^d = -c(x)·x^(d-n) adds only to lower
        // powers, which are reduced in their turn. Adding p before the last remainder is needed
        // because % of a negative number is not positive in C++.
        for (int d = 2 * n - 1; d >= n; --d) {
          int top = product[d];
          product[d] = 0;
          for (int i = 0; i < n; ++i) product[d - n + i] = ((product[d - n + i] - top * modulus[i]) % p + p) % p;
        }
        product.resize(n);
        int r = value(product);
        // A refused modulus leaves its products behind, and the next one writes over them.
        // Products with 0 are never written and keep the 0 from resize.
        f.mul_[a * q + b] = static_cast<uint8_t>(r);
        field = r != 0;
      }
    }
    if (field) return f;
  }
  return std::nullopt;
}

std::optional<Construction> projectivePlane(int q) {
  if (!primePower(q) || q * q + q + 1 > kMaxDesignPoints || q + 1 > kMaxBlockPoints) return std::nullopt;
  std::optional<std::vector<int>> base = singerDifferenceSet(q);
  if (!base) return std::nullopt;
  const int v = q * q + q + 1;
  std::vector<Block> lines;
  // The translates of the difference set are the lines. Two points differ by a residue that occurs
  // once among the base differences, so exactly one translate holds both. For q = 2 these are {0,
  // 1, 3}, {1, 2, 4} and so on, 7 lines.
  for (int shift = 0; shift < v; ++shift) {
    Block line;
    for (int e : *base) line.push_back(static_cast<uint8_t>((e + shift) % v));
    lines.push_back(line);
  }
  return named({v, q + 1, 2}, std::move(lines), "piano proiettivo PG(2," + std::to_string(q) + ")");
}

std::optional<Construction> affinePlane(int q) {
  std::optional<GaloisField> field = GaloisField::make(q);
  if (!field || q * q > kMaxDesignPoints || q > kMaxBlockPoints) return std::nullopt;
  auto point = [q](int x, int y) { return static_cast<uint8_t>(x * q + y); };
  std::vector<Block> lines;
  // Two points with different x share one line y = m·x + b, and two with the same x share one line
  // x = c, added below. Together that is q² + q lines: 12 for q = 3.
  for (int m = 0; m < q; ++m) {
    for (int b = 0; b < q; ++b) {
      Block line;  // y = m·x + b
      for (int x = 0; x < q; ++x) line.push_back(point(x, field->add(field->multiply(m, x), b)));
      lines.push_back(line);
    }
  }
  for (int c = 0; c < q; ++c) {
    Block line;  // x = c
    for (int y = 0; y < q; ++y) line.push_back(point(c, y));
    lines.push_back(line);
  }
  return named({q * q, q, 2}, std::move(lines), "piano affine AG(2," + std::to_string(q) + ")");
}

std::optional<Construction> boseTripleSystem(int v) {
  if (v % 6 != 3 || v > kMaxDesignPoints) return std::nullopt;
  // For v = 9 the order is 3, which gives 3 triples (x,0), (x,1), (x,2) and 3·3 mixed ones, 12 in
  // all. In op, (order + 1) / 2 is the inverse of 2; order + 1 is even, so the division is exact:
  // 0∘1 = 1·4/2 mod 3 = 2.
  const int order = v / 3;  // 2n + 1, odd
  // The idempotent commutative quasigroup x∘y = (x + y) / 2 mod 2n+1.
  auto op = [order](int x, int y) { return (x + y) * (order + 1) / 2 % order; };
  auto point = [order](int x, int i) { return static_cast<uint8_t>(i * order + x); };
  std::vector<Block> triples;
  for (int x = 0; x < order; ++x) triples.push_back({point(x, 0), point(x, 1), point(x, 2)});
  for (int x = 0; x < order; ++x)
    for (int y = x + 1; y < order; ++y)
      for (int i = 0; i < 3; ++i) triples.push_back({point(x, i), point(y, i), point(op(x, y), (i + 1) % 3)});
  return named({v, 3, 2}, std::move(triples), "sistema di terne di Steiner di Bose");
}

std::optional<Construction> skolemTripleSystem(int v) {
  if (v % 6 != 1 || v < 7 || v > kMaxDesignPoints) return std::nullopt;
  // For v = 7, n is 1 and the order 2: 1 + 3 + 3 = 7 triples.
  const int n = (v - 1) / 6, order = 2 * n;
  // The half-idempotent commutative quasigroup on Z_2n: x∘y is the sum
  // x + y mod 2n relabelled 2i -> i, 2i + 1 -> n + i.
  auto op = [n, order](int x, int y) {
    int s = (x + y) % order;
    return s % 2 == 0 ? s / 2 : n + s / 2;
  };
  auto point = [order](int x, int i) { return static_cast<uint8_t>(i * order + x); };
  // x∘x is x for x < n, but (n + x)∘(n + x) is also x. The mixed triples therefore miss the pairs
  // (x,i), (x,i+1) for x < n, which the first loop supplies, and (n+x,i), (x,i+1), which the
  // triples through this extra point supply.
  const uint8_t infinity = static_cast<uint8_t>(v - 1);
  std::vector<Block> triples;
  for (int x = 0; x < n; ++x) triples.push_back({point(x, 0), point(x, 1), point(x, 2)});
  for (int x = 0; x < n; ++x)
    for (int i = 0; i < 3; ++i) triples.push_back({infinity, point(n + x, i), point(x, (i + 1) % 3)});
  for (int x = 0; x < order; ++x)
    for (int y = x + 1; y < order; ++y)
      for (int i = 0; i < 3; ++i) triples.push_back({point(x, i), point(y, i), point(op(x, y), (i + 1) % 3)});
  return named({v, 3, 2}, std::move(triples), "sistema di terne di Steiner di Skolem");
}

std::optional<Construction> quadrupleSystem(int v) {
  if (v < 4 || v > kMaxDesignPoints || (v & (v - 1)) != 0) return std::nullopt;
  // The planes of AG(n,2): four points of GF(2)^n whose sum is zero.
  std::vector<Block> planes;
  for (int a = 0; a < v; ++a)
    for (int b = a + 1; b < v; ++b)
      for (int c = b + 1; c < v; ++c) {
        // v is a power of two, so d stays below v. Requiring d > c lists each plane once, from its
        // three least points: 0, 1, 2 gives 3 and is kept, while 0, 1, 3 gives 2 and is skipped.
        // For v = 8 there are 14 planes.
        int d = a ^ b ^ c;
        if (d > c) planes.push_back({uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)});
      }
  return named({v, 4, 3}, std::move(planes), "sistema di quaterne di Steiner (piani di AG(n,2))");
}

bool steinerAdmissible(const CoveringParameters& p) {
  for (int i = 0; i < p.t; ++i) {
    // The quotient is the number of blocks through i given points, so it must be whole. For v = 8,
    // k = 3, t = 2 it fails at once, as 28 pairs do not divide by 3. Passing is necessary for a
    // system but does not prove that one exists.
    if (binomial(p.v - i, p.t - i) % binomial(p.k - i, p.t - i) != 0) return false;
  }
  return true;
}

std::optional<Construction> cyclicSteinerSystem(const CoveringParameters& p, Clock::time_point deadline) {
  if (!steinerAdmissible(p) || p.t >= p.k || p.k >= p.v) return std::nullopt;
  // Block orbits are listed from their least point: keep that list small.
  if (binomial(p.v - 1, p.k - 1) > 3'000'000) return std::nullopt;
  for (int m = 1; m <= 4; ++m) {
    for (int f = 0; f <= 2; ++f) {
      // The moving points must split into m equal orbits of at least 3. With f < k, each block
      // holds a moving point, so its least translate starts at some i·n, the only starts that
      // steinerUnderGroup lists.
      if ((p.v - f) % m != 0 || (p.v - f) / m < 3 || f >= p.k) continue;
      if (Clock::now() > deadline) return std::nullopt;
      CyclicGroup g{(p.v - f) / m, m, f};
      if (std::optional<Construction> found = steinerUnderGroup(p, g, deadline)) return found;
    }
  }
  return std::nullopt;
}

std::optional<Construction> optimalConstruction(const CoveringParameters& p, Clock::time_point deadline) {
  // The order of the cases decides where they overlap: v = 7, k = 3, t = 2 also fits the
  // projective plane but goes to Skolem's construction, and v = 9 goes to Bose's before the affine
  // plane.
  const auto [v, k, t] = p;
  std::optional<Construction> found;
  if (k == v) {
    Block all(v);
    for (int i = 0; i < v; ++i) all[i] = static_cast<uint8_t>(i);
    found = named(p, {all}, "una sola combinazione di tutti i numeri");
  } else if (t == k) {
    if (binomial(v, k) > 2'000'000) return std::nullopt;
    std::vector<uint8_t> bytes = integralIndexBytes(v, k);
    std::vector<Block> blocks;
    // Each combination takes k bytes and is followed by one more, which the step of k + 1 skips.
    for (size_t i = 0; i < bytes.size(); i += k + 1) blocks.emplace_back(bytes.begin() + i, bytes.begin() + i + k);
    found = named(p, std::move(blocks), "sistema integrale");
  } else if (t == 2 && k == 3 && v % 6 == 3) {
    found = boseTripleSystem(v);
  } else if (t == 2 && k == 3 && v % 6 == 1) {
    found = skolemTripleSystem(v);
  } else if (t == 2 && v == (k - 1) * (k - 1) + k) {
    // v = q² + q + 1 with q = k - 1, as in 13 = 9 + 4 for k = 4.
    found = projectivePlane(k - 1);
  } else if (t == 2 && v == k * k) {
    found = affinePlane(k);
  } else if (t == 3 && k == 4 && (v & (v - 1)) == 0) {
    found = quadrupleSystem(v);
  }
  // Also reached when a matching family gives nothing, as for v = 43, k = 7, where q = 6 is not a
  // prime power.
  if (!found) found = cyclicSteinerSystem(p, deadline);
  if (found && found->design.blocks.size() != lowerBound(p)) return std::nullopt;
  return found;
}

}  // namespace marcatto
