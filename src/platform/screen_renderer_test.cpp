/*
 * Runs the renderer's bytes through libvterm and compares what that terminal shows with the
 * console they came from. A test changes the console, then step() builds a frame, renders it,
 * checks the bytes and feeds them to a terminal whose cells and cursor are read back. The renderer
 * sends differences only, so its picture and the terminal must advance together: output dropped,
 * or fed to another terminal without invalidate(), spoils later comparisons. Colour and
 * DirectColour share one long sequence of frames; the monochrome and Linux console modes use
 * tables of attributes.
 */
#include "platform/screen_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"

namespace marcatto {
namespace {

// BIOS colours have blue in bit 0 and red in bit 2, ANSI colours the reverse, so the table swaps
// those two bits: BIOS 6 (binary 110, brown) becomes ANSI 3 (binary 011).
constexpr int kAnsiOfBios[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA card's colours, written out here apart from the renderer's table.
constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// An indexed colour fails here even if its palette entry looks the same, so this also proves that
// the direct form of SGR was sent. biosColour must be 0 to 15.
bool showsVga(const VTermColor& colour, int biosColour) {
  if (!VTERM_COLOR_IS_RGB(&colour)) return false;
  uint32_t rgb = uint32_t(colour.rgb.red) << 16 | uint32_t(colour.rgb.green) << 8 | colour.rgb.blue;
  return rgb == kVga[biosColour];
}

// An independent terminal: libvterm's screen, fed what the renderer sends.
class VirtualTerminal {
 public:
  // libvterm takes rows before columns. UTF-8 has to be on before the first feed, or a multi-byte
  // glyph would be read as several characters. The callbacks are installed before the reset so
  // that properties it sets are reported too.
  VirtualTerminal() : vt_(vterm_new(Console::kRows, Console::kColumns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &VirtualTerminal::onProperty;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~VirtualTerminal() { vterm_free(vt_); }
  // A copy would free the same VTerm twice, and libvterm holds pointers to this object and its
  // callbacks_, so it must also stay at one address.
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void feed(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }
  // Takes the console's coordinates, which start at 1 with the column first; libvterm's start at 0
  // with the row first. cursor() converts the other way.
  VTermScreenCell cell(int column, int row) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }
  std::pair<int, int> cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col + 1, pos.row + 1};
  }
  // Both hold the last value onProperty received; the initial values stand until a report arrives.
  bool cursorVisible = true;
  int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;

 private:
  // Static because libvterm calls it through a C function pointer; user is the this given at
  // registration. Returning 1 accepts the property.
  static int onProperty(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VirtualTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = value->number;
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

// No byte may reach the terminal as a control: only ESC among the C0
// controls, no DEL, and 0x80-0x9F only inside well-formed UTF-8.
std::string controlBytesIn(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<uint8_t>(out[i]);
    if ((b < 0x20 && b != 0x1B) || b == 0x7F) return "C0 byte " + std::to_string(b) + " at " + std::to_string(i);
    if (b < 0x80) continue;
    // The lead byte gives the length of the sequence. 0x80-0xBF can only continue one and
    // 0xC0/0xC1 would begin an overlong form, so these get 0 and are reported as stray.
    int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (length == 0) return "stray byte " + std::to_string(b) + " at " + std::to_string(i);
    for (int k = 1; k < length; ++k) {
      if (i + k >= out.size() || (static_cast<uint8_t>(out[i + k]) & 0xC0) != 0x80) {
        return "broken UTF-8 at " + std::to_string(i);
      }
    }
    // Steps over the continuation bytes, the loop's own ++i taking the last step: a three-byte
    // glyph at 10 adds 2 here and the scan resumes at 13.
    i += length - 1;
  }
  return {};
}

// Every SGR parameter the output uses.
std::vector<int> sgrParameters(const std::string& out) {
  std::vector<int> params;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != '\x1b' || out[i + 1] != '[') continue;
    // A sequence counts only if digits and semicolons run straight to an 'm'. Cursor moves end in
    // another letter, and ESC[?25l stops at the '?', so both are passed over.
    size_t end = out.find_first_not_of("0123456789;", i + 2);
    if (end == std::string::npos || out[end] != 'm') continue;
    std::string body = out.substr(i + 2, end - i - 2);
    // ESC[m means the same as ESC[0m.
    if (body.empty()) params.push_back(0);
    size_t start = 0;
    while (start <= body.size() && !body.empty()) {
      size_t semi = body.find(';', start);
      // For the last parameter semi is npos, and substr clips the huge count to the end of the
      // body. "0;93;44" yields 0, 93, 44. An empty parameter between semicolons would make stoi
      // throw.
      params.push_back(std::stoi(body.substr(start, semi - start)));
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
  }
  return params;
}

// The palette index libvterm reports for a foreground: BIOS 14 (yellow) is 8 + 3 = 11, which SGR
// 93 selects. Backgrounds have only three colour bits and use kAnsiOfBios directly.
int ansiIndexOf(int biosColour) { return biosColour < 8 ? kAnsiOfBios[biosColour] : 8 + kAnsiOfBios[biosColour - 8]; }

class ScreenRendererTest : public ::testing::Test {
 protected:
  // The frame borrows the console's cells rather than copying them; render() makes its own copy,
  // so a frame is built afresh for each step.
  Frame frame() const {
    Frame f;
    f.cells = console.screenCells();
    f.cursorColumn = console.cursorScreenColumn();
    f.cursorRow = console.cursorScreenRow();
    f.cursorShape = console.cursorShape();
    f.pointerVisible = pointerVisible;
    f.pointerColumn = pointerColumn;
    f.pointerRow = pointerRow;
    return f;
  }

