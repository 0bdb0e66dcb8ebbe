#include "dotmatrix/slip_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <span>

namespace marcatto {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kFormFeed = 0x0C;

uint8_t lowByte(int value) { return static_cast<uint8_t>(value & 0xFF); }

// Gathers a slip's bytes in a buffer of the caller's (a slip is under 2 KiB
// in every direction): a bounded store per byte, no growing vector. The
// bodies below are inlined into slipBytes so that the count stays in a
// register; called, they cost a store and a load of it per byte.
class ByteWriter {
 public:
  explicit ByteWriter(std::span<uint8_t> buffer) : buffer_(buffer) {}
  void byte(uint8_t b) {
    if (size_ < buffer_.size()) buffer_[size_++] = b;
  }
  void esc(uint8_t command) {
    byte(kEsc);
    byte(command);
  }
  void esc(uint8_t command, uint8_t n) {
    esc(command);
    byte(n);
  }
  void text(std::string_view s) {
    for (char c : s) byte(static_cast<uint8_t>(c));
  }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + size_); }

 private:
  std::span<uint8_t> buffer_;
  size_t size_ = 0;
};

// Row 1 from column 7 (Verticale), or row 0 backwards with the last character
// at column 7 (Verticale INVerso), so that each direction's walk of the row
// prints it forwards. Characters that would land past column 39 are dropped.
void placeCaption(SlipImage& image, int direction, std::string_view caption) {
  const int length = static_cast<int>(caption.size());
  for (int i = 0; i < length; ++i) {
    const int column = direction == kVerticale ? kCaptionColumn + i : kCaptionColumn - 1 + length - i;
    const int row = direction == kVerticale ? 1 : 0;
    if (SlipImage::contains(row, column)) image.at(row, column) = static_cast<uint8_t>(caption[i]);
  }
}

// Rows 39 down to 0; a gap feed before rows 34, 29, 24, 15 and 2. Only
// columns 0-36 are printed, and an all-blank row sends its line feed alone.
[[gnu::always_inline]] inline
void verticaleBody(ByteWriter& w, const SlipImage& image, const PrintSettings& settings) {
  constexpr int kPrintedColumns = 37;
  const auto& spacing = settings.spacing.spacing;
  for (int r = SlipImage::kRows - 1; r >= 0; --r) {
    int gap = r == 34 ? 0 : r == 29 ? 1 : r == 24 ? 2 : r == 15 ? 3 : r == 2 ? 4 : -1;
    if (gap >= 0) w.esc('J', lowByte(spacing[gap]));
    bool blank = true;
    for (int c = 0; c < kPrintedColumns; ++c) blank = blank && image.at(r, c) == kSpace;
    if (!blank) {
      for (int c = 0; c < kPrintedColumns; ++c) w.byte(image.at(r, c));
    }
    w.byte(kLineFeed);
    if (isYes(settings.slip.forceCarriageReturn)) w.byte(kCarriageReturn);
  }
}

// Rows 0 to 39, each sent in full from column 37 down to 0; a gap feed
// before rows 0, 19, 25, 30 and 35.
[[gnu::always_inline]] inline
void verticaleInversoBody(ByteWriter& w, const SlipImage& image, const PrintSettings& settings) {
  constexpr int kLastPrintedColumn = 37;
  const auto& spacing = settings.spacing.spacing;
  for (int r = 0; r < SlipImage::kRows; ++r) {
    int gap = r == 0 ? 9 : r == 19 ? 8 : r == 25 ? 7 : r == 30 ? 6 : r == 35 ? 5 : -1;
    if (gap >= 0) w.esc('J', lowByte(spacing[gap]));
    for (int c = kLastPrintedColumn; c >= 0; --c) w.byte(image.at(r, c));
    w.byte(kLineFeed);
    if (isYes(settings.slip.forceCarriageReturn)) w.byte(kCarriageReturn);
  }
}

