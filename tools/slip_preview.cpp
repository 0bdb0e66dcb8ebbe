// marcatto-preview [--page-length INCHES] [--list-only] [--attesa SECONDS]
//                  [--estrazione "BA 5 17 33 61 88" ...] PRINTER-FILE [OUT-PREFIX]
//
// Shows what a dot-matrix printer would put on the cards for a printer byte
// stream (a printer port mapped to a file): one PNG per page, <prefix>-001.png
// and on, the glyphs drawn as a 9-pin head strikes them on a card-coloured
// ground, with faint lines through the page's print origin and, under a
// slip's marks, the card's boxes where the factory calibration puts them
// (slip_card.h), so that a mark outside its box shows. Operators check
// the calibration with it without wasting cards. Codes the printer model
// does not know are listed on stderr with their byte offsets; the exit
// status is then 1. It also lists what every slip says, read from the bytes
// (slip_reading.h), and writes the same legend under the slip's page; a file
// from the serial slip printer's line is listed record by record. A slip that
// is not valid, or a file without any slip, makes the exit status 1 too.
// With --estrazione it lists instead what each slip wins on the wheels
// drawn (draw_check.h). The input may be a pipe, standard input or a FIFO
// (preview_input.h). See kHelp for the rest.
//
// Memory stays bounded whatever the stream: the file is read in blocks, each
// block's glyphs are drawn at once onto one sheet-sized canvas, and a page's
// PNG is cut from that canvas when the page ends.
#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "draw_check.h"
#include "escp_interpreter.h"
#include "preview_input.h"
#include "serial_line_reading.h"
#include "slip_card.h"
#include "slip_reading.h"

namespace marcatto {
namespace {

// 240 pixels per inch: 2 per 1/120 inch across, 10/9 per 1/216 inch down.
// Widened: the model keeps positions within the sheet, and the products
// here cannot overflow whatever it hands over.
constexpr int kPixelsPerInch = 240;
int64_t pixelX(int64_t x) { return x * kPixelsPerInch / kEscpUnitsPerInchX; }
int64_t pixelY(int64_t y) {
  return (y * kPixelsPerInch + (y >= 0 ? kEscpUnitsPerInchY / 2 : -kEscpUnitsPerInchY / 2)) / kEscpUnitsPerInchY;
}

// A 9-pin character: dots 1/72 inch apart down (3 units), 5 columns across
// a 12-cpi cell. The mark 0xDF (upper half block) fills the cell's width
// and the top four dot rows.
constexpr int kDotRowUnits = 3;
constexpr int kGlyphRows = 7;
constexpr int kGlyphColumns = 5;
constexpr int kDotPixelsX = 3;
constexpr int kCellUnits = kEscpEliteWidth;
constexpr int kGlyphUnitsHigh = kDotRowUnits * 8;
constexpr uint8_t kMark = 0xDF;

// 5 x 7 font for 0x20-0x7E: one byte per column, bit 0 the top row.
constexpr std::array<std::array<uint8_t, kGlyphColumns>, 95> kFont{{
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00},
    {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},
    {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00},
    {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x14, 0x08, 0x3E, 0x08, 0x14}, {0x08, 0x08, 0x3E, 0x08, 0x08},
    {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00},
    {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10},
    {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00},
    {0x00, 0x56, 0x36, 0x00, 0x00}, {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14},
    {0x00, 0x41, 0x22, 0x14, 0x08}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E},
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x09, 0x01},
    {0x3E, 0x41, 0x49, 0x49, 0x7A}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40},
    {0x7F, 0x02, 0x0C, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46},
    {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x3F, 0x40, 0x38, 0x40, 0x3F}, {0x63, 0x14, 0x08, 0x14, 0x63},
    {0x07, 0x08, 0x70, 0x08, 0x07}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x7F, 0x41, 0x41, 0x00},
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x00, 0x41, 0x41, 0x7F, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04},
    {0x40, 0x40, 0x40, 0x40, 0x40}, {0x00, 0x01, 0x02, 0x04, 0x00}, {0x20, 0x54, 0x54, 0x54, 0x78},
    {0x7F, 0x48, 0x44, 0x44, 0x38}, {0x38, 0x44, 0x44, 0x44, 0x20}, {0x38, 0x44, 0x44, 0x48, 0x7F},
    {0x38, 0x54, 0x54, 0x54, 0x18}, {0x08, 0x7E, 0x09, 0x01, 0x02}, {0x0C, 0x52, 0x52, 0x52, 0x3E},
    {0x7F, 0x08, 0x04, 0x04, 0x78}, {0x00, 0x44, 0x7D, 0x40, 0x00}, {0x20, 0x40, 0x44, 0x3D, 0x00},
    {0x7F, 0x10, 0x28, 0x44, 0x00}, {0x00, 0x41, 0x7F, 0x40, 0x00}, {0x7C, 0x04, 0x18, 0x04, 0x78},
    {0x7C, 0x08, 0x04, 0x04, 0x78}, {0x38, 0x44, 0x44, 0x44, 0x38}, {0x7C, 0x14, 0x14, 0x14, 0x08},
    {0x08, 0x14, 0x14, 0x18, 0x7C}, {0x7C, 0x08, 0x04, 0x04, 0x08}, {0x48, 0x54, 0x54, 0x54, 0x20},
    {0x04, 0x3F, 0x44, 0x40, 0x20}, {0x3C, 0x40, 0x40, 0x20, 0x7C}, {0x1C, 0x20, 0x40, 0x20, 0x1C},
    {0x3C, 0x40, 0x30, 0x40, 0x3C}, {0x44, 0x28, 0x10, 0x28, 0x44}, {0x0C, 0x50, 0x50, 0x50, 0x3C},
    {0x44, 0x64, 0x54, 0x4C, 0x44}, {0x00, 0x08, 0x36, 0x41, 0x00}, {0x00, 0x00, 0x7F, 0x00, 0x00},
    {0x00, 0x41, 0x36, 0x08, 0x00}, {0x08, 0x04, 0x08, 0x10, 0x08},
}};