  // Renders the console and feeds the bytes to the terminal; returns them.
  std::string step(VirtualTerminal& to) {
    std::string out;
    renderer.render(frame(), out);
    EXPECT_EQ(controlBytesIn(out), "");
    to.feed(out);
    return out;
  }
  std::string step() { return step(term); }

  // Every cell's glyph, colours and blink against the console (with the
  // pointer's cell inverted); the first mismatches in the message.
  void expectTerminalShowsConsole(const char* what, const VirtualTerminal& shown) {
    // Fits the Colour and DirectColour modes only, since it rejects bold and reverse.
    std::string mismatches;
    int count = 0;
    for (int row = 1; row <= Console::kRows; ++row) {
      for (int column = 1; column <= Console::kColumns; ++column) {
        uint8_t character = console.charAt(column, row);
        uint8_t attribute = console.attributeAt(column, row);
        // Flips the colour bits but leaves intensity (bit 3) and blink (bit 7) alone: 0x3E under
        // the pointer becomes 0x49.
        if (pointerVisible && column == pointerColumn && row == pointerRow) attribute ^= 0x77;
        VTermScreenCell c = shown.cell(column, row);
        // libvterm gives 0 for a cell that was erased and not written since, which looks like a
        // blank. Mapping the glyph back to its byte catches a wrong character as well as one
        // outside CP437.
        auto back = unicodeToCp437(c.chars[0] == 0 ? U' ' : c.chars[0]);
        uint8_t expectedGlyph = character == 0 ? ' ' : character;
        bool glyphOk = back && *back == expectedGlyph && c.width == 1;
        bool fgOk = direct ? showsVga(c.fg, attribute & 0x0F)
                           : VTERM_COLOR_IS_INDEXED(&c.fg) && c.fg.indexed.idx == ansiIndexOf(attribute & 0x0F);
        bool bgOk = direct ? showsVga(c.bg, (attribute >> 4) & 7)
                           : VTERM_COLOR_IS_INDEXED(&c.bg) && c.bg.indexed.idx == kAnsiOfBios[(attribute >> 4) & 7];
        // Brightness must come from the colour itself here, so a bold attribute is an error even
        // where the colour matches.
        bool blinkOk = c.attrs.blink == ((attribute & 0x80) != 0) && !c.attrs.bold && !c.attrs.reverse;
        if (glyphOk && fgOk && bgOk && blinkOk) continue;
        // Mismatches beyond the eighth are still counted but not described, which keeps a wholly
        // wrong screen readable.
        if (++count <= 8) {
          char line[160];
          std::snprintf(line, sizeof line, "  (%d,%d) byte 0x%02X attr 0x%02X: shown U+%04X fg %d bg %d blink %d\n",
                        column, row, character, attribute, static_cast<unsigned>(c.chars[0]), c.fg.indexed.idx,
                        c.bg.indexed.idx, c.attrs.blink);
          mismatches += line;
        }
      }
    }
    EXPECT_EQ(count, 0) << what << ": " << count << " cells differ\n" << mismatches;
  }

