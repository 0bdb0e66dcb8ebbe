#include "platform/terminal_colours.h"

#include <unistd.h>

#include <string_view>

// terminfo's header defines a macro for every capability name: it comes
// after the standard headers and before code that could clash with them.
#include <term.h>

namespace marcatto {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool terminfoHasDirectColour(const std::string& term) {
  int status = 0;
  if (setupterm(term.c_str(), STDOUT_FILENO, &status) != 0) return false;
  // Extended flags: -1 when the entry does not know the name.
  bool rgb = tigetflag("RGB") > 0 || tigetflag("Tc") > 0;
  del_curterm(cur_term);
  return rgb;
}

}  // namespace

bool terminalTakesDirectColour(const EnvironmentLookup& environment) {
  std::optional<std::string> term = environment("TERM");
  if (!term || term->empty() || *term == "dumb" || *term == "linux" || startsWith(*term, "vt")) return false;
  bool multiplexer = startsWith(*term, "screen") || startsWith(*term, "tmux");
  if (multiplexer) return environment("TMUX").has_value() || terminfoHasDirectColour(*term);
  if (terminfoHasDirectColour(*term)) return true;
  std::optional<std::string> colorterm = environment("COLORTERM");
  if (colorterm && (*colorterm == "truecolor" || *colorterm == "24bit")) return true;
  return startsWith(*term, "xterm") &&
         (environment("XTERM_VERSION") || environment("VTE_VERSION") || environment("KONSOLE_VERSION"));
}

}  // namespace marcatto