// The canvas holds one byte per pixel, an index into this palette.
enum Colour : uint8_t { kCard, kInk, kGuide, kBoxLine };
constexpr std::array<uint8_t, 12> kPalette{250, 236, 214, 32, 30, 72, 228, 206, 184, 206, 170, 140};
constexpr int kBorderPixels = kPixelsPerInch / 4;
// The legend under a slip's page: the same font, each dot 2 x 2 pixels.
constexpr int kLegendScale = 2;
constexpr int kLegendAdvance = (kGlyphColumns + 1) * kLegendScale;
constexpr int kLegendLineHeight = (kGlyphRows + 3) * kLegendScale;
// Under one page at most this many lines; the listing has them all.
constexpr size_t kLegendLinesPerPage = 240;

// The sheet one page is drawn on: everything the model can place on a page
// (across 0 to the paper's width, down from kEscpBackFeedLimit above the
// first print line to a glyph below the page length), with a border round
// it, the same size for every page. The PNG of a page is the part that
// spans its print origin and its glyphs, with the border. Pixels past the
// paper's right edge are not drawn.
class Sheet {
 public:
  explicit Sheet(const EscpPaper& paper)
      : paperWidth_(paper.width),
        paperLength_(paper.length),
        originX_(kBorderPixels),
        originY_(kBorderPixels + static_cast<int>(pixelY(kEscpBackFeedLimit))),
        right_(originX_ + static_cast<int>(pixelX(paper.width))),
        width_(right_ + kBorderPixels),
        height_(originY_ + static_cast<int>(pixelY(paper.length + kGlyphUnitsHigh)) + kBorderPixels),
        pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_)) {
    restore(0, 0, width_, height_);
    clearExtent();
  }

  // (x, y) is the glyph's cell corner in 1/120 and 1/216 inch. Emphasised
  // printing strikes every dot twice, a little to the right: the dots come
  // out wider.
  void draw(const PlacedGlyph& glyph) {
    const int left = originX_ + static_cast<int>(pixelX(glyph.x));
    const int top = originY_ + static_cast<int>(pixelY(glyph.y));
    const int cellWidth = static_cast<int>(pixelX(kCellUnits));
    const int dotWidth = kDotPixelsX - 1 + (glyph.emphasised ? 1 : 0);
    // Kept on the sheet, so that the page's PNG is always cut from inside it.
    minY_ = std::clamp(glyph.y, -kEscpBackFeedLimit, minY_);
    maxX_ = std::clamp(glyph.x + kCellUnits, maxX_, paperWidth_);
    maxY_ = std::clamp(glyph.y + kGlyphUnitsHigh, maxY_, paperLength_ + kGlyphUnitsHigh);
    if (glyph.byte == kMark) {
      ink(left, top, cellWidth, static_cast<int>(pixelY(4 * kDotRowUnits)));
      return;
    }
    if (glyph.byte < 0x20 || glyph.byte > 0x7E) {
      // A character outside the built-in font: its cell is outlined.
      const int height = static_cast<int>(pixelY(kGlyphRows * kDotRowUnits));
      ink(left + 1, top, cellWidth - 4, 1);
      ink(left + 1, top + height - 1, cellWidth - 4, 1);
      ink(left + 1, top, 1, height);
      ink(left + cellWidth - 4, top, 1, height);
      return;
    }
    const auto& columns = kFont[glyph.byte - 0x20];
    for (int column = 0; column < kGlyphColumns; ++column) {
      for (int row = 0; row < kGlyphRows; ++row) {
        if (!(columns[column] >> row & 1)) continue;
        const int y = top + static_cast<int>(pixelY(row * kDotRowUnits));
        ink(left + 2 + column * kDotPixelsX, y, dotWidth, static_cast<int>(pixelY(kDotRowUnits)) - 1);
      }
    }
  }

  // The card's boxes where the factory calibration prints each cell, each
  // with its label, faintly and under what is printed: only blank card is
  // painted, so a mark covers its box's label, and a mark outside its box
  // is seen at once.
  void drawCard(std::span<const CardBox> boxes) {
    const int cellWidth = static_cast<int>(pixelX(kCellUnits));
    const int markHeight = static_cast<int>(pixelY(4 * kDotRowUnits));
    for (const CardBox& box : boxes) {
      minY_ = std::clamp(box.y - kDotRowUnits, -kEscpBackFeedLimit, minY_);
      maxX_ = std::clamp(box.x + kCellUnits + 2, maxX_, paperWidth_);
      maxY_ = std::clamp(box.y + 5 * kDotRowUnits, maxY_, paperLength_ + kGlyphUnitsHigh);
      const int left = originX_ + static_cast<int>(pixelX(box.x)) - 2;
      const int top = originY_ + static_cast<int>(pixelY(box.y)) - 2;
      const int right = left + cellWidth + 3, bottom = top + markHeight + 3;
      paintBlank(left, top, right - left, 1);
      paintBlank(left, bottom, right - left + 1, 1);
      paintBlank(left, top, 1, bottom - top);
      paintBlank(right, top, 1, bottom - top);
      // The label in the font's dots one pixel each, in the middle of the box.
      const std::string_view label(box.label.data());
      int x = left + 2 + (cellWidth - static_cast<int>(label.size()) * (kGlyphColumns + 1) + 1) / 2;
      const int y = top + 2 + (markHeight - kGlyphRows) / 2;
      for (char ch : label) {
        const auto byte = static_cast<uint8_t>(ch);
        if (byte > 0x20 && byte <= 0x7E) {
          const auto& columns = kFont[byte - 0x20];
          for (int column = 0; column < kGlyphColumns; ++column) {
            for (int row = 0; row < kGlyphRows; ++row) {
              if (columns[column] >> row & 1) paintBlank(x + column, y + row, 1, 1);
            }
          }
        }
        x += kGlyphColumns + 1;
      }
    }
  }

  // Writes the page drawn so far, with the legend lines under it, then
  // makes the sheet blank for the next.
  bool writePage(const std::string& path, std::string& error, const std::vector<std::string>& legend) {
    const int left = originX_ - kBorderPixels;
    const int top = originY_ + static_cast<int>(pixelY(minY_)) - kBorderPixels;
    const int right = originX_ + static_cast<int>(pixelX(maxX_)) + kBorderPixels;
    const int bottom = originY_ + static_cast<int>(pixelY(maxY_)) + kBorderPixels;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(right - left);
    image.height = static_cast<png_uint_32>(bottom - top);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = kPalette.size() / 3;
    const uint8_t* first = &pixels_[static_cast<size_t>(top) * static_cast<size_t>(width_) + static_cast<size_t>(left)];
    int stride = width_;
    std::vector<uint8_t> withLegend;
    if (!legend.empty()) {
      // The page, then the legend on the card below it, as wide as either needs.
      size_t longest = 0;
      for (const std::string& line : legend) longest = std::max(longest, line.size());
      const int pageWidth = right - left, pageHeight = bottom - top;
      const int width = std::max(pageWidth, 2 * kBorderPixels + static_cast<int>(longest) * kLegendAdvance);
      const int height = pageHeight + static_cast<int>(legend.size()) * kLegendLineHeight + kBorderPixels;
      withLegend.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kCard);
      for (int j = 0; j < pageHeight; ++j) {
        std::memcpy(&withLegend[static_cast<size_t>(j) * static_cast<size_t>(width)],
                    first + static_cast<size_t>(j) * static_cast<size_t>(width_), static_cast<size_t>(pageWidth));
      }
      for (size_t i = 0; i < legend.size(); ++i) {
        drawText(withLegend, width, kBorderPixels, pageHeight + static_cast<int>(i) * kLegendLineHeight, legend[i]);
      }
      image.width = static_cast<png_uint_32>(width);
      image.height = static_cast<png_uint_32>(height);
      first = withLegend.data();
      stride = width;
    }
    bool written = png_image_write_to_file(&image, path.c_str(), 0, first, stride, kPalette.data()) != 0;
    if (!written) error = image.message;
    png_image_free(&image);
    if (inkRight_ > inkLeft_) restore(inkLeft_, inkTop_, inkRight_, inkBottom_);
    clearExtent();
    return written;
  }

 private:
  // A line of the legend: the font's dots as squares of kLegendScale pixels.
  static void drawText(std::vector<uint8_t>& pixels, int width, int x, int y, std::string_view text) {
    for (char c : text) {
      const auto byte = static_cast<uint8_t>(c);
      if (byte > 0x20 && byte <= 0x7E) {
        const auto& columns = kFont[byte - 0x20];
        for (int column = 0; column < kGlyphColumns; ++column) {
          for (int row = 0; row < kGlyphRows; ++row) {
            if (!(columns[column] >> row & 1)) continue;
            for (int dy = 0; dy < kLegendScale; ++dy) {
              const size_t at = static_cast<size_t>(y + row * kLegendScale + dy) * static_cast<size_t>(width) +
                                static_cast<size_t>(x + column * kLegendScale);
              std::memset(&pixels[at], kInk, kLegendScale);
            }
          }
        }
      }
      x += kLegendAdvance;
    }
  }

  void ink(int x, int y, int w, int h) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, right_), y1 = std::min(y + h, height_);
    if (x0 >= x1 || y0 >= y1) return;
    for (int j = y0; j < y1; ++j) {
      std::memset(&pixels_[static_cast<size_t>(j) * static_cast<size_t>(width_) + static_cast<size_t>(x0)], kInk,
                  static_cast<size_t>(x1 - x0));
    }
    touched(x0, y0, x1, y1);
  }
  // The card's lines: only where nothing was printed.
  void paintBlank(int x, int y, int w, int h) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, right_), y1 = std::min(y + h, height_);
    if (x0 >= x1 || y0 >= y1) return;
    for (int j = y0; j < y1; ++j) {
      uint8_t* row = &pixels_[static_cast<size_t>(j) * static_cast<size_t>(width_)];
      for (int i = x0; i < x1; ++i) row[i] = row[i] == kInk ? kInk : kBoxLine;
    }
    touched(x0, y0, x1, y1);
  }
  // The pixels to make blank again when the page is written.
  void touched(int x0, int y0, int x1, int y1) {
    if (inkRight_ <= inkLeft_) {
      inkLeft_ = x0, inkTop_ = y0, inkRight_ = x1, inkBottom_ = y1;
    } else {
      inkLeft_ = std::min(inkLeft_, x0), inkTop_ = std::min(inkTop_, y0);
      inkRight_ = std::max(inkRight_, x1), inkBottom_ = std::max(inkBottom_, y1);
    }
  }
  // The blank card, with the guides through the print origin.
  void restore(int x0, int y0, int x1, int y1) {
    for (int j = y0; j < y1; ++j) {
      uint8_t* row = &pixels_[static_cast<size_t>(j) * static_cast<size_t>(width_)];
      std::memset(row + x0, j == originY_ ? kGuide : kCard, static_cast<size_t>(x1 - x0));
      if (originX_ >= x0 && originX_ < x1) row[originX_] = kGuide;
    }
  }
  void clearExtent() {
    minY_ = maxX_ = maxY_ = 0;
    inkLeft_ = inkTop_ = inkRight_ = inkBottom_ = 0;
  }

  const int paperWidth_, paperLength_;
  const int originX_, originY_;  // the print origin's pixel
  const int right_;              // the paper's right edge
  const int width_, height_;
  std::vector<uint8_t> pixels_;
  int minY_ = 0, maxX_ = 0, maxY_ = 0;                           // the page's extent in printer units
  int inkLeft_ = 0, inkTop_ = 0, inkRight_ = 0, inkBottom_ = 0;  // the pixels inked since the last page
};

