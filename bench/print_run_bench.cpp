// The print run timed on the real program, on both roads, against the same
// bytes written with one write(2) per slip, side by side in one run.
//
// The program starts on a fresh 80 x 25 pty in a folder on a tmpfs holding
// SISTEMI/BIG1M.GI (a Capogioco of 1,000,000 combinations, written here) and
// SISTEMI/BIG100K.GI with the HELP texts. It is driven as an operator drives
// it: 6 (Capogioco), Escape on the help window, Enter on the name pattern, a
// click on the system's name, Alt+K to turn the pause after each slip off,
// F5; timed from F5 to the last byte of the main menu drawn again.
//
// - Dot-matrix road: 1,000,000 slips to a print file (MARCATTO_LPT1). Every
//   run must print the same bytes, 1,000,000 slips (one ESC @ each).
//   Baseline: those bytes, cut at the slip starts, one write(2) per slip to
//   a new file in the same folder. Aim: baseline time / run time >= 0.8.
// - Serial road: 100,000 records to a raw pty (MARCATTO_COM1 names its
//   slave) that a reader drains. Baseline: the same records, one write(2)
//   each and one look at the line's output queue (TIOCOUTQ: a record is
//   printed only once the line has sent it, which any program must ask), to
//   another raw pty with its own reader, timed until the reader has them
//   all. Aim >= 0.8.
// Program and baseline runs alternate, and the disks are synced before
// each, so that the writeback of one never slows the other. The program's
// resident memory is read on the way: at 10 % of the run and at the end it
// must be about the same.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pty_program.h"
#include "settingsrecord/settings_record.h"
#include "system_writer_core.h"

namespace marcatto::bench {
namespace {

constexpr size_t kDotMatrixSlips = 1'000'000;
constexpr size_t kSerialRecords = 100'000;
constexpr double kAim = 0.8;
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

// A folder on a tmpfs, removed with everything in it when it goes: the sink
// must be memory, or the disk's writeback decides the figures.
class TmpfsFolder {
 public:
  TmpfsFolder() {
    const char* const bases[] = {std::getenv("MARCATTO_BENCH_TMPFS"), "/dev/shm", std::getenv("XDG_RUNTIME_DIR")};
    for (const char* base : bases) {
      struct statfs fs {};
      if (base == nullptr || ::statfs(base, &fs) != 0 || fs.f_type != TMPFS_MAGIC) continue;
      std::string pattern = std::string(base) + "/marcatto-bench.XXXXXX";
      if (::mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
        return;
      }
    }
  }
  ~TmpfsFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TmpfsFolder(const TmpfsFolder&) = delete;
  TmpfsFolder& operator=(const TmpfsFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool writeFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// BIG1M: the first 1,000,000 quaterne in order (1 2 3 4, 1 2 3 5, ...).
bool writeMillionSystem(const std::string& folder, std::string& error) {
  std::string text;
  text.reserve(kDotMatrixSlips * 12);
  size_t count = 0;
  char line[32];
  for (int a = 1; a <= 87 && count < kDotMatrixSlips; ++a)
    for (int b = a + 1; b <= 88 && count < kDotMatrixSlips; ++b)
      for (int c = b + 1; c <= 89 && count < kDotMatrixSlips; ++c)
        for (int d = c + 1; d <= 90 && count < kDotMatrixSlips; ++d, ++count)
          text.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "%d %d %d %d\n", a, b, c, d)));
  WriterOptions options;
  options.type = kCapogioco;
  options.date = "25/12/2026";
  const WriterResult built = buildSystemFiles(options, text);
  if (!built.error.empty()) {
    error = "cannot build BIG1M: " + built.error;
    return false;
  }
  for (const SystemFileBytes& file : built.files) {
    if (!writeFile(folder + "/SISTEMI/BIG1M." + file.extension, file.bytes)) {
      error = "cannot write BIG1M." + file.extension;
      return false;
    }
  }
  return true;
}

// The folder the program runs in: SISTEMI/BIG100K.GI and HELP/ copied from
// the build, BIG1M written here, and MARCATTO.PRN with the settings given.
bool prepareFolder(const TmpfsFolder& folder, const PrintSettings& settings, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code failed;
  fs::create_directory(folder.file("SISTEMI"), failed);
  if (!failed) fs::copy_file(MARCATTO_BIG_SYSTEM, folder.file("SISTEMI/BIG100K.GI"), failed);
  if (!failed) fs::copy(MARCATTO_HELP_DIR, folder.file("HELP"), fs::copy_options::recursive, failed);
  if (failed) {
    error = "cannot set up the program's folder: " + failed.message();
    return false;
  }
  if (!writeFile(folder.file("MARCATTO.PRN"), encodeSettings(settings))) {
    error = "cannot write MARCATTO.PRN";
    return false;
  }
  return writeMillionSystem(folder.path(), error);
}

uint64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

struct Sample {
  Clock::time_point at;
  uint64_t printed = 0;  // bytes that reached the sink
  long rssKb = 0;
};

struct RunFigures {
  double runSeconds = 0;  // F5 to the menu back
  double cpuSeconds = 0;  // the program's CPU time over the same span
  long rssBeforeKb = 0;   // on the print-control page, before F5
  long rssEarlyKb = 0;    // at 10 % of the bytes printed
  long rssEndKb = 0;      // on the menu after the run
  long peakKb = 0;        // VmHWM on the menu after the run: the life's peak
  std::string error;      // empty when the run went as it should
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

// The program from its start to the menu after the run of system, then
// Escape. printed tells how many bytes have reached the sink so far.
RunFigures printRun(const std::string& program, const std::string& folder, const std::string& system,
                    const std::vector<std::string>& environment, const std::function<uint64_t()>& printed) {
  RunFigures run;
  PtyProgram child;
  std::string& error = run.error;
  if (!child.start(program, {}, folder, error, environment)) return run;
  if (!step(child, "", showing(kMenuTitle), "the main menu", error)) return run;
  if (!step(child, "6", showing("AIUTO SU: TIPO"), "the help window on the type", error)) return run;
  if (!step(child, "\x1b", showing("Tipo =>"), "the name pattern's prompt", error)) return run;
  auto listOnly = [&](const TerminalScreen& screen) { return screen.shows(system) && !screen.shows("Tipo =>"); };
  if (!step(child, "\r", listOnly, "the file list with " + system, error)) return run;
  // A click of the left button on the name's second letter, as the mouse
  // reports it (SGR, 1-based column;row).
  const TerminalScreen::Cell name = *child.screen().find(system);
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
                      samples.push_back({Clock::now(), printed(), child.statusKb("VmRSS").value_or(0)});
                    }};
  ::sync();  // the writeback of what came before is not this run's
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

