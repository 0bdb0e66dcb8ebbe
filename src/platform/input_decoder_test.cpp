/*
 * Checks InputDecoder by running byte strings through a fresh decoder and comparing the complete
 * event list with the expected one. One table is fed at a single instant, whole and then split in
 * different ways, so any state lost between two feed calls shows up as a changed list. A second
 * table gives its bytes times, to test what happens on either side of the escape delay. The
 * remaining tests derive the Alt letter codes from the keyboard rows and query the deadline
 * directly. The test clock is just a number passed in, so nothing here sleeps.
 */
#include "platform/input_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_bytes.h"

namespace marcatto {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InputEvent; inside the unnamed namespace below it would not be found, and a failed comparison
// would show the events as raw bytes.
void PrintTo(const InputEvent& e, std::ostream* os) {
  if (e.kind == InputEvent::Kind::Key) {
    *os << "key " << e.key;
  } else {
    *os << "mouse buttons " << e.buttons << " at " << e.column << "," << e.row;
  }
}

namespace {

// The timed cases are written around this value: their steps at 49 and 50 ms fall just before and
// exactly on the deadline. Changing it means reworking them.
constexpr int kDelay = 50;
// The times in the timed cases are offsets from this instant.
constexpr uint64_t kStart = 1000;

InputEvent key(int code) { return InputEvent::keyEvent(code); }
// The buttons are a bit set: 1 is left, 2 right and 4 middle, so 3 means left and right held
// together.
InputEvent mouse(uint16_t buttons, int column, int row) { return InputEvent::mouseEvent(buttons, column, row); }

// The span borrows the view's characters, which must outlive the feed call. Its length comes from
// the view, so a NUL inside the data does not end it.
std::span<const uint8_t> asBytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Feeds the chunks at one time, then lets the escape delay run out.
std::vector<InputEvent> decodeChunks(const std::vector<std::string_view>& chunks) {
  // A new decoder for each call keeps held buttons and half-read characters of one run out of the
  // next.
  InputDecoder decoder(kDelay);
  std::vector<InputEvent> out;
  // All chunks carry the same time because feed() ticks first: with a later time, a sequence cut
  // between two chunks could expire there and the split would change the result.
  for (std::string_view chunk : chunks) decoder.feed(asBytes(chunk), kStart, out);
  // This is the first instant at which a sequence begun at kStart has expired. A lone ESC becomes
  // key 27 here, while an unfinished CSI is dropped without an event.
  decoder.tick(kStart + kDelay, out);
  return out;
}

struct Case {
  const char* what;
  // A std::string made from a plain literal stops at the first NUL, so a case containing one must
  // give the length, as the Ctrl+@ case does.
  std::string bytes;
  // The complete list in order; an empty one asserts that the bytes produce nothing at all.
  std::vector<InputEvent> events;
};

// Codes above 255 are 256 plus the scan code. For ESC [ 1;5A the modifier is 5 - 1 = 4, Ctrl, and
// Ctrl+Up is scan code 141, so 397 is expected. In the X10 report " *%" the bytes 32, 42 and 37
// less 32 give button 0, column 10, row 5. Some literals are broken in two because a \x escape
// swallows every hex digit that follows: "\x1b" directly before a 1 would be read as a single,
// longer escape.
const Case kCases[] = {
    // Plain keys and controls as a raw-mode terminal sends them.
    {"printable", "aZ~ 5", {key('a'), key('Z'), key('~'), key(' '), key('5')}},
    {"Enter, Ctrl+J, Tab", "\r\n\t", {key(13), key(10), key(9)}},
    {"Backspace both ways", "\x7f\x08", {key(8), key(8)}},
    {"Ctrl+letters", "\x01\x0e\x0f\x1a", {key(1), key(14), key(15), key(26)}},
    {"NUL is Ctrl+@", std::string("\0", 1), {key(259)}},

    // xterm.
    {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {key(328), key(336), key(333), key(331)}},
    {"xterm Home End", "\x1b[H\x1b[F", {key(327), key(335)}},
    {"application cursor keys", "\x1bOA\x1bOD\x1bOH\x1bOF", {key(328), key(331), key(327), key(335)}},
    {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {key(315), key(316), key(317), key(318)}},
    {"xterm F5-F12",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {key(319), key(320), key(321), key(322), key(323), key(324), key(389), key(390)}},
    {"xterm editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {key(338), key(339), key(329), key(337)}},
    // The PC keyboard's own codes: Shift/Ctrl/Alt+F1 are 84/94/104, Ctrl+Up 141,
    // Alt+Home 151, Ctrl+Del 147, Ctrl/Alt+F12 138/140; Shift leaves a cursor key plain.
    {"modified keys give the keyboard's codes",
     "\x1b[1;5A\x1b[1;2P\x1b[1;3H\x1b[3;5~\x1b[15;2~\x1b[1;6S\x1bO2Q\x1b[21;3~\x1b[24;5~\x1b[24;7~\x1b[1;2A",
     {key(397), key(340), key(407), key(403), key(344), key(353), key(341), key(369), key(394), key(396), key(328)}},
    {"Shift+Tab", "\x1b[Z", {key(271)}},
    {"application keypad",
     "\x1bOM\x1bOp\x1bOy\x1bOk\x1bOn\x1bOo",
     {key(13), key('0'), key('9'), key('+'), key('.'), key('/')}},

    // tmux and screen.
    {"tmux Home End", "\x1b[1~\x1b[4~", {key(327), key(335)}},
    {"tmux F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {key(315), key(316), key(317), key(318)}},

    // Linux console.
    {"Linux F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {key(315), key(316), key(317), key(318), key(319)}},
    {"Linux keypad 5 is no key", "\x1b[G", {}},
    {"Linux unknown function key", "\x1b[[Zx", {key('x')}},

    // rxvt.
    {"rxvt Home End", "\x1b[7~\x1b[8~", {key(327), key(335)}},
    {"rxvt modified keys",
     "\x1b[2$\x1b[5^\x1b[3@\x1b[a\x1bOd\x1b[17^",
     {key(338), key(388), key(403), key(328), key(371), key(355)}},

    // Alt as ESC prefix.
    {"Alt letters either case",
     "\x1bs\x1bS\x1br\x1bx\x1bv\x1bq",
     {key(287), key(287), key(275), key(301), key(303), key(272)}},
    {"Alt+O and Alt+P lower case", "\x1bo\x1bp", {key(280), key(281)}},
    {"Alt+Shift+O alone", "\x1bO", {key(280)}},
    {"Alt+Shift+P alone", "\x1bP", {key(281)}},
    {"Alt+digits, minus, equals",
     "\x1b"
     "1\x1b"
     "9\x1b"
     "0\x1b-\x1b=",
     {key(376), key(384), key(385), key(386), key(387)}},
    {"Alt+punctuation is no key", "\x1b,\x1b x", {key('x')}},
    {"lone ESC", "\x1b", {key(27)}},
    {"ESC ESC", "\x1b\x1b", {key(27), key(27)}},
    {"ESC ESC sequence", "\x1b\x1b[A", {key(27), key(328)}},
    {"ESC then a control", "\x1b\r\x1b\x7f", {key(27), key(13), key(27), key(8)}},
    {"ESC then a non-ASCII character", "\x1b\xc3\xa8", {key(27), key(0x8A)}},
    {"Alt+O then ESC", "\x1bO\x1bOA", {key(280), key(328)}},

    // UTF-8 to code page 437.
    {"Italian letters",
     "\xc3\xa8\xc3\xa0\xc3\xb9\xc3\xb2\xc3\xac\xc3\xa9",
     {key(0x8A), key(0x85), key(0x97), key(0x95), key(0x8D), key(0x82)}},
    // An 8-bit meta character is the letter it looks like, never Alt: xterm's
    // Alt+R as meta is U+00F2, which an Italian keyboard types as its own
    // key; read as Alt+R it would reload the settings, unsaved changes lost.
    {"8-bit meta in UTF-8 is the accented letter",
     "\xc3\xb2\xc3\xac\xc3\xa9\xc3\xb9\xc3\xa1",
     {key(0x95), key(0x8D), key(0x82), key(0x97), key(0xA0)}},
    {"8-bit meta as one Latin-1 byte is no key",
     "\xf2\xec\xe9\xf9"
     "a",
     {key('a')}},
    {"pound, shade, no-break space", "\xc2\xa3\xe2\x96\x91\xc2\xa0", {key(0x9C), key(0xB0), key(0xFF)}},
    {"no CP437 glyph",
     "\xe2\x82\xac\xf0\x9f\x98\x80"
     "a",
     {key('a')}},
    {"glyph of a control byte is not typed",
     "\xe2\x99\xaa\xe2\x97\x8b\xe2\x80\xa2"
     "a",
     {key('a')}},
    {"cut short by ASCII",
     "\xc3"
     "a\xe2\x96"
     "b",
     {key('a'), key('b')}},
    {"cut short by a new lead", "\xe2\x82\xc3\xa8", {key(0x8A)}},
    {"stray continuation and bad leads",
     "\xa8\xff\xf5\x80\xc1\x81"
     "c",
     {key('c')}},
    {"overlong forms of U+00E8",
     "\xe0\x83\xa8\xf0\x80\x83\xa8\xc1\xa8"
     "d",
     {key('d')}},

    // SGR mouse.
    {"SGR press, drag, release",
     "\x1b[<0;10;5M\x1b[<32;12;6M\x1b[<0;12;6m",
     {mouse(1, 10, 5), mouse(1, 12, 6), mouse(0, 12, 6)}},
    {"SGR left and right held",
     "\x1b[<0;1;1M\x1b[<2;1;1M\x1b[<34;2;1M\x1b[<0;2;1m\x1b[<2;2;1m",
     {mouse(1, 1, 1), mouse(3, 1, 1), mouse(3, 2, 1), mouse(2, 2, 1), mouse(0, 2, 1)}},
    {"SGR middle", "\x1b[<1;3;3M\x1b[<1;3;3m", {mouse(4, 3, 3), mouse(0, 3, 3)}},
    {"SGR modifiers ignored",
     "\x1b[<16;5;5M\x1b[<4;5;5m\x1b[<10;6;6M",
     {mouse(1, 5, 5), mouse(0, 5, 5), mouse(2, 6, 6)}},
    {"SGR motion with no button", "\x1b[<35;7;8M", {mouse(0, 7, 8)}},
    {"SGR motion with no button after a lost release", "\x1b[<0;1;1M\x1b[<35;4;4M", {mouse(1, 1, 1), mouse(0, 4, 4)}},
    {"SGR cells clamped",
     "\x1b[<0;200;99M\x1b[<0;0;0m\x1b[<0;99999999999;3M",
     {mouse(1, 80, 25), mouse(0, 1, 1), mouse(1, 80, 3)}},
    {"SGR wheel scrolls and keeps buttons",
     "\x1b[<0;1;1M\x1b[<64;1;1M\x1b[<65;1;1M\x1b[<66;1;1M\x1b[<32;2;1M",
     {mouse(1, 1, 1), key(328), key(336), mouse(1, 2, 1)}},
    {"SGR malformed", "\x1b[<0;10M\x1b[<0;1;2;3M\x1b[<0;1:2;3M\x1b[<128;1;1M", {}},

    // X10 mouse: ESC [ M and three bytes of value + 32.
    {"X10 press, drag, release", "\x1b[M *%\x1b[M@+&\x1b[M#+&", {mouse(1, 10, 5), mouse(1, 11, 6), mouse(0, 11, 6)}},
    {"X10 release clears all", "\x1b[M !!\x1b[M\"!!\x1b[M#!!", {mouse(1, 1, 1), mouse(3, 1, 1), mouse(0, 1, 1)}},
    {"X10 raw bytes are taken as they come",
     "\x1b[M \xff\xff\x1b[M \x1b\x1bq",
     {mouse(1, 80, 25), mouse(1, 1, 1), key('q')}},
    {"X10 wheel", "\x1b[M`!!", {key(328)}},
    {"urxvt mouse", "\x1b[32;10;5M\x1b[35;10;5M", {mouse(1, 10, 5), mouse(0, 10, 5)}},
    // urxvt names the last button pressed in every motion report (code 32
    // after a left click), and 31 before any: moving is never holding.
    {"urxvt motion after a click holds nothing",
     "\x1b[<31;7;4M\x1b[<0;8;5M\x1b[<0;8;5m\x1b[<32;15;7M\x1b[<34;16;7M",
     {mouse(0, 7, 4), mouse(1, 8, 5), mouse(0, 8, 5), mouse(0, 15, 7), mouse(0, 16, 7)}},
    {"urxvt drag between press and release",
     "\x1b[<0;18;7M\x1b[<32;23;8M\x1b[<0;23;8m\x1b[<32;32;8M",
     {mouse(1, 18, 7), mouse(1, 23, 8), mouse(0, 23, 8), mouse(0, 32, 8)}},
    {"urxvt decimal motion after a release",
     "\x1b[32;10;5M\x1b[35;10;5M\x1b[64;12;5M",
     {mouse(1, 10, 5), mouse(0, 10, 5), mouse(0, 12, 5)}},

    // Reports and unknown sequences are dropped whole.
    {"focus reports", "\x1b[I\x1b[Oa", {key('a')}},
    {"bracketed paste markers", "\x1b[200~hi\x1b[201~", {key('h'), key('i')}},
    {"cursor position reports", "\x1b[12;40R\x1b[1;5R", {}},
    {"device attributes", "\x1b[?62;22c\x1b[>41;390;0c", {}},
    {"unknown CSI and SS3", "\x1b[99~\x1b[2;3;4~\x1b[5x\x1bOz\x1b[1 5~b", {key('b')}},
    {"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07x", {key('x')}},
    {"OSC ended by ST", "\x1b]0;t\xc3\xa8tle\x1b\\x", {key('x')}},
    {"DCS and APC", "\x1bP>|xterm(390)\x1b\\y\x1b_Gi=1;OK\x1b\\", {key('y')}},
    {"OSC cut by ESC starts a new sequence", "\x1b]0;abc\x1b[A", {key(328)}},
    {"overlong CSI", "\x1b[" + std::string(100, '1') + "Ax", {key('x')}},
    {"overlong OSC", "\x1b]" + std::string(300, 'a') + "\x07x", {key('x')}},
    {"unfinished CSI ended by a control", "\x1b[1;5\r", {key(13)}},
    {"unfinished CSI ended by ESC", "\x1b[1\x1b[B", {key(336)}},
    {"unfinished CSI ended by UTF-8", "\x1b[1\xc3\xa8", {key(0x8A)}},
    {"unfinished CSI at the end", "\x1b[1;5", {}},
    {"unfinished X10 report at the end", "\x1b[M !", {}},
    {"Alt+Shift+P then a control", "\x1bP\r", {key(281), key(13)}},
};

TEST(InputDecoderTest, DecodesTheSameHoweverSplit) {
  for (const Case& c : kCases) {
    // The pieces cut below are views into c.bytes, which lives as long as the table, so none of
    // them dangles.
    const std::string_view bytes = c.bytes;
    EXPECT_EQ(decodeChunks({bytes}), c.events) << c.what << ": \"" << printable(c.bytes) << "\" whole";
    // Cuts run from 1 to size - 1, leaving both halves non-empty: ESC [ A is split after ESC and
    // after the bracket. A one-byte case has no cut and skips the loop.
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
      EXPECT_EQ(decodeChunks({bytes.substr(0, cut), bytes.substr(cut)}), c.events)
          << c.what << ": \"" << printable(c.bytes) << "\" split at " << cut;
    }
    // With a feed boundary after each byte, whatever the decoder knows midway must be held in its
    // members, including a character of several UTF-8 bytes.
    std::vector<std::string_view> single;
    for (size_t i = 0; i < bytes.size(); ++i) single.push_back(bytes.substr(i, 1));
    EXPECT_EQ(decodeChunks(single), c.events) << c.what << ": \"" << printable(c.bytes) << "\" byte by byte";
  }
}

// Works out the expected codes from the key's place in its row instead of copying the decoder's
// letter table, so a wrong entry there cannot hide. S is the second key of the row starting at 30,
// hence scan code 31 and key 287.
TEST(InputDecoderTest, AltLettersGiveTheirKeysScanCodes) {
  // The letter keys' scan codes run along the keyboard's rows.
  const struct {
    const char* row;
    int firstScan;
  } kRows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
  for (const auto& r : kRows) {
    // The string's terminating zero ends the row.
    for (int i = 0; r.row[i] != 0; ++i) {
      // Both cases of a letter must give the same code, since the scan code names the key and not
      // the character.
      for (char letter : {r.row[i], static_cast<char>(r.row[i] - 'a' + 'A')}) {
        const std::string bytes = std::string("\x1b") + letter;
        // Capital O and P take a different path from the other letters: ESC O and ESC P also open
        // longer sequences, so their keys appear only when the final tick in decodeChunks ends the
        // wait. The expected values, 280 and 281, are the same as for lower case.
        EXPECT_EQ(decodeChunks({bytes}), std::vector<InputEvent>{key(256 + r.firstScan + i)}) << "Alt+" << letter;
      }
    }
  }
}

// Each step feeds its bytes at its time, or ticks when it has none.
struct Step {
  // Offset from kStart; within a case the times never go backwards.
  uint64_t ms;
  std::string bytes;
};

struct TimedCase {
  const char* what;
  std::vector<Step> steps;
  // Events of all steps together, so a case shows their order but not which step produced them.
  std::vector<InputEvent> events;
};

// The deadline is the latest byte's time plus 50 ms. Bytes at 0, 40, 80 and 120 still form one
// Home key, because no gap reaches 50 although the whole takes 120. In the last case the second
// ESC releases the first at once and waits itself until the feed at 50, which resolves it before
// typing the a.
const TimedCase kTimedCases[] = {
    {"ESC waits for the delay", {{0, "\x1b"}, {49, ""}}, {}},
    {"ESC becomes Escape when the delay ends", {{0, "\x1b"}, {50, ""}}, {key(27)}},
    {"ESC then the rest within the delay", {{0, "\x1b"}, {49, "[A"}}, {key(328)}},
    {"ESC then the rest too late, without a tick", {{0, "\x1b"}, {50, "[A"}}, {key(27), key('['), key('A')}},
    {"ESC then the rest after a tick", {{0, "\x1b"}, {60, ""}, {60, "[A"}}, {key(27), key('['), key('A')}},
    {"the delay runs from the latest byte", {{0, "\x1b"}, {40, "["}, {80, "1"}, {120, "~"}}, {key(327)}},
    {"unfinished CSI, then text later", {{0, "\x1b[1;5"}, {60, "x"}}, {key('x')}},
    {"unfinished CSI completed in time", {{0, "\x1b[1;5"}, {30, "A"}}, {key(397)}},
    {"ESC O, then a letter later", {{0, "\x1bO"}, {60, "A"}}, {key(280), key('A')}},
    {"ESC P, then a letter later", {{0, "\x1bP"}, {60, "x"}}, {key(281), key('x')}},
    {"unfinished X10 report, then text later", {{0, "\x1b[M "}, {60, "x"}}, {key('x')}},
    {"unfinished OSC, then text later", {{0, "\x1b]0;ti"}, {60, "x"}}, {key('x')}},
    {"ESC ESC, each resolved", {{0, "\x1b\x1b"}, {50, "a"}}, {key(27), key(27), key('a')}},
};

// Unlike decodeChunks, this adds no closing tick: a sequence still waiting after the last step
// yields nothing, which is how the 49 ms case shows that ESC has not been resolved early.
TEST(InputDecoderTest, ResolvesPendingSequencesByTime) {
  for (const TimedCase& c : kTimedCases) {
    InputDecoder decoder(kDelay);
    std::vector<InputEvent> out;
    for (const Step& s : c.steps) {
      if (s.bytes.empty()) {
        decoder.tick(kStart + s.ms, out);
      } else {
        // feed() must expire an overdue sequence by itself, so cases with late bytes and no tick
        // before them expect the same events as those with one.
        decoder.feed(asBytes(s.bytes), kStart + s.ms, out);
      }
    }
    EXPECT_EQ(out, c.events) << c.what;
  }
}

TEST(InputDecoderTest, DeadlineFollowsThePendingSequence) {
  // A delay other than the default shows that the constructor's value is the one used.
  InputDecoder decoder(200);
  std::vector<InputEvent> out;
  EXPECT_EQ(decoder.msUntilDeadline(0), std::nullopt);
  decoder.feed(asBytes("a\xc3"), 100, out);
  EXPECT_EQ(decoder.msUntilDeadline(100), std::nullopt) << "half a UTF-8 character has no deadline";
  // ESC also discards the half character fed before it, which therefore never appears in out.
  decoder.feed(asBytes("\x1b"), 100, out);
  EXPECT_EQ(decoder.msUntilDeadline(100), 200);
  // The ESC arrived at 100, so its deadline is 300, and 50 ms remain at 250.
  EXPECT_EQ(decoder.msUntilDeadline(250), 50);
  // 250 is before the deadline of 300, so the bracket joins the ESC and moves the deadline to 450.
  decoder.feed(asBytes("["), 250, out);
  EXPECT_EQ(decoder.msUntilDeadline(250), 200) << "a continuation restarts the wait";
  // A time past the deadline gives 0, not a negative number. The query changes no state, so the
  // test can go back to 449 afterwards.
  EXPECT_EQ(decoder.msUntilDeadline(500), 0);
  decoder.tick(449, out);
  EXPECT_EQ(decoder.msUntilDeadline(449), 1);
  // At exactly 450 the unfinished ESC [ expires. It stands for no key, so the a typed at the start
  // remains the only event.
  decoder.tick(450, out);
  EXPECT_EQ(decoder.msUntilDeadline(450), std::nullopt);
  EXPECT_EQ(out, std::vector<InputEvent>{key('a')});
}

// A delay of 0 is raised to 1 ms, so bytes read within one millisecond can still form a sequence.
TEST(InputDecoderTest, ZeroDelayWaitsOnlyForTheSameMillisecond) {
  InputDecoder decoder(0);
  std::vector<InputEvent> out;
  decoder.feed(asBytes("\x1b"), 10, out);
  EXPECT_EQ(decoder.msUntilDeadline(10), 1);
  // Still at 10, before the deadline of 11, so this completes the Up key.
  decoder.feed(asBytes("[A"), 10, out);
  decoder.feed(asBytes("\x1b"), 20, out);
  // This ESC came at 20 and nothing followed, so one millisecond later it is the Escape key.
  decoder.tick(21, out);
  // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
  // inside the braces.
  EXPECT_EQ(out, (std::vector<InputEvent>{key(328), key(27)}));
}

}  // namespace
}  // namespace marcatto