constexpr std::string_view kHelp =
    R"(Uso: marcatto-preview [--page-length POLLICI] [--list-only] [--attesa SECONDI] FILE-STAMPA [PREFISSO]
     marcatto-preview FILE-STAMPA --estrazione "BA 5 17 33 61 88" [--estrazione ...]
     marcatto-preview --help | --version

Disegna cio' che una stampante ad aghi a 9 aghi (Epson ESC/P) mette sulla
carta per i byte che un programma ha stampato in FILE-STAMPA: un PNG per
pagina, PREFISSO-001.png, PREFISSO-002.png, ... a 240 punti per pollice, con
linee chiare per l'origine di stampa della pagina. Senza PREFISSO si usa
FILE-STAMPA senza estensione. Ogni pagina scritta e' elencata sull'uscita
standard con il numero di caratteri che porta. Sotto i segni di una pagina
con una bolletta e' disegnata in chiaro la schedina: le caselle con il loro
numero, multiplo, ruota o importo, dove le mette la taratura originale per
il verso in cui la bolletta e' stampata. Un segno fuori dalla sua casella
si vede subito.

Una pagina finisce a un salto pagina o, su modulo continuo, quando la carta
e' avanzata della lunghezza di pagina oltre la prima riga stampata; la
stampa poi continua sulla pagina seguente.
  --page-length POLLICI   da 1 a 22, con decimali (12 se non data)
