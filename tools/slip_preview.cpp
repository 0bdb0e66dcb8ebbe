// marcatto-preview <printer-file> [out-prefix]
//
// Shows what a dot-matrix printer would put on the cards for a printer byte
// stream (a printer port mapped to a file): one PNG per page, <prefix>-001.png
// and on, the glyphs drawn as a 9-pin head strikes them on a card-coloured
// ground, with faint lines through the page's print origin. Operators check
// the calibration with it without wasting cards. Codes the printer model
// does not know are listed on stderr with their byte offsets; the exit
// status is then 1. The default prefix is the printer file's name without
// its extension.
#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "escp_interpreter.h"

namespace marcatto {
namespace {

// 240 pixels per inch: 2 per 1/120 inch across, 10/9 per 1/216 inch down.
constexpr int kPixelsPerInch = 240;
int pixelX(int x) { return x * kPixelsPerInch / kEscpUnitsPerInchX; }
int pixelY(int y) { return (y * kPixelsPerInch + (y >= 0 ? kEscpUnitsPerInchY / 2 : -kEscpUnitsPerInchY / 2)) /
                           kEscpUnitsPerInchY; }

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

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kCard{250, 236, 214};
constexpr Rgb kInk{32, 30, 72};
constexpr Rgb kGuide{228, 206, 184};
constexpr int kBorderPixels = kPixelsPerInch / 4;

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), rgb_(static_cast<size_t>(width) * height * 3) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) set(x, y, kCard);
    }
  }
  void set(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
  }
  void fill(int x, int y, int w, int h, Rgb colour) {
    for (int j = y; j < y + h; ++j) {
      for (int i = x; i < x + w; ++i) set(i, j, colour);
    }
  }
  int width() const { return width_; }
  int height() const { return height_; }
  const uint8_t* data() const { return rgb_.data(); }

 private:
  int width_;
  int height_;
  std::vector<uint8_t> rgb_;
};

// (left, top) is the glyph's cell corner in pixels. Emphasised printing
// strikes every dot twice, a little to the right: the dots come out wider.
void drawGlyph(Canvas& canvas, int left, int top, const PlacedGlyph& glyph) {
  const int cellWidth = pixelX(kCellUnits);
  const int dotWidth = kDotPixelsX - 1 + (glyph.emphasised ? 1 : 0);
  if (glyph.byte == kMark) {
    canvas.fill(left, top, cellWidth, pixelY(4 * kDotRowUnits), kInk);
    return;
  }
  if (glyph.byte < 0x20 || glyph.byte > 0x7E) {
    // A character outside the built-in font: its cell is outlined.
    const int height = pixelY(kGlyphRows * kDotRowUnits);
    canvas.fill(left + 1, top, cellWidth - 4, 1, kInk);
    canvas.fill(left + 1, top + height - 1, cellWidth - 4, 1, kInk);
    canvas.fill(left + 1, top, 1, height, kInk);
    canvas.fill(left + cellWidth - 4, top, 1, height, kInk);
    return;
  }
  const auto& columns = kFont[glyph.byte - 0x20];
  for (int column = 0; column < kGlyphColumns; ++column) {
    for (int row = 0; row < kGlyphRows; ++row) {
      if (!(columns[column] >> row & 1)) continue;
      int y = top + pixelY(row * kDotRowUnits);
      canvas.fill(left + 2 + column * kDotPixelsX, y, dotWidth, pixelY(kDotRowUnits) - 1, kInk);
    }
  }
}

// The page spans its print origin and every glyph, with a border round it.
Canvas renderPage(const PrinterPage& page) {
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (const PlacedGlyph& g : page.glyphs) {
    minX = std::min(minX, g.x);
    minY = std::min(minY, g.y);
    maxX = std::max(maxX, g.x + kCellUnits);
    maxY = std::max(maxY, g.y + kGlyphUnitsHigh);
  }
  const int originX = kBorderPixels - pixelX(minX);
  const int originY = kBorderPixels - pixelY(minY);
  Canvas canvas(pixelX(maxX - minX) + 2 * kBorderPixels, pixelY(maxY - minY) + 2 * kBorderPixels);
  canvas.fill(originX, 0, 1, canvas.height(), kGuide);
  canvas.fill(0, originY, canvas.width(), 1, kGuide);
  for (const PlacedGlyph& g : page.glyphs) drawGlyph(canvas, originX + pixelX(g.x), originY + pixelY(g.y), g);
  return canvas;
}

bool writePng(const Canvas& canvas, const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(canvas.width());
  image.height = static_cast<png_uint_32>(canvas.height());
  image.format = PNG_FORMAT_RGB;
  bool written = png_image_write_to_file(&image, path.c_str(), 0, canvas.data(), 0, nullptr) != 0;
  if (!written) std::fprintf(stderr, "marcatto-preview: %s: %s\n", path.c_str(), image.message);
  png_image_free(&image);
  return written;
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

int run(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: marcatto-preview <printer-file> [out-prefix]\n");
    return 2;
  }
  const std::string input = argv[1];
  const std::string prefix = argc == 3 ? argv[2] : defaultPrefix(input);
  std::FILE* file = std::fopen(input.c_str(), "rb");
  if (!file) {
    std::fprintf(stderr, "marcatto-preview: %s: %s\n", input.c_str(), std::strerror(errno));
    return 1;
  }

  EscpInterpreter interpreter;
  int pagesWritten = 0;
  bool failed = false;
  auto writePages = [&] {
    for (const PrinterPage& page : interpreter.takePages()) {
      std::string name = pageName(prefix, ++pagesWritten);
      if (writePng(renderPage(page), name)) {
        std::printf("%s: %zu glyphs\n", name.c_str(), page.glyphs.size());
      } else {
        failed = true;
      }
    }
  };
  std::vector<uint8_t> block(64 * 1024);
  size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
    interpreter.feed(std::span(block).first(got));
    writePages();
  }
  const bool readFailed = std::ferror(file) != 0;
  std::fclose(file);
  if (readFailed) {
    std::fprintf(stderr, "marcatto-preview: %s: read error\n", input.c_str());
    failed = true;
  }
  interpreter.finish();
  writePages();

  for (const StreamError& e : interpreter.errors()) {
    std::fprintf(stderr, "%s: offset %zu: %s\n", input.c_str(), e.offset, e.message.c_str());
  }
  if (pagesWritten == 0) std::fprintf(stderr, "marcatto-preview: %s: nothing printed\n", input.c_str());
  return failed || !interpreter.errors().empty() ? 1 : 0;
}

}  // namespace
}  // namespace marcatto

int main(int argc, char** argv) { return marcatto::run(argc, argv); }
