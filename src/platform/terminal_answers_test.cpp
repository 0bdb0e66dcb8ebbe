#include "platform/terminal_answers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "support/test_bytes.h"

namespace marcatto {
namespace {

// The palette part of an answer: entries 0, 1, 7, 11, 15 as named, the
// rest from filler.
std::string paletteAnswer(const char* end, const char* red) {
  std::string s;
  for (int entry = 0; entry < 16; ++entry) {
    const std::string colour = entry == 1 ? red : "rgb:0000/0000/0000";
    s += "\x1b]4;" + std::to_string(entry) + ";" + colour + end;
  }
  return s;
}

struct Case {
  const char* what;
  std::string bytes;
  std::optional<bool> keepsDirectColour;
  std::optional<bool> claimsRgb;
  bool wholePalette;
  const char* red;  // entry 1 as named, or nullptr
  bool complete;
  std::string otherInput;
};

// The answers of the terminals tried, as they sent them (entries other than
// red made alike), and what may come mixed with them.
const Case kCases[] = {
    {"xterm 379",
     paletteAnswer("\x1b\\", "rgb:cdcd/0000/0000") + "\x1bP1$r0;38:2::1:2:3m\x1b\\" +
         "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     true, std::nullopt, true, "rgb:cdcd/0000/0000", true, ""},
    // urxvt ends each OSC answer with a lone ESC.
    {"urxvt 9.30", paletteAnswer("\x1b", "rgb:cdcd/0000/0000") + "\x1b[?1;2c", std::nullopt, std::nullopt, true,
     "rgb:cdcd/0000/0000", true, ""},
    {"st 0.9", paletteAnswer("\x07", "rgb:cdcd/0000/0000") + "\x1b]10;rgb:e5e5/e5e5/e5e5\x07\x1b[?6c", std::nullopt,
     std::nullopt, true, "rgb:cdcd/0000/0000", true, ""},
    {"mlterm 3.9: direct colour turned into the palette",
     paletteAnswer("\x1b\\", "rgb:cdcd/0000/0000") + "\x1bP1$r0;38;5;16m\x1b\\\x1bP0+r\x1b\\\x1bP0+r\x1b\\" +
         "\x1b[?63;1;2;3;4;6;7;15;18;22;29c",
     false, false, true, "rgb:cdcd/0000/0000", true, ""},
    {"kitty 0.26",
     paletteAnswer("\x1b\\", "rgb:cccc/0404/0303") +
         "\x1bP1$r38:2:1:2:3m\x1b\\\x1bP0+r524742\x1b\\\x1bP0+r5463\x1b\\\x1b[?62;c",
     true, false, true, "rgb:cccc/0404/0303", true, ""},
    {"semicolon form and XTGETTCAP yes", "\x1bP1$r0;38;2;1;2;3m\x1b\\\x1bP1+r5463=31\x1b\\\x1b[?6c", true, true, false,
     nullptr, true, ""},
    {"RGB named in lower-case hex", "\x1bP1+r524742\x1b\\", std::nullopt, true, false, nullptr, false, ""},
    {"a direct colour other than the one asked for", "\x1bP1$r0;38:2::9:9:9m\x1b\\", false, std::nullopt, false,
     nullptr, false, ""},
    {"DECRQSS refused", "\x1bP0$r\x1b\\\x1b[?6c", std::nullopt, std::nullopt, false, nullptr, true, ""},
    {"nothing answered", "", std::nullopt, std::nullopt, false, nullptr, false, ""},
    // Keys and clicks typed meanwhile go on to the decoder, in order.
    {"input among the answers",
     "a\x1b]4;1;rgb:cd/00/00\x07\x1b[<0;5;5M\x1b[A\x1bOP\x1bx\xc3\xa8\x1b[?6c"
     "b",
     std::nullopt, std::nullopt, false, "rgb:cd/00/00", true,
     "a\x1b[<0;5;5M\x1b[A\x1bOP\x1bx\xc3\xa8"
     "b"},
    // Nothing the terminal names is taken unchecked: it goes back to it at exit.
    {"malformed colours dropped",
     "\x1b]4;1;rgb:cd/00\x07\x1b]4;2;rgb:12345/0/0\x07\x1b]4;3;rgb:1/2/3/4\x07\x1b]4;4;rgb:1/g/3\x07\x1b]4;16;rgb:1/2/"
     "3\x07"
     "\x1b]4;x;rgb:1/2/3\x07",
     std::nullopt, std::nullopt, false, nullptr, false, ""},
    // Past any answer's length, an unfinished string is the decoder's, which
    // drops it to its end however the reads cut it.
    {"overlong string unfinished", "\x1b]4;1;" + std::string(600, 'a'), std::nullopt, std::nullopt, false, nullptr,
     false, "\x1b]4;1;" + std::string(600, 'a')},
    {"a sequence cut by an answer", "\x1b[12\x1b]4;1;rgb:cd/00/00\x07", std::nullopt, std::nullopt, false,
     "rgb:cd/00/00", false, "\x1b[12"},
    {"unfinished at the end", "\x1b]4;1;rgb:cd/00/00\x07\x1b]4;2;rgb:00", std::nullopt, std::nullopt, false,
     "rgb:cd/00/00", false, ""},
};

TEST(TerminalAnswersTest, ReadsWhatEachTerminalAnswers) {
  for (const Case& c : kCases) {
    const ParsedAnswers parsed = parseTerminalAnswers(c.bytes);
    const std::string input = c.what + std::string(": ") + printable(c.bytes);
    EXPECT_EQ(parsed.answers.keepsDirectColour, c.keepsDirectColour) << input;
    EXPECT_EQ(parsed.answers.claimsRgb, c.claimsRgb) << input;
    EXPECT_EQ(parsed.answers.wholePalette(), c.wholePalette) << input;
    EXPECT_EQ(parsed.answers.palette[1], c.red ? std::optional<std::string>(c.red) : std::nullopt) << input;
    EXPECT_EQ(parsed.answers.complete, c.complete) << input;
    EXPECT_EQ(printable(parsed.otherInput), printable(c.otherInput)) << input;
  }
}

// Answers come split across reads: whatever has arrived reads the same as
// the whole once the rest is in, and a cut sequence waits, never typed.
TEST(TerminalAnswersTest, SplitAnswersWaitForTheirEnd) {
  const std::string whole = paletteAnswer("\x1b", "rgb:cdcd/0000/0000") + "x\x1bP1$r0;38:2::1:2:3m\x1b\\\x1b[?1;2c";
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    const ParsedAnswers part = parseTerminalAnswers(whole.substr(0, cut));
    EXPECT_FALSE(part.answers.complete) << "cut at " << cut;
    EXPECT_TRUE(part.otherInput.empty() || part.otherInput == "x")
        << "cut at " << cut << ": " << printable(part.otherInput);
  }
  const ParsedAnswers all = parseTerminalAnswers(whole);
  EXPECT_TRUE(all.answers.complete && all.answers.wholePalette() && all.answers.keepsDirectColour == true);
  EXPECT_EQ(all.otherInput, "x");
  EXPECT_EQ(all.unfinished, "");
}

// Read as they come, split anywhere: the keys among the answers go on once
// each and in order, and only a possible answer waits for its end.
TEST(TerminalAnswersTest, ReaderPassesKeysOnAndKeepsOnlyAnswersBack) {
  const std::string whole = "a" + paletteAnswer("\x1b", "rgb:cdcd/0000/0000") + "\x1b[A\x1bP1$r0;38:2::1:2:3m\x1b\\" +
                            "\x1b[<0;5;5M\x1b[?1;2c" + "b";
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    TerminalAnswerReader reader;
    std::string keys;
    reader.feed(std::string_view(whole).substr(0, cut), keys);
    reader.feed(std::string_view(whole).substr(cut), keys);
    EXPECT_EQ(printable(keys), printable("a\x1b[A\x1b[<0;5;5Mb")) << "cut at " << cut;
    EXPECT_TRUE(reader.answers().complete) << "cut at " << cut;
    EXPECT_TRUE(reader.answers().wholePalette()) << "cut at " << cut;
    EXPECT_EQ(reader.answers().keepsDirectColour, true) << "cut at " << cut;
  }
  // An ESC that ends a read may begin an answer: it waits for the next read,
  // which makes it Alt+x here, or for the end of the answers' time.
  TerminalAnswerReader reader;
  std::string keys;
  reader.feed("\x1b", keys);
  EXPECT_EQ(keys, "");
  reader.feed("x", keys);
  EXPECT_EQ(keys, "\x1bx");
  keys.clear();
  reader.feed("\x1b", keys);
  reader.finish(keys);
  EXPECT_EQ(keys, "\x1b");
  // An answer cut short when nobody waits any more is the decoder's to drop.
  keys.clear();
  reader.feed("\x1b]4;1;rgb:cd", keys);
  EXPECT_EQ(keys, "");
  reader.finish(keys);
  EXPECT_EQ(keys, "\x1b]4;1;rgb:cd");
}

TEST(TerminalAnswersTest, QueriesEndWithTheDeviceAttributes) {
  const std::string q = terminalQueries();
  EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c");
  EXPECT_NE(q.find("\x1b]4;0;?\x07"), std::string::npos);
  EXPECT_NE(q.find("\x1b]4;15;?\x07"), std::string::npos);
  // The probe colour is set before DECRQSS asks for it, and reset after.
  const size_t colour = q.find("\x1b[38;2;1;2;3m"), asked = q.find("\x1bP$qm\x1b\\"), reset = q.find("\x1b[0m");
  EXPECT_TRUE(colour < asked && asked < reset && reset != std::string::npos) << printable(q);
  EXPECT_NE(q.find("\x1bP+q524742\x1b\\"), std::string::npos);
  EXPECT_NE(q.find("\x1bP+q5463\x1b\\"), std::string::npos);
}

}  // namespace
}  // namespace marcatto
