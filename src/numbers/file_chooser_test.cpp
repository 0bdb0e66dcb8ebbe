/*
 * Runs the chooser against a scripted platform and compares what it shows, returns, deletes and
 * prints. Keys, clicks and the checks given to then() are queued in order before the run, so each
 * check sees the screen as the input before it left it. The first Enter or Escape of a chooser
 * script answers the pattern box, and later input goes to the list. Screen positions count from 1,
 * and the list's inside begins at column 2, row 3.
 */
#include "numbers/file_chooser.h"

#include <gtest/gtest.h>

#include "dotmatrix/screen_printout.h"
#include "support/script_platform.h"
#include "ui/events.h"
#include "ui/frame.h"

namespace marcatto {
namespace {

// The cell of the k-th name (from 0) of a list row: names are 11 columns
// wide, right-aligned in 8, from column 2.
int nameColumn(int k) { return 11 + 11 * k; }

// Platform and settings are declared before ui, which is built from them; the order must stay.
class FileChooserTest : public ::testing::Test {
 protected:
  void SetUp() override { drawDesktop(ui); }
  void addSystems(int count, const char* extension) {
    for (int i = 1; i <= count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "SISTEMI/S%03d.%s", i, extension);
      p.writeFile(name, "\x05\xFE\x63");
    }
  }
  // Runs the chooser; the pattern is typed first (Enter is added).
  int choose(const char* extension, std::string& name) {
    // chooseFile does not return -9, so a run that ends before the chooser does cannot pass for a
    // result.
    int result = -9;
    p.run([&] { result = chooseFile(ui, "SISTEMI", extension, "Scegli un sistema per la stampa", name); });
    return result;
  }
  void pattern(std::string_view typed) { p.keys(typed).key(kKeyEnter); }

  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};
};

// Row 3 stays blank because the list starts with a line feed. The eighth name goes to row 5,
// ALTRO.CI is left out by its extension, and the click at column 4, row 6 hits the first letter of
// "Annulla".
TEST_F(FileChooserTest, SevenNamesARowAndAnnullaOnItsOwnRow) {
  addSystems(8, "GI");
  p.writeFile("SISTEMI/ALTRO.CI", "x");
  pattern("");
  p.then([](ScriptPlatform& s) {
    EXPECT_EQ(s.text(2, 3, 77), std::string(77, ' '));
    EXPECT_EQ(s.text(2, 4, 77), "      S001       S002       S003       S004       S005       S006       S007 ");
    EXPECT_EQ(s.text(2, 5, 11), "      S008 ");
    EXPECT_EQ(s.text(2, 6, 9), "  Annulla");
  });
  p.click(4, 6);
  std::string name;
  EXPECT_EQ(choose("GI", name), kChooserCancelled);
  EXPECT_EQ(name, "Annulla");
}

// Seven names fill row 4 to its last cell, so the cursor has already wrapped to row 5 when the
// line feed before "Annulla" moves it on to row 6.
TEST_F(FileChooserTest, AFullLastRowLeavesABlankRowBeforeAnnulla) {
  addSystems(7, "GI");
  pattern("");
  p.then([](ScriptPlatform& s) {
    EXPECT_EQ(s.text(2, 5, 77), std::string(77, ' '));
    EXPECT_EQ(s.text(2, 6, 9), "  Annulla");
  });
  p.key(27);
  std::string name;
  EXPECT_EQ(choose("GI", name), kChooserCancelled);
}

TEST_F(FileChooserTest, LongListsScroll) {
  // The inside has 20 rows, 3 to 22. With 132 names the last row holds six, and only the line feed
  // before "Annulla" scrolls, which brings S001 up to row 3. With 133 the nineteenth row is full,
  // its wrap scrolls once more, and S008 comes first.
  for (int count : {132, 133}) {
    ScriptPlatform s;
    Ui u{s, settings};
    for (int i = 1; i <= count; ++i) {
      char file[32];
      std::snprintf(file, sizeof file, "SISTEMI/S%03d.GI", i);
      s.writeFile(file, "x");
    }
    s.keys("").key(kKeyEnter);
    std::string first, annulla;
    s.then([&](ScriptPlatform& sp) {
      first = sp.text(8, 3, 4);
      annulla = sp.text(2, 22, 9);
    });
    s.key(27);
    std::string name;
    s.run([&] { chooseFile(u, "SISTEMI", "GI", "Scegli", name); });
    EXPECT_EQ(first, count == 132 ? "S001" : "S008") << count;
    EXPECT_EQ(annulla, "  Annulla") << count;
  }
}

