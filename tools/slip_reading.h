// Reads back what was printed: every slip in a dot-matrix printer stream
// (ESC/P), decoded from the bytes alone into what the slip says (numbers,
// wheels, stakes, total, multiple, caption), and everything that is not a
// valid slip said plainly; serial_line_reading.h reads the serial slip
// printer's line into the same record. An independent reading: it knows the
// card and the byte layout, not the code that writes them. Pure and
// streaming: fed bytes, any split, it reads them one at a time, plainly, and
// keeps at most one slip in memory.
// This piece reads the printer codes into a slip's lines and characters;
// slip_card.h reads those as the card.
//
// A slip begins at ESC @ and ends at a form feed or at the next ESC @; its
// set-up is ESC @, ESC M, ESC E, ESC l n, ESC J or j n, ESC 8 or 9. Its
// body is one printed line per image row (40 lines, the two vertical
// directions) or per odd image column (16 lines Orizzontale, 13
// Orizzontale INVerso); the direction follows from the line count and from
// where the ESC J gap feeds fall (before the 5th line in Verticale, before
// the 19th in Verticale INVerso). A character's cell is its line and its
// place along the line counted in characters: ESC SP widening, ESC J feeds,
// the margin and the top feed move where it lands on paper, never which cell
// it is. Bytes outside every slip are a stretch of their own: plain text
// (a screen printout) is listed as such, marks or printer codes there are a
// fault once the stream holds a slip.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "reading_result.h"
#include "slip_card.h"

namespace marcatto {

class DotMatrixReader {
 public:
  // Reads the bytes as the continuation of everything fed so far.
  void feed(std::span<const uint8_t> bytes);
  // The end of the stream: the slip or stretch still open is read.
  void finish();
  // The readings completed so far, in stream order, handed over once.
  std::vector<SlipReading> take();
  // Slips (not stretches) read so far, taken or not.
  size_t slips() const { return slipCount_; }

 private:
  // The line being printed: what its layout needs beyond its width.
  struct Line {
    bool feedBefore = false;  // an ESC J or ESC j before its first character
    // Opened by a space widened by ESC SP: its first ESC SP at column 0,
    // the second at column 1 with value 0.
    bool widenedLead = false;
    int spacings = 0;
    int firstSpacing = 0;  // the column of the first ESC SP
    // An ESC SP of this value at this column.
    void spacing(int column, uint8_t value) {
      if (spacings == 0) firstSpacing = column;
      if (spacings == 1) widenedLead = firstSpacing == 0 && column == 1 && value == 0;
      ++spacings;
    }
  };
  using Glyph = BodyGlyph;

  void startStretch(size_t offset, bool slip);
  void endStretch(size_t endOffset, bool slipFollows = false);
  void handleByte(size_t offset, uint8_t byte);
  void escape(size_t offset, uint8_t command);
  void argument(uint8_t value);
  void noteHead(uint8_t command);
  void glyph(size_t offset, uint8_t byte);
  void lineFeed(size_t offset);
  // Keeps the layout of the line just ended (width bytes) and starts the next.
  void endLineLayout(size_t width);
  void problem(std::string text);
  // The run of unknown control codes being read becomes one problem.
  void closeCodeRun();
  void readSlip(SlipReading& reading);
  void readOutside(SlipReading& reading, bool slipFollows);

  enum class State : uint8_t { kText, kEscape, kArgument };
  State state_ = State::kText;
  uint8_t command_ = 0;
  size_t escapeOffset_ = 0;
  size_t offset_ = 0;  // of the next byte fed

  // The stretch being read: a slip from its ESC @, or bytes outside slips.
  bool open_ = false;
  bool slip_ = false;
  size_t start_ = 0;
  size_t lineBase_ = 0;  // a character at offset o lies at column o - lineBase_
  int lineCount_ = 0;
  std::array<char, 12> head_{};  // the set-up's ESC commands up to ESC 8 / ESC 9, in order
  size_t headLength_ = 0;
  bool headDone_ = false;
  bool text_ = false;      // outside a slip: characters
  bool printing_ = false;  // outside a slip: marks, ESC or control codes
  Line line_;              // the line being printed
  // The first lines and characters of the slip; a slip has at most 40 lines
  // and 221 marks and a caption, the rest is only counted.
  static constexpr size_t kLinesKept = 64;
  static constexpr size_t kGlyphsKept = 1024;
  std::array<int32_t, kLinesKept> widths_{};
  uint64_t feedLines_ = 0;     // a bit per kept line, SlipBody's
  uint64_t widenedLeads_ = 0;  // likewise
  size_t linesKept_ = 0;
  std::array<Glyph, kGlyphsKept> glyphs_;
  size_t glyphsKept_ = 0;
  size_t glyphsDropped_ = 0;
  std::vector<std::string> problems_;
  size_t moreProblems_ = 0;
  struct CodeRun {
    size_t start = 0, length = 0;
    uint8_t first = 0;
    size_t problem = 0;  // its place in problems_, SIZE_MAX when not kept
  };
  CodeRun codeRun_;

  SlipCardReader card_;
  size_t slipCount_ = 0;
  std::vector<SlipReading> done_;
};

}  // namespace marcatto
