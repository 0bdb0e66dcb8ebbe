// Any help text, of any length, scrolled by any series of keys and clicks
// on the title's glyphs: the viewer's first row always shows one of the
// text's lines or is blank, the viewer ends on Escape, and the screen it
// covered comes back as it was.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "settingsrecord/settings_record.h"
#include "support/fuzz_run_folder.h"
#include "support/script_platform.h"
#include "ui/events.h"
#include "ui/frame.h"
#include "ui/help_viewer.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

const std::string& root() {
  static const marcatto::FuzzRunFolder folder("helpfuzz");
  return folder.path();
}

}  // namespace

// Layout: a count of steps, the steps, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marcatto;
  if (size == 0) return 0;
  const size_t steps = std::min<size_t>(data[0] % 48, size - 1);
  ScriptPlatform p(root());
  p.writeFile("HELP/FUZZ.HLG", std::string(reinterpret_cast<const char*>(data + 1 + steps), size - 1 - steps));
  p.writeFile("HELP/MANUALE.ERG", "Ctrl+N\r\n");
  PrintSettings settings;
  Ui ui{p, settings};
  drawDesktop(ui);
  const std::string before = p.screenDump();

  std::vector<TextLine> lines;
  loadTextLines(ui, "HELP\\FUZZ.HLG", lines);
  auto firstRowIsALine = [&lines](ScriptPlatform& s) {
    const std::string shown = s.text(5, 4, 71);
    if (shown == std::string(71, ' ')) return;
    for (const TextLine& line : lines) {
      if (std::string(line.begin(), line.begin() + 71) == shown) return;
    }
    std::abort();
  };
  static constexpr int kKeys[] = {kEventLineUp, kEventLineDown, kEventPageUp, kEventPageDown, kEventPrint, kKeyEnter};
  static constexpr int kGlyphColumns[] = {45, 47, 49, 51};
  for (size_t i = 0; i < steps; ++i) {
    const uint8_t step = data[1 + i];
    if (step < 128 && kKeys[step % 6] == kEventPrint) {
      // The box that asks for a second Ctrl+N covers the viewer until answered.
      p.key(kEventPrint).key(step & 0x40 ? kEventPrint : kKeyEnter);
    } else if (step < 128) {
      p.key(kKeys[step % 6]);
    } else if (step < 192) {
      p.click(kGlyphColumns[step % 4], 2);
    } else {
      // A held button on a glyph scrolls while it stays down.
      p.press(kGlyphColumns[step % 4], 2).pause(step % 40 * 25).release();
    }
    p.then(firstRowIsALine);
  }
  p.key(kEventEscape).key(kEventEscape).key(kEventEscape);
  int result = -9;
  const ScriptResult r = p.run([&] { result = showHelp(ui, "HELP", "FUZZ", "HLG", "AIUTO SU:"); });
  require(r.returned && result == 0);
  require(p.screenDump() == before);
  return 0;
}