// One line per odd column 9-39, rows 0-39 along the line, each cell followed
// by a space. The gaps between the card's field groups are widened character
// spacing: rows 1, 24, 29 and 34 (and their spaces) get spacing A-D.
[[gnu::always_inline]] inline
void orizzontaleBody(ByteWriter& w, const SlipImage& image, const PrintSettings& settings,
                     std::string_view caption) {
  constexpr int kCaptionImageColumn = 31;
  constexpr int kLastRowBeforeCaption = 14;
  constexpr int kEmphasisColumn = 23;
  const auto& spacing = settings.spacing.spacing;
  for (int c = 9; c < SlipImage::kColumns; c += 2) {
    const bool captionLine = c == kCaptionImageColumn && isYes(settings.slip.printNameSerial);
    w.esc(kSpace, 0);
    for (int r = 0; r < SlipImage::kRows; ++r) {
      int wide = r == 1 ? 10 : r == 24 ? 11 : r == 29 ? 12 : r == 34 ? 13 : -1;
      if (wide >= 0) {
        w.esc(kSpace, lowByte(spacing[wide]));
      } else if (r == 2 || r == 25 || r == 30 || r == 35) {
        w.esc(kSpace, 0);
      }
      w.byte(image.at(r, c));
      if (captionLine && r == kLastRowBeforeCaption) break;
      w.byte(kSpace);
    }
    if (captionLine) {
      // The caption takes the rest of this line; it ends emphasised printing
      // for the remaining lines of the slip.
      w.esc(kSpace, 0);
      w.byte(kSpace);
      w.esc(kSpace, 0);
      w.esc('F');
      w.text(caption);
    }
    w.byte(kLineFeed);
    if (c == kEmphasisColumn) w.esc('E');
    if (isYes(settings.slip.forceCarriageReturn)) w.byte(kCarriageReturn);
  }
}

// One line per odd column 33 down to 9, rows 39 down to 1 along the line.
// Spacing E-G widen the cells of rows 25, 30 and 35 alone; `lateralFine`
// widens a leading space to shift the whole line. Line feeds alone separate
// the lines (ESC/P's LF returns to the margin); one CR at the very end.
[[gnu::always_inline]] inline
void orizzontaleInversoBody(ByteWriter& w, const SlipImage& image, const PrintSettings& settings,
                            std::string_view caption) {
  constexpr int kCaptionImageColumn = 31;
  const auto& spacing = settings.spacing.spacing;
  const int lateralFine = settings.slip.lateralFine;
  for (int c = 33; c >= 9; c -= 2) {
    if (lateralFine != 0) {
      w.esc(kSpace, lowByte(lateralFine));
      w.byte(kSpace);
      w.esc(kSpace, 0);
    }
    if (c == kCaptionImageColumn && isYes(settings.slip.printNameSerial)) {
      w.text("      ");
      w.text(caption);
    } else {
      w.byte(image.at(SlipImage::kRows - 1, c));
      for (int r = SlipImage::kRows - 2; r >= 1; --r) {
        w.byte(kSpace);
        int wide = r == 35 ? 16 : r == 30 ? 15 : r == 25 ? 14 : -1;
        if (wide >= 0) w.esc(kSpace, lowByte(spacing[wide]));
        w.byte(image.at(r, c));
        if (wide >= 0) w.esc(kSpace, 0);
      }
      w.byte(kSpace);
    }
    w.byte(kLineFeed);
  }
  if (isYes(settings.slip.forceCarriageReturn)) w.byte(kCarriageReturn);
}

}  // namespace

std::array<uint8_t, 12> printSetupSequence(const PrintSettings& settings) {
  const int topFine = settings.slip.topFine;
  return {kEsc, 0x40, kEsc, 'M', kEsc, 'E', kEsc, 'l', lowByte(settings.slip.lateralShift),
          kEsc, static_cast<uint8_t>(topFine >= 0 ? 'J' : 'j'), lowByte(std::abs(topFine))};
}

std::string slipCaption(int direction, std::string_view versionText, std::string_view systemName,
                        int32_t slipNumber) {
  char number[16];
  std::snprintf(number, sizeof number, "%ld", static_cast<long>(slipNumber));
  std::string caption = direction == kOrizzontale ? "     " : "";
  caption += "Marcatto! ";
  caption += versionText;
  caption += ' ';
  caption += systemName;
  caption += " #.";
  caption += number;
  return caption;
}

std::vector<uint8_t> slipBytes(SlipImage& image, const PrintSettings& settings, int direction,
                               int32_t slipNumber, std::string_view systemName, std::string_view versionText) {
  std::string caption;
  if (isYes(settings.slip.printNameSerial)) {
    caption = slipCaption(direction, versionText, systemName, slipNumber);
    if (direction == kVerticale || direction == kVerticaleInverso) placeCaption(image, direction, caption);
  }

  std::array<uint8_t, 8192> buffer;
  ByteWriter w(buffer);
  for (uint8_t b : printSetupSequence(settings)) w.byte(b);
  w.esc(isYes(settings.slip.paperSensor) ? '9' : '8');

  switch (direction) {
    case kVerticale:
      verticaleBody(w, image, settings);
      break;
    case kOrizzontale:
      orizzontaleBody(w, image, settings, caption);
      break;
    case kVerticaleInverso:
      verticaleInversoBody(w, image, settings);
      break;
    case kOrizzontaleInverso:
      orizzontaleInversoBody(w, image, settings, caption);
      break;
    default:
      break;
  }

  if (settings.slip.forceEject == 1) w.byte(kFormFeed);
  return w.bytes();
}

}  // namespace marcatto
