#include "escp_interpreter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <utility>

namespace marcatto {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kDelete = 0x7F;

std::string hexByte(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The control codes the printer model does not know (not ESC, LF, CR, FF).
constexpr auto kUnknownControl = [] {
  std::array<bool, 256> unknown{};
  for (int b = 0; b < 0x20; ++b) unknown[static_cast<size_t>(b)] = true;
  for (uint8_t known : {kEsc, kLineFeed, kCarriageReturn, kFormFeed}) unknown[known] = false;
  unknown[kDelete] = true;
  return unknown;
}();
uint64_t codeBit(uint8_t code) { return 1ull << (code == kDelete ? 32 : code); }

// "ESC 0x4D ('M')" for the messages.
std::string describeCommand(uint8_t command) {
  std::string text = "ESC " + hexByte(command);
  if (command > kSpace && command < kDelete) text += std::string(" ('") + static_cast<char>(command) + "')";
  return text;
}

}  // namespace

EscpInterpreter::EscpInterpreter(EscpPaper paper) : paper_(paper) {
  paper_.length = std::clamp(paper_.length, kEscpMinPageLength, kEscpMaxPageLength);
  paper_.width = std::clamp(paper_.width, kEscpEliteWidth, kEscpMaxPaperWidth);
}

void EscpInterpreter::feed(std::span<const uint8_t> bytes) {
  streamEnd_ = offset_ + bytes.size();
  const uint8_t* data = bytes.data();
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const uint8_t byte = data[i];
    if (state_ == State::kText && kUnknownControl[byte]) {
      // A run of codes it does not know is read at once: one error for all.
      size_t end = i;
      uint64_t codes = 0;
      for (; end < n && kUnknownControl[data[end]]; ++end) codes |= codeBit(data[end]);
      unknownCodes(offset_, end - i, codes);
      offset_ += end - i;
      i = end;
      continue;
    }
    ++i;
    switch (state_) {
      case State::kText:
        text(byte);
        break;
      case State::kEscape:
        escape(byte);
        break;
      case State::kArgument:
        argument(byte);
        break;
    }
    ++offset_;
  }
}

void EscpInterpreter::text(uint8_t byte) {
  switch (byte) {
    case kEsc:
      state_ = State::kEscape;
      escapeOffset_ = offset_;
      return;
    case kLineFeed:
      x_ = margin_;
      feedForward(kEscpLineFeed);
      return;
    case kCarriageReturn:
      x_ = margin_;
      return;
    case kFormFeed:
      endPage();
      x_ = margin_;
      y_ = 0;
      return;
    default:
      break;
  }
  if (byte != kSpace) {
    if (x_ < paper_.width) {
      page_.glyphs.push_back({x_, y_, byte, emphasised_});
      ++placedOnPage_;
    } else {
      ++page_.clipped;
    }
  }
  // Every head position from the right edge on prints nothing, so the head
  // stops there: x stays small however long the line.
  x_ = std::min(x_ + pitch_ + extraSpace_, paper_.width);
}

void EscpInterpreter::escape(uint8_t command) {
  if (command == kEsc) {
    // The first ESC opened nothing; the second opens the next sequence.
    error(escapeOffset_, "sequenza sconosciuta " + describeCommand(command));
    escapeOffset_ = offset_;
    return;
  }
  state_ = State::kText;
  switch (command) {
    case '@':
      reset();
      return;
    case 'M':
      pitch_ = kEscpEliteWidth;
      return;
    case 'P':
      pitch_ = kEscpPicaWidth;
      return;
    case 'E':
      emphasised_ = true;
      return;
    case 'F':
      emphasised_ = false;
      return;
    case '8':
      page_.paperOutDetector = false;
      return;
    case '9':
      page_.paperOutDetector = true;
      return;
    case ' ':
    case 'J':
    case 'j':
    case 'l':
      state_ = State::kArgument;
      command_ = command;
      return;
    default:
      error(escapeOffset_, "sequenza sconosciuta " + describeCommand(command));
      return;
  }
}