La carta e' larga 13,6 pollici: i caratteri oltre il bordo destro non si
disegnano, e quanti erano si dice sull'errore standard. Un avanzamento
all'indietro si ferma 2 pollici sopra la prima riga stampata della pagina.

I codici che la stampante non conosce sono elencati sull'errore standard con
la loro posizione nel file; una serie di codici di controllo sconosciuti uno
dopo l'altro e' detta una volta sola, con quanti sono.

FILE-STAMPA puo' essere "-" (o /dev/stdin) per lo standard input, una pipe
o una FIFO: si legge una volta sola dall'inizio, senza perdere byte. Su una
FIFO si aspetta chi scrive al piu' per il tempo di --attesa.
  --attesa SECONDI       da 0 a 3600 (10 se non data)

Per ogni bolletta del file elenca sull'uscita standard cio' che dice, letto
dai soli byte: numeri, ruote, le cinque puntate e il Totale, la multipla, la
didascalia; la stessa legenda va sotto la pagina della bolletta nel PNG.
Cio' che non e' una bolletta valida e' detto chiaramente (un segno fuori da
ogni casella, una colonna di puntata che non e' un importo, una bolletta
tagliata). Un file della stampante seriale (comincia con 1C o "K" 1C) e'
letto record per record, senza PNG.
  --list-only            solo l'elenco, nessun PNG