  void drawBox(int left, int top, int right, int bottom) {
    for (int column = left; column <= right; ++column) {
      for (int row = top; row <= bottom; ++row) console.putCell(column, row, ' ', 0x3E);
      console.putCell(column, top, 0xC4, 0x1E);
      console.putCell(column, bottom, 0xC4, 0x1E);
    }
    for (int row = top; row <= bottom; ++row) {
      console.putCell(left, row, 0xB3, 0x1E);
      console.putCell(right, row, 0xB3, 0x1E);
    }
    // The corners come last because the edge loops above also write these four cells. The shadow
    // below changes attributes only, keeping the characters under it, and needs a free column at
    // right + 1 and a free row at bottom + 1.
    console.putCell(left, top, 0xDA, 0x1E);
    console.putCell(right, top, 0xBF, 0x1E);
    console.putCell(left, bottom, 0xC0, 0x1E);
    console.putCell(right, bottom, 0xD9, 0x1E);
    for (int row = top + 1; row <= bottom + 1; ++row) console.putAttribute(right + 1, row, 0x07);
    for (int column = left + 1; column <= right + 1; ++column) console.putAttribute(column, bottom + 1, 0x07);
  }

  // Every kind of change, each checked cell by cell; sizes bound what a
  // small change may cost in this mode.
  void followTheConsoleThroughASequenceOfFrames(size_t fieldBytes, size_t pointerMoveBytes);

