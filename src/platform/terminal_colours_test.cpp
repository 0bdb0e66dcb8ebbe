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
  void SetUp() override {
    char pattern[] = "/tmp/marcatto-terminfo.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::ofstream(folder_ / "entry.src") << "marcatto-direct|test entry with RGB,\n"
                                         << "\tRGB, colors#0x1000000, kmous=\\E[M,\n";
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
  struct Case {
    Env env;
    bool direct;
  };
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
  EXPECT_EQ(xterm->reset, "\x1b]104\a");
  struct Case {
    int ansi;
    const char* rgb;
  };
  // ANSI 1 is red (BIOS 4), 3 brown (BIOS 6), 4 blue (BIOS 1), 11 yellow (BIOS 14).
  const Case cases[] = {{0, "00/00/00"}, {1, "AA/00/00"}, {3, "AA/55/00"},  {4, "00/00/AA"},
                        {7, "AA/AA/AA"}, {8, "55/55/55"}, {11, "FF/FF/55"}, {15, "FF/FF/FF"}};
  for (const Case& c : cases) {
    std::string set = "\x1b]4;" + std::to_string(c.ansi) + ";rgb:" + c.rgb + "\x1b\\";
    EXPECT_NE(xterm->set.find(set), std::string::npos) << set << " in " << xterm->set.size() << " bytes";
  }
  EXPECT_EQ(xterm->set.rfind("\x1b]4;", 0), 0u);
  size_t count = 0;
  for (size_t at = xterm->set.find("\x1b]4;"); at != std::string::npos; at = xterm->set.find("\x1b]4;", at + 1))
    ++count;
  EXPECT_EQ(count, 16u);

  for (const char* term : {"rxvt-unicode-256color", "screen", "xterm", "linux", "dumb", "", "no-such-terminal"}) {
    EXPECT_FALSE(vgaPaletteSequences(term)) << term;
  }
  EXPECT_FALSE(vgaPaletteSequences(nullptr));
}

}  // namespace
}  // namespace marcatto
