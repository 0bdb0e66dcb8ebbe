/*
 * Checks the choice of colours from three sides: the environment, terminfo and the terminal's own
 * answers. Environment cases go through a lookup over a map, so the variables of the test process
 * do not decide them; terminfo is real, with a private folder added by the fixture. The plan tests
 * pass raw answer bytes through parseTerminalAnswers, so parser and planner are exercised
 * together. The fixture needs tic to be installed, and the palette test a stock xterm-256color
 * entry.
 */
#include "platform/terminal_colours.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace marcatto {
namespace {

// A terminfo entry that states direct colour, compiled into a private
// folder, since the stock database has few such entries.
class TerminalColoursTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running. TERMINFO is set last, once the compiled
  // entry exists; curses looks there first and still finds other types in the system's database.
  void SetUp() override {
    char pattern[] = "/tmp/marcatto-terminfo.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before tic reads it.
    std::ofstream(folder_ / "entry.src") << "marcatto-direct|test entry with RGB,\n"
                                         << "\tRGB, colors#0x1000000, kmous=\\E[M,\n";
    // Without -x tic would not keep RGB, which is an extended name, and the marcatto-direct case
    // would turn false.
    std::string tic = "tic -x -o " + folder_.string() + " " + (folder_ / "entry.src").string();
    ASSERT_EQ(std::system(tic.c_str()), 0);
    ::setenv("TERMINFO", folder_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TERMINFO");
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
};

TEST_F(TerminalColoursTest, DirectColourOnlyWhereTheTerminalTakesIt) {
  using Env = std::map<std::string, std::string>;
  // One environment and the verdict expected for it; a variable not listed counts as unset.
  struct Case {
    Env env;
    bool direct;
  };
  // The pairs show which sign wins. XTERM_VERSION helps xterm but not vt220, refused by type, nor
  // rxvt, which may have inherited it from the xterm it was started in. The plain xterm rows also
  // rely on the stock entries having neither RGB nor Tc.
  const Case cases[] = {
      {{}, false},
      {{{"TERM", "dumb"}, {"COLORTERM", "truecolor"}}, false},
      {{{"TERM", "linux"}, {"COLORTERM", "truecolor"}}, false},
      {{{"TERM", "vt220"}, {"XTERM_VERSION", "XTerm(379)"}}, false},
      {{{"TERM", "xterm"}}, false},
      {{{"TERM", "xterm-256color"}}, false},
      {{{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}}, true},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "7006"}}, true},
      {{{"TERM", "xterm-256color"}, {"KONSOLE_VERSION", "230402"}}, true},
      {{{"TERM", "rxvt-unicode-256color"}, {"XTERM_VERSION", "XTerm(379)"}}, false},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, true},
      {{{"TERM", "rxvt-unicode-256color"}, {"COLORTERM", "24bit"}}, true},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "yes"}}, false},
      {{{"TERM", "marcatto-direct"}}, true},
      // tmux passes the colours on as the outer terminal can show them; GNU
      // screen does not, whatever the outer terminal said.
      {{{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}}, true},
      {{{"TERM", "screen"}, {"TMUX", "/tmp/tmux-0/default,1,0"}}, true},
      {{{"TERM", "screen"}, {"COLORTERM", "truecolor"}, {"VTE_VERSION", "7006"}}, false},
      {{{"TERM", "screen-256color"}, {"XTERM_VERSION", "XTerm(379)"}}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [name, value] : c.env) shown += name + "=" + value + " ";
    // A missing name gives nullopt rather than an empty string, since TMUX counts by being set,
    // whatever its value.
    EnvironmentLookup lookup = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(terminalTakesDirectColour(lookup), c.direct) << shown;
  }
}

// xterm-256color states how to set a colour (initc) and give the palette
// back (oc); rxvt's entry cannot give it back, screen's cannot set it.
TEST_F(TerminalColoursTest, PaletteSetToTheVgaColoursOnlyWhereItCanBeGivenBack) {
  std::optional<PaletteSequences> xterm = vgaPaletteSequences("xterm-256color");
  ASSERT_TRUE(xterm);
  // The reset is oc exactly as terminfo has it; the resets for single entries are added later, by
  // planColours.
  EXPECT_EQ(xterm->reset, "\x1b]104\a");
  struct Case {
    int ansi;
    const char* rgb;
  };
  // ANSI 1 is red (BIOS 4), 3 brown (BIOS 6), 4 blue (BIOS 1), 11 yellow (BIOS 14).
  const Case cases[] = {{0, "00/00/00"}, {1, "AA/00/00"}, {3, "AA/55/00"},  {4, "00/00/AA"},
                        {7, "AA/AA/AA"}, {8, "55/55/55"}, {11, "FF/FF/55"}, {15, "FF/FF/FF"}};
  // Each sequence is searched for whole, so a component that came back one too low from the 0-1000
  // scale, A9 for AA, would fail here.
  for (const Case& c : cases) {
    std::string set = "\x1b]4;" + std::to_string(c.ansi) + ";rgb:" + c.rgb + "\x1b\\";
    EXPECT_NE(xterm->set.find(set), std::string::npos) << set << " in " << xterm->set.size() << " bytes";
  }
  EXPECT_EQ(xterm->set.rfind("\x1b]4;", 0), 0u);
  size_t count = 0;
  // Starting at + 1 steps past the match just found. The count covers the entries the table above
  // leaves out: none may be missing or set twice.
  for (size_t at = xterm->set.find("\x1b]4;"); at != std::string::npos; at = xterm->set.find("\x1b]4;", at + 1))
    ++count;
  EXPECT_EQ(count, 16u);

  // These fail at different points: linux and the empty name are refused before terminfo is
  // loaded, no-such-terminal makes setupterm fail, and the others load but lack ccc, initc or oc.
  for (const char* term : {"rxvt-unicode-256color", "screen", "xterm", "linux", "dumb", "", "no-such-terminal"}) {
    EXPECT_FALSE(vgaPaletteSequences(term)) << term;
  }
  EXPECT_FALSE(vgaPaletteSequences(nullptr));
}