TEST_F(FileChooserTest, PickingByClickAndByArrowKeys) {
  addSystems(3, "GI");
  pattern("");
  // The blank gives an empty name, so chooseFile goes on asking and the next click counts.
  p.click(40, 12);                // a blank: nothing picked
  // This is column 20; S002, set to the right of its eight cells, takes columns 19 to 22.
  p.click(nameColumn(1) - 2, 4);  // inside "S002"
  std::string name;
  EXPECT_EQ(choose("GI", name), 1);
  EXPECT_EQ(name, "S002");

  pattern("");
  // Starts one row below the last letter of S003, in column 33, so a single step up reaches the
  // name.
  p.move(nameColumn(2), 5).key(kEventLineUp).key(kKeyEnter);
  EXPECT_EQ(choose("GI", name), 1);
  EXPECT_EQ(name, "S003");
}

TEST_F(FileChooserTest, PointerStaysInsideTheList) {
  addSystems(1, "GI");
  pattern("");
  // The driver's limits count from 0, so its corner 1, 2 is column 2, row 3 here.
  p.move(1, 1).then([](ScriptPlatform& s) {
    EXPECT_EQ(s.mouse().status().column, 2);
    EXPECT_EQ(s.mouse().status().row, 3);
  });
  p.key(27);
  std::string name;
  choose("GI", name);
}

TEST_F(FileChooserTest, PatternFiltersTheNames) {
  p.writeFile("SISTEMI/ROMA1.GI", "x");
  p.writeFile("SISTEMI/ROMA2.GI", "x");
  p.writeFile("SISTEMI/BARI.GI", "x");
  p.writeFile("SISTEMI/TORINO.CI", "x");
  // Typed in small letters, it still finds the names in capitals.
  pattern("ro*");
  p.then([](ScriptPlatform& s) {
    EXPECT_EQ(s.text(2, 4, 22), "     ROMA1      ROMA2 ");
    EXPECT_EQ(s.text(2, 5, 9), "  Annulla");
  });
  p.key(27);
  std::string name;
  EXPECT_EQ(choose("GI", name), kChooserCancelled);

  // The typed "x" is dropped: Escape gives an empty pattern, which listFiles turns into "*".
  p.keys("x").key(27);  // Escape in the pattern box lists everything
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(2, 4, 22), "      BARI      ROMA1 "); });
  p.key(27);
  EXPECT_EQ(choose("GI", name), kChooserCancelled);
}

// Each case starts from the same six files. An extension beginning with C takes the header and
// index of PROVA together, but not the longer name or the three-letter extension; RI takes its one
// file and leaves RH.
TEST_F(FileChooserTest, DeletionAnsweredYesOrNo) {
  struct Case {
    const char* extension;
    char answer;
    std::vector<std::string> gone, kept;
  } cases[] = {
      {"CI",
       'S',
       {"SISTEMI/PROVA.CI", "SISTEMI/PROVA.CH"},
       {"SISTEMI/PROVA.RI", "SISTEMI/PROVA2.CI", "SISTEMI/PROVA.CIX"}},
      {"RI", 'S', {"SISTEMI/PROVA.RI"}, {"SISTEMI/PROVA.RH", "SISTEMI/PROVA.CI", "SISTEMI/PROVA.CH"}},
      {"CI", 'N', {}, {"SISTEMI/PROVA.CI", "SISTEMI/PROVA.CH"}},
  };
  for (const Case& c : cases) {
    ScriptPlatform s;
    Ui u{s, settings};
    for (const char* f : {"SISTEMI/PROVA.CI", "SISTEMI/PROVA.CH", "SISTEMI/PROVA.RI", "SISTEMI/PROVA.RH",
                          "SISTEMI/PROVA2.CI", "SISTEMI/PROVA.CIX"}) {
      s.writeFile(f, "x");
    }
    s.keys("PROVA").key(kKeyEnter);
    s.move(nameColumn(0), 4).key(kKeyDel);
    s.then([](ScriptPlatform& sp) { EXPECT_EQ(sp.text(25, 12, 19), "   [ PROVA ]  (S/N)"); });
    s.key(c.answer);
    std::string name;
    int result = 0;
    s.run([&] { result = chooseFile(u, "SISTEMI", c.extension, "Scegli", name); });
    // Even after "N" the chooser ends as cancelled, because pickListedName leaves after the
    // dialogue whatever the answer.
    EXPECT_EQ(result, kChooserCancelled) << c.extension << c.answer;
    for (const std::string& f : c.gone) EXPECT_FALSE(s.readFile(f)) << f << " should be gone";
    for (const std::string& f : c.kept) EXPECT_TRUE(s.readFile(f)) << f << " should stay";
  }
}

