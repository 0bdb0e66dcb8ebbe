// What a terminal says about itself when asked at start-up: its palette
// entries (OSC 4), whether it keeps a direct colour (DECRQSS of an SGR),
// whether it claims RGB or Tc (XTGETTCAP), and the device attributes that
// every terminal answers last. Pure: the queries are bytes to send, the
// answers bytes to read; no descriptor is touched here.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace marcatto {

// The questions, in one write. The device attributes come last: a terminal
// answers in order, so their answer means every other answer is in.
std::string terminalQueries();

struct TerminalAnswers {
  // The palette's entries 0-15 (ANSI order) as the terminal named them,
  // "rgb:" and one to four hex digits a component, e.g. "rgb:cdcd/0000/0000".
  std::array<std::optional<std::string>, 16> palette;
  // DECRQSS of an SGR that set a direct colour: whether the colour came back
  // as direct (38:2 with its components) or the terminal turned it into one
  // of its palette; nothing when it did not answer.
  std::optional<bool> keepsDirectColour;
  // XTGETTCAP: true when RGB or Tc is known to the terminal, false when it
  // answered that neither is; nothing when it did not answer.
  std::optional<bool> claimsRgb;
  // The device attributes arrived: no other answer is still on its way.
  bool complete = false;
  // Whether every palette entry was answered.
  bool wholePalette() const;
};

struct ParsedAnswers {
  TerminalAnswers answers;
  // What came in among the answers and is none (keys typed, mouse reports),
  // in order, for the input decoder.
  std::string otherInput;
  // An unfinished sequence at the end: more bytes may complete it.
  std::string unfinished;
};

// Reads everything the terminal sent since the queries went out. Answers
// can come split across reads: the caller parses all it has each time.
// urxvt ends an OSC answer with a lone ESC when asked with ST; that ESC
// ends it here too.
ParsedAnswers parseTerminalAnswers(std::string_view bytes);

// The answers read as they come, among the keys: what is no answer goes on
// at once, in order; only the start of what may be an answer (an OSC, a DCS,
// a CSI ?, or an ESC that ends a read) waits for its end, or for finish().
// So a key waits for the terminal only in that last case, and a sequence
// cut by a read is neither lost nor typed.
class TerminalAnswerReader {
 public:
  // Takes the bytes of one read; appends to otherInput what is no answer.
  void feed(std::string_view bytes, std::string& otherInput);
  // The answers so far.
  const TerminalAnswers& answers() const { return answers_; }
  // Whether the end of a read waits for the next one.
  bool holding() const { return !waiting_.empty(); }
  // No more answers are awaited: what waited goes on as input.
  void finish(std::string& otherInput);

 private:
  TerminalAnswers answers_;
  std::string waiting_;
};

}  // namespace marcatto