Il Totale segnato deve essere la somma delle cinque puntate: la colonna del
Totale porta solo migliaia fino a 50000, quindi puntate di 1500 + 1000 con
un Totale di 2000 sono una bolletta non valida.

Controllo di un'estrazione: con --estrazione (una ruota per opzione: BA CA
FI GE MI NA PA RM TO VE, poi i cinque numeri estratti) le bollette si
leggono come sopra, senza PNG, e si elenca ogni bolletta che vince su una
ruota su cui e' giocata (Tutte: su ogni ruota data): il numero, la ruota, i
numeri presi e, per ogni sorte con una puntata, quante delle sue
combinazioni vincono; in fondo il totale per sorte. Le vincite in lire non
si calcolano. Le bollette non valide sono elencate con i loro errori.

Stato di uscita: 0 ogni bolletta valida, ogni pagina disegnata e ogni codice
conosciuto; 1 un codice sconosciuto, un file che non si legge, un PNG che non
si scrive, una bolletta non valida o un file senza alcuna bolletta (vuoto,
/dev/null, qualche byte a caso, una stampa che non e' di bollette); 2 riga
di comando o estrazione errata.
)";

// Inches, 1-22, with decimals ("12", "8.5"), in 1/216 inch.
bool parsePageLength(std::string_view text, int& units) {
  double inches = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), inches, std::chars_format::fixed);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(inches)) return false;
  const double value = std::round(inches * kEscpUnitsPerInchY);
  if (value < kEscpMinPageLength || value > kEscpMaxPageLength) return false;
  units = static_cast<int>(value);
  return true;
}

std::string defaultPrefix(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) return path.substr(0, dot);
  return path;
}

std::string pageName(const std::string& prefix, int number) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "-%03d.png", number);
  return prefix + suffix;
}

int usage(const char* why) {
  std::fprintf(stderr,
               "marcatto-preview: %s\nuso: marcatto-preview [--page-length POLLICI] [--list-only] [--attesa SECONDI]"
               " [--estrazione \"RUOTA N N N N N\" ...] FILE-STAMPA [PREFISSO] (vedere --help)\n",
               why);
  return 2;
}

// What was read so far, for the listing's last line and the exit status.
struct ReadingTally {
  size_t slips = 0;
  size_t invalidSlips = 0;
  size_t invalidOutside = 0;

