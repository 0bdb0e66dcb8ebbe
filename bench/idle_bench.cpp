// What a waiting screen costs: the real program on a fresh 80 x 25 pty, in
// a copy of the demo folder, brought to each screen that waits for the operator (the menu, a help
// window, the file chooser, the print-control page, the numbers grid, both
// set-up screens and a message box) and left alone there for 10 s of wall
// time, its output drained all the while. Measured beside the wall time:
// its CPU time and its wake-ups (voluntary context switches). Then a key or a click
// that changes the screen is sent and the time to the first byte of the
// answer taken; and a key that scrolls the help window, sent 15 times a
// second apart: sleeping must not make the program slower to answer.
// Then two Escapes that must not wait for the program's next wake-up: a
// lone ESC byte on the help window after a rest (it is Escape once the ESC
// delay of 50 ms has passed with nothing behind it), and Escape during a
// print whose printer (a FIFO nobody reads) has stalled.
// Aims: CPU <= 0.05 % of the wall time and <= 2 wake-ups a second on every
// screen; an answer within one frame (16 ms); a lone Escape within the ESC
// delay and a frame (66 ms), also while the printer is stalled.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pty_program.h"
#include "temp_folder.h"

namespace marcatto::bench {
namespace {

constexpr const char* kMenuTitle = "Quale vuoi stampare";
constexpr auto kIdle = std::chrono::seconds(10);
constexpr auto kPatience = std::chrono::seconds(10);
constexpr auto kSettle = std::chrono::milliseconds(100);
constexpr double kAimCpuPercent = 0.05;
constexpr double kAimWakeupsPerSecond = 2.0;
constexpr double kAimAnswerMs = 16.0;
constexpr double kAimEscapeMs = 66.0;

// One step on the way to a screen: bytes typed, or a click on the first
// cell of a text, then what the screen shows once it is there.
struct Step {
  const char* type;
  const char* clickOn;
  const char* shows;
};

constexpr const char* kF1 = "\x1bOP";
constexpr const char* kF2 = "\x1bOQ";
constexpr const char* kF5 = "\x1b[15~";
constexpr const char* kF9 = "\x1b[20~";

const std::vector<Step> kToChooser = {
    {"6", nullptr, "AIUTO SU: TIPO"},
    {"\x1b", nullptr, "Tipo => [Invio] = *"},
    {"\r", nullptr, "Scegli un sistema per la stampa"},
};

std::vector<Step> join(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Step> kToPrintControl = join(kToChooser, {{nullptr, "CAPO", "Sistema [CAPO]"}});
const std::vector<Step> kToSetup = join(kToPrintControl, {{kF2, nullptr, "Alt_V - Verso di stampa"}});

// A screen, the way to it from the menu, and the probe whose answer is timed.
struct IdleScreen {
  const char* name;
  std::vector<Step> way;
  Step probe;
};

const std::vector<IdleScreen>& screens() {
  static const std::vector<IdleScreen> all = {
      {"menu", {}, {kF1, nullptr, "AIUTO SU:"}},
      // The help viewer redraws its text on every poll.
      {"help", {{kF1, nullptr, "AIUTO SU:"}}, {"\x1b[B", nullptr, "AIUTO SU:"}},
      {"chooser", kToChooser, {nullptr, "CAPO", "Sistema [CAPO]"}},
      {"print-control",
       kToPrintControl,
       {"\x1b"
        "a",
        nullptr, "Alt_A"}},
      {"grid", {{"1", nullptr, "Numeri Giocabili"}}, {kF1, nullptr, "AIUTO SU:"}},
      {"dot-matrix set-up",
       kToSetup,
       {"\x1b"
        "x",
        nullptr, "Spostamento laterale"}},
      {"message box",
       join(kToSetup, {{"\x1b"
                        "s",
                        nullptr, "Configurazione attuale salvata"}}),
       {"\r", nullptr, "Alt_V - Verso di stampa"}},
      {"serial set-up",
       join(kToPrintControl, {{kF9, nullptr, "F9 - Seleziona/Attiva -> NIVEX"}, {kF2, nullptr, "Unita' esterna"}}),
       {"\x1b"
        "k",
        nullptr, "Unita' esterna"}},
  };
  return all;
}

// Types or clicks the step's input; false when the click's text is not on
// the screen.
bool give(PtyProgram& child, const Step& step) {
  return step.type != nullptr ? child.send(step.type) : child.clickOn(step.clickOn);
}

// Every sleep that ends is a voluntary switch; a busy machine preempting
// the program (an involuntary one) is no wake-up of its own.
std::optional<long> wakeups(const PtyProgram& child) { return child.statusNumber("voluntary_ctxt_switches"); }

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Figures {
  double cpuPercent = 0, wakeupsPerSecond = 0, answerMs = 0;
};

// One screen: reached, left alone, probed. Nothing (with the reason in
// error) when the program did not get there.
std::optional<Figures> measure(const std::string& program, const std::string& folder, const IdleScreen& screen,
                               std::string& error) {
  PtyProgram child;
  if (!child.start(program, {}, folder, error)) return std::nullopt;
  if (!child.waitForScreen(kMenuTitle, kSettle, kPatience)) {
    error = "no menu from " + program;
    return std::nullopt;
  }
  for (const Step& step : screen.way) {
    if (!give(child, step) || !child.waitForScreen(step.shows, kSettle, kPatience)) {
      error = std::string("no \"") + step.shows + "\" on the way to the " + screen.name;
      return std::nullopt;
    }
  }
  const std::optional<std::chrono::nanoseconds> cpuBefore = child.cpuTime();
  const std::optional<long> wakeBefore = wakeups(child);
  const Clock::time_point wallBefore = Clock::now();
  child.drainUntil(wallBefore + kIdle);
  const std::optional<std::chrono::nanoseconds> cpuAfter = child.cpuTime();
  const std::optional<long> wakeAfter = wakeups(child);
  const Clock::time_point wallAfter = Clock::now();
  if (!cpuBefore || !cpuAfter || !wakeBefore || !wakeAfter) {
    error = "the program's CPU time cannot be read (did it end?)";
    return std::nullopt;
  }
  const Clock::time_point sent = Clock::now();
  if (!give(child, screen.probe)) {
    error = std::string("cannot probe the ") + screen.name;
    return std::nullopt;
  }
  const std::optional<Clock::time_point> answered = child.waitForOutput(kPatience);
  if (!answered || !child.waitForScreen(screen.probe.shows, kSettle, kPatience)) {
    error = std::string("no answer to the probe on the ") + screen.name;
    return std::nullopt;
  }
  const double wall = seconds(wallAfter - wallBefore);
  Figures figures;
  figures.cpuPercent = seconds(*cpuAfter - *cpuBefore) / wall * 100.0;
  figures.wakeupsPerSecond = static_cast<double>(*wakeAfter - *wakeBefore) / wall;
  figures.answerMs = seconds(*answered - sent) * 1000.0;
  return figures;
}

// The answer to one key, timed again and again: the help window scrolled a
// line down each second, so every Down arrives at a program at rest. The
// answer times in milliseconds, in order; empty (with the reason in error)
// when the help did not open.
std::vector<double> answersAfterRest(const std::string& program, const std::string& folder, std::string& error) {
  constexpr int kTimes = 15;
  PtyProgram child;
  if (!child.start(program, {}, folder, error)) return {};
  if (!child.waitForScreen(kMenuTitle, kSettle, kPatience) || !child.send(kF1) ||
      !child.waitForScreen("AIUTO SU:", kSettle, kPatience)) {
    error = "no help window from " + program;
    return {};
  }
  std::vector<double> answers;
  for (int i = 0; i < kTimes; ++i) {
    child.drainUntil(Clock::now() + std::chrono::seconds(1));
    const Clock::time_point sent = Clock::now();
    std::optional<Clock::time_point> answered;
    if (child.send("\x1b[B")) answered = child.waitForOutput(kPatience);
    if (!answered) {
      error = "the help did not scroll";
      return {};
    }
    answers.push_back(seconds(*answered - sent) * 1000.0);
  }
  return answers;
}

// A lone ESC byte typed on the help window after a rest of 1 s, again and
// again: the milliseconds to the first byte of the answer, in order; empty
// (with the reason in error) when the help did not open or close.
std::vector<double> escapesAfterRest(const std::string& program, const std::string& folder, std::string& error) {
  constexpr int kTimes = 5;
  PtyProgram child;
  if (!child.start(program, {}, folder, error)) return {};
  if (!child.waitForScreen(kMenuTitle, kSettle, kPatience)) {
    error = "no menu from " + program;
    return {};
  }
  std::vector<double> answers;
  for (int i = 0; i < kTimes; ++i) {
    if (!child.send(kF1) || !child.waitForScreen("AIUTO SU:", kSettle, kPatience)) {
      error = "no help window from " + program;
      return {};
    }
    child.drainUntil(Clock::now() + std::chrono::seconds(1));
    const Clock::time_point sent = Clock::now();
    std::optional<Clock::time_point> answered;
    if (child.send("\x1b")) answered = child.waitForOutput(kPatience);
    if (!answered || !child.waitForScreen([](const TerminalScreen& screen) { return !screen.shows("AIUTO SU:"); },
                                          kSettle, kPatience)) {
      error = "Escape did not close the help";
      return {};
    }
    answers.push_back(seconds(*answered - sent) * 1000.0);
  }
  return answers;
}

// Escape 1 s into a print whose printer has stalled: the Capogioco printed
// without pauses on LPT1, a FIFO whose reader never reads. The milliseconds
// from Escape to the first byte of the answer; nothing (with the reason in
// error) when the print did not start or was not stopped.
std::optional<double> escapeInAStall(const std::string& program, const std::string& folder, std::string& error) {
  const std::string fifo = folder + "/printer";
  if (::mkfifo(fifo.c_str(), 0600) != 0) {
    error = "cannot make the FIFO printer";
    return std::nullopt;
  }
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0) {
    error = "cannot open the FIFO printer";
    return std::nullopt;
  }
  ::fcntl(reader, F_SETPIPE_SZ, 4096);  // a stall after a few thousand bytes
  std::optional<double> answer;
  PtyProgram child;
  const std::vector<Step> way = join(kToPrintControl, {{"\x1b"
                                                        "k",
                                                        nullptr, "Pausa ogni bolletta: No"},
                                                       {kF5, nullptr, "Bolletta 1 in stampa"}});
  if (child.start(program, {}, folder, error, {"MARCATTO_LPT1=" + fifo})) {
    bool there = child.waitForScreen(kMenuTitle, kSettle, kPatience).has_value();
    for (size_t i = 0; there && i < way.size(); ++i) {
      there = give(child, way[i]) && child.waitForScreen(way[i].shows, kSettle, kPatience);
      if (!there) error = std::string("no \"") + way[i].shows + "\" on the way to a stalled print";
    }
    if (there) {
      child.drainUntil(Clock::now() + std::chrono::seconds(1));
      const Clock::time_point sent = Clock::now();
      std::optional<Clock::time_point> answered;
      if (child.send("\x1b")) answered = child.waitForOutput(kPatience);
      if (answered && child.waitForScreen("Esecuzione TERMINATA dall'utente !!", kSettle, kPatience)) {
        answer = seconds(*answered - sent) * 1000.0;
      } else {
        error = "Escape did not stop the stalled print";
      }
    }
  }
  ::close(reader);
  return answer;
}

void BM_IdleScreens(benchmark::State& state, const std::string& program) {
  Figures worst;
  double worstEscapeMs = 0;
  double measured = 0;
  for (auto _ : state) {
    for (const IdleScreen& screen : screens()) {
      // A fresh folder each: the message box saves the settings.
      TempFolder folder;
      std::string error = "no temporary folder";
      std::error_code copyError;
      if (!folder.path().empty()) {
        std::filesystem::copy(MARCATTO_DEMO_DIR, folder.path(), std::filesystem::copy_options::recursive, copyError);
        if (copyError) error = "cannot copy the demo systems: " + copyError.message();
      }
      std::optional<Figures> f =
          folder.path().empty() || copyError ? std::nullopt : measure(program, folder.path(), screen, error);
      if (!f) {
        state.SkipWithError(error.c_str());
        return;
      }
      std::printf("idle_bench: %-17s CPU %.4f %%, %.1f wake-ups/s, answer in %.2f ms\n", screen.name, f->cpuPercent,
                  f->wakeupsPerSecond, f->answerMs);
      worst.cpuPercent = std::max(worst.cpuPercent, f->cpuPercent);
      worst.wakeupsPerSecond = std::max(worst.wakeupsPerSecond, f->wakeupsPerSecond);
      worst.answerMs = std::max(worst.answerMs, f->answerMs);
      measured += seconds(kIdle);
    }
    TempFolder folder;
    std::string error = "no temporary folder";
    std::vector<double> answers =
        folder.path().empty() ? std::vector<double>{} : answersAfterRest(program, folder.path(), error);
    if (answers.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::sort(answers.begin(), answers.end());
    const double median = answers[answers.size() / 2];
    std::printf("idle_bench: a key after a rest of 1 s, %zu times: median %.2f ms, slowest %.2f ms\n", answers.size(),
                median, answers.back());
    state.counters["median_answer_ms"] = median;
    measured += 15.0;

    TempFolder escapeFolder;
    error = "no temporary folder";
    std::vector<double> escapes =
        escapeFolder.path().empty() ? std::vector<double>{} : escapesAfterRest(program, escapeFolder.path(), error);
    if (escapes.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::sort(escapes.begin(), escapes.end());
    std::printf("idle_bench: a lone Escape after a rest of 1 s, %zu times: median %.2f ms, slowest %.2f ms\n",
                escapes.size(), escapes[escapes.size() / 2], escapes.back());
    worstEscapeMs = std::max(worstEscapeMs, escapes.back());
    measured += static_cast<double>(escapes.size());

    TempFolder stallFolder;
    error = "no temporary folder";
    std::error_code copyError;
    if (!stallFolder.path().empty()) {
      std::filesystem::copy(MARCATTO_DEMO_DIR, stallFolder.path(), std::filesystem::copy_options::recursive, copyError);
      if (copyError) error = "cannot copy the demo systems: " + copyError.message();
    }
    const std::optional<double> stalled =
        stallFolder.path().empty() || copyError ? std::nullopt : escapeInAStall(program, stallFolder.path(), error);
    if (!stalled) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::printf("idle_bench: Escape 1 s into a printer stall answered in %.2f ms\n", *stalled);
    worstEscapeMs = std::max(worstEscapeMs, *stalled);
    measured += 1.0;
    state.SetIterationTime(measured);
  }
  state.counters["worst_cpu_percent"] = worst.cpuPercent;
  state.counters["worst_wakeups_per_s"] = worst.wakeupsPerSecond;
  state.counters["worst_answer_ms"] = worst.answerMs;
  state.counters["worst_escape_ms"] = worstEscapeMs;
  std::printf("ratio: idle_bench CPU / wall on the busiest waiting screen = %.4f %% (aim <= %.2f %%)\n",
              worst.cpuPercent, kAimCpuPercent);
  std::printf("ratio: idle_bench wake-ups per second, most on one screen = %.1f (aim <= %.0f)\n",
              worst.wakeupsPerSecond, kAimWakeupsPerSecond);
  std::printf("ratio: idle_bench slowest answer after a rest = %.2f ms (aim <= %.0f ms)\n", worst.answerMs,
              kAimAnswerMs);
  std::printf("ratio: idle_bench slowest lone Escape, at rest or in a printer stall = %.2f ms (aim <= %.0f ms)\n",
              worstEscapeMs, kAimEscapeMs);
  std::fflush(stdout);
}

}  // namespace
}  // namespace marcatto::bench

int main(int argc, char** argv) {
  return marcatto::bench::runProgramBenchmark(argc, argv, "BM_IdleScreens", marcatto::bench::BM_IdleScreens, 1);
}
