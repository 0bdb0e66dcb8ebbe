// How the terminal can be made to show the VGA colours: direct colour (SGR
// 38;2 and 48;2), or its 16-colour palette set to them while the program
// runs. Terminals rarely state direct colour in terminfo; the usual signs
// are COLORTERM and the variables the common terminals set for their
// children. What the terminal answers when asked (terminal_answers.h) goes
// before them. A palette is set only where it can be given back.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/terminal_answers.h"

namespace marcatto {

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// True when the terminal of this environment takes direct colour:
// - never on a terminal type that cannot (unset, dumb, linux, vt*), nor in
//   GNU screen, which misreads the sequence;
// - a terminfo entry with the RGB or Tc flag;
// - inside tmux (TMUX set), which turns the colours into what the outer
//   terminal can show;
// - COLORTERM "truecolor" or "24bit";
// - an xterm-type terminal that is xterm, VTE (GNOME Terminal and others)
//   or Konsole, known by XTERM_VERSION, VTE_VERSION or KONSOLE_VERSION.
bool terminalTakesDirectColour(const EnvironmentLookup& environment);

// The sequences that set the terminal's colours 0-15 to the VGA colours (in
// ANSI order, so SGR 30-37/90-97 show them) and that give its own palette
// back; from terminfo's initc and oc, for an entry that can change colours
// (ccc). Nothing for a type without all three, and for the Linux console,
// whose palette is VGA already.
struct PaletteSequences {
  std::string set, reset;
};
std::optional<PaletteSequences> vgaPaletteSequences(const char* term);

// How the VGA colours reach the screen:
// - direct colour where the terminal kept the probe's direct colour; never
//   where it answered that it turned it into its palette (mlterm), whatever
//   the environment says; else where XTGETTCAP claims RGB or Tc; else as
//   the environment says (terminalTakesDirectColour);
// - otherwise the palette, set to the VGA colours with OSC 4 where the
//   terminal named all 16 entries, and given back entry by entry as named;
//   else through terminfo (initc and oc), given back with oc and, where oc
//   is OSC 104, with OSC 104 for each entry too (st ignores it bare);
// - else the terminal's own palette.
struct ColourPlan {
  bool direct = false;
  PaletteSequences palette;  // both empty: the palette is left alone
};
ColourPlan planColours(const TerminalAnswers& answers, bool environmentSaysDirect,
                       const std::optional<PaletteSequences>& terminfoPalette);

}  // namespace marcatto
