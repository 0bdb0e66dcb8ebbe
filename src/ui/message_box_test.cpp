/*
 * Plays a scripted operator against the "Attenzione" box, the error-text box and the buzz, and
 * checks the screen, the returned event and the clock. Keys, clicks and looks at the screen are
 * lined up first; the box is then called inside run, which plays the steps in their order. A look
 * is a lambda given to then: it sees the open box because the key that closes it is queued after
 * it.
 */
#include "ui/message_box.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/script_platform.h"
#include "ui/error_text.h"
#include "ui/frame.h"

namespace marcatto {
namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  // The desktop is drawn and copied before the test's own steps, so a box that fails to put back
  // what it covered shows as a difference.
  void SetUp() override {
    drawDesktop(ui);
    before.assign(p.console().screenCells(), p.console().screenCells() + Console::kCellBytes);
  }
  bool screenAsBefore() { return std::equal(before.begin(), before.end(), p.console().screenCells()); }

  ScriptPlatform p;
  PrintSettings settings;
  // ui is built from p and settings, so both must stay declared before it: members are made in the
  // order they stand.
  Ui ui{p, settings};
  std::vector<uint8_t> before;
};

TEST_F(MessageBoxTest, BoxLayoutWhileWaitingThenScreenBack) {
  const std::string text = "Venti caratteri qui!";  // 20 characters
  ASSERT_EQ(text.size(), 20u);
  // Set by the look itself; otherwise the checks inside the lambda could go unrun and the test
  // still pass.
  bool looked = false;
  p.then([&](ScriptPlatform& s) {
    looked = true;
    // Positions are column, then row. Twenty characters give a frame from column 2 to 26 and rows
    // 19 to 23, with the text in columns 4 to 23; the cells checked just outside have attribute
    // 0x07.
    EXPECT_EQ(s.console().charAt(2, 19), 0xDA);
    EXPECT_EQ(s.console().charAt(26, 19), 0xBF);
    EXPECT_EQ(s.console().charAt(26, 23), 0xD9);
    EXPECT_EQ(s.text(8, 19, 14), "\xB4 Attenzione \xC3");
    EXPECT_EQ(s.text(4, 21, 20), text);
    EXPECT_EQ(s.attributeAt(4, 21), 0x4E);
    EXPECT_EQ(s.attributeAt(27, 20), 0x07);
    EXPECT_EQ(s.attributeAt(10, 24), 0x07);
  });
  p.key('x');
  EventCode code = 0;
  ScriptResult r = p.run([&] { code = messageBox(ui, text, true); });
  EXPECT_TRUE(r.returned);
  EXPECT_TRUE(looked);
  // Letter keys come back in upper case, so the typed x gives X.
  EXPECT_EQ(code, 'X');
  EXPECT_GE(p.now(), 800u) << "the box stays at least 800 ms";
  EXPECT_TRUE(screenAsBefore());
  EXPECT_EQ(p.console().attribute(), 0x0E) << "yellow on black afterwards";
}

// A box is answered by what comes after it, and its answer stays with it:
// a click held as an operator holds it closes the box, and neither the
// click nor its release reaches the screen below; a button held from
// before the box does not answer it.
TEST_F(MessageBoxTest, ClickAnswersTheBoxAndGoesNoFurther) {
  struct Case {
    const char* what;
    std::function<void(ScriptPlatform&)> script;
    EventCode answer;
  };
  const Case kCases[] = {
      {"a click held 30 ms on a blank", [](ScriptPlatform& s) { s.press(30, 10).pause(30).release(); }, kBlankClick},
      {"both buttons together", [](ScriptPlatform& s) { s.press(30, 10, 3).pause(30).release(); }, kBlankClick},
      {"a key while the answering click is held", [](ScriptPlatform& s) { s.press(30, 10).key('q').release(); },
       kBlankClick},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScriptPlatform q;
    PrintSettings settings;
    Ui u{q, settings};
    c.script(q);
    EventCode answer = kNoEvent, below = 0;
    ASSERT_TRUE(q.run([&] {
                   answer = messageBox(u, "Attenzione", true);
                   // Asked in the same run, right after the box: a click or release left behind by
                   // it would come out here.
                   below = nextEvent(u);
                 }).returned);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(below, kNoEvent) << "the screen below sees nothing of the click";
    EXPECT_EQ(q.mouse().status().buttons, 0);
  }
}