  Console console;
  ScreenRenderer renderer;
  // Has to be set along with the renderer's mode, as it chooses how expectTerminalShowsConsole
  // compares colours.
  bool direct = false;  // the renderer is in DirectColour mode
  VirtualTerminal term;
  bool pointerVisible = false;
  int pointerColumn = 1, pointerRow = 1;
};

// Every byte as a glyph and every attribute (i * 37 walks all 256), then
// a field, a box, the pointer and the cursor, each checked cell by cell.
void ScreenRendererTest::followTheConsoleThroughASequenceOfFrames(size_t fieldBytes, size_t pointerMoveBytes) {
  // The bytes include the control codes and DEL, which must arrive as glyphs. 2000 cells cover the
  // 256 combinations more than seven times.
  for (int i = 0; i < Console::kColumns * Console::kRows; ++i) {
    console.putCell(i % 80 + 1, i / 80 + 1, static_cast<uint8_t>(i % 256), static_cast<uint8_t>(i * 37 + 11));
  }
  console.setCursorShape(0);
  std::string full = step();
  expectTerminalShowsConsole("full screen", term);
  EXPECT_FALSE(term.cursorVisible);

  EXPECT_EQ(step(), "") << "nothing changed, nothing sent";

  for (int i = 0; i < 9; ++i) console.putCell(30 + i, 12, static_cast<uint8_t>('1' + i), 0x1E);
  std::string field = step();
  expectTerminalShowsConsole("one field", term);
  EXPECT_LT(field.size(), fieldBytes);

  // Changes a few columns apart on one row, and far apart.
  console.putCell(50, 3, 'A', 0x1E);
  console.putCell(52, 3, 'B', 0x1E);
  console.putCell(53, 3, 'C', 0x4F);
  console.putCell(79, 3, 'D', 0x4F);
  // The bottom right cell: writing it must not scroll the screen, and the renderer treats the
  // cursor column as unknown afterwards.
  console.putCell(80, 25, 'E', 0x70);
  step();
  expectTerminalShowsConsole("scattered cells", term);

  // Short unchanged gaps between changes, in the pen of the change before
  // them and in another one.
  for (int column = 1; column <= 12; ++column) console.putCell(column, 15, 'a', column <= 6 ? 0x1E : 0x2A);
  step();
  // Column 3 has the current pen, so reprinting its one byte beats a three-byte cursor move.
  // Column 7 between the changes at 6 and 8 has another pen, as have 9 and 10 before 11, so those
  // gaps are jumped.
  console.putCell(2, 15, 'b', 0x1E);
  console.putCell(4, 15, 'c', 0x1E);
  console.putCell(6, 15, 'd', 0x1E);
  console.putCell(8, 15, 'e', 0x1E);
  console.putCell(11, 15, 'f', 0x2A);
  step();
  expectTerminalShowsConsole("gaps", term);

  drawBox(10, 5, 40, 10);
  step();
  expectTerminalShowsConsole("box", term);

  pointerVisible = true;
  pointerColumn = 20;
  pointerRow = 7;
  step();
  expectTerminalShowsConsole("pointer shown", term);
  // Two cells change: column 20 gets its own colours back and column 21 is inverted.
  pointerColumn = 21;
  std::string moved = step();
  expectTerminalShowsConsole("pointer moved", term);
  EXPECT_LT(moved.size(), pointerMoveBytes);
  pointerVisible = false;
  step();
  expectTerminalShowsConsole("pointer hidden", term);

  console.moveCursor(5, 3);
  console.setCursorShape(2);
  step();
  EXPECT_TRUE(term.cursorVisible);
  EXPECT_EQ(term.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_EQ(term.cursor(), std::make_pair(5, 3));

  // Drawing elsewhere puts the cursor back where the console has it.
  console.putCell(70, 20, 'Z', 0x2F);
  console.setCursorShape(1);
  step();
  EXPECT_TRUE(term.cursorVisible);
  EXPECT_EQ(term.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_EQ(term.cursor(), std::make_pair(5, 3));
  expectTerminalShowsConsole("after cursor", term);

  console.setCursorShape(0);
  step();
  EXPECT_FALSE(term.cursorVisible);

  // A terminal showing anything else: invalidate repaints it whole.
  VirtualTerminal other;
  other.feed("\x1b[41mgarbage\x1b[5;5Hmore\x1b[0m");
  // The renderer's picture is of term, so without this it would find no difference and send
  // nothing to the other terminal.
  renderer.invalidate();
  std::string repaint = step(other);
  expectTerminalShowsConsole("repaint after invalidate", other);
  // rfind with position 0 can match only at the start, so this tests for a prefix: reset first,
  // then clear, so that the erased cells take the default background.
  EXPECT_EQ(repaint.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_GT(repaint.size(), 4000u);
}

TEST_F(ScreenRendererTest, TerminalFollowsTheConsoleThroughASequenceOfFrames) {
  // In this mode the field takes 27 bytes: 8 to place the cursor, 10 of SGR and 9 digits. The
  // pointer's move takes 25.
  followTheConsoleThroughASequenceOfFrames(60, 40);
}

// The same frames with the VGA colours themselves: every cell shows its RGB
// value, and a small change still sends only its own cells.
TEST_F(ScreenRendererTest, DirectColourShowsTheVgaColoursThroughTheSameFrames) {
  renderer.setMode(ScreenRenderer::Mode::DirectColour);
  direct = true;
  // Three components per colour make the SGRs longer: the field comes to 50 bytes and the
  // pointer's move to 72.
  followTheConsoleThroughASequenceOfFrames(90, 110);
}

TEST_F(ScreenRendererTest, MonochromeUsesOnlyIntensityUnderlineReverseAndBlink) {
  struct Case {
    uint8_t attribute;
    bool bold, underline, reverse, blink, blank;
  };
  const Case cases[] = {
      {0x07, false, false, false, false, false},  // normal
      {0x0F, true, false, false, false, false},   // intense
      {0x01, false, true, false, false, false},   // underline
      {0x09, true, true, false, false, false},    // intense underline
      {0x70, false, false, true, false, false},   // reverse
      {0xF0, false, false, true, true, false},    // blinking reverse
      {0x87, false, false, false, true, false},   // blinking
      {0x00, false, false, false, false, true},   // invisible
      {0x1E, true, false, false, false, false},   // a colour: plain, bit 3 bright
      {0x4C, true, false, false, false, false},
      {0x17, false, false, false, false, false},  // fg 7 on blue: not reverse
      {0x07, false, false, false, false, false},  // back to normal after all that
  };
  renderer.setMode(ScreenRenderer::Mode::Monochrome);
  console.setCursorShape(0);
  int column = 1;
  // The cases sit side by side, so their order tests the pen's transitions too: going from 0x0F to
  // 0x01 has to drop bold before underlining.
  for (const Case& c : cases) console.putCell(column++, 2, 'X', c.attribute);
  std::string out = step();
  // Flags may be cleared only by 0, so 22, 24, 25 and 27 fail here just as colours do.
  for (int p : sgrParameters(out)) EXPECT_TRUE(p == 0 || p == 1 || p == 4 || p == 5 || p == 7) << "SGR " << p;

  column = 1;
  for (const Case& c : cases) {
    VTermScreenCell cell = term.cell(column++, 2);
    SCOPED_TRACE(::testing::Message() << "attribute 0x" << std::hex << int(c.attribute));
    EXPECT_EQ(cell.chars[0], c.blank ? U' ' : U'X');
    EXPECT_EQ(bool(cell.attrs.bold), c.bold);
    EXPECT_EQ(cell.attrs.underline != 0, c.underline);
    EXPECT_EQ(bool(cell.attrs.reverse), c.reverse);
    EXPECT_EQ(bool(cell.attrs.blink), c.blink);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  }
}

TEST_F(ScreenRendererTest, LinuxConsoleShowsBrightAsBoldAndItsOwnCursorShapes) {
  struct Case {
    uint8_t attribute;
    int foreground, background;
    bool bold, blink;
  };
  // The colours are ANSI indexes without the bright offset: 0x9E has foreground 14, whose low bits
  // 6 map to 3 with bold carrying the brightness, and background 1, which maps to 4.
  const Case cases[] = {
      {0x0E, 3, 0, true, false},   // yellow: bold brown
      {0x9E, 3, 4, true, true},    // blinking yellow on blue: the console's bright background
      {0x47, 7, 1, false, false},  // light grey on red
      {0x08, 0, 0, true, false},   // dark grey: bold black
      {0x71, 4, 7, false, false},  // blue on light grey
  };
  renderer.setMode(ScreenRenderer::Mode::LinuxConsole);
  int column = 1;
  for (const Case& c : cases) console.putCell(column++, 4, 'Y', c.attribute);
  console.moveCursor(3, 3);
  console.setCursorShape(2);
  std::string out = step();
  for (int p : sgrParameters(out)) EXPECT_LT(p, 90) << "SGR " << p;
  // The shape is checked in the bytes: the console's own sequence must be there and DECSCUSR,
  // which ends in " q", must not. No cell shows a q that could confuse the search.
  EXPECT_NE(out.find("\x1b[?2c"), std::string::npos);
  EXPECT_EQ(out.find(" q"), std::string::npos);

  column = 1;
  for (const Case& c : cases) {
    VTermScreenCell cell = term.cell(column++, 4);
    SCOPED_TRACE(::testing::Message() << "attribute 0x" << std::hex << int(c.attribute));
    EXPECT_EQ(cell.fg.indexed.idx, c.foreground);
    EXPECT_EQ(cell.bg.indexed.idx, c.background);
    EXPECT_EQ(bool(cell.attrs.bold), c.bold);
    EXPECT_EQ(bool(cell.attrs.blink), c.blink);
  }
}

TEST_F(ScreenRendererTest, ModeChangeRepaintsEverything) {
  console.putCell(1, 1, 'A', 0x1F);
  step();
  // The cells stay the same, so a comparison alone would send nothing and leave the old colours
  // standing. In monochrome 0x1F is plain text with bit 3 set, hence bold on the default
  // background.
  renderer.setMode(ScreenRenderer::Mode::Monochrome);
  std::string out = step();
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);
  VTermScreenCell cell = term.cell(1, 1);
  EXPECT_EQ(cell.chars[0], U'A');
  EXPECT_TRUE(cell.attrs.bold);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
}

}  // namespace
}  // namespace marcatto
