#include "driver/combination_count.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "systemfiles/system_files.h"
#include "ui/events.h"
#include "ui/frame.h"

namespace marcatto {
namespace {

// A count that ends sooner leaves the screen as it was.
constexpr uint64_t kQuietMs = 500;
// With the ESC delay of 50 ms, Escape is answered within about 100 ms. The
// clock is read once a block; the keyboard only this often, so the count
// keeps the speed of reading the file.
constexpr uint64_t kPollEveryMs = 50;
constexpr int kProgressRow = 24;

// "918 di 2047 MB"; kilobytes for a small file, so the figure moves.
std::string sizeText(uint64_t bytesRead, uint64_t fileBytes) {
  const bool small = fileBytes < 10u * 1024 * 1024;
  const uint64_t unit = small ? 1024 : 1024 * 1024;
  char text[64];
  std::snprintf(text, sizeof text, "%" PRIu64 " di %" PRIu64 " %s", bytesRead / unit, fileBytes / unit,
                small ? "KB" : "MB");
  return text;
}

void drawProgress(Ui& ui, uint64_t bytesRead, uint64_t fileBytes, int turn) {
  static constexpr char kTurning[] = {'|', '/', '-', '\\'};
  const uint64_t total = std::max(fileBytes, bytesRead);  // a file may grow while it is read
  const int percent = total == 0 ? 100 : static_cast<int>(bytesRead * 100 / total);
  char line[Console::kColumns + 1];
  std::snprintf(line, sizeof line, " %c Conteggio delle combinazioni: %3d%%  (%s)", kTurning[turn % 4], percent,
                sizeText(bytesRead, total).c_str());
  std::string row(line);
  constexpr std::string_view kEscape = "Esc = torna al menu ";
  row.resize(Console::kColumns - kEscape.size(), ' ');
  row.append(kEscape);
  Console& c = ui.console();
  for (int column = 1; column <= Console::kColumns; ++column)
    c.putCell(column, kProgressRow, static_cast<uint8_t>(row[column - 1]), kBorderAttribute);
}

}  // namespace

CountResult countSystemCombinations(Ui& ui, std::string_view path) {
  std::unique_ptr<InputFile> file = ui.platform.files().openRead(path);
  if (!file) return {CountOutcome::kCannotOpen, 0};

  Platform& platform = ui.platform;
  Console& c = ui.console();
  const uint64_t fileBytes = file->size();
  std::array<uint8_t, Console::kColumns * 2> covered{};
  bool shown = false;
  int turn = 0;
  uint64_t nextPoll = platform.nowMs() + kQuietMs;
  const CountProgress progress = [&](uint64_t bytesRead) {
    const uint64_t now = platform.nowMs();
    if (now < nextPoll) return true;
    nextPoll = now + kPollEveryMs;
    if (!shown) {
      c.saveRect(1, kProgressRow, Console::kColumns, kProgressRow, covered.data());
      shown = true;
    }
    // The mark turns at every poll: the screen changes, so the poll never
    // rests as it does on an idle screen.
    drawProgress(ui, bytesRead, fileBytes, turn++);
    for (;;) {
      const int key = pollKey(ui);
      if (key == 0) return true;
      if (key == kKeyEscape) return false;
    }
  };
  const std::optional<int32_t> count = countTerminators(*file, progress);
  if (shown) c.restoreRect(1, kProgressRow, Console::kColumns, kProgressRow, covered.data());
  if (!count) return {CountOutcome::kStopped, 0};
  return {CountOutcome::kCounted, *count};
}

}  // namespace marcatto
