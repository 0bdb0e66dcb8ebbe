/*
 * Checks the parameters of a covering, makes the covering and words the result. generateCovering
 * first computes the bounds, then tries a construction, and only without one starts the search on
 * a worker thread while the calling thread reports progress. Both ways end in the same check,
 * which fills error when it fails. generateCovering does not call checkGeneratorParameters, so
 * that call is left to its caller.
 */
#include "ridotto_generator.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "covering_constructions.h"
#include "covering_search.h"

namespace marcatto {
namespace {

using Clock = std::chrono::steady_clock;

// Negative when b is before a, as happens once the deadline has passed.
double secondsBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

// The first rule broken gives the message, and ranges come before comparisons: 5/6/2 (V/K/T)
// passes all three ranges and stops at K > V. V = 1 passes its range but then fails there too, as
// K is at least 2.
std::string checkGeneratorParameters(const CoveringParameters& p) {
  auto range = [](const char* option, int value, const char* limits) {
    return std::string(option) + " " + std::to_string(value) + " e' fuori dai limiti (" + limits + ")";
  };
  if (p.v < 1 || p.v > kMaxDesignPoints) return range("--numbers", p.v, "1-90");
  if (p.k < 2 || p.k > kMaxBlockPoints) return range("--per-slip", p.k, "2-10");
  if (p.t < 2 || p.t > 3) return range("--guarantee", p.t, "2 Ambo, 3 Terno");
  if (p.k > p.v) {
    return "--per-slip " + std::to_string(p.k) + " supera i " + std::to_string(p.v) + " numeri del sistema";
  }
  if (p.t > p.k) {
    return "--guarantee " + std::to_string(p.t) + " supera i " + std::to_string(p.k) + " numeri per bolletta";
  }
  return {};
}

GeneratorResult generateCovering(const GeneratorRequest& request) {
  const CoveringParameters& p = request.p;
  const Clock::time_point begin = Clock::now();
  // The cast turns fractional seconds into the clock's own ticks. With the default 20 seconds the
  // constructions end at 5 and the search at 20.
  const Clock::time_point deadline =
      begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(request.seconds));
  GeneratorResult result;
  result.lowerBound = lowerBound(p);
  result.schoenheim = schoenheimBound(p);

  // The constructions get a quarter of the time: most answer in
  // milliseconds, and the search needs the rest.
  const Clock::time_point constructionsEnd = begin + (deadline - begin) / 4;
  if (std::optional<Construction> made = optimalConstruction(p, constructionsEnd)) {
    result.design = std::move(made->design);
    result.method = made->name;
  } else {
    // Takes no deadline, so the time it needs comes out of the search's share.
    std::vector<Block> start = greedyCovering(p, request.seed);
    SearchOptions options;
    // hardware_concurrency() may return 0 when the count is unknown; at least one thread is asked
    // for.
    options.threads =
        request.threads > 0 ? request.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    options.seed = request.seed;
    options.deadline = deadline;
    options.moveBudget = request.moveBudget;
    // No covering can be smaller than this, so reaching it leaves nothing to improve.
    options.target = result.lowerBound;
    CoveringSearch search(p, start, options);
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    // The worker writes result.design without the lock; this thread must not touch it before done
    // is seen and the worker joined. The lambda holds references to locals, another reason to join
    // before leaving the block.
    std::thread worker([&] {
      result.design = search.run();
      // done changes under the mutex, so the change cannot slip between the waiter's test and its
      // sleep and lose the wake-up.
      std::lock_guard lock(mutex);
      done = true;
      wake.notify_all();
    });
    std::unique_lock lock(mutex);
    while (!done) {
      if (request.progress) {
        // The callback runs unlocked: a slow one would otherwise hold up the worker when it sets
        // done.
        lock.unlock();
        request.progress({search.bestSize(), result.lowerBound, std::max(0.0, secondsBetween(Clock::now(), deadline))});
        lock.lock();
      }
      // Wakes at once when the search ends, otherwise after 250 ms, which gives about four
      // progress calls a second.
      wake.wait_for(lock, std::chrono::milliseconds(250), [&] { return done; });
    }
    lock.unlock();
    worker.join();
    const std::string symmetry = search.bestSymmetry();
    result.method = symmetry.empty() ? "ricerca locale (ricottura simulata) da una copertura golosa"
                                     : "ricerca locale (ricottura simulata) su un sistema invariante per " + symmetry;
  }

  // Whatever made it, the design is checked on its own before it is used.
  CoverageCheck check = checkCovering(result.design);
  // An empty problem means the failure is in the count of uncovered groups. The design stays in
  // the result either way, so callers must look at error first.
  if (!check.covers()) {
    result.error = check.problem.empty()
                       ? "errore interno: " + std::to_string(check.uncovered) + " gruppi di " + std::to_string(p.t) +
                             " numeri non coperti; non scrivo un sistema senza la sua garanzia"
                       : "errore interno: " + check.problem;
  }
  // Compares sizes only, so it proves something only when error is empty.
  result.provenLeast = result.design.blocks.size() == result.lowerBound;
  result.seconds = secondsBetween(begin, Clock::now());
  return result;
}

std::string generatorSummary(const GeneratorResult& r) {
  const size_t size = r.design.blocks.size();
  std::string line = std::to_string(size) + (size == 1 ? " combinazione" : " combinazioni") + ", limite inferiore " +
                     std::to_string(r.lowerBound);
  // The Schoenheim bound is named only where it differs: for 10/4/2 the line reads "limite
  // inferiore 9 (Schoenheim 8)".
  if (r.lowerBound != r.schoenheim) line += " (Schoenheim " + std::to_string(r.schoenheim) + ")";
  line += r.provenLeast ? ": e' la misura piu' piccola possibile" : ": non e' provato che sia la misura piu' piccola";
  return line;
}

}  // namespace marcatto