void EscpInterpreter::argument(uint8_t n) {
  state_ = State::kText;
  switch (command_) {
    case ' ':
      extraSpace_ = n;
      break;
    case 'J':
      feedForward(n);
      break;
    case 'j':
      y_ = std::max(y_ - n, -kEscpBackFeedLimit);
      break;
    case 'l':
      margin_ = n * pitch_;
      x_ = margin_;
      break;
    default:
      break;
  }
}

// ESC @ restores the power-on settings; it moves no paper.
void EscpInterpreter::reset() {
  margin_ = 0;
  pitch_ = kEscpPicaWidth;
  extraSpace_ = 0;
  emphasised_ = false;
  x_ = margin_;
}

// Continuous form: past the page length the paper is on the next page, the
// same distance below that page's first print line.
void EscpInterpreter::feedForward(int units) {
  y_ += units;
  while (y_ >= paper_.length) {
    endPage();
    y_ -= paper_.length;
  }
}

// The next page starts with the byte after the one that ended this one.
// At the end of the stream no byte is being read: offset_ is the length.
void EscpInterpreter::endPage() {
  page_.endOffset = std::min(offset_ + 1, streamEnd_);
  finished_.push_back(std::move(page_));
  page_ = PrinterPage{};
  page_.firstOffset = offset_ + 1;
  placedOnPage_ = 0;
}

void EscpInterpreter::error(size_t offset, std::string message) {
  closeRun();
  errors_.push_back({offset, 1, std::move(message)});
}

void EscpInterpreter::unknownCodes(size_t offset, size_t length, uint64_t codes) {
  if (runLength_ > 0 && runStart_ + runLength_ == offset) {
    runLength_ += length;
    runCodes_ |= codes;
    return;
  }
  closeRun();
  runStart_ = offset;
  runLength_ = length;
  runCodes_ = codes;
}

// "codice di controllo sconosciuto 0x07"; for a run, how many and which.
void EscpInterpreter::closeRun() {
  if (runLength_ == 0) return;
  std::string which;
  for (uint64_t codes = runCodes_; codes != 0; codes &= codes - 1) {
    const int bit = std::countr_zero(codes);
    which += (which.empty() ? "" : " ") + hexByte(bit == 32 ? kDelete : static_cast<uint8_t>(bit));
  }
  errors_.push_back({runStart_, runLength_,
                     runLength_ == 1
                         ? "codice di controllo sconosciuto " + which
                         : std::to_string(runLength_) + " codici di controllo sconosciuti di seguito (" + which + ")"});
  runLength_ = 0;
  runCodes_ = 0;
}

void EscpInterpreter::finish() {
  closeRun();
  if (state_ != State::kText) {
    uint8_t command = state_ == State::kArgument ? command_ : 0;
    error(escapeOffset_, state_ == State::kArgument
                             ? "sequenza " + describeCommand(command) + " interrotta dalla fine del file"
                             : std::string("ESC interrotto dalla fine del file"));
    state_ = State::kText;
  }
  if (placedOnPage_ > 0 || page_.clipped > 0) endPage();
}

std::vector<PrinterPage> EscpInterpreter::takePages() { return std::exchange(finished_, {}); }

std::vector<PlacedGlyph> EscpInterpreter::takeOpenPageGlyphs() { return std::exchange(page_.glyphs, {}); }

std::vector<StreamError> EscpInterpreter::takeErrors() {
  // A run that ended before the last byte fed cannot go on.
  if (runLength_ > 0 && runStart_ + runLength_ < offset_) closeRun();
  return std::exchange(errors_, {});
}

InterpretedStream interpretEscp(std::span<const uint8_t> bytes, EscpPaper paper) {
  EscpInterpreter interpreter(paper);
  interpreter.feed(bytes);
  interpreter.finish();
  return {interpreter.takePages(), interpreter.errors()};
}

}  // namespace marcatto