  const uint64_t total = printed();
  auto early = std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.printed >= total / 10; });
  run.rssEarlyKb = early != samples.end() ? early->rssKb : run.rssEndKb;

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

// Writes bytes to fd one write(2) per piece (pieces start at starts); with
// lookAtLine, asks the line's output queue after each piece as well.
bool writePieces(int fd, const std::string& bytes, const std::vector<size_t>& starts, bool lookAtLine = false) {
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
    size_t at = starts[i];
    while (at < end) {
      const ssize_t n = ::write(fd, bytes.data() + at, end - at);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    int queued = 0;
    if (lookAtLine && ::ioctl(fd, TIOCOUTQ, &queued) != 0) return false;
  }
  return true;
}

// The printed bytes written again, one write(2) per slip, to a new file:
// the time from its open to its close.
std::optional<double> fileBaseline(const std::string& bytes, const std::vector<size_t>& starts,
                                   const std::string& path) {
  ::sync();
  const Clock::time_point start = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return std::nullopt;
  bool ok = writePieces(fd, bytes, starts);
  ok = ::close(fd) == 0 && ok;
  const double elapsed = seconds(Clock::now() - start);
  ::unlink(path.c_str());
  if (!ok) return std::nullopt;
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The figures of a road over its runs, printed and put in the counters.
void report(benchmark::State& state, const char* road, const std::vector<double>& runs,
            const std::vector<double>& baselines, size_t items, const RunFigures& last) {
  if (runs.empty()) return;
  const double run = median(runs);
  const double baseline = median(baselines);
  const double ratio = baseline / run;
  state.SetItemsProcessed(static_cast<int64_t>(items) * state.iterations());
  state.counters["run_median_s"] = run;
  state.counters["baseline_median_s"] = baseline;
  state.counters["run_min_s"] = *std::min_element(runs.begin(), runs.end());
  state.counters["baseline_min_s"] = *std::min_element(baselines.begin(), baselines.end());
  state.counters["rss_10pct_KiB"] = static_cast<double>(last.rssEarlyKb);
  state.counters["rss_end_KiB"] = static_cast<double>(last.rssEndKb);
  state.counters["peak_rss_KiB"] = static_cast<double>(last.peakKb);
  state.counters["ratio"] = ratio;
  std::printf("ratio: print_run_bench %s baseline time / run time = %.2f (aim >= %.1f; medians of %zu runs)\n", road,
              ratio, kAim, runs.size());
  std::fflush(stdout);
}

void printIteration(const char* road, size_t items, const RunFigures& run, double baseline) {
  std::printf(
      "print_run_bench %s: %zu in %.3f s (%.2f us each; %.3f s of its CPU), baseline %.3f s (ratio %.2f); "
      "RSS %ld KiB -> %ld KiB (at 10 %% -> at the end; %ld KiB before F5, peak %ld KiB)\n",
      road, items, run.runSeconds, run.runSeconds * 1e6 / static_cast<double>(items), run.cpuSeconds, baseline,
      baseline / run.runSeconds, run.rssEarlyKb, run.rssEndKb, run.rssBeforeKb, run.peakKb);
  std::fflush(stdout);
}

void BM_DotMatrixRoad1MSlips(benchmark::State& state, const std::string& program) {
  TmpfsFolder folder;
  std::string error;
  if (folder.path().empty()) {
    state.SkipWithError("no tmpfs folder (/dev/shm, $XDG_RUNTIME_DIR or $MARCATTO_BENCH_TMPFS)");
    return;
  }
  if (!prepareFolder(folder, PrintSettings{}, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string printFile = folder.file("lpt1.prn");
  const std::string baselineFile = folder.file("baseline.prn");
  std::optional<std::string> reference;
  std::vector<size_t> starts;
  std::vector<double> runSeconds, baselineSeconds;
  RunFigures last;
  for (auto _ : state) {
    // The print file exists before the run: the program appends to it.
    if (!writeFile(printFile, {})) {
      state.SkipWithError("cannot create the print file");
      return;
    }
    last =
        printRun(program, folder.path(), "BIG1M", {"MARCATTO_LPT1=" + printFile}, [&] { return fileSize(printFile); });
    if (!last.error.empty()) {
      state.SkipWithError(last.error.c_str());
      return;
    }
    std::optional<std::string> printed = readWhole(printFile);
    ::unlink(printFile.c_str());
    if (!reference) {
      starts = printed ? slipStarts(*printed) : std::vector<size_t>{};
      if (starts.size() != kDotMatrixSlips || starts.front() != 0) {
        error = "the print file holds " + std::to_string(starts.size()) + " slip starts (ESC @), not " +
                std::to_string(kDotMatrixSlips) + ", in " + std::to_string(printed ? printed->size() : 0) + " bytes";
        state.SkipWithError(error.c_str());
        return;
      }
      reference = std::move(printed);
    } else if (printed != reference) {
      state.SkipWithError("a run printed other bytes than the first");
      return;
    }
    const std::optional<double> baseline = fileBaseline(*reference, starts, baselineFile);
    if (!baseline) {
      state.SkipWithError("the baseline could not write its file");
      return;
    }
    runSeconds.push_back(last.runSeconds);
    baselineSeconds.push_back(*baseline);
    state.SetIterationTime(last.runSeconds);
    printIteration("dot-matrix", kDotMatrixSlips, last, *baseline);
  }
  if (reference) state.counters["bytes_per_slip"] = static_cast<double>(reference->size() / kDotMatrixSlips);
  report(state, "dot-matrix", runSeconds, baselineSeconds, kDotMatrixSlips, last);
}

// A raw pty whose master a thread drains, keeping what it reads.
class PtySink {
 public:
  PtySink() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) return;
    slaveName_ = name;
    // Held open so that the line stays set between the program's opens.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (slave_ < 0 || ::tcgetattr(slave_, &raw) != 0) return;
    ::cfmakeraw(&raw);
    if (::tcsetattr(slave_, TCSANOW, &raw) != 0) return;
    reader_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return;
        if (stop_.load()) return;
        std::lock_guard lock(mutex_);
        bytes_.append(buffer, static_cast<size_t>(n));
        count_.store(bytes_.size());
      }
    });
  }
  ~PtySink() {
    stop_.store(true);
    if (slave_ >= 0) {
      const char wake = 0;
      (void)::write(slave_, &wake, 1);
    }
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  PtySink(const PtySink&) = delete;
  PtySink& operator=(const PtySink&) = delete;

  bool ready() const { return reader_.joinable(); }
  const std::string& slaveName() const { return slaveName_; }
  int slave() const { return slave_; }
  uint64_t count() const { return count_.load(); }
  // Waits until the reader has count bytes; false after timeout.
  bool waitFor(uint64_t count, std::chrono::milliseconds timeout) const {
    const Clock::time_point until = Clock::now() + timeout;
    while (count_.load() < count) {
      if (Clock::now() > until) return false;
      std::this_thread::yield();
    }
    return true;
  }
  std::string take() {
    std::lock_guard lock(mutex_);
    std::string taken = std::move(bytes_);
    bytes_.clear();
    count_.store(0);
    return taken;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> count_{0};
  mutable std::mutex mutex_;
  std::string bytes_;
};

// Where each record starts in the serial line's bytes (no external unit:
// start, command, kind, two shifts, two header codes, the caption up to its
// carriage return, the count, the numbers, then 16 bytes); nothing when the
// bytes are not whole records.
std::optional<std::vector<size_t>> recordStarts(const std::string& bytes) {
  std::vector<size_t> starts;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 32 || bytes[at] != '\x1c' || bytes[at + 1] != '$' || bytes[at + 2] != 'a')
      return std::nullopt;
    starts.push_back(at);
    const size_t captionEnd = bytes.find('\r', at + 15);
    if (captionEnd == std::string::npos || captionEnd - at > 15 + 49) return std::nullopt;
    const size_t count = static_cast<uint8_t>(bytes[captionEnd + 1]);
    at = captionEnd + 2 + count + 16;
  }
  if (at != bytes.size()) return std::nullopt;
  return starts;
}