TEST_F(MessageBoxTest, ButtonHeldFromBeforeTheBoxDoesNotAnswerIt) {
  // The button goes down here and up 500 ms later, with the box open; neither counts, and the x
  // gives the answer.
  p.press(30, 10);
  EventCode answer = kNoEvent;
  p.pause(500).release().key('x');
  ASSERT_TRUE(p.run([&] {
                 (void)pollKey(ui);  // the press arrives before the box
                 answer = messageBox(ui, "Attenzione", true);
               }).returned);
  EXPECT_EQ(answer, 'X');
}

TEST_F(MessageBoxTest, WithoutWaitReturnsAtOnce) {
  EventCode code = -5;
  // No key is scripted, since this box must not wait for one.
  ScriptResult r = p.run([&] { code = messageBox(ui, "Configurazione errata", false); });
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(screenAsBefore());
}

TEST_F(MessageBoxTest, ErrorTextShowsAtMostSixteenLines) {
  std::string three = "Prima riga\r\nSeconda riga\r\nTerza riga\r\n";
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "Riga " + std::to_string(i) + "\r\n";
  p.writeFile("HELP/TRE.ERG", three);
  p.writeFile("HELP/VENTI.ERG", twenty);
  p.then([&](ScriptPlatform& s) {
    EXPECT_EQ(s.text(29, 4, 23), "\xB4  ! ATTENZIONE ! ESC \xC3");
    EXPECT_EQ(s.text(21, 5, 14), "  Prima riga  ");
    EXPECT_EQ(s.text(21, 7, 14), "  Terza riga  ");
    EXPECT_EQ(s.text(21, 8, 14), std::string(14, ' '));
  });
  p.key(27);
  p.then([&](ScriptPlatform& s) {
    EXPECT_EQ(s.text(21, 20, 10), "  Riga 16 ");
    EXPECT_EQ(s.text(21, 21, 10), std::string(10, ' '));
  });
  // The title starts at column 29 and its ESC is 18 characters in, covering columns 47 to 49; a
  // click there gives 27, like the key.
  p.click(48, 4);  // "ESC" of the title
  std::vector<EventCode> codes;
  p.run([&] {
    codes.push_back(showErrorText(ui, "TRE"));
    codes.push_back(showErrorText(ui, "VENTI"));
  });
  EXPECT_EQ(codes, (std::vector<EventCode>{27, 27}));
  EXPECT_TRUE(screenAsBefore());
  EXPECT_EQ(p.console().cursorShape(), 0);
}

TEST_F(MessageBoxTest, ControlBytesInAnErrorTextAreGlyphs) {
  // The length is given because the NUL would end a plain literal; 9 bytes run up to the Z and
  // leave the line end out.
  p.writeFile("HELP/STRANO.ERG", std::string("A\x07\x08\x1B[2J\0Z\n", 9));
  p.then([&](ScriptPlatform& s) { EXPECT_EQ(s.text(21, 5, 10), std::string("  A\x07\x08\x1B[2J\0", 10)); });
  p.key(13);
  p.run([&] { showErrorText(ui, "STRANO"); });
  EXPECT_EQ(p.bells(), 0);
}

TEST_F(MessageBoxTest, MissingErrorTextSaysSoAndReturnsMinusOne) {
  p.then([&](ScriptPlatform& s) { EXPECT_EQ(s.text(4, 21, 27), "Errore in lettura del testo"); });
  p.key(13);
  EventCode code = 0;
  p.run([&] { code = showErrorText(ui, "MANCA"); });
  // The box was closed with key 13, but the failed read decides the result.
  EXPECT_EQ(code, -1);
  EXPECT_TRUE(screenAsBefore());
}