  // The draw check: the wheels drawn, and the wins counted so far.
  std::vector<WheelDraw> draws;
  std::array<int64_t, kReadingBets> winning{};
  size_t winningSlips = 0;

  // Counts the reading; its lines for the listing and the legend.
  std::vector<std::string> count(const SlipReading& reading) {
    const bool outside = reading.kind == ReadingKind::kOutsideSlip || reading.kind == ReadingKind::kOutsideRecord;
    if (!outside) ++slips;
    if (!reading.valid()) ++(outside ? invalidOutside : invalidSlips);
    if (!draws.empty()) return drawLines(reading, outside);
    return readingLegend(reading, slips);
  }
  // With the draw check: the wins of a valid slip, one line a wheel; what is
  // not valid as the listing says it, so that no fault goes unsaid.
  std::vector<std::string> drawLines(const SlipReading& reading, bool outside) {
    if (!reading.valid()) return readingLegend(reading, slips);
    std::vector<std::string> lines;
    if (outside) return lines;
    const std::string what =
        (reading.kind == ReadingKind::kSerialRecord ? "Record " : "Bolletta ") + std::to_string(slips);
    const std::vector<SlipWin> wins = checkSlip(reading, draws);
    if (!wins.empty()) ++winningSlips;
    for (const SlipWin& win : wins) {
      lines.push_back(winLine(what, reading, win));
      for (size_t bet = 0; bet < kReadingBets; ++bet) winning[bet] += win.winning[bet];
    }
    return lines;
  }
  // "Bollette lette: 12, non valide: 0", or the records' "Record letti: ...".
  void summary(bool serial) const {
    if (!draws.empty()) {
      std::printf(serial ? "Record vincenti: %zu" : "Bollette vincenti: %zu", winningSlips);
      std::printf("; combinazioni vincenti:");
      for (size_t bet = 0; bet < kReadingBets; ++bet) {
        std::printf("%s %s %lld", bet ? "," : "", std::string(kReadingBetNames[bet]).c_str(),
                    static_cast<long long>(winning[bet]));
      }
      std::printf("\n");
    }
    if (slips == 0 && invalidOutside == 0) return;
    std::printf(serial ? "Record letti: %zu, non validi: %zu" : "Bollette lette: %zu, non valide: %zu", slips,
                invalidSlips);
    if (invalidOutside > 0) {
      std::printf(serial ? "; byte fuori record: %zu tratti" : "; stampe fuori bolletta non valide: %zu",
                  invalidOutside);
    }
    std::printf("\n");
  }
  bool allValid() const { return invalidSlips == 0 && invalidOutside == 0; }
};

void printLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

// A reading waiting for the page its slip ends on, so that the listing
// shows it next to that page's line and the page carries its legend.
struct PendingReading {
  size_t endOffset;
  std::vector<std::string> lines;
  bool listed;    // already on the standard output
  bool inLegend;  // goes under the page
  int direction;  // a dot-matrix slip's print direction; 0 for anything else
};
// Readings waiting for their page; past this they are listed at once.
constexpr size_t kPendingReadings = 64;

// "FILE: offset 7: ...", a run of unknown codes once with how many.
void reportStreamError(const std::string& input, const StreamError& e) {
  std::fprintf(stderr, "%s: offset %zu: %s\n", input.c_str(), e.offset, e.message.c_str());
}

