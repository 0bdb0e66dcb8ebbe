// Reads back what was printed: every slip in a dot-matrix printer stream
// (ESC/P), decoded from the bytes alone into what the slip says (numbers,
// wheels, stakes, total, multiple, caption), and everything that is not a
// valid slip said plainly; serial_line_reading.h reads the serial slip
// printer's line into the same record. An independent reading: it knows the
// card and the byte layout, not the code that writes them. Pure and
// streaming: fed bytes, any split, it keeps at most one slip in memory.
//
// A slip begins at ESC @ and ends at a form feed or at the next ESC @; its
// set-up is ESC @, ESC M, ESC E, ESC l n, ESC J or j n, ESC 8 or 9. Its body is one printed line per image row (40 lines, the two
// vertical directions) or per odd image column (16 lines Orizzontale, 13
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
#include <string_view>
#include <vector>

namespace marcatto {

constexpr int kReadingWheels = 11;  // Bari ... Venezia, Tutte
constexpr int kReadingBets = 5;     // Estratto ... Cinquina
constexpr int kSlipCells = 221;     // every cell of every field of the card
constexpr size_t kReadingCaptionChars = 96;
constexpr size_t kReadingProblemsKept = 8;

enum class ReadingKind {
  kDotMatrixSlip,
  kSerialRecord,
  kOutsideSlip,    // bytes of the printer stream that belong to no slip
  kOutsideRecord,  // bytes of the serial line that belong to no record
};

// What one slip (or one stretch outside every slip) says.
struct SlipReading {
  ReadingKind kind = ReadingKind::kDotMatrixSlip;
  size_t offset = 0;     // of its first byte in the stream
  size_t endOffset = 0;  // one past its last byte

  // Dot matrix: printDirection 1-4 (Verticale, Orizzontale, Verticale
  // INVerso, Orizzontale INVerso) or 0 when the bytes show none; the
  // lines of the body; the cells marked. alignment: all 221 marked (the
  // alignment slip), or on the serial line the test record (90 numbers,
  // multiple code 20).
  int direction = 0;
  int lines = 0;
  int markedCells = 0;
  bool alignment = false;

  // Serial: the "K" and ESC ESC of an external unit; the two shifts.
  bool externalUnit = false;
  int shiftX = 0, shiftY = 0;

  // Whether the fields below were read: a slip in no direction, or a record
  // cut short, has its faults listed and nothing guessed.
  bool fieldsRead = false;
  // The numbers 1-90: ascending from the card's cells, in the order sent
  // from a serial record (where one may come twice).
  std::array<uint8_t, 90> numbers{};
  int numberCount = 0;
  std::array<bool, kReadingWheels> wheels{};
  std::array<int32_t, kReadingBets> stakes{};
  int32_t total = 0;  // the card's Total column, or the record's stake total
  int multiple = 0;   // 0 none, else 2-10 or 20

  // The caption as it reads on paper (serial: without its carriage return),
  // printable ASCII, other bytes shown as '?'; at most kReadingCaptionChars.
  std::array<char, kReadingCaptionChars> captionChars{};
  size_t captionLength = 0;

  // Why this is not a valid slip, in Italian; the first kReadingProblemsKept
  // kept, the rest counted.
  std::vector<std::string> problems;
  size_t moreProblems = 0;

  std::string_view caption() const { return {captionChars.data(), captionLength}; }
  std::span<const uint8_t> numberList() const { return std::span(numbers).first(static_cast<size_t>(numberCount)); }
  bool valid() const { return problems.empty(); }
  void addProblem(std::string text);
  // Puts the byte at place `at` of the caption, spaces before it.
  void setCaptionChar(size_t at, uint8_t byte);
};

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
  struct Line {
    int width = 0;            // characters, spaces included
    bool feedBefore = false;  // an ESC J or ESC j before its first character
    int spacingColumns[2] = {-1, -1};  // where its first two ESC SP fell
    int secondSpacing = -1;            // the value of the second
    int spacings = 0;
  };
  struct Glyph {
    uint16_t line;
    uint16_t column;
    uint8_t byte;
  };

  void startStretch(size_t offset, bool slip);
  void endStretch(size_t endOffset, bool slipFollows = false);
  template <bool kSlip>
  size_t scanWindows(const uint8_t* data, size_t i, size_t n, size_t base, bool& slow);
  void handleByte(size_t offset, uint8_t byte);
  void escape(size_t offset, uint8_t command);
  void argument(uint8_t value);
  void noteHead(uint8_t command);
  void glyph(size_t offset, uint8_t byte);
  void spacing(int column, uint8_t value);
  void lineFeed(size_t offset);
  // Keeps the layout of the line just ended (width bytes) and starts the next.
  void endLineLayout(size_t width);
  void problem(std::string text);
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
  Line line_;  // the line being printed
  // The first lines and characters of the slip; a slip has at most 40 lines
  // and 221 marks and a caption, the rest is only counted.
  static constexpr size_t kLinesKept = 64;
  static constexpr size_t kGlyphsKept = 1024;
  std::array<Line, kLinesKept> lines_;
  size_t linesKept_ = 0;
  std::array<Glyph, kGlyphsKept> glyphs_;
  size_t glyphsKept_ = 0;
  size_t glyphsDropped_ = 0;
  std::vector<std::string> problems_;
  size_t moreProblems_ = 0;

  size_t slipCount_ = 0;
  std::vector<SlipReading> done_;
};

// "Verticale", "Orizzontale", "Verticale INVerso", "Orizzontale INVerso",
// or "direzione sconosciuta".
std::string_view directionName(int direction);

// The reading as text lines for the listing and the PNG legend, Italian,
// printable ASCII only. `number` counts the slips (or records) from 1.
std::vector<std::string> readingLegend(const SlipReading& reading, size_t number);

}  // namespace marcatto
