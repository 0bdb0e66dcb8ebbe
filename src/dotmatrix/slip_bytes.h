// The Epson ESC/P byte stream of one dot-matrix slip: the set-up bytes, the
// caption, and the body that walks the `SlipImage` in the card's print
// direction. Pure: it builds bytes, the print job sends them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dotmatrix/slip_image.h"
#include "settingsrecord/settings_record.h"
#include "ui/numbered_text.h"

namespace marcatto {

// The values of `printDirection`.
constexpr int kVerticale = 1;
constexpr int kOrizzontale = 2;
constexpr int kVerticaleInverso = 3;
constexpr int kOrizzontaleInverso = 4;

// `printSetupSequence`: ESC @, ESC M (12 cpi), ESC E, ESC l and the low byte
// of `lateralShift`, then ESC J (`topFine` >= 0) or ESC j (negative) and the
// low byte of |`topFine`|. Defaults: 1B 40 1B 4D 1B 45 1B 6C 00 1B 6A 05.
std::array<uint8_t, 12> printSetupSequence(const PrintSettings& settings);

// `slipCaption`: "%sMarcatto! %s %s #.%ld" with five leading spaces in
// Orizzontale (2) only, then the version, the system name and the slip
// number. No terminating byte.
std::string slipCaption(int direction, std::string_view versionText, std::string_view systemName, int32_t slipNumber);

// The slips of one run, built at the speed of the sink: everything but the
// image's cells and the slip number is fixed by the settings, the direction,
// the version and the system name, so the stream is composed once with the
// last slip's cells in place, and each slip is those bytes copied out after
// the few cells that differ from the last slip's (the numbers marked and
// cleared) have been put in. The bytes are those slipBytes gives.
class SlipStream {
 public:
  SlipStream(const PrintSettings& settings, int direction, std::string_view systemName, std::string_view versionText);
  // The slip numbered slipNumber: its caption formatted and, in the vertical
  // directions, written into the image (as slipBytes does). Before size and
  // write, which must be given the same image.
  void prepare(SlipImage& image, int32_t slipNumber);
  // From now on the cells that may differ from one slip to the next lie in
  // rows first-last (in a run: the number grid), and only those are
  // compared; the caption's rows are added when prepare writes the caption
  // into the image. The next slip is compared in the rows compared before as
  // well, and a stream's first slip whole. A caller about to change other
  // cells widens the rows first.
  void lookAtRows(int first, int last);
  // How many bytes the slip of image has.
  size_t size(const SlipImage& image) const;
  // Writes them into out, which holds exactly size(image) bytes.
  void write(const SlipImage& image, std::span<uint8_t> out) const;

  // What a stretch of the stream is: fixed bytes with the image's cells in
  // them, the caption, or a Verticale row sent only when inked.
  struct Segment {
    enum Kind : uint8_t { Fixed, Caption, RowIfInked };
    Kind kind = Fixed;
    uint16_t row = 0;
    uint32_t literalBegin = 0, literalEnd = 0;
  };
  static constexpr size_t kCells = SlipImage::kRows * SlipImage::kColumns;

 private:
  static bool inked(const SlipImage& image, int row);
  void show(size_t cell, uint8_t value);

  int direction_;
  bool withCaption_;
  NumberedText caption_;           // its text is the caption of the slip prepared last
  std::vector<uint8_t> literals_;  // the fixed bytes, with the cells shown_ holds
  std::vector<Segment> segments_;
  // Where cell k goes among the literals: places_[placeBegin_[k]] up to
  // places_[placeBegin_[k + 1]].
  std::vector<uint32_t> placeBegin_;
  std::vector<uint32_t> places_;
  std::array<uint8_t, kCells> shown_{};
  std::array<uint16_t, kCells> changed_{};  // prepare's list of the cells that differ from shown_
  // The cells prepare compares, and those it compares after that.
  size_t lookBegin_ = 0, lookEnd_ = kCells;
  size_t nextLookBegin_ = 0, nextLookEnd_ = kCells;
  size_t fixedBytes_ = 0;
  size_t captionCount_ = 0;
};

// The bytes of one slip, in order: when `printNameSerial` is 'S' the caption
// is written into the image first (row 1 from column 7 in Verticale, row 0
// reversed ending at column 7 in Verticale INVerso; characters that would
// fall past column 39 are dropped, so it never writes outside the image);
// then the 12 set-up bytes, ESC 9 (`paperSensor` 'S') or ESC 8, the body for
// `direction` (any value other than 1-4 has none), and a form feed when
// `forceEject` is 1. 16-bit settings go out as their low byte.
std::vector<uint8_t> slipBytes(SlipImage& image, const PrintSettings& settings, int direction, int32_t slipNumber,
                               std::string_view systemName, std::string_view versionText);

}  // namespace marcatto
