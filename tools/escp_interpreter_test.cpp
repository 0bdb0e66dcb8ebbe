/*
 * Runs short printer streams through the model and compares the glyphs, page bounds, clipped
 * counts and errors that come back with values worked out by hand. The first tests read each
 * stream whole through interpretEscp; the later ones drive an EscpInterpreter piece by piece and
 * expect the result not to depend on the split. The interpreter keeps its position, modes and
 * half-read sequence between feeds, so each stream gets a new one. finish() has to come before the
 * last take, because it closes the open page and reports a sequence left open.
 */
#include "escp_interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace marcatto {
namespace {

using Bytes = std::vector<uint8_t>;
using Glyphs = std::vector<PlacedGlyph>;

// A plain literal turned into a string ends at its first zero byte, so a stream that holds NUL
// must come as a std::string built with its length.
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string describe(const Glyphs& glyphs) {
  std::ostringstream out;
  for (const PlacedGlyph& g : glyphs) {
    // The byte is printed as a number: as a uint8_t it would go out as a raw character, unreadable
    // above 0x7F.
    out << "(" << g.x << "," << g.y << " " << static_cast<int>(g.byte) << (g.emphasised ? " E" : "") << ") ";
  }
  return out.str();
}

// The cast keeps '\xDF' at 223 where char is signed, and lets it into the braces without a
// narrowing error.
PlacedGlyph at(int x, int y, char byte, bool emphasised = false) {
  return {x, y, static_cast<uint8_t>(byte), emphasised};
}

TEST(EscpInterpreter, PlacesCharactersByPitchMarginSpacingAndFeeds) {
  struct Case {
    const char* what;
    std::string stream;
    Glyphs expected;
  };
  // The literals are cut after some escapes because \x takes every hex digit that follows: "\x1BE"
  // would be one number, not ESC and E. With ESC SP 5 at 12 cpi each character moves the head 10 +
  // 5 = 15, the blank included, so B stands at 30 and C at 45. A margin of 2 columns set at 10 cpi
  // stays 24 after ESC M. ESC J 0x14 then ESC j 0x1E gives y = 20 - 30 = -10.
  const Case cases[] = {
      {"10 cpi after power-on", "AB", {at(0, 0, 'A'), at(12, 0, 'B')}},
      {"ESC M is 12 cpi", "\x1BMA B", {at(0, 0, 'A'), at(20, 0, 'B')}},
      {"ESC SP widens every following character",
       std::string("\x1BM\x1B \x05"
                   "A B\x1B \x00"
                   "C",
                   12),
       {at(0, 0, 'A'), at(30, 0, 'B'), at(45, 0, 'C')}},
      {"ESC l sets the margin in columns and moves there",
       "\x1BM\x1Bl\x03"
       "AB\rC",
       {at(30, 0, 'A'), at(40, 0, 'B'), at(30, 0, 'C')}},
      {"the margin keeps the pitch it was set in",
       "\x1Bl\x02\x1BM"
       "AB",
       {at(24, 0, 'A'), at(34, 0, 'B')}},
      {"LF goes 1/6 inch down and back to the margin",
       "\x1Bl\x01"
       "A\nB\n\nC",
       {at(12, 0, 'A'), at(12, 36, 'B'), at(12, 108, 'C')}},
      {"ESC J and ESC j move the paper only",
       "A\x1BJ\x14"
       "B\x1Bj\x1E"
       "C",
       {at(0, 0, 'A'), at(12, 20, 'B'), at(24, -10, 'C')}},
      {"emphasis is kept per glyph",
       "\x1B"
       "EA\x1B"
       "FB\x1B"
       "EC",
       {at(0, 0, 'A', true), at(12, 0, 'B'), at(24, 0, 'C', true)}},
      {"ESC @ resets pitch, margin, spacing and emphasis",
       "\x1BM\x1Bl\x02\x1B \x04\x1B"
       "E\x1B@AB",
       {at(0, 0, 'A'), at(12, 0, 'B')}},
      {"bytes above 0x7F are glyphs", "\x1BM\xDF \xDF\x80", {at(0, 0, '\xDF'), at(20, 0, '\xDF'), at(30, 0, '\x80')}},
  };
  for (const Case& c : cases) {
    Bytes stream = bytes(c.stream);
    InterpretedStream result = interpretEscp(stream);
    EXPECT_TRUE(result.errors.empty()) << c.what;
    // Stops the test here when there is no page, since pages[0] is read next.
    ASSERT_EQ(result.pages.size(), 1u) << c.what;
    EXPECT_EQ(result.pages[0].glyphs, c.expected) << c.what << ": got " << describe(result.pages[0].glyphs);
  }
}

TEST(EscpInterpreter, FormFeedEndsThePage) {
  Bytes stream = bytes(
      "\x1B"
      "9\x1Bl\x01"
      "A\nB\f\x1B"
      "8C\f\fD");
  InterpretedStream result = interpretEscp(stream);
  EXPECT_TRUE(result.errors.empty());
  ASSERT_EQ(result.pages.size(), 4u);
  EXPECT_EQ(result.pages[0].glyphs, (Glyphs{at(12, 0, 'A'), at(12, 36, 'B')}));
  EXPECT_EQ(result.pages[0].paperOutDetector, true);
  EXPECT_EQ(result.pages[1].glyphs, (Glyphs{at(12, 0, 'C')}));  // the top of the new page, at the margin
  EXPECT_EQ(result.pages[1].paperOutDetector, false);
  // The form feed is byte 8: it belongs to the page it ends, and the next page starts at byte 9.
  EXPECT_EQ(result.pages[1].firstOffset, 9u);
  EXPECT_EQ(result.pages[0].endOffset, 9u);
  // This page is closed by finish, with no byte being read: one past the offset would be 16, so
  // the end is held to the 15 bytes fed.
  EXPECT_EQ(result.pages[3].endOffset, stream.size()) << "the last page ends with the stream";
  EXPECT_TRUE(result.pages[2].glyphs.empty());  // a blank sheet is still ejected
  // The detector setting belongs to the page where the sequence was seen, so the ESC 8 of the page
  // before is not carried over, while the margin is.
  EXPECT_FALSE(result.pages[2].paperOutDetector.has_value());
  EXPECT_EQ(result.pages[3].glyphs, (Glyphs{at(12, 0, 'D')}));

  // Nothing after the last form feed: no further page.
  EXPECT_EQ(interpretEscp(bytes("A\f")).pages.size(), 1u);
  // Blanks, CR and LF move the head but place nothing, so finish has no page to close.
  EXPECT_EQ(interpretEscp(bytes("A\f  \r\n")).pages.size(), 1u);
  EXPECT_TRUE(interpretEscp(Bytes{}).pages.empty());
}

TEST(EscpInterpreter, APageEndsWhenThePaperPassesThePageLength) {
  const EscpPaper inch{.length = kEscpUnitsPerInchY};  // six line feeds
  struct Case {
    const char* what;
    std::string stream;
    std::vector<Glyphs> pages;
  };
  // A feed is taken off one page length (216) at a time. ESC J 0xD0 puts B at 208, and the line
  // feed reaches 244, which is 28 on the next page. ESC J 0xFF gives 255 - 216 = 39 with x still
  // 12. Thirteen line feeds are 468 = 2 * 216 + 36, so one page in between stays blank. In the
  // last row five line feeds and ESC j 0xFF give 180 - 255 = -75.
  const Case cases[] = {
      {"six line feeds fill the page", "A\n\n\n\n\n\nB", {{at(0, 0, 'A')}, {at(0, 0, 'B')}}},
      {"the rest of a feed goes on on the next page",
       "A\x1BJ\xD0"
       "B\nC",
       {{at(0, 0, 'A'), at(12, 208, 'B')}, {at(0, 28, 'C')}}},
      {"ESC J leaves the head where it was",
       "A\x1BJ\xFF"
       "B",
       {{at(0, 0, 'A')}, {at(12, 39, 'B')}}},
      {"a feed past a whole page leaves a blank one",
       "A\n\n\n\n\n\n\n\n\n\n\n\n\nB",
       {{at(0, 0, 'A')}, {}, {at(0, 36, 'B')}}},
      {"a form feed starts the length again", "A\n\n\n\f\n\n\n\nB", {{at(0, 0, 'A')}, {at(0, 144, 'B')}}},
      {"a backward feed does not end a page",
       "\n\n\n\n\n\x1Bj\xFF"
       "A\n\nB",
       {{at(0, -75, 'A'), at(0, -3, 'B')}}},
  };
  for (const Case& c : cases) {
    InterpretedStream result = interpretEscp(bytes(c.stream), inch);
    EXPECT_TRUE(result.errors.empty()) << c.what;
    // The loop below indexes both lists by the same page number, so the counts must agree first.
    ASSERT_EQ(result.pages.size(), c.pages.size()) << c.what;
    for (size_t p = 0; p < c.pages.size(); ++p) {
      EXPECT_EQ(result.pages[p].glyphs, c.pages[p])
          << c.what << ", page " << p << ": got " << describe(result.pages[p].glyphs);
    }
  }
  // The next page starts with the byte after the feed that ended the page.
  EXPECT_EQ(interpretEscp(bytes("A\x1BJ\xFF"
                                "B"),
                          inch)
                .pages.at(1)
                .firstOffset,
            4u);
  // The default is 12 inches of continuous form: 72 line feeds.
  EXPECT_EQ(interpretEscp(bytes("A" + std::string(71, '\n') + "B")).pages.size(), 1u);
  // Reaching the length is enough to end the page: 72 * 36 = 2592 = 12 * 216, while 71 line feeds
  // stop at 2556.
  EXPECT_EQ(interpretEscp(bytes("A" + std::string(72, '\n') + "B")).pages.size(), 2u);
}

TEST(EscpInterpreter, PositionsStayOnTheSheetWhateverTheStream) {
  // Past the right edge a character is counted and not placed; the head
  // comes back with CR.
  const EscpPaper narrow{.length = 12 * kEscpUnitsPerInchY, .width = 40};
  // At 12 cpi on paper 40 wide the cells start at 0, 10, 20 and 30; a fifth would start at 40, the
  // edge itself, and is clipped.
  InterpretedStream result = interpretEscp(bytes("\x1BMABCDEF\rG\f\x1BMABCDEFGH"), narrow);
  ASSERT_EQ(result.pages.size(), 2u);
  EXPECT_EQ(result.pages[0].glyphs,
            (Glyphs{at(0, 0, 'A'), at(10, 0, 'B'), at(20, 0, 'C'), at(30, 0, 'D'), at(0, 0, 'G')}));
  EXPECT_EQ(result.pages[0].clipped, 2u);
  // E to H; the count starts again on each page, so the two clipped before the form feed are not
  // in it.
  EXPECT_EQ(result.pages[1].clipped, 4u);

  // A line widened by ESC SP 255 on 13.6-inch paper: seven characters fit.
  std::string wide = "\x1B \xFF" + std::string(100000, 'A');
  result = interpretEscp(bytes(wide));
  ASSERT_EQ(result.pages.size(), 1u);
  // Each character advances 12 + 255 = 267: the seventh starts at 6 * 267 = 1602, inside the 1632
  // of the paper, and the eighth would start at 1869.
  EXPECT_EQ(result.pages[0].glyphs.size(), 7u);
  EXPECT_EQ(result.pages[0].glyphs.back().x, 6 * 267);
  EXPECT_EQ(result.pages[0].clipped, 100000u - 7u);

  // A page of characters that are all past the edge is still a page.
  EXPECT_EQ(interpretEscp(bytes("\x1Bl\xFF"
                                "A"))
                .pages.at(0)
                .clipped,
            1u);

  // Backward feeds stop 2 inches above the page's first print line.
  std::string back;
  for (int i = 0; i < 1000; ++i) back += "\x1Bj\xFF";
  result = interpretEscp(bytes(back + "A\x1BJ\x10"
                                      "B"));
  // The second ESC j already meets the limit of -432 and the other 998 change nothing, so ESC J
  // 0x10 then gives -416.
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_EQ(result.pages[0].glyphs, (Glyphs{at(0, -432, 'A'), at(12, -416, 'B')}));
}

TEST(EscpInterpreter, ReportsWhatItDoesNotKnowWithItsOffset) {
  struct Case {
    const char* what;
    std::string stream;
    std::vector<size_t> offsets;
    Glyphs expected;
  };
  // An unknown code does not move the head: B follows A at 12 as if nothing stood between. An
  // unknown escape takes its command byte with it, so after ESC x the text is "1C". In ESC ESC the
  // error is for the first, at offset 0, and the second opens ESC E, hence the emphasised A.
  const Case cases[] = {
      {"a control code",
       "A\x07"
       "B",
       {1},
       {at(0, 0, 'A'), at(12, 0, 'B')}},
      {"DEL and NUL side by side: one run",
       std::string("A\x7F\x00"
                   "B",
                   4),
       {1},
       {at(0, 0, 'A'), at(12, 0, 'B')}},
      {"an unknown escape; what follows is text",
       "AB\x1Bx1C",
       {2},
       {at(0, 0, 'A'), at(12, 0, 'B'), at(24, 0, '1'), at(36, 0, 'C')}},
      {"ESC ESC",
       "\x1B\x1B"
       "EA",
       {0},
       {at(0, 0, 'A', true)}},
      {"an argument cut short", "A\x1BJ", {1}, {at(0, 0, 'A')}},
      {"a lone ESC at the end", "AB\x1B", {2}, {at(0, 0, 'A'), at(12, 0, 'B')}},
  };
  for (const Case& c : cases) {
    InterpretedStream result = interpretEscp(bytes(c.stream));
    std::vector<size_t> offsets;
    for (const StreamError& e : result.errors) {
      offsets.push_back(e.offset);
      EXPECT_FALSE(e.message.empty()) << c.what;
    }
    EXPECT_EQ(offsets, c.offsets) << c.what;
    ASSERT_EQ(result.pages.size(), 1u) << c.what;
    EXPECT_EQ(result.pages[0].glyphs, c.expected) << c.what << ": got " << describe(result.pages[0].glyphs);
  }
  InterpretedStream named = interpretEscp(bytes("\x1Bq"));
  ASSERT_EQ(named.errors.size(), 1u);
  // The message names the command byte in hex; 0x71 is 'q'.
  EXPECT_NE(named.errors[0].message.find("0x71"), std::string::npos) << named.errors[0].message;
}

// A file of zero bytes used to give one English line a byte: a run is one
// error with its length and its codes, in whatever pieces it is fed.
TEST(EscpInterpreter, ARunOfUnknownCodesIsOneErrorHoweverFed) {
  // A is byte 0, the run takes 1 to 1002 (1000 NUL, 0x07, DEL), B is 1003, the lone 0x07 is 1004
  // and ESC is 1005.
  const Bytes stream = bytes("A" + std::string(1000, '\0') +
                             "\x07\x7F"
                             "B\x07\x1Bq");
  struct Expected {
    size_t offset, length;
    const char* message;
  };
  // The codes of a run are listed once each in ascending order, with DEL last, however often they
  // occur.
  const Expected expected[] = {{1, 1002, "1002 codici di controllo sconosciuti di seguito (0x00 0x07 0x7F)"},
                               {1004, 1, "codice di controllo sconosciuto 0x07"},
                               {1005, 1, "sequenza sconosciuta ESC 0x71 ('q')"}};
  // Pieces of one byte make a take fall after each byte of the run, which must be held back until
  // B shows that it has ended. Otherwise it would come out as many errors.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{1000}, stream.size()}) {
    EscpInterpreter interpreter;
    std::vector<StreamError> errors;
    for (size_t at = 0; at < stream.size(); at += piece) {
      interpreter.feed(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
      for (StreamError& e : interpreter.takeErrors()) errors.push_back(std::move(e));
    }
    interpreter.finish();
    for (StreamError& e : interpreter.takeErrors()) errors.push_back(std::move(e));
    ASSERT_EQ(errors.size(), std::size(expected)) << "pieces of " << piece;
    for (size_t i = 0; i < errors.size(); ++i) {
      EXPECT_EQ(errors[i].offset, expected[i].offset) << "pieces of " << piece;
      EXPECT_EQ(errors[i].length, expected[i].length) << "pieces of " << piece;
      EXPECT_EQ(errors[i].message, expected[i].message) << "pieces of " << piece;
    }
  }
}

TEST(EscpInterpreter, ReadsAStreamSplitAnywhereAsTheWhole) {
  // The 0x07 after ESC SP and the 0x0B after ESC J are arguments, not unknown codes, and must stay
  // so when the split falls just before them. The three errors are the 0x07 after the line feed,
  // ESC q, and the ESC J that the end cuts short.
  const Bytes stream = bytes(
      "\x1B@\x1BM\x1B"
      "E\x1Bl\x02\x1Bj\x05\x1B"
      "9AB\x1B \x07"
      "C\n\x07\x1BJ\x0B"
      "D\x1B"
      "FE\r\f\x1Bq\xDF\x1BJ");
  InterpretedStream whole = interpretEscp(stream);
  ASSERT_EQ(whole.pages.size(), 2u);
  ASSERT_EQ(whole.errors.size(), 3u);

  // From 1 to size - 1, so neither part is empty and each boundary between two bytes is tried
  // once.
  for (size_t split = 1; split < stream.size(); ++split) {
    EscpInterpreter interpreter;
    interpreter.feed(std::span(stream).first(split));
    // Pages are handed over once, so the two takes join without repeats: the first page comes from
    // this one only when the form feed is already in the first part.
    std::vector<PrinterPage> pages = interpreter.takePages();
    interpreter.feed(std::span(stream).subspan(split));
    interpreter.finish();
    for (PrinterPage& page : interpreter.takePages()) pages.push_back(std::move(page));
    ASSERT_EQ(pages.size(), whole.pages.size()) << "split at " << split;
    for (size_t p = 0; p < pages.size(); ++p) {
      EXPECT_EQ(pages[p].glyphs, whole.pages[p].glyphs) << "split at " << split << ", page " << p;
      EXPECT_EQ(pages[p].firstOffset, whole.pages[p].firstOffset) << "split at " << split;
      EXPECT_EQ(pages[p].endOffset, whole.pages[p].endOffset) << "split at " << split;
    }
    // No errors were taken on the way, so errors() still holds those of both parts.
    ASSERT_EQ(interpreter.errors().size(), whole.errors.size()) << "split at " << split;
    for (size_t e = 0; e < whole.errors.size(); ++e) {
      EXPECT_EQ(interpreter.errors()[e].offset, whole.errors[e].offset) << "split at " << split;
    }
  }
}

// A reader that takes the open page's glyphs and the errors after every
// feed gets the same pages, glyph for glyph, as one that takes them at the end.
TEST(EscpInterpreter, TakingAsItGoesGivesTheSamePagesAndErrors) {
  const EscpPaper inch{.length = kEscpUnitsPerInchY, .width = 40};
  const Bytes stream = bytes(
      "\x1BM"
      "AB\x07"
      "C\n\x1BJ\xF0"
      "DEFGHI\n\x1Bq"
      "E\fF\x1B");
  InterpretedStream whole = interpretEscp(stream, inch);
  // The first page ends in ESC J 0xF0 (36 + 240 = 276, past 216), the second at the form feed, the
  // third at finish.
  ASSERT_EQ(whole.pages.size(), 3u);

  EscpInterpreter interpreter(inch);
  // The last list is the page still open; each finished page closes it and adds an empty one.
  std::vector<Glyphs> pages(1);
  std::vector<size_t> clipped, errorOffsets;
  auto take = [&] {
    // Finished pages go first: the open glyphs belong to the page after them and would otherwise
    // land in the list of an earlier one.
    for (PrinterPage& page : interpreter.takePages()) {
      pages.back().insert(pages.back().end(), page.glyphs.begin(), page.glyphs.end());
      // Clipped characters are not in the open glyphs; their count comes with the finished page.
      clipped.push_back(page.clipped);
      pages.emplace_back();
    }
    Glyphs open = interpreter.takeOpenPageGlyphs();
    pages.back().insert(pages.back().end(), open.begin(), open.end());
    for (const StreamError& e : interpreter.takeErrors()) errorOffsets.push_back(e.offset);
    EXPECT_TRUE(interpreter.errors().empty());
  };
  for (uint8_t byte : stream) {
    // The span points at the loop's own copy of the byte, valid for this call; the interpreter
    // keeps values, not the span.
    interpreter.feed(std::span(&byte, 1));
    take();
  }
  // The glyph F has already been taken, yet its page must still be closed: the model counts placed
  // glyphs apart from the list it hands over.
  interpreter.finish();
  take();
  pages.pop_back();  // the page opened after the last one finished
  ASSERT_EQ(pages.size(), whole.pages.size());
  for (size_t p = 0; p < pages.size(); ++p) {
    EXPECT_EQ(pages[p], whole.pages[p].glyphs) << "page " << p << ": got " << describe(pages[p]);
    EXPECT_EQ(clipped[p], whole.pages[p].clipped) << "page " << p;
  }
  std::vector<size_t> wholeOffsets;
  for (const StreamError& e : whole.errors) wholeOffsets.push_back(e.offset);
  EXPECT_EQ(errorOffsets, wholeOffsets);
  // The 0x07, the ESC of ESC q, and the last ESC, which is reported by finish and so arrives with
  // the last take.
  EXPECT_EQ(errorOffsets, (std::vector<size_t>{4, 17, 22}));
}

}  // namespace
}  // namespace marcatto
