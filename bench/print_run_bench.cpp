// The print run of 100,000 slips, timed on the real program: started on a
// fresh 80 x 25 pty in a folder holding SISTEMI/BIG100K.GI (a Capogioco of
// 100,000 combinations) and the HELP texts, with MARCATTO_LPT1 naming a file
// in that folder. Driven as an operator drives it: 6 (Capogioco), Escape on
// the help window, Enter on the name pattern, a click on BIG100K, Alt+K to
// turn the pause after each slip off, F5. Timed from F5 to the last byte of
// the main menu drawn again, the output drained all the while; the printed
// file must hold 100,000 slips (one ESC @ at the start of each). Baseline:
// the same bytes, cut at those slip starts, written with one write(2) per
// slip to another file in the same folder. Ratio: baseline time over run
// time; aim >= 0.5. The program's resident memory is read on the way: at 10 %
// of the run (by bytes printed) and at the end it must be about the same.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty_program.h"
#include "temp_folder.h"

namespace marcatto::bench {
namespace {

constexpr size_t kSlips = 100'000;
constexpr const char* kMenuTitle = "Quale vuoi stampare";
constexpr const char* kPause = "Pausa ogni bolletta:";
constexpr const char* kAltK = "\x1bk";
constexpr const char* kF5 = "\x1b[15~";
constexpr std::string_view kSlipStart = "\x1b@";  // ESC @, the printer's reset, opens every slip
constexpr auto kQuiet = std::chrono::milliseconds(20);
constexpr auto kPatience = std::chrono::seconds(10);
constexpr auto kRunPatience = std::chrono::seconds(300);
constexpr auto kSampleEvery = std::chrono::milliseconds(5);
constexpr auto kPageRest = std::chrono::milliseconds(500);

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The folder the program runs in: SISTEMI/BIG100K.GI and HELP/ copied from
// the build.
bool prepareFolder(const TempFolder& folder, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code failed;
  fs::create_directory(folder.file("SISTEMI"), failed);
  if (!failed) fs::copy_file(MARCATTO_BIG_SYSTEM, folder.file("SISTEMI/BIG100K.GI"), failed);
  if (!failed) fs::copy(MARCATTO_HELP_DIR, folder.file("HELP"), fs::copy_options::recursive, failed);
  if (failed) error = "cannot set up the program's folder: " + failed.message();
  return !failed;
}

uint64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

struct Sample {
  Clock::time_point at;
  uint64_t printed = 0;  // bytes in the print file
  long rssKb = 0;
};

struct RunFigures {
  double runSeconds = 0;        // F5 to the menu back
  double cpuSeconds = 0;        // the program's CPU time over the same span
  double firstByteSeconds = 0;  // F5 to the first printed byte seen (to within a sample)
  long rssBeforeKb = 0;         // on the print-control page, before F5
  long rssEarlyKb = 0;          // at 10 % of the bytes printed
  long rssEndKb = 0;            // on the menu after the run
  long peakKb = 0;              // VmHWM on the menu after the run: the life's peak
  std::string error;            // empty when the run went as it should
};

// Types keys (none when empty) and waits for the screen to show what comes.
bool step(PtyProgram& child, std::string_view keys, const PtyProgram::ScreenTest& shown, const std::string& what,
          std::string& error) {
  if (!keys.empty() && !child.send(keys)) {
    error = "cannot type on the program's terminal";
    return false;
  }
  if (child.waitForScreen(shown, kQuiet, kPatience)) return true;
  error = "the program never showed " + what + "; its screen's rows with text:";
  for (int row = 1; row <= TerminalScreen::kRows; ++row) {
    const std::string_view text = child.screen().row(row);
    const size_t end = text.find_last_not_of(' ');
    if (end != std::string_view::npos) error += "\n" + std::string(text.substr(0, end + 1));
  }
  return false;
}

PtyProgram::ScreenTest showing(std::string text) {
  return [text](const TerminalScreen& screen) { return screen.shows(text); };
}

// The program from its start to the menu after the run, then Escape.
RunFigures printRun(const std::string& program, const std::string& folder, const std::string& printFile) {
  RunFigures run;
  PtyProgram child;
  std::string& error = run.error;
  if (!child.start(program, {}, folder, error, {"MARCATTO_LPT1=" + printFile})) return run;
  if (!step(child, "", showing(kMenuTitle), "the main menu", error)) return run;
  if (!step(child, "6", showing("AIUTO SU: TIPO"), "the help window on the type", error)) return run;
  if (!step(child, "\x1b", showing("Tipo =>"), "the name pattern's prompt", error)) return run;
  auto listOnly = [](const TerminalScreen& screen) { return screen.shows("BIG100K") && !screen.shows("Tipo =>"); };
  if (!step(child, "\r", listOnly, "the file list with BIG100K", error)) return run;
  // A click of the left button on the name's second letter, as the mouse
  // reports it (SGR, 1-based column;row).
  const TerminalScreen::Cell name = *child.screen().find("BIG100K");
  const std::string at = std::to_string(name.column + 1) + ";" + std::to_string(name.row);
  if (!step(child, "\x1b[<0;" + at + "M\x1b[<0;" + at + "m", showing(kPause), "the print-control page", error))
    return run;
  if (child.screen().shows(std::string(kPause) + " Si") &&
      !step(child, kAltK, showing(std::string(kPause) + " No"), "the pause turned off by Alt+K", error))
    return run;
  // The page rests 300 ms after every redraw before it reads keys again: F5
  // typed sooner would be timed waiting for that rest.
  child.drainUntil(Clock::now() + kPageRest);

  run.rssBeforeKb = child.statusKb("VmRSS").value_or(0);
  std::vector<Sample> samples;
  samples.reserve(1 << 16);
  const Tick sample{kSampleEvery, [&] {
                      samples.push_back({Clock::now(), fileSize(printFile), child.statusKb("VmRSS").value_or(0)});
                    }};
  const std::optional<std::chrono::nanoseconds> cpuBefore = child.cpuTime();
  const Clock::time_point pressed = Clock::now();
  if (!child.send(kF5)) {
    error = "cannot type F5";
    return run;
  }
  const std::optional<Clock::time_point> menuBack = child.waitForScreen(kMenuTitle, kQuiet, kRunPatience, sample);
  const std::optional<std::chrono::nanoseconds> cpuAfter = child.cpuTime();
  if (!menuBack || !cpuBefore || !cpuAfter) {
    error = "the main menu did not come back after F5 within " + std::to_string(kRunPatience.count()) + " s";
    return run;
  }
  run.runSeconds = seconds(*menuBack - pressed);
  run.cpuSeconds = seconds(*cpuAfter - *cpuBefore);
  run.rssEndKb = child.statusKb("VmRSS").value_or(0);
  run.peakKb = child.statusKb("VmHWM").value_or(0);

  const uint64_t printed = fileSize(printFile);
  auto early = std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.printed >= printed / 10; });
  run.rssEarlyKb = early != samples.end() ? early->rssKb : run.rssEndKb;
  auto first = std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.printed > 0; });
  if (first != samples.end()) run.firstByteSeconds = seconds(first->at - pressed);

  child.send("\x1b");
  std::optional<ProgramEnd> end = child.waitForEnd(kPatience);
  if (!end || end->killed || !WIFEXITED(end->status) || WEXITSTATUS(end->status) != 0) {
    error = "the program did not end with status 0 on Escape at the menu";
  }
  return run;
}

