/*
 * Works out how the VGA colours reach the screen and builds the byte strings for it; sending them
 * is left to the caller. One function judges direct colour from the environment, one expands
 * terminfo's palette strings, and planColours weighs such results against what the terminal itself
 * answered. The terminfo lookups share curses' global cur_term, so a successful setupterm is
 * paired with a del_curterm, and capability strings have to be used or copied before it.
 */
#include "platform/terminal_colours.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "platform/vga_palette.h"

// terminfo's header defines a macro for every capability name: it comes
// after the standard headers and before code that could clash with them.
#include <term.h>

namespace marcatto {
namespace {

// initc takes components 0-1000 and scales them back to 0-255 rounding
// down: rounded up here, each component comes back exactly.
int thousandths(uint8_t component) { return (component * 1000 + 254) / 255; }

// tigetstr gives null for an absent capability and -1 for a name that is no string capability;
// both, and an empty string, become nullptr.
const char* capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1) || value[0] == '\0') return nullptr;
  return value;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool terminfoHasDirectColour(const std::string& term) {
  int status = 0;
  // With a status pointer setupterm returns its error; with a null one it would print a message
  // and exit the program.
  if (setupterm(term.c_str(), STDOUT_FILENO, &status) != 0) return false;
  // Extended flags: -1 when the entry does not know the name.
  bool rgb = tigetflag("RGB") > 0 || tigetflag("Tc") > 0;
  del_curterm(cur_term);
  return rgb;
}

}  // namespace

std::optional<PaletteSequences> vgaPaletteSequences(const char* term) {
  if (term == nullptr || term[0] == '\0' || std::string_view(term) == "linux") return std::nullopt;
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != 0) return std::nullopt;
  std::optional<PaletteSequences> sequences;
  const char* initc = capability("initc");
  const char* oc = capability("oc");
  if (tigetflag("ccc") > 0 && initc && oc) {
    sequences.emplace();
    for (int ansi = 0; ansi < 16; ++ansi) {
      // Bit 8 (bright) stays and the low three bits are mapped: ANSI 11 is 8 | 3, 3 maps to 6,
      // giving VGA colour 14. Exchanging red and blue is its own inverse, so the table serves in
      // this direction too.
      const Rgb& rgb = kVgaColours[(ansi & 8) | kAnsiOfBios[ansi & 7]];
      // 0xAA is 170 and goes in as 667, which scales back to 170; 666 would come back as 169.
      const char* set = tiparm(initc, ansi, thousandths(rgb.red), thousandths(rgb.green), thousandths(rgb.blue));
      if (set) sequences->set += set;
    }
    sequences->reset = oc;
  }
  del_curterm(cur_term);
  return sequences;
}

ColourPlan planColours(const TerminalAnswers& answers, bool environmentSaysDirect,
                       const std::optional<PaletteSequences>& terminfoPalette) {
  ColourPlan plan;
  // Tests whether an answer came, not what it was: an answered false also outranks the
  // environment.
  if (answers.keepsDirectColour) {
    plan.direct = *answers.keepsDirectColour;
  } else {
    plan.direct = answers.claimsRgb.value_or(false) || environmentSaysDirect;
  }
  if (plan.direct) return plan;
  if (answers.wholePalette()) {
    for (int ansi = 0; ansi < 16; ++ansi) {
      const Rgb& rgb = kVgaColours[(ansi & 8) | kAnsiOfBios[ansi & 7]];
      char set[40];
      std::snprintf(set, sizeof set, "\x1b]4;%d;rgb:%02X/%02X/%02X\x1b\\", ansi, rgb.red, rgb.green, rgb.blue);
      plan.palette.set += set;
      // The dereference relies on wholePalette() having found every entry answered.
      plan.palette.reset += "\x1b]4;" + std::to_string(ansi) + ";" + *answers.palette[ansi] + "\x1b\\";
    }
    return plan;
  }
  if (terminfoPalette) {
    plan.palette = *terminfoPalette;
    if (std::string_view(plan.palette.reset).substr(0, 5) == "\x1b]104") {
      for (int ansi = 0; ansi < 16; ++ansi) plan.palette.reset += "\x1b]104;" + std::to_string(ansi) + "\x1b\\";
    }
  }
  return plan;
}

bool terminalTakesDirectColour(const EnvironmentLookup& environment) {
  std::optional<std::string> term = environment("TERM");
  if (!term || term->empty() || *term == "dumb" || *term == "linux" || startsWith(*term, "vt")) return false;
  bool multiplexer = startsWith(*term, "screen") || startsWith(*term, "tmux");
  // COLORTERM and the emulators' variables may describe the outer terminal, so they are not
  // consulted here.
  if (multiplexer) return environment("TMUX").has_value() || terminfoHasDirectColour(*term);
  if (terminfoHasDirectColour(*term)) return true;
  std::optional<std::string> colorterm = environment("COLORTERM");
  if (colorterm && (*colorterm == "truecolor" || *colorterm == "24bit")) return true;
  return startsWith(*term, "xterm") &&
         (environment("XTERM_VERSION") || environment("VTE_VERSION") || environment("KONSOLE_VERSION"));
}

}  // namespace marcatto