// The texts shown before the program ends keep their words when HELP is
// damaged; what was wrong with the file is said for the standard error.
TEST(ErrorTextFallback, TheTextsTheProgramEndsWithAreBuiltIn) {
  struct Case {
    const char* what;
    const char* key;
    void (*damage)(ScriptPlatform&, const std::string& file);
    const char* trouble;
    const char* firstLine;
  };
  const Case cases[] = {
      {"missing", "NO_MOUSE", [](ScriptPlatform&, const std::string&) {}, "HELP/NO_MOUSE.ERG manca",
       "  MOUSE NON TROVATO"},
      {"a FIFO", "NO_MOUSE", [](ScriptPlatform&, const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
       "HELP/NO_MOUSE.ERG non e' un file ordinario", "  MOUSE NON TROVATO"},
      {"2 GB", "NO_MOUSE",
       [](ScriptPlatform&, const std::string& f) {
         std::ofstream(f) << "";
         // Lengthens the empty file without writing its bytes, so the case stays quick.
         std::filesystem::resize_file(f, 2'000'000'000);
       },
       "HELP/NO_MOUSE.ERG e' troppo grande (2000000000 byte)", "  MOUSE NON TROVATO"},
      {"unreadable", "MEMORIA",
       [](ScriptPlatform& s, const std::string& f) {
         std::ofstream(f) << "Testo che non si legge\r\n";
         auto failing = std::make_unique<FailingFileSystem>(makeDiskFileSystem(s.root()));
         failing->failReadAfter = 0;
         // The file exists on disk and only reading it fails, which sets this case apart from the
         // missing one.
         s.setFiles(std::move(failing));
       },
       "HELP/MEMORIA.ERG non si legge", "  MEMORIA INSUFFICIENTE"},
      {"there", "MEMORIA", [](ScriptPlatform&, const std::string& f) { std::ofstream(f) << "Poca memoria\r\n"; }, "",
       "  Poca memoria"},
  };
  for (const Case& c : cases) {
    ScriptPlatform p;
    PrintSettings settings;
    Ui ui{p, settings};
    // The cases create their files directly, so the directory has to be there first.
    std::filesystem::create_directory(p.root() + "/HELP");
    c.damage(p, p.root() + "/HELP/" + c.key + ".ERG");
    EXPECT_EQ(errorTextTrouble(p.files(), c.key), c.trouble) << c.what;
    std::string shown;
    p.then([&](ScriptPlatform& s) { shown = s.text(21, 5, static_cast<int>(std::string(c.firstLine).size())); });
    p.key(13);
    EventCode code = 0;
    p.run([&] { code = showErrorText(ui, c.key); });
    EXPECT_EQ(shown, c.firstLine) << c.what;
    // The closing key comes back, not the -1 of an unreadable file: the built-in words count as a
    // text shown.
    EXPECT_EQ(code, 13) << c.what;
  }
}

TEST_F(MessageBoxTest, WithoutAMouseDriverTheErrorBoxStays) {
  p.mousePresent = false;
  p.writeFile("HELP/NO_MOUSE.ERG", "Manca il mouse\r\n");
  p.key(13);
  p.run([&] { showErrorText(ui, "NO_MOUSE"); });
  // Read after run has returned: the box is still on the screen, where the other tests find the
  // desktop again.
  EXPECT_EQ(p.text(21, 5, 16), "  Manca il mouse");
}

TEST_F(MessageBoxTest, ErrorBuzzSoundsTwentyTones) {
  p.run([&] { errorBuzz(ui); });
  // Ten chirps of two tones each; 100 ms in all makes 5 ms a tone.
  EXPECT_EQ(p.tones(), 20);
  EXPECT_EQ(p.now(), 100u);
}

}  // namespace
}  // namespace marcatto
