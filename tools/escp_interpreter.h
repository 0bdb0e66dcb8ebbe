// A model of a 9-pin Epson ESC/P printer for the slip preview and the tests:
// it reads a printer byte stream and places every printable byte on a page
// where the print head would strike it. Pure: it is fed bytes, any split.
//
// Units: x in 1/120 inch (the ESC SP unit; a 12-cpi character is 10 wide, a
// 10-cpi one 12), from the page's left edge; y in 1/216 inch (the ESC J
// unit; a line feed is 36), from the first print line of the page, negative
// after a backward feed. There is no right margin: a line is placed as sent
// up to the paper's right edge, and the characters past it are counted, not
// placed. Positions stay bounded whatever the stream: the head stops at the
// right edge, a page ends at the page length, and a backward feed stops
// kEscpBackFeedLimit (2 inches) above the page's first print line.
//
// Understood: ESC @ (reset to 10 cpi, margin 0, no extra space, emphasis
// off), ESC M / ESC P (12 / 10 cpi), ESC E / ESC F (emphasised on / off,
// kept per glyph), ESC 8 / ESC 9 (paper-out detector off / on, kept per
// page), ESC SP n (n/120 inch after every following character), ESC J n /
// ESC j n (feed n/216 inch forward / back, no carriage return), ESC l n
// (left margin at column n of the current pitch; the head moves there),
// CR (to the margin), LF (1/6 inch down and to the margin, as ESC/P does),
// FF (the page ends; the next starts at its top, at the margin). A feed that
// takes the paper to the page length or past it ends the page too, as on
// continuous form: the next page goes on that far below its first line, the
// head where it was. A space moves the head and leaves no glyph. Any other
// control code, escape sequence or a sequence cut short by the end of the
// stream is an error with its byte offset, in Italian; the bytes after it
// are read as text. A run of unknown control codes side by side is one
// error with its length, however the stream is split: a file of zero bytes
// gives one line, not one a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace marcatto {

constexpr int kEscpUnitsPerInchX = 120;
constexpr int kEscpUnitsPerInchY = 216;
constexpr int kEscpLineFeed = 36;    // 1/6 inch
constexpr int kEscpPicaWidth = 12;   // 10 cpi
constexpr int kEscpEliteWidth = 10;  // 12 cpi
constexpr int kEscpBackFeedLimit = 2 * kEscpUnitsPerInchY;
constexpr int kEscpMinPageLength = kEscpUnitsPerInchY;       // 1 inch
constexpr int kEscpMaxPageLength = 22 * kEscpUnitsPerInchY;  // 22 inches
constexpr int kEscpMaxPaperWidth = 136 * kEscpPicaWidth;     // 13.6 inches: 136 columns at 10 cpi

// The paper printed on: continuous form of `length` (1/216 inch, kept within
// kEscpMinPageLength-kEscpMaxPageLength) and `width` (1/120 inch, from one
// 12-cpi character to kEscpMaxPaperWidth).
struct EscpPaper {
  int length = 12 * kEscpUnitsPerInchY;  // 12 inches
  int width = kEscpMaxPaperWidth;
};

struct PlacedGlyph {
  int x = 0;  // left edge of the character cell
  int y = 0;  // the print line
  uint8_t byte = 0;
  bool emphasised = false;
  bool operator==(const PlacedGlyph&) const = default;
};

struct PrinterPage {
  std::vector<PlacedGlyph> glyphs;       // in the order printed
  std::optional<bool> paperOutDetector;  // last ESC 8 (false) / ESC 9 (true) seen on the page
  size_t firstOffset = 0;                // stream offset of the page's first byte
  size_t endOffset = 0;                  // one past its last byte
  size_t clipped = 0;                    // characters past the paper's right edge, not placed
};

struct StreamError {
  size_t offset = 0;  // of the control code, or of the ESC that opens the sequence
  size_t length = 1;  // bytes: more than one for a run of unknown control codes
  std::string message;
};

class EscpInterpreter {
 public:
  explicit EscpInterpreter(EscpPaper paper = {});

  // Reads the bytes as the continuation of everything fed so far.
  void feed(std::span<const uint8_t> bytes);
  // The end of the stream: reports a sequence left open and closes the last
  // page when anything was printed on it.
  void finish();
  // The pages finished so far (each ended by FF, or by finish), handed over
  // once: the next call returns only pages finished after this one.
  std::vector<PrinterPage> takePages();
  // The glyphs placed so far on the page still open, handed over once: that
  // page, when finished, holds only the glyphs placed after the last call.
  // With this and takeErrors after each feed, a reader that draws as it
  // goes keeps the model's memory bounded by what one feed holds.
  std::vector<PlacedGlyph> takeOpenPageGlyphs();
  // The errors not yet taken, in stream order, handed over once. A run of
  // unknown codes that reaches the last byte fed is held back until the
  // stream goes on with another byte (or finishes).
  std::vector<StreamError> takeErrors();
  const std::vector<StreamError>& errors() const { return errors_; }
  // The paper printed on, its length and width kept within their limits.
  const EscpPaper& paper() const { return paper_; }

 private:
  enum class State { kText, kEscape, kArgument };

  void text(uint8_t byte);
  void escape(uint8_t command);
  void argument(uint8_t n);
  void reset();
  void feedForward(int units);
  void endPage();
  void error(size_t offset, std::string message);
  // Unknown control codes at offset..offset+length-1; bit c of codes for
  // code c, bit 32 for DEL.
  void unknownCodes(size_t offset, size_t length, uint64_t codes);
  void closeRun();

  EscpPaper paper_;

  State state_ = State::kText;
  uint8_t command_ = 0;
  size_t offset_ = 0;
  size_t escapeOffset_ = 0;
  size_t streamEnd_ = 0;  // the bytes fed so far

  int x_ = 0;
  int y_ = 0;
  int margin_ = 0;
  int pitch_ = kEscpPicaWidth;
  int extraSpace_ = 0;
  bool emphasised_ = false;

  PrinterPage page_;
  size_t placedOnPage_ = 0;  // glyphs on the open page, taken ones included
  std::vector<PrinterPage> finished_;
  std::vector<StreamError> errors_;
  // The run of unknown control codes not yet in errors_ (runLength_ 0: none).
  size_t runStart_ = 0;
  size_t runLength_ = 0;
  uint64_t runCodes_ = 0;
};

struct InterpretedStream {
  std::vector<PrinterPage> pages;
  std::vector<StreamError> errors;
};

// The whole stream at once: feed, finish, take.
InterpretedStream interpretEscp(std::span<const uint8_t> bytes, EscpPaper paper = {});

}  // namespace marcatto