// The same records on a pty of its own, one write(2) and one look at the
// line's queue each: the time from the first write until the reader has
// the last byte.
std::optional<double> ptyBaseline(const std::string& bytes, const std::vector<size_t>& starts) {
  PtySink sink;
  if (!sink.ready()) return std::nullopt;
  ::sync();
  const Clock::time_point start = Clock::now();
  if (!writePieces(sink.slave(), bytes, starts, true)) return std::nullopt;
  if (!sink.waitFor(bytes.size(), kPatience)) return std::nullopt;
  const double elapsed = seconds(Clock::now() - start);
  if (sink.take() != bytes) return std::nullopt;
  return elapsed;
}

void BM_SerialRoad100kRecords(benchmark::State& state, const std::string& program) {
  TmpfsFolder folder;
  std::string error;
  if (folder.path().empty()) {
    state.SkipWithError("no tmpfs folder (/dev/shm, $XDG_RUNTIME_DIR or $MARCATTO_BENCH_TMPFS)");
    return;
  }
  PrintSettings settings;
  settings.slip.printerKind = 1;  // the serial slip printer
  settings.serial.comPort = 0;    // COM1
  if (!prepareFolder(folder, settings, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::optional<std::string> reference;
  std::vector<size_t> starts;
  std::vector<double> runSeconds, baselineSeconds;
  RunFigures last;
  for (auto _ : state) {
    PtySink sink;
    if (!sink.ready()) {
      state.SkipWithError("cannot make a raw pty with a reader");
      return;
    }
    last = printRun(program, folder.path(), "BIG100K", {"MARCATTO_COM1=" + sink.slaveName()},
                    [&] { return sink.count(); });
    if (!last.error.empty()) {
      state.SkipWithError(last.error.c_str());
      return;
    }
    // The program has waited for the line to take every byte; the reader
    // may still be a read behind.
    const uint64_t expected = reference ? reference->size() : 0;
    if (expected) sink.waitFor(expected, kPatience);
    std::string sent = sink.take();
    if (!reference) {
      const std::optional<std::vector<size_t>> found = recordStarts(sent);
      if (!found || found->size() != kSerialRecords) {
        error = "the line carried " + (found ? std::to_string(found->size()) + " records" : "no whole records") +
                ", not " + std::to_string(kSerialRecords) + ", in " + std::to_string(sent.size()) + " bytes";
        state.SkipWithError(error.c_str());
        return;
      }
      starts = *found;
      reference = std::move(sent);
    } else if (sent != *reference) {
      state.SkipWithError("a run sent other bytes than the first");
      return;
    }
    const std::optional<double> baseline = ptyBaseline(*reference, starts);
    if (!baseline) {
      state.SkipWithError("the baseline could not write its records");
      return;
    }
    runSeconds.push_back(last.runSeconds);
    baselineSeconds.push_back(*baseline);
    state.SetIterationTime(last.runSeconds);
    printIteration("serial", kSerialRecords, last, *baseline);
  }
  if (reference) state.counters["bytes_per_record"] = static_cast<double>(reference->size() / kSerialRecords);
  report(state, "serial", runSeconds, baselineSeconds, kSerialRecords, last);
}

}  // namespace
}  // namespace marcatto::bench

int main(int argc, char** argv) {
  using namespace marcatto::bench;
  const std::string program = takeProgramOption(argc, argv, MARCATTO_PROGRAM);
  // --runs=N: more pairs of runs on a machine whose load swings.
  int runs = 3;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      runs = std::max(1, std::atoi(argv[i] + 7));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (auto [name, measure] : {std::pair{"BM_DotMatrixRoad1MSlips", &BM_DotMatrixRoad1MSlips},
                               std::pair{"BM_SerialRoad100kRecords", &BM_SerialRoad100kRecords}}) {
    benchmark::RegisterBenchmark(name, measure, program)
        ->Iterations(runs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
