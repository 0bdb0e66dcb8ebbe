// Whether the terminal can show the VGA colours themselves (direct colour,
// SGR 38;2 and 48;2) or only its own 16-colour palette. Terminals rarely say
// so in terminfo; the usual signs are COLORTERM and the variables the common
// terminals set for their children.
#pragma once

#include <functional>
#include <optional>
#include <string>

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

}  // namespace marcatto