TEST_F(FileChooserTest, DeletionNeverWidensToAPattern) {
  p.writeFile("SISTEMI/A.CI", "x");
  p.writeFile("SISTEMI/B.CI", "x");
  // The names with wildcards must fail the DOS name test, and the two with a dot are turned away
  // before it. Otherwise "?" could match both files here.
  deleteListedFiles(ui, "SISTEMI", "*", "CI");
  deleteListedFiles(ui, "SISTEMI", "?", "CI");
  deleteListedFiles(ui, "SISTEMI", "..", "CI");
  deleteListedFiles(ui, "SISTEMI", "A.C", "I");
  EXPECT_TRUE(p.readFile("SISTEMI/A.CI"));
  EXPECT_TRUE(p.readFile("SISTEMI/B.CI"));
}

// With no names written, the two line feeds fall together: row 4 stays blank and "Annulla" stands
// on row 5.
TEST_F(FileChooserTest, MissingFolderListsOnlyAnnulla) {
  pattern("");
  p.then([](ScriptPlatform& s) {
    EXPECT_EQ(s.text(2, 4, 9), "         ");
    EXPECT_EQ(s.text(2, 5, 9), "  Annulla");
  });
  p.key(27);
  std::string name;
  EXPECT_EQ(choose("GI", name), kChooserCancelled);
}

TEST_F(FileChooserTest, CtrlNPrintsTheWholeListInside) {
  for (int i = 1; i <= 8; ++i) p.writeFile("SISTEMI/SISTEMA" + std::to_string(i) + ".GI", "x");
  p.writeFile("HELP/ACCENDI.ERG", "Accendi la stampante\r\n");
  pattern("");
  // Two Ctrl+N are scripted, but the printer is expected to receive one copy of the list.
  p.key(kEventPrint).key(kEventPrint).key(27);
  std::string name;
  p.run([&] {
    chooseFile(ui, "SISTEMI", "GI", "Scegli", name,
               [](Ui& u, int left, int top, int right, int bottom) { printScreenRegion(u, left, top, right, bottom); });
  });
  const std::vector<uint8_t>& got = p.device(PortKind::Lpt, 0).received;
  // Eighteen rows of 77 columns, rows 3 to 20: a blank one, seven names of 11 columns each, the
  // eighth name with 66 blanks, "Annulla" with 68, then 14 blank rows.
  std::string expected = std::string(77, ' ') + "\n";
  for (int i = 1; i <= 7; ++i) expected += "  SISTEMA" + std::to_string(i) + " ";
  expected += "\n  SISTEMA8 " + std::string(66, ' ') + "\n";
  expected += "  Annulla" + std::string(68, ' ') + "\n";
  for (int row = 7; row <= 20; ++row) expected += std::string(77, ' ') + "\n";
  EXPECT_EQ(std::string(got.begin(), got.end()), expected);
}

// An eight-letter name in the seventh column ends in column 78.
TEST_F(FileChooserTest, ArchiveListPrintsWhatTheChooserPrints) {
  p.writeFile("COMMON/UNO.PER", " 3,");
  int rect[4] = {};
  p.key(kEventPrint).key(27);
  std::string name;
  // Calls the two steps without chooseFile, so no pattern is asked and the script needs no Enter
  // first. Only the rectangle handed to the print function is checked.
  p.run([&] {
    listFiles(ui, "COMMON", "PER", "Archivi", false);
    pickListedName(ui, "COMMON", "PER", name, [&](Ui&, int left, int top, int right, int bottom) {
      rect[0] = left, rect[1] = top, rect[2] = right, rect[3] = bottom;
    });
  });
  EXPECT_EQ(std::vector<int>(rect, rect + 4), std::vector<int>({2, 3, 78, 20}));
}

TEST_F(FileChooserTest, ScreenIsPutBack) {
  // Copied before the run, since screenCells points at the live screen; every cell byte must match
  // again afterwards.
  std::vector<uint8_t> before(p.console().screenCells(), p.console().screenCells() + Console::kCellBytes);
  pattern("");
  p.key(27);
  std::string name;
  choose("GI", name);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), p.console().screenCells()));
}

}  // namespace
}  // namespace marcatto
