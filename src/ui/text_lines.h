// Readers for the HELP texts: the help viewer's lines (at most 79
// characters a line, padded to 80, at most 999 lines) and the error texts'
// lines as the box writes them. Pure: they take bytes, so a test or a
// fuzzer can feed anything; every byte stays a byte to show as a glyph.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace marcatto {

constexpr int kHelpLineChars = 79;
constexpr int kMaxHelpLines = 999;
constexpr int kMaxErrorLines = 16;

using TextLine = std::array<uint8_t, 80>;

// Text-mode reading as DOS does it: CR LF and a bare LF end a line, a
// Ctrl+Z ends the text. Fed block by block.
class TextLineSplitter {
 public:
  explicit TextLineSplitter(size_t maxChars) : maxChars_(maxChars) {}
  // Appends the complete lines found; a line longer than maxChars goes on
  // as the next line. Each line keeps its LF when it had one.
  void feed(std::span<const uint8_t> bytes, std::vector<std::string>& lines);
  // The last line when the text does not end with a line end.
  void finish(std::vector<std::string>& lines);
  bool ended() const { return ended_; }

 private:
  size_t maxChars_;
  std::string current_;
  bool pendingCr_ = false;
  bool ended_ = false;
};

// The viewer's row for a line: its text padded with blanks to 80, the line
// end replaced by a blank.
TextLine helpRow(const std::string& line);

}  // namespace marcatto
