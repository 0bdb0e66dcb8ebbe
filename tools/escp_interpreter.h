// A model of a 9-pin Epson ESC/P printer for the slip preview and the tests:
// it reads a printer byte stream and places every printable byte on a page
// where the print head would strike it. Pure: it is fed bytes, any split.
//
// Units: x in 1/120 inch (the ESC SP unit; a 12-cpi character is 10 wide, a
// 10-cpi one 12), from the page's left edge; y in 1/216 inch (the ESC J
// unit; a line feed is 36), from the first print line of the page, negative
// after a backward feed. There is no right margin: a line that would wrap
// on paper is placed as sent, so an overlong line shows in the preview.
//
// Understood: ESC @ (reset to 10 cpi, margin 0, no extra space, emphasis
// off), ESC M / ESC P (12 / 10 cpi), ESC E / ESC F (emphasised on / off,
// kept per glyph), ESC 8 / ESC 9 (paper-out detector off / on, kept per
// page), ESC SP n (n/120 inch after every following character), ESC J n /
// ESC j n (feed n/216 inch forward / back, no carriage return), ESC l n
// (left margin at column n of the current pitch; the head moves there),
// CR (to the margin), LF (1/6 inch down and to the margin, as ESC/P does),
// FF (the page ends; the next starts at its top, at the margin). A space
// moves the head and leaves no glyph. Any other control code, escape
// sequence or a sequence cut short by the end of the stream is an error
// with its byte offset; the bytes after it are read as text.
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
constexpr int kEscpLineFeed = 36;     // 1/6 inch
constexpr int kEscpPicaWidth = 12;    // 10 cpi
constexpr int kEscpEliteWidth = 10;   // 12 cpi

struct PlacedGlyph {
  int x = 0;  // left edge of the character cell
  int y = 0;  // the print line
  uint8_t byte = 0;
  bool emphasised = false;
  bool operator==(const PlacedGlyph&) const = default;
};

struct PrinterPage {
  std::vector<PlacedGlyph> glyphs;        // in the order printed
  std::optional<bool> paperOutDetector;   // last ESC 8 (false) / ESC 9 (true) seen on the page
  size_t firstOffset = 0;                 // stream offset of the page's first byte
};

struct StreamError {
  size_t offset = 0;  // of the control code, or of the ESC that opens the sequence
  std::string message;
};

class EscpInterpreter {
 public:
  // Reads the bytes as the continuation of everything fed so far.
  void feed(std::span<const uint8_t> bytes);
  // The end of the stream: reports a sequence left open and closes the last
  // page when anything was printed on it.
  void finish();
  // The pages finished so far (each ended by FF, or by finish), handed over
  // once: the next call returns only pages finished after this one.
  std::vector<PrinterPage> takePages();
  const std::vector<StreamError>& errors() const { return errors_; }

 private:
  enum class State { kText, kEscape, kArgument };

  void text(uint8_t byte);
  void escape(uint8_t command);
  void argument(uint8_t n);
  void reset();
  void endPage();
  void error(size_t offset, std::string message);

  State state_ = State::kText;
  uint8_t command_ = 0;
  size_t offset_ = 0;
  size_t escapeOffset_ = 0;

  int x_ = 0;
  int y_ = 0;
  int margin_ = 0;
  int pitch_ = kEscpPicaWidth;
  int extraSpace_ = 0;
  bool emphasised_ = false;

  PrinterPage page_;
  std::vector<PrinterPage> finished_;
  std::vector<StreamError> errors_;
};

struct InterpretedStream {
  std::vector<PrinterPage> pages;
  std::vector<StreamError> errors;
};

// The whole stream at once: feed, finish, take.
InterpretedStream interpretEscp(std::span<const uint8_t> bytes);

}  // namespace marcatto
