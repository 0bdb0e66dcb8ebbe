#include "slip_reading.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace marcatto {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kMark = 0xDF;

std::string hexByte(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

[[gnu::always_inline]] inline void DotMatrixReader::handleByte(size_t offset, uint8_t byte) {
  if (!open_) startStretch(offset, false);
  switch (state_) {
    case State::kEscape:
      escape(offset, byte);
      return;
    case State::kArgument:
      argument(byte);
      return;
    case State::kText:
      break;
  }
  switch (byte) {
    case kEsc:
      state_ = State::kEscape;
      escapeOffset_ = offset;
      ++lineBase_;
      return;
    case kLineFeed:
      lineFeed(offset);
      return;
    case kCarriageReturn:
      if (offset > lineBase_)
        problem("ritorno carrello a meta' riga al byte " + std::to_string(offset) +
                ": i caratteri dopo si sovrappongono");
      lineBase_ = offset + 1;
      return;
    case kFormFeed:
      if (slip_) {
        if (offset > lineBase_) problem("ultima riga senza a capo");
        endStretch(offset + 1);
      } else {
        lineBase_ = offset + 1;
      }
      return;
    default:
      break;
  }
  if (byte < kSpace) {
    printing_ = true;
    ++lineBase_;
    // Codes side by side are one fault: a file of zero bytes costs a count,
    // not a message a byte.
    if (codeRun_.length > 0 && codeRun_.start + codeRun_.length == offset) {
      ++codeRun_.length;
      return;
    }
    closeCodeRun();
    codeRun_ = {offset, 1, byte, problems_.size() < kReadingProblemsKept ? problems_.size() : SIZE_MAX};
    problem("codice sconosciuto " + hexByte(byte) + " al byte " + std::to_string(offset));
    return;
  }
  glyph(offset, byte);
}

[[gnu::always_inline]] inline void DotMatrixReader::escape(size_t offset, uint8_t command) {
  ++lineBase_;
  state_ = State::kText;
  if (command == '@') {
    // A new slip: whatever was open ends before its ESC. An outside stretch
    // that is only this ESC was never anything.
    const size_t at = escapeOffset_;
    if (slip_ || at > start_) {
      if (slip_ && at > lineBase_ - 2) problem("ultima riga senza a capo");
      endStretch(at, true);
    } else {
      open_ = false;
    }
    startStretch(at, true);
    head_[0] = '@';
    headLength_ = 1;
    lineBase_ = offset + 1;
    return;
  }
  printing_ = true;
  switch (command) {
    case 'M':
    case 'P':
    case 'E':
    case 'F':
    case '8':
    case '9':
      if (!headDone_) noteHead(command);
      if (command == '8' || command == '9') headDone_ = true;
      return;
    case ' ':
    case 'J':
    case 'j':
    case 'l':
      state_ = State::kArgument;
      command_ = command;
      return;
    case kEsc:
      problem("sequenza sconosciuta ESC " + hexByte(command) + " al byte " + std::to_string(escapeOffset_));
      state_ = State::kEscape;
      escapeOffset_ = offset;
      return;
    default:
      problem("sequenza sconosciuta ESC " + hexByte(command) + " al byte " + std::to_string(escapeOffset_));
      return;
  }
}

[[gnu::always_inline]] inline void DotMatrixReader::argument(uint8_t value) {
  ++lineBase_;
  state_ = State::kText;
  // The column where the command's ESC fell: the characters before it.
  const int at = static_cast<int>(std::min<size_t>(escapeOffset_ - (lineBase_ - 3), 1u << 20));
  switch (command_) {
    case ' ':
      line_.spacing(at, value);
      return;
    case 'J':
    case 'j':
      if (!headDone_) {
        noteHead(command_);
        return;
      }
      if (at > 0) {
        problem("avanzamento carta a meta' riga al byte " + std::to_string(escapeOffset_));
      }
      line_.feedBefore = true;
      return;
    case 'l':
      if (!headDone_) noteHead('l');
      return;
    default:
      return;
  }
}

// Byte by byte, each read once by handleByte: the reading the tests judge
// the program's slips by must be plain to check, and a preview has no
// need of more speed (100,000 slips read back well within a second).
void DotMatrixReader::feed(std::span<const uint8_t> bytes) {
  for (const uint8_t byte : bytes) {
    // Inside a stretch a space only moves the next character along its
    // line, which its offset already says.
    if (byte != kSpace || state_ != State::kText || !open_) handleByte(offset_, byte);
    ++offset_;
  }
}

[[gnu::always_inline]] inline void DotMatrixReader::glyph(size_t offset, uint8_t byte) {
  if (!slip_) {
    text_ = true;
    printing_ = printing_ || byte == kMark;
    return;
  }
  const size_t column = offset - lineBase_;
  if (glyphsKept_ < kGlyphsKept && column < 0xFFFF && lineCount_ < 0xFFFF) {
    glyphs_[glyphsKept_++] = {static_cast<uint16_t>(lineCount_), static_cast<uint16_t>(column), byte};
  } else {
    ++glyphsDropped_;
  }
}

[[gnu::always_inline]] inline void DotMatrixReader::endLineLayout(size_t width) {
  if (linesKept_ < kLinesKept) {
    const size_t k = linesKept_++;
    widths_[k] = static_cast<int32_t>(std::min<size_t>(width, 1u << 20));
    feedLines_ |= static_cast<uint64_t>(line_.feedBefore) << k;
    widenedLeads_ |= static_cast<uint64_t>(line_.widenedLead) << k;
  }
  line_.feedBefore = false;
  line_.widenedLead = false;
  line_.spacings = 0;
}

[[gnu::always_inline]] inline void DotMatrixReader::lineFeed(size_t offset) {
  endLineLayout(offset - lineBase_);
  ++lineCount_;
  lineBase_ = offset + 1;
}

void DotMatrixReader::closeCodeRun() {
  if (codeRun_.length > 1 && codeRun_.problem < problems_.size()) {
    problems_[codeRun_.problem] = std::to_string(codeRun_.length) + " codici sconosciuti di seguito (il primo " +
                                  hexByte(codeRun_.first) + ") dal byte " + std::to_string(codeRun_.start);
  }
  codeRun_ = {};
}

void DotMatrixReader::problem(std::string text) {
  if (problems_.size() < kReadingProblemsKept) {
    problems_.push_back(std::move(text));
  } else {
    ++moreProblems_;
  }
}

void DotMatrixReader::startStretch(size_t offset, bool slip) {
  open_ = true;
  slip_ = slip;
  start_ = offset;
  lineBase_ = offset;
  lineCount_ = 0;
  headLength_ = 0;
  headDone_ = !slip;
  text_ = false;
  printing_ = false;
  line_ = Line{};
  linesKept_ = 0;
  feedLines_ = 0;
  widenedLeads_ = 0;
  glyphsKept_ = 0;
  glyphsDropped_ = 0;
  problems_.clear();
  moreProblems_ = 0;
  codeRun_ = {};
}

void DotMatrixReader::noteHead(uint8_t command) {
  if (headLength_ < head_.size()) head_[headLength_++] = static_cast<char>(command);
}

void DotMatrixReader::endStretch(size_t endOffset, bool slipFollows) {
  closeCodeRun();
  open_ = false;
  // Blank paper (spaces, line and form feeds) says nothing.
  if (!slip_ && !text_ && !printing_) return;
  SlipReading& reading = done_.emplace_back();
  reading.offset = start_;
  reading.endOffset = endOffset;
  if (slip_) {
    ++slipCount_;
    readSlip(reading);
  } else {
    readOutside(reading, slipFollows);
  }
}

void DotMatrixReader::finish() {
  if (state_ != State::kText) {
    problem("sequenza ESC interrotta dalla fine del file al byte " + std::to_string(escapeOffset_));
    state_ = State::kText;
  }
  if (!open_) return;
  if (slip_ && offset_ > lineBase_) problem("ultima riga senza a capo");
  endStretch(offset_);
}

std::vector<SlipReading> DotMatrixReader::take() {
  // As many as were taken this time fit the next time without growing.
  std::vector<SlipReading> taken = std::exchange(done_, {});
  done_.reserve(taken.size());
  return taken;
}

// Bytes that belong to no slip: a screen printout is plain text; marks or
// printer codes there, in a stream that holds slips, are a slip that lost
// its start.
void DotMatrixReader::readOutside(SlipReading& reading, bool slipFollows) {
  reading.kind = ReadingKind::kOutsideSlip;
  reading.lines = lineCount_;
  if (printing_ && (slipCount_ > 0 || slipFollows)) {
    for (std::string& p : problems_) reading.addProblem(std::move(p));
    reading.moreProblems += moreProblems_;
    reading.addProblem("segni o codici di stampa fuori da ogni bolletta (manca l'ESC @ che la apre)");
  }
}

void DotMatrixReader::readSlip(SlipReading& reading) {
  for (std::string& p : problems_) reading.addProblem(std::move(p));
  reading.moreProblems += moreProblems_;
  SlipBody body;
  body.head = std::string_view(head_.data(), headLength_);
  body.lineCount = lineCount_;
  body.widths = std::span(widths_).first(linesKept_);
  body.feedLines = feedLines_;
  body.widenedLeads = widenedLeads_;
  body.glyphs = std::span(glyphs_).first(glyphsKept_);
  body.glyphsDropped = glyphsDropped_;
  card_.read(body, reading);
}

}  // namespace marcatto
