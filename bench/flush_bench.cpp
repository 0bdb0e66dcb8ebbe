// Bytes sent to the terminal for a one-field change (a 9-cell number field
// redrawn on a desktop with a framed window) against a full repaint of the
// same screen; and for one number toggled on the numbers grid (the grid
// redrawn whole, as the program does) against a full repaint of the grid
// screen. The same two in the real program on a pty, in a copy of the demo
// folder: the bytes that answer a digit typed in the Ambo field of the
// print-control page and a click that toggles a number on the grid, beside
// the bytes of the same screen repainted whole (after a resize). The ratios
// are printed and kept as counters; the aim is 5 % or less for all.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "numbers/number_grid.h"
#include "platform/console.h"
#include "platform/screen_renderer.h"
#include "pty_program.h"
#include "support/script_platform.h"
#include "temp_folder.h"
#include "ui/frame.h"

namespace marcatto {
namespace {

// The desktop: bars on rows 1 and 25, shaded rows between, a framed window
// with a shadow and a few labels.
void drawDesktopLikeScreen(Console& console) {
  for (int column = 1; column <= Console::kColumns; ++column) {
    console.putCell(column, 1, ' ', 0x70);
    console.putCell(column, 25, ' ', 0x70);
    for (int row = 2; row <= 24; ++row) console.putCell(column, row, 0xB0, 0x71);
  }
  const char* menu = " \xF0  Ridotti   Condizionati  Integrali   condOtti   Libreria  Spoglio   Utility";
  const char* keys = " F1_Aiuto   F2_Disco   F3_Cale   F4_Conf   F5_Stampe   F9_Collega  F10_Uscita";
  for (int i = 0; menu[i] != '\0'; ++i)
    console.putCell(i + 1, 1, static_cast<uint8_t>(menu[i]), i % 9 == 2 ? 0x74 : 0x70);
  for (int i = 0; keys[i] != '\0'; ++i)
    console.putCell(i + 1, 25, static_cast<uint8_t>(keys[i]), i % 11 < 3 ? 0x74 : 0x70);

  const int left = 15, top = 6, right = 65, bottom = 18;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) console.putCell(column, row, ' ', 0x1E);
    console.putCell(left, row, 0xB3, 0x1E);
    console.putCell(right, row, 0xB3, 0x1E);
    console.putAttribute(right + 1, row + 1, 0x07);
  }
  for (int column = left; column <= right; ++column) {
    console.putCell(column, top, 0xC4, 0x1E);
    console.putCell(column, bottom, 0xC4, 0x1E);
    console.putAttribute(column + 1, bottom + 1, 0x07);
  }
  console.putCell(left, top, 0xDA, 0x1E);
  console.putCell(right, top, 0xBF, 0x1E);
  console.putCell(left, bottom, 0xC0, 0x1E);
  console.putCell(right, bottom, 0xD9, 0x1E);
  const char* labels[] = {"Estratto", "Ambo", "Terno", "Quaterna", "Cinquina"};
  for (int i = 0; i < 5; ++i) {
    for (int k = 0; labels[i][k] != '\0'; ++k) {
      console.putCell(18 + k, 8 + 2 * i, static_cast<uint8_t>(labels[i][k]), 0x1F);
    }
    for (int k = 0; k < 9; ++k) console.putCell(30 + k, 8 + 2 * i, '0', 0x70);
  }
}

void writeField(Console& console, long value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%9ld", value);
  for (int k = 0; k < 9; ++k) console.putCell(30 + k, 12, static_cast<uint8_t>(digits[k]), 0x70);
}

Frame frameOf(const Console& console) {
  Frame frame;
  frame.cells = console.screenCells();
  frame.cursorColumn = 38;
  frame.cursorRow = 12;
  frame.cursorShape = 1;
  frame.pointerVisible = true;
  frame.pointerColumn = 40;
  frame.pointerRow = 20;
  return frame;
}

struct Sizes {
  size_t field = 0, full = 0;
};

Sizes measure(ScreenRenderer::Mode mode) {
  Console console;
  drawDesktopLikeScreen(console);
  ScreenRenderer renderer(mode);
  std::string out;
  renderer.render(frameOf(console), out);
  Sizes sizes;
  sizes.full = out.size();
  writeField(console, 123456789);
  out.clear();
  renderer.render(frameOf(console), out);
  sizes.field = out.size();
  return sizes;
}

