#include "dotmatrix/slip_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "dotmatrix/slip_differences.h"

namespace marcatto {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kFormFeed = 0x0C;

uint8_t lowByte(int value) { return static_cast<uint8_t>(value & 0xFF); }

// Columns 0-36 of each row: what Verticale prints of it.
constexpr int kVerticalePrintedColumns = 37;

// Records a direction's walk once for a run: the fixed bytes in order, and
// where the image's cells, the caption and Verticale's rows (sent only when
// inked) go among them. The bodies below are written against it as if they
// wrote the bytes themselves.
class SlipRecorder {
 public:
  struct Place {
    uint32_t cell;
    uint32_t at;  // among the literals
  };

  SlipRecorder(std::vector<uint8_t>& literals, std::vector<SlipStream::Segment>& segments)
      : literals_(literals), segments_(segments) {
    open();
  }
  void byte(uint8_t b) { literals_.push_back(b); }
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
  void cell(int row, int column) {
    places_.push_back(
        {static_cast<uint32_t>(row * SlipImage::kColumns + column), static_cast<uint32_t>(literals_.size())});
    byte(kSpace);
  }
  void caption() { special(SlipStream::Segment::Caption, 0); }
  void rowIfInked(int row) { special(SlipStream::Segment::RowIfInked, row); }
  void close() {
    SlipStream::Segment& fixed = segments_.back();
    fixed.literalEnd = static_cast<uint32_t>(literals_.size());
    if (fixed.literalEnd == fixed.literalBegin) segments_.pop_back();
  }
  const std::vector<Place>& places() const { return places_; }

 private:
  void open() {
    SlipStream::Segment fixed;
    fixed.literalBegin = static_cast<uint32_t>(literals_.size());
    segments_.push_back(fixed);
  }
  void special(SlipStream::Segment::Kind kind, int row) {
    close();
    SlipStream::Segment segment;
    segment.kind = kind;
    segment.row = static_cast<uint16_t>(row);
    segments_.push_back(segment);
    open();
  }