int preview(PreviewInput& file, const std::string& input, const std::string& prefix, const EscpPaper& paper,
            bool drawPages, ReadingTally& tally) {
  EscpInterpreter interpreter(paper);
  DotMatrixReader reader;
  std::deque<PendingReading> pending;
  size_t legendLines = 0, leftOut = 0;
  auto takeReadings = [&](bool atEnd) {
    for (const SlipReading& reading : reader.take()) {
      // A file with no slip at all is a printout, not slips to check.
      if (atEnd && reader.slips() == 0 && reading.kind == ReadingKind::kOutsideSlip) continue;
      std::vector<std::string> lines = tally.count(reading);
      if (!drawPages) {
        printLines(lines);
        continue;
      }
      const bool inLegend = legendLines + lines.size() <= kLegendLinesPerPage;
      if (inLegend) {
        legendLines += lines.size();
      } else {
        ++leftOut;
      }
      const bool listNow = pending.size() >= kPendingReadings;
      if (listNow) printLines(lines);
      // Listed and left out of the legend: nothing left to wait for.
      const int direction = reading.kind == ReadingKind::kDotMatrixSlip ? reading.direction : 0;
      if (!listNow || inLegend || direction != 0) {
        pending.push_back({reading.endOffset, std::move(lines), listNow, inLegend, direction});
      }
    }
  };
  // The readings of the slips that end on the page: listed, and its legend.
  // A page of one slip (each ends with its form feed, the factory way) gets
  // the card of the direction it was printed in.
  int cardDirection = 0;
  auto legendFor = [&](const PrinterPage& page) {
    std::vector<std::string> legend;
    int slipsOnPage = 0;
    cardDirection = 0;
    while (!pending.empty() && pending.front().endOffset <= page.endOffset) {
      PendingReading& r = pending.front();
      if (!r.listed) printLines(r.lines);
      if (r.inLegend) legend.insert(legend.end(), r.lines.begin(), r.lines.end());
      if (r.direction != 0) {
        cardDirection = r.direction;
        ++slipsOnPage;
      }
      pending.pop_front();
    }
    if (slipsOnPage != 1) cardDirection = 0;
    if (leftOut > 0) legend.push_back("... e altre " + std::to_string(leftOut) + " (vedi l'elenco)");
    legendLines = 0;
    leftOut = 0;
    for (const PendingReading& r : pending) legendLines += r.inLegend ? r.lines.size() : 0;
    return legend;
  };

  std::optional<Sheet> sheet;
  if (drawPages) sheet.emplace(interpreter.paper());
  int pagesWritten = 0;
  size_t glyphsOnPage = 0;
  size_t errorCount = 0;
  bool failed = false;
  auto drawAll = [&](const std::vector<PlacedGlyph>& glyphs) {
    if (sheet) {
      for (const PlacedGlyph& g : glyphs) sheet->draw(g);
    }
    glyphsOnPage += glyphs.size();
  };
  // The pages finished since the last call, then what is on the open page.
  auto drawWhatIsNew = [&] {
    for (const PrinterPage& page : interpreter.takePages()) {
      drawAll(page.glyphs);
      ++pagesWritten;
      if (sheet) {
        std::string name = pageName(prefix, pagesWritten), why;
        std::vector<std::string> legend = legendFor(page);
        if (cardDirection != 0) sheet->drawCard(factoryCardBoxes(cardDirection));
        if (sheet->writePage(name, why, legend)) {
          std::printf("%s: %zu caratteri\n", name.c_str(), glyphsOnPage);
        } else {
          std::fprintf(stderr, "marcatto-preview: %s: %s\n", name.c_str(), why.c_str());
          failed = true;
        }
        if (page.clipped > 0) {
          std::fprintf(
              stderr,
              "marcatto-preview: %s: %zu caratteri oltre il bordo destro della carta (%.1f pollici) non disegnati\n",
              name.c_str(), page.clipped, static_cast<double>(paper.width) / kEscpUnitsPerInchX);
        }
      }
      glyphsOnPage = 0;
    }
    drawAll(interpreter.takeOpenPageGlyphs());
    for (const StreamError& e : interpreter.takeErrors()) {
      reportStreamError(input, e);
      ++errorCount;
    }
  };
  std::vector<uint8_t> block(64 * 1024);
  size_t got;
  while ((got = file.read(block)) > 0) {
    // Read first: a slip that ends in this block has its legend ready when
    // its page is written.
    reader.feed(std::span(block).first(got));
    takeReadings(false);
    interpreter.feed(std::span(block).first(got));
    drawWhatIsNew();
  }
  if (file.failed()) {
    std::fprintf(stderr, "marcatto-preview: %s: errore di lettura\n", input.c_str());
    failed = true;
  }
  reader.finish();
  takeReadings(true);
  interpreter.finish();
  drawWhatIsNew();
  for (const PendingReading& r : pending) {
    if (!r.listed) printLines(r.lines);
  }

  if (pagesWritten == 0) std::fprintf(stderr, "marcatto-preview: %s: nessuna stampa\n", input.c_str());
  // Nothing to check is no success: an empty file, /dev/null, a few stray
  // bytes or a printout of no slip say so and end with 1.
  const bool noSlip = reader.slips() == 0;
  if (noSlip) std::fprintf(stderr, "marcatto-preview: %s: nessuna bolletta da leggere\n", input.c_str());
  tally.summary(false);
  return failed || noSlip || errorCount > 0 || !tally.allValid() ? 1 : 0;
}

