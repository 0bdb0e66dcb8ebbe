// Any byte stream as printer input to the preview's model: every glyph stays
// on the paper, errors come in stream order, and the stream read in pieces
// (taking pages, open glyphs and errors as a drawing reader does) places
// the same glyphs on the same pages as the stream read whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "escp_interpreter.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void checkPage(const marcatto::PrinterPage& page, const marcatto::EscpPaper& paper, size_t size) {
  require(page.firstOffset <= size);
  for (const marcatto::PlacedGlyph& g : page.glyphs) {
    require(g.x >= 0 && g.x < paper.width);
    require(g.y >= -marcatto::kEscpBackFeedLimit && g.y < paper.length);
    require(g.byte > 0x20);
  }
}

}  // namespace

// Layout: two bytes of paper length and width (scaled over their whole
// range and beyond), one byte of piece size, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marcatto;
  if (size < 3) return 0;
  EscpPaper paper;
  paper.length = data[0] * 24;  // 0 .. 6120, around the limits
  paper.width = data[1] * 8;
  const size_t piece = 1 + data[2] % 61;
  std::span<const uint8_t> stream(data + 3, size - 3);

  InterpretedStream whole = interpretEscp(stream, paper);
  EscpInterpreter model(paper);
  const EscpPaper kept = model.paper();
  require(kept.length >= kEscpMinPageLength && kept.length <= kEscpMaxPageLength);
  require(kept.width >= kEscpEliteWidth && kept.width <= kEscpMaxPaperWidth);

  std::vector<std::vector<PlacedGlyph>> pieces(1);  // per page, the open one last
  std::vector<StreamError> errors;
  auto take = [&] {
    for (PrinterPage& page : model.takePages()) {
      checkPage(page, kept, stream.size());
      pieces.back().insert(pieces.back().end(), page.glyphs.begin(), page.glyphs.end());
      pieces.emplace_back();
    }
    std::vector<PlacedGlyph> open = model.takeOpenPageGlyphs();
    pieces.back().insert(pieces.back().end(), open.begin(), open.end());
    for (StreamError& e : model.takeErrors()) errors.push_back(std::move(e));
  };
  for (size_t at = 0; at < stream.size(); at += piece) {
    model.feed(stream.subspan(at, std::min(piece, stream.size() - at)));
    take();
  }
  model.finish();
  take();
  require(pieces.back().empty());  // finish closes a page that holds anything
  pieces.pop_back();

  require(pieces.size() == whole.pages.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    checkPage(whole.pages[i], kept, stream.size());
    require(pieces[i] == whole.pages[i].glyphs);
    if (i > 0) require(whole.pages[i].firstOffset >= whole.pages[i - 1].firstOffset);
  }
  require(errors.size() == whole.errors.size());
  for (size_t i = 0; i < errors.size(); ++i) {
    require(errors[i].offset == whole.errors[i].offset && errors[i].message == whole.errors[i].message);
    require(errors[i].offset <= stream.size());
    if (i > 0) require(errors[i].offset >= errors[i - 1].offset);
  }
  return 0;
}