  std::vector<uint8_t>& literals_;
  std::vector<SlipStream::Segment>& segments_;
  std::vector<Place> places_;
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
void verticaleBody(SlipRecorder& w, const PrintSettings& settings) {
  const auto& spacing = settings.spacing.spacing;
  for (int r = SlipImage::kRows - 1; r >= 0; --r) {
    int gap = r == 34 ? 0 : r == 29 ? 1 : r == 24 ? 2 : r == 15 ? 3 : r == 2 ? 4 : -1;
    if (gap >= 0) w.esc('J', lowByte(spacing[gap]));
    w.rowIfInked(r);
    w.byte(kLineFeed);
    if (isYes(settings.slip.forceCarriageReturn)) w.byte(kCarriageReturn);
  }
}

// Rows 0 to 39, each sent in full from column 37 down to 0; a gap feed
// before rows 0, 19, 25, 30 and 35.
void verticaleInversoBody(SlipRecorder& w, const PrintSettings& settings) {
  constexpr int kLastPrintedColumn = 37;
  const auto& spacing = settings.spacing.spacing;
  for (int r = 0; r < SlipImage::kRows; ++r) {
    int gap = r == 0 ? 9 : r == 19 ? 8 : r == 25 ? 7 : r == 30 ? 6 : r == 35 ? 5 : -1;
    if (gap >= 0) w.esc('J', lowByte(spacing[gap]));
    for (int c = kLastPrintedColumn; c >= 0; --c) w.cell(r, c);
    w.byte(kLineFeed);
    if (isYes(settings.slip.forceCarriageReturn)) w.byte(kCarriageReturn);
  }
}

// One line per odd column 9-39, rows 0-39 along the line, each cell followed
// by a space. The gaps between the card's field groups are widened character
// spacing: rows 1, 24, 29 and 34 (and their spaces) get spacing A-D.
void orizzontaleBody(SlipRecorder& w, const PrintSettings& settings, bool withCaption) {
  constexpr int kCaptionImageColumn = 31;
  constexpr int kLastRowBeforeCaption = 14;
  constexpr int kEmphasisColumn = 23;
  const auto& spacing = settings.spacing.spacing;
  for (int c = 9; c < SlipImage::kColumns; c += 2) {
    const bool captionLine = c == kCaptionImageColumn && withCaption;
    w.esc(kSpace, 0);
    for (int r = 0; r < SlipImage::kRows; ++r) {
      int wide = r == 1 ? 10 : r == 24 ? 11 : r == 29 ? 12 : r == 34 ? 13 : -1;
      if (wide >= 0) {
        w.esc(kSpace, lowByte(spacing[wide]));
      } else if (r == 2 || r == 25 || r == 30 || r == 35) {
        w.esc(kSpace, 0);
      }
      w.cell(r, c);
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
      w.caption();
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
void orizzontaleInversoBody(SlipRecorder& w, const PrintSettings& settings, bool withCaption) {
  constexpr int kCaptionImageColumn = 31;
  const auto& spacing = settings.spacing.spacing;
  const int lateralFine = settings.slip.lateralFine;
  for (int c = 33; c >= 9; c -= 2) {
    if (lateralFine != 0) {
      w.esc(kSpace, lowByte(lateralFine));
      w.byte(kSpace);
      w.esc(kSpace, 0);
    }
    if (c == kCaptionImageColumn && withCaption) {
      w.text("      ");
      w.caption();
    } else {
      w.cell(SlipImage::kRows - 1, c);
      for (int r = SlipImage::kRows - 2; r >= 1; --r) {
        w.byte(kSpace);
        int wide = r == 35 ? 16 : r == 30 ? 15 : r == 25 ? 14 : -1;
        if (wide >= 0) w.esc(kSpace, lowByte(spacing[wide]));
        w.cell(r, c);
        if (wide >= 0) w.esc(kSpace, 0);
      }
      w.byte(kSpace);
    }
    w.byte(kLineFeed);
  }
  if (isYes(settings.slip.forceCarriageReturn)) w.byte(kCarriageReturn);
}

// The caption up to its slip number: fixed for a run.
std::string captionPrefix(int direction, std::string_view versionText, std::string_view systemName) {
  std::string prefix = direction == kOrizzontale ? "     " : "";
  prefix += "Marcatto! ";
  prefix += versionText;
  prefix += ' ';
  prefix += systemName;
  prefix += " #.";
  return prefix;
}

}  // namespace

std::array<uint8_t, 12> printSetupSequence(const PrintSettings& settings) {
  const int topFine = settings.slip.topFine;
  return {kEsc,
          0x40,
          kEsc,
          'M',
          kEsc,
          'E',
          kEsc,
          'l',
          lowByte(settings.slip.lateralShift),
          kEsc,
          static_cast<uint8_t>(topFine >= 0 ? 'J' : 'j'),
          lowByte(std::abs(topFine))};
}

std::string slipCaption(int direction, std::string_view versionText, std::string_view systemName, int32_t slipNumber) {
  return std::string(NumberedText(captionPrefix(direction, versionText, systemName), "").show(slipNumber));
}

SlipStream::SlipStream(const PrintSettings& settings, int direction, std::string_view systemName,
                       std::string_view versionText)
    : direction_(direction),
      withCaption_(isYes(settings.slip.printNameSerial)),
      caption_(withCaption_ ? captionPrefix(direction, versionText, systemName) : std::string(), "") {
  SlipRecorder w(literals_, segments_);
  for (uint8_t b : printSetupSequence(settings)) w.byte(b);
  w.esc(isYes(settings.slip.paperSensor) ? '9' : '8');
  switch (direction) {
    case kVerticale:
      verticaleBody(w, settings);
      break;
    case kOrizzontale:
      orizzontaleBody(w, settings, withCaption_);
      break;
    case kVerticaleInverso:
      verticaleInversoBody(w, settings);
      break;
    case kOrizzontaleInverso:
      orizzontaleInversoBody(w, settings, withCaption_);
      break;
    default:
      break;
  }
  if (settings.slip.forceEject == 1) w.byte(kFormFeed);
  w.close();
  for (const Segment& segment : segments_) {
    if (segment.kind == Segment::Fixed) fixedBytes_ += segment.literalEnd - segment.literalBegin;
    if (segment.kind == Segment::Caption) ++captionCount_;
  }
  // The places grouped by cell, for the cells that differ from slip to slip.
  placeBegin_.assign(kCells + 1, 0);
  for (const SlipRecorder::Place& place : w.places()) ++placeBegin_[place.cell + 1];
  for (size_t k = 0; k < kCells; ++k) placeBegin_[k + 1] += placeBegin_[k];
  places_.resize(w.places().size());
  std::vector<uint32_t> next(placeBegin_.begin(), placeBegin_.end() - 1);
  for (const SlipRecorder::Place& place : w.places()) places_[next[place.cell]++] = place.at;
  shown_.fill(kSpace);  // what the recorder put in every cell's place
}

void SlipStream::prepare(SlipImage& image, int32_t slipNumber) {
  if (withCaption_) {
    const std::string_view caption = caption_.show(slipNumber);
    if (direction_ == kVerticale || direction_ == kVerticaleInverso) placeCaption(image, direction_, caption);
  }
  static_assert(kCells % 64 == 0);
  static const DifferenceFinder findDifferences = differenceFinder();
  const uint8_t* cells = image.bytes.data();
  const size_t count = findDifferences(cells, shown_.data(), lookBegin_, lookEnd_, changed_.data());
  for (size_t i = 0; i < count; ++i) show(changed_[i], cells[changed_[i]]);
  lookBegin_ = nextLookBegin_;
  lookEnd_ = nextLookEnd_;
}

void SlipStream::lookAtRows(int first, int last) {
  first = std::clamp(first, 0, SlipImage::kRows - 1);
  last = std::clamp(last, first, SlipImage::kRows - 1);
  // The caption's rows in the vertical directions are written by prepare.
  if (withCaption_ && (direction_ == kVerticale || direction_ == kVerticaleInverso)) first = 0;
  constexpr size_t kBlock = 64;
  const size_t begin = static_cast<size_t>(first) * SlipImage::kColumns / kBlock * kBlock;
  const size_t end = (static_cast<size_t>(last + 1) * SlipImage::kColumns + kBlock - 1) / kBlock * kBlock;
  nextLookBegin_ = begin;
  nextLookEnd_ = std::min(end, kCells);
  // The next slip is looked at in the old rows as well: what changed since
  // the last may lie in either. The first slip is looked at whole.
  lookBegin_ = std::min(lookBegin_, nextLookBegin_);
  lookEnd_ = std::max(lookEnd_, nextLookEnd_);
}

void SlipStream::show(size_t cell, uint8_t value) {
  shown_[cell] = value;
  for (uint32_t p = placeBegin_[cell]; p < placeBegin_[cell + 1]; ++p) literals_[places_[p]] = value;
}

bool SlipStream::inked(const SlipImage& image, int row) {
  const uint8_t* cells = image.bytes.data() + row * SlipImage::kColumns;
  for (int c = 0; c < kVerticalePrintedColumns; ++c) {
    if (cells[c] != kSpace) return true;
  }
  return false;
}

size_t SlipStream::size(const SlipImage& image) const {
  size_t total = fixedBytes_ + captionCount_ * caption_.text().size();
  for (const Segment& segment : segments_) {
    if (segment.kind == Segment::RowIfInked && inked(image, segment.row)) total += kVerticalePrintedColumns;
  }
  return total;
}

void SlipStream::write(const SlipImage& image, std::span<uint8_t> out) const {
  uint8_t* at = out.data();
  const uint8_t* const cells = image.bytes.data();
  for (const Segment& segment : segments_) {
    switch (segment.kind) {
      case Segment::Fixed: {
        const size_t length = segment.literalEnd - segment.literalBegin;
        std::memcpy(at, literals_.data() + segment.literalBegin, length);
        at += length;
        break;
      }
      case Segment::Caption:
        std::memcpy(at, caption_.text().data(), caption_.text().size());
        at += caption_.text().size();
        break;
      case Segment::RowIfInked:
        if (inked(image, segment.row)) {
          std::memcpy(at, cells + segment.row * SlipImage::kColumns, kVerticalePrintedColumns);
          at += kVerticalePrintedColumns;
        }
        break;
    }
  }
}

std::vector<uint8_t> slipBytes(SlipImage& image, const PrintSettings& settings, int direction, int32_t slipNumber,
                               std::string_view systemName, std::string_view versionText) {
  SlipStream stream(settings, direction, systemName, versionText);
  stream.prepare(image, slipNumber);
  std::vector<uint8_t> bytes(stream.size(image));
  stream.write(image, bytes);
  return bytes;
}

}  // namespace marcatto