// A file of what went down the serial slip printer's line: the listing only.
int listSerialLine(PreviewInput& file, const std::string& input, ReadingTally& tally) {
  SerialLineReader reader;
  std::vector<uint8_t> block(64 * 1024);
  size_t got;
  while ((got = file.read(block)) > 0) {
    reader.feed(std::span(block).first(got));
    for (const SlipReading& reading : reader.take()) printLines(tally.count(reading));
  }
  const bool readFailed = file.failed();
  if (readFailed) std::fprintf(stderr, "marcatto-preview: %s: errore di lettura\n", input.c_str());
  reader.finish();
  for (const SlipReading& reading : reader.take()) printLines(tally.count(reading));
  const bool noRecord = reader.records() == 0;
  if (noRecord) std::fprintf(stderr, "marcatto-preview: %s: nessun record da leggere\n", input.c_str());
  tally.summary(true);
  return readFailed || noRecord || !tally.allValid() ? 1 : 0;
}

// The serial line or the printer stream, told apart by the first bytes,
// which the reading then gets again: a pipe is read once.
int readFile(const std::string& input, const std::string& prefix, const EscpPaper& paper, bool drawPages, int waitMs,
             ReadingTally& tally) {
  std::string why;
  std::unique_ptr<PreviewInput> file = PreviewInput::open(input, waitMs, why);
  if (!file) {
    std::fprintf(stderr, "marcatto-preview: %s: %s\n", input.c_str(), why.c_str());
    return 1;
  }
  return looksLikeSerialLine(file->peek(2)) ? listSerialLine(*file, input, tally)
                                            : preview(*file, input, prefix, paper, drawPages, tally);
}

// The value of "--name VALUE" or "--name=VALUE" at argv[i]; false (and
// `usageStatus` set) when the option has no value or is another one.
bool optionValue(int argc, char** argv, int& i, std::string_view name, std::string_view& value, int& usageStatus) {
  const std::string_view arg = argv[i];
  if (arg.size() > name.size() && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  if (arg.size() == name.size() && i + 1 < argc) {
    value = argv[++i];
    return true;
  }
  usageStatus = arg.size() == name.size() ? usage((std::string(name) + " vuole un valore").c_str())
                                          : usage(("opzione sconosciuta " + std::string(arg)).c_str());
  return false;
}

int run(int argc, char** argv) {
  EscpPaper paper;
  bool drawPages = true;
  int waitSeconds = 10;
  ReadingTally tally;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("marcatto-preview %s\n", MARCATTO_VERSION);
      return 0;
    }
    std::string_view value;
    int usageStatus = 0;
    if (arg.starts_with("--estrazione")) {
      if (!optionValue(argc, argv, i, "--estrazione", value, usageStatus)) return usageStatus;
      std::string why;
      std::optional<WheelDraw> draw = parseWheelDraw(value, why);
      if (!draw) return usage(("--estrazione \"" + std::string(value) + "\": " + why).c_str());
      for (const WheelDraw& given : tally.draws) {
        if (given.wheel == draw->wheel) {
          return usage(
              ("--estrazione: la ruota di " + std::string(drawWheelName(draw->wheel)) + " e' data due volte").c_str());
        }
      }
      tally.draws.push_back(*draw);
      continue;
    }
    if (arg.starts_with("--attesa")) {
      if (!optionValue(argc, argv, i, "--attesa", value, usageStatus)) return usageStatus;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), waitSeconds);
      if (ec != std::errc() || end != value.data() + value.size() || waitSeconds < 0 || waitSeconds > 3600) {
        return usage(("--attesa " + std::string(value) + ": indicare i secondi, da 0 a 3600").c_str());
      }
      continue;
    }
    if (arg.starts_with("--page-length")) {
      if (!optionValue(argc, argv, i, "--page-length", value, usageStatus)) return usageStatus;
      if (!parsePageLength(value, paper.length)) {
        return usage(("--page-length " + std::string(value) + ": indicare i pollici, da 1 a 22").c_str());
      }
      continue;
    }
    if (arg == "--list-only") {
      drawPages = false;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') return usage(("opzione sconosciuta " + std::string(arg)).c_str());
    positional.emplace_back(arg);
  }
  if (positional.empty() || positional.size() > 2) return usage("indicare il file di stampa e al piu' un prefisso");
  const std::string& input = positional[0];
  // The draw check lists wins, not pages.
  if (!tally.draws.empty()) drawPages = false;
  // Standard input has no name to make a prefix of.
  const std::string prefix = positional.size() == 2                  ? positional[1]
                             : input == "-" || input == "/dev/stdin" ? std::string("stdin")
                                                                     : defaultPrefix(input);
  try {
    return readFile(input, prefix, paper, drawPages, waitSeconds * 1000, tally);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "marcatto-preview: %s: memoria insufficiente\n", input.c_str());
    return 1;
  }
}

}  // namespace
}  // namespace marcatto

int main(int argc, char** argv) { return marcatto::run(argc, argv); }