std::optional<std::string> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes;
}

// Where each slip starts: every ESC @, the first at 0.
std::vector<size_t> slipStarts(const std::string& bytes) {
  std::vector<size_t> starts;
  for (size_t at = bytes.find(kSlipStart); at != std::string::npos; at = bytes.find(kSlipStart, at + 1))
    starts.push_back(at);
  return starts;
}

// The printed bytes written again, one write(2) per slip, to a new file:
// the time from its open to its close.
std::optional<double> baselineRun(const std::string& bytes, const std::vector<size_t>& starts,
                                  const std::string& path) {
  const Clock::time_point start = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return std::nullopt;
  bool ok = true;
  for (size_t i = 0; ok && i < starts.size(); ++i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
    const size_t length = end - starts[i];
    ok = ::write(fd, bytes.data() + starts[i], length) == static_cast<ssize_t>(length);
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok) return std::nullopt;
  return seconds(Clock::now() - start);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_PrintRun100000Slips(benchmark::State& state, const std::string& program) {
  TempFolder folder;
  std::string error;
  if (folder.path().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  if (!prepareFolder(folder, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string printFile = folder.file("lpt1.prn");
  const std::string baselineFile = folder.file("baseline.prn");
  std::vector<double> runSeconds, baselineSeconds;
  RunFigures last;
  size_t bytesPerSlip = 0;
  for (auto _ : state) {
    ::unlink(printFile.c_str());
    ::unlink(baselineFile.c_str());
    last = printRun(program, folder.path(), printFile);
    if (!last.error.empty()) {
      state.SkipWithError(last.error.c_str());
      return;
    }
    const std::optional<std::string> printed = readWhole(printFile);
    const std::vector<size_t> starts = printed ? slipStarts(*printed) : std::vector<size_t>{};
    if (starts.size() != kSlips || starts.front() != 0) {
      error = "the print file holds " + std::to_string(starts.size()) + " slip starts (ESC @), not " +
              std::to_string(kSlips) + ", in " + std::to_string(printed ? printed->size() : 0) + " bytes";
      state.SkipWithError(error.c_str());
      return;
    }
    const std::optional<double> baseline = baselineRun(*printed, starts, baselineFile);
    if (!baseline) {
      state.SkipWithError("the baseline could not write its file");
      return;
    }
    bytesPerSlip = printed->size() / kSlips;
    runSeconds.push_back(last.runSeconds);
    baselineSeconds.push_back(*baseline);
    state.SetIterationTime(last.runSeconds);
    std::printf(
        "print_run_bench: %zu slips in %.3f s (%.2f us/slip; %.3f s of its CPU, first byte printed "
        "after %.0f ms), baseline %.3f s; RSS %ld KiB -> %ld KiB (at 10 %% -> at the end; %ld KiB "
        "before F5, peak %ld KiB)\n",
        kSlips, last.runSeconds, last.runSeconds * 1e6 / kSlips, last.cpuSeconds, last.firstByteSeconds * 1000,
        *baseline, last.rssEarlyKb, last.rssEndKb, last.rssBeforeKb, last.peakKb);
    std::fflush(stdout);
    ::unlink(printFile.c_str());
    ::unlink(baselineFile.c_str());
  }
  if (runSeconds.empty()) return;

  const double run = median(runSeconds);
  const double baseline = median(baselineSeconds);
  const double ratio = baseline / run;
  state.SetItemsProcessed(static_cast<int64_t>(kSlips) * state.iterations());
  state.counters["bytes_per_slip"] = static_cast<double>(bytesPerSlip);
  state.counters["run_median_s"] = run;
  state.counters["baseline_median_s"] = baseline;
  state.counters["rss_10pct_KiB"] = static_cast<double>(last.rssEarlyKb);
  state.counters["rss_end_KiB"] = static_cast<double>(last.rssEndKb);
  state.counters["peak_rss_KiB"] = static_cast<double>(last.peakKb);
  state.counters["ratio"] = ratio;
  std::printf(
      "ratio: print_run_bench baseline time / run time = %.2f (aim >= 0.5; medians of %zu runs, "
      "%zu bytes per slip)\n",
      ratio, runSeconds.size(), bytesPerSlip);
  std::fflush(stdout);
}

}  // namespace
}  // namespace marcatto::bench

int main(int argc, char** argv) {
  return marcatto::bench::runProgramBenchmark(argc, argv, "BM_PrintRun100000Slips",
                                              marcatto::bench::BM_PrintRun100000Slips, 3);
}