// Keeps the answers alone; other input and an unfinished end are dropped.
TerminalAnswers answered(const char* bytes) { return parseTerminalAnswers(bytes).answers; }

// Names all 16 entries, so wholePalette() holds for the parsed result. The answers end in BEL
// while the plan writes ESC backslash, so an expected give-back matches only a sequence built
// anew.
std::string wholePalette(const char* red) {
  std::string s;
  for (int entry = 0; entry < 16; ++entry) {
    s += "\x1b]4;" + std::to_string(entry) + ";" + (entry == 1 ? red : "rgb:e5e5/e5e5/e5e5") + "\x07";
  }
  return s;
}

// What the terminal answers goes before what its environment suggests; a
// palette is given back as the terminal named it, entry by entry.
TEST(ColourPlanTest, AnswersDecideBeforeTheEnvironment) {
  // The reset begins with OSC 104, so the planner appends a reset for each of the 16 entries to
  // it.
  const PaletteSequences terminfo{"\x1b]4;1;rgb:AA/00/00\x1b\\", "\x1b]104\x07"};
  const std::string palette = wholePalette("rgb:cdcd/0000/0000");
  struct Case {
    const char* what;
    std::string answers;
    bool environmentSaysDirect;
    // Whether the planner is handed the terminfo sequences above or nothing.
    bool terminfoPalette;
    bool direct;
    const char* giveBackHas;  // in the palette's give-back, or nullptr: none set
  };
  // The mlterm row offers every source at once: the answered false beats the environment, and the
  // named palette beats terminfo, whose reset would not contain the cdcd colour. In the last row
  // one named entry is not a whole palette, so the bare OSC 104 has to come from terminfo.
  const Case cases[] = {
      {"xterm under su: kept the direct colour", palette + "\x1bP1$r0;38:2::1:2:3m\x1b\\", false, false, true, nullptr},
      {"mlterm: turned it into the palette, whatever COLORTERM says", palette + "\x1bP1$r0;38;5;16m\x1b\\", true, true,
       false, "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"},
      {"XTGETTCAP claims RGB", "\x1bP1+r524742\x1b\\", false, false, true, nullptr},
      {"urxvt, st: the palette named", palette, false, false, false, "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"},
      {"alacritty with COLORTERM", palette, true, false, true, nullptr},
      {"no answers: terminfo, given back entry by entry too", "", false, true, false, "\x1b]104;15\x1b\\"},
      {"no answers and no terminfo palette", "", false, false, false, nullptr},
      {"part of the palette named: terminfo", "\x1b]4;1;rgb:cdcd/0000/0000\x07", false, true, false, "\x1b]104\x07"},
  };
  for (const Case& c : cases) {
    const ColourPlan plan = planColours(answered(c.answers.c_str()), c.environmentSaysDirect,
                                        c.terminfoPalette ? std::optional(terminfo) : std::nullopt);
    EXPECT_EQ(plan.direct, c.direct) << c.what;
    // Both strings have to be empty here: a set without a reset would leave the terminal
    // recoloured at exit.
    if (c.giveBackHas == nullptr) {
      EXPECT_TRUE(plan.palette.set.empty() && plan.palette.reset.empty()) << c.what;
      continue;
    }
    EXPECT_NE(plan.palette.reset.find(c.giveBackHas), std::string::npos) << c.what << ": " << plan.palette.reset;
    EXPECT_FALSE(plan.palette.set.empty()) << c.what;
  }
}

TEST(ColourPlanTest, PaletteNamedIsSetToVgaAndGivenBackAsFound) {
  std::string answers;
  for (int entry = 0; entry < 16; ++entry)
    answers += "\x1b]4;" + std::to_string(entry) + ";rgb:" + std::to_string(entry % 10) + "/0/0\x07";
  // With no terminfo palette and no sign of direct colour, the sequences can come only from the
  // answers.
  const ColourPlan plan = planColours(answered(answers.c_str()), false, std::nullopt);
  ASSERT_FALSE(plan.direct);
  std::string setBack, vga;
  for (int entry = 0; entry < 16; ++entry)
    setBack += "\x1b]4;" + std::to_string(entry) + ";rgb:" + std::to_string(entry % 10) + "/0/0\x1b\\";
  // Compared in full, so order and spelling count: entry 12 was named rgb:2/0/0 and has to return
  // so. Padding it to 02 would name a darker red, since one hex digit spans the whole range by
  // itself.
  EXPECT_EQ(plan.palette.reset, setBack);
  // ANSI 1 is BIOS 4 (red), 3 BIOS 6 (brown), 11 BIOS 14 (yellow).
  for (const char* set :
       {"\x1b]4;1;rgb:AA/00/00\x1b\\", "\x1b]4;3;rgb:AA/55/00\x1b\\", "\x1b]4;11;rgb:FF/FF/55\x1b\\"}) {
    EXPECT_NE(plan.palette.set.find(set), std::string::npos) << set;
  }
}

}  // namespace
}  // namespace marcatto