void BM_FullRepaint(benchmark::State& state) {
  Console console;
  drawDesktopLikeScreen(console);
  ScreenRenderer renderer;
  std::string out;
  for (auto _ : state) {
    renderer.invalidate();
    out.clear();
    renderer.render(frameOf(console), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FullRepaint);

void BM_OneFieldChange(benchmark::State& state) {
  Console console;
  drawDesktopLikeScreen(console);
  ScreenRenderer renderer;
  std::string out;
  renderer.render(frameOf(console), out);
  size_t fullBytes = out.size();
  // Two values that differ in every digit: the whole field goes out.
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    writeField(console, flip ? 234567891 : 123456789);
    out.clear();
    renderer.render(frameOf(console), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  state.counters["ratio_percent"] = 100.0 * static_cast<double>(out.size()) / static_cast<double>(fullBytes);
}
BENCHMARK(BM_OneFieldChange);

// The grid screen as the program shows it, from the real drawing code: the
// desktop, the source window, both panels, some numbers already chosen.
struct GridScreen {
  GridScreen() {
    drawDesktop(ui);
    showArchiveSources(ui);
    drawFramedWindow(ui, 3, 3, 37, 15, 3, "Numeri Giocabili  ESC  FINE");
    drawFramedWindow(ui, 43, 3, 77, 15, 3, "Scelti (   su   )  SALVA");
    resetFullScreen(ui);
    for (int n : {3, 5, 17, 44, 90}) marks[static_cast<size_t>(n)] = static_cast<int16_t>(n);
    drawNumberGrid(ui, marks, 90);
  }
  void toggle(int n) {
    marks[static_cast<size_t>(n)] = marks[static_cast<size_t>(n)] == 0 ? static_cast<int16_t>(n) : 0;
    drawNumberGrid(ui, marks, 90);
  }
  Frame frame() {
    Frame f = frameOf(p.console());
    f.cursorShape = 0;
    f.pointerColumn = 24;  // on the 07 being toggled
    f.pointerRow = 5;
    return f;
  }
  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};
  NumberList marks{};
};

Sizes measureGrid() {
  GridScreen grid;
  ScreenRenderer renderer;
  std::string out;
  renderer.render(grid.frame(), out);
  Sizes sizes;
  sizes.full = out.size();
  grid.toggle(7);
  out.clear();
  renderer.render(grid.frame(), out);
  sizes.field = out.size();
  return sizes;
}

void BM_GridFullRepaint(benchmark::State& state) {
  GridScreen grid;
  ScreenRenderer renderer;
  std::string out;
  for (auto _ : state) {
    renderer.invalidate();
    out.clear();
    renderer.render(grid.frame(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_GridFullRepaint);

void BM_GridToggle(benchmark::State& state) {
  GridScreen grid;
  ScreenRenderer renderer;
  std::string out;
  renderer.render(grid.frame(), out);
  const size_t fullBytes = out.size();
  for (auto _ : state) {
    grid.toggle(7);  // on and off in turn: every pass moves 7 between the panels
    out.clear();
    renderer.render(grid.frame(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  state.counters["ratio_percent"] = 100.0 * static_cast<double>(out.size()) / static_cast<double>(fullBytes);
}
BENCHMARK(BM_GridToggle);

// The real program: one screen reached with its steps (bytes typed, or a
// click on a text: "@TEXT"), each awaited by what it shows.
struct Way {
  const char* send;
  const char* shows;
};

constexpr auto kQuiet = std::chrono::milliseconds(100);
constexpr auto kPatience = std::chrono::milliseconds(10'000);
constexpr auto kAnswerWindow = std::chrono::milliseconds(300);

bool take(bench::PtyProgram& child, const Way& step) {
  const bool sent = step.send[0] == '@' ? child.clickOn(step.send + 1) : child.send(step.send);
  return sent && child.waitForScreen(step.shows, kQuiet, kPatience).has_value();
}

// The bytes that answer `input` on the screen the way leads to, and those
// of a full repaint of that screen; nothing (with a line on stderr) when
// the program did not get there.
std::optional<Sizes> measureInProgram(const std::string& program, std::initializer_list<Way> way, const Way& input) {
  bench::TempFolder folder;
  std::error_code copyError;
  if (!folder.path().empty())
    std::filesystem::copy(MARCATTO_DEMO_DIR, folder.path(), std::filesystem::copy_options::recursive, copyError);
  bench::PtyProgram child;
  std::string error = "no temporary folder";
  if (folder.path().empty() || copyError || !child.start(program, {}, folder.path(), error)) {
    std::fprintf(stderr, "flush_bench: %s\n", error.c_str());
    return std::nullopt;
  }
  for (const Way& step : way) {
    if (!take(child, step)) {
      std::fprintf(stderr, "flush_bench: no \"%s\" from %s\n", step.shows, program.c_str());
      return std::nullopt;
    }
  }
  // The start-up's own late bytes (the palette set once the terminal's
  // answers are given up on, after 200 ms) are not the input's.
  child.drainUntil(bench::Clock::now() + kAnswerWindow);
  Sizes sizes;
  const bool sent = input.send[0] == '@' ? child.clickOn(input.send + 1) : child.send(input.send);
  sizes.field = sent ? child.drainUntil(bench::Clock::now() + kAnswerWindow) : 0;
  if (!child.screen().shows(input.shows)) {
    std::fprintf(stderr, "flush_bench: no \"%s\" after the input\n", input.shows);
    return std::nullopt;
  }
  // Wider than needed: every cell is sent again.
  child.resize(81, 25);
  sizes.full = child.drainUntil(bench::Clock::now() + kAnswerWindow);
  if (sizes.field == 0 || sizes.full == 0) return std::nullopt;
  return sizes;
}

void printRatio(const char* what, const Sizes& sizes) {
  std::printf("flush_bench: %s %zu bytes, full repaint %zu bytes, ratio %.2f %% (aim <= 5 %%)\n", what, sizes.field,
              sizes.full, 100.0 * static_cast<double>(sizes.field) / static_cast<double>(sizes.full));
}

}  // namespace
}  // namespace marcatto

int main(int argc, char** argv) {
  const std::string program = marcatto::bench::takeProgramOption(argc, argv, MARCATTO_PROGRAM);
  using marcatto::Way;
  const std::optional<marcatto::Sizes> digit = marcatto::measureInProgram(program,
                                                                          {{"6", "AIUTO SU: TIPO"},
                                                                           {"\x1b", "Tipo => [Invio] = *"},
                                                                           {"\r", "Scegli un sistema per la stampa"},
                                                                           {"@CAPO", "Sistema [CAPO]"},
                                                                           {"\x1b"
                                                                            "a",
                                                                            "Alt_A"}},
                                                                          {"2", "Ambo     2"});
  const std::optional<marcatto::Sizes> toggle =
      marcatto::measureInProgram(program, {{"1", "Numeri Giocabili"}}, {"@44", "Scelti ( 1 su 90)"});
  if (!digit || !toggle) return 1;
  marcatto::printRatio("the program, a digit in a field:", *digit);
  marcatto::printRatio("the program, a toggle on the grid:", *toggle);
  const marcatto::Sizes grid = marcatto::measureGrid();
  std::printf("flush_bench: grid toggle %zu bytes, full repaint %zu bytes, ratio %.2f %% (aim <= 5 %%)\n", grid.field,
              grid.full, 100.0 * static_cast<double>(grid.field) / static_cast<double>(grid.full));
  // The terminal's palette (SGR 30-37) and the VGA colours sent directly (SGR 38;2).
  using Mode = marcatto::ScreenRenderer::Mode;
  for (auto [mode, name] : {std::pair{Mode::Colour, "palette"}, std::pair{Mode::DirectColour, "direct colour"}}) {
    marcatto::Sizes sizes = marcatto::measure(mode);
    std::printf("flush_bench: %s: one-field change %zu bytes, full repaint %zu bytes, ratio %.2f %% (aim <= 5 %%)\n",
                name, sizes.field, sizes.full,
                100.0 * static_cast<double>(sizes.field) / static_cast<double>(sizes.full));
  }
  std::fflush(stdout);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
