/*
 * Checks that a selection survives the trip to archive text and back, and that the save, read and
 * load dialogues leave files, marks and screen as their callers expect. The format tests call the
 * parser and writer directly. The screen tests first queue keys, clicks and checks on a
 * ScriptPlatform, then start the dialogue inside run, so a check queued between two inputs sees
 * the screen at that point. Selections go in through marksOf and come back through selected as
 * ascending lists. Looped screen cases build their own platform, so files and unused input from
 * one cannot reach the next.
 */
#include "numbers/number_archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "numbers/number_grid.h"
#include "support/script_platform.h"
#include "ui/events.h"
#include "ui/frame.h"

namespace marcatto {
namespace {

// Entry n holds n itself, as NumberList requires. The index is not checked, so callers must keep
// to 0-90.
NumberList marksOf(std::initializer_list<int> numbers) {
  NumberList marks{};
  for (int n : numbers) marks[static_cast<size_t>(n)] = static_cast<int16_t>(n);
  return marks;
}

// Collects by index and not by stored value, so the result is ascending and free of duplicates
// whatever order the archive had. Entry 0 is not looked at.
std::vector<int> selected(const NumberList& marks) {
  std::vector<int> out;
  for (int n = 1; n <= 90; ++n) {
    if (marks[static_cast<size_t>(n)] != 0) out.push_back(n);
  }
  return out;
}

// The preset marks show what the parser clears: with highest 90 all four go, with 45 only 1, 2 and
// 44 do, and 90 stays because it lies above the cleared range.
std::vector<int> parsed(std::string_view text, int highest = 90) {
  NumberList marks = marksOf({1, 2, 44, 90});  // the archive replaces what was there
  parseArchive(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), marks, highest);
  return selected(marks);
}

// Expected lists are in ascending order, not in file order: "123," is read as 12 and then 3, yet
// compares as 3, 12. The case with a zero byte gives its length of 6 explicitly, since a plain
// literal would end at that byte and lose the 9.
TEST(ArchiveFormat, TolerantReading) {
  struct Case {
    std::string_view text;
    std::vector<int> numbers;
  } cases[] = {
      {" 3, 5,17,", {3, 5, 17}},
      {"7,\r\n12,90,95,", {7, 12, 90}},
      {"4,9", {4, 9}},
      {"", {}},
      {"  \n\n ", {}},
      {" 0,91,99,", {}},
      {"7x,8,", {7, 8}},  // a stray letter is skipped alone
      {"a,b,,;12,", {12}},
      {"123,", {3, 12}},  // at most two digits to an entry: 12, then 3
      {"-5,6,", {6}},     // a negative entry is skipped, not read as 5
      {"05,\t 6 ,", {5, 6}},
      {std::string_view("\x1A\xFF\x00 9,", 6), {9}},
      {"1,1,1,", {1}},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.numbers) << "[" << c.text << "]";
  // Entries 0-45 are cleared and 3 and 45 are set. 46 is a well-formed entry but above highest, so
  // it is dropped, and the preset 90 is the only old mark left.
  EXPECT_EQ(parsed(" 3,45,46,", 45), (std::vector<int>{3, 45, 90})) << "46 skipped; marks above highest untouched";
}

TEST(ArchiveFormat, WritesTwoColumnEntriesWithoutALineBreak) {
  EXPECT_EQ(archiveText(marksOf({3, 17, 5}), 90), " 3, 5,17,");
  EXPECT_EQ(archiveText(marksOf({}), 90), "");
  EXPECT_EQ(archiveText(marksOf({1, 90}), 90), " 1,90,");
  NumberList all{};
  for (int n = 1; n <= 90; ++n) all[static_cast<size_t>(n)] = static_cast<int16_t>(n);
  // Each entry takes three characters, two for the number and one for the comma, so 90 entries
  // make 270. Reading them back must give all 90 numbers.
  const std::string text = archiveText(all, 90);
  EXPECT_EQ(text.size(), 270u);
  EXPECT_EQ(parsed(text).size(), 90u);
}

TEST(ArchiveFormat, NamesThatMayBecomeFiles) {
  for (const char* good : {"A", "PROVA", "abc_1234", "12345678"}) EXPECT_TRUE(isArchiveName(good)) << good;
  // Nine characters exceed the limit of eight; the others hold a character outside letters, digits
  // and "_". The last is a byte above 127, which falls outside every accepted range whether char
  // is signed or not.
  for (const char* bad : {"", "123456789", "A.B", "..", "A\\B", "A/B", "*", "A?", "A B", "\x8A"})
    EXPECT_FALSE(isArchiveName(bad)) << bad;
}

TEST(ArchiveSources, WordsOnRowTwentyWithPersonaleLast) {
  ScriptPlatform p;
  PrintSettings settings;
  Ui ui{p, settings};
  showArchiveSources(ui);
  EXPECT_EQ(p.text(3, 18, 3), "\xDA\xC4\xC4");
  EXPECT_NE(p.rowText(18).find("Scegli da dove prelevare le combinazioni archiviate"), std::string::npos);
  // The 73 columns inside the frame, 4 to 76. Three blanks put RITARDI at column 7; the five words
  // with their two-blank gaps end at column 55, so "--" starts at 56 and PERSONALE at 59.
  EXPECT_EQ(p.text(4, 20, 73), "   RITARDI  FREQUENZE  CICLOMETRIA  AMBATE  CABALA  -- PERSONALE         ");
  EXPECT_EQ(p.text(56, 20, 12), "-- PERSONALE");
  for (const ArchiveSource& source : archiveSources()) {
    EXPECT_EQ(findArchiveSource(source.word), &source);
    EXPECT_EQ(source.extension.size(), 3u) << source.word;
    EXPECT_EQ(source.title.substr(0, 20), "Numeri ricavati da: ") << source.word;
    // A blank on both sides keeps each word separate, which matters because findArchiveSource
    // accepts only an exact match.
    EXPECT_NE(p.rowText(20).find(std::string(" ") + std::string(source.word) + " "), std::string::npos);
  }
  EXPECT_EQ(archiveSources().back().word, "PERSONALE");
  EXPECT_EQ(archiveSources().back().extension, "PER");
  EXPECT_EQ(findArchiveSource("SALVA"), nullptr);
  EXPECT_EQ(findArchiveSource("--"), nullptr);
}

// Runs each dialogue on a drawn desktop and hands back its result. The results start at -9, which
// none of the three functions returns, so a call that never finished cannot pass for success or
// cancel.
class ArchiveScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { drawDesktop(ui); }
  int save(const NumberList& marks) {
    int result = -9;
    p.run([&] { result = saveArchive(ui, marks, "COMMON", "PER", 90); });
    return result;
  }
  int read(NumberList& marks, std::string_view name) {
    int result = -9;
    p.run([&] { result = readArchive(ui, marks, "COMMON", name, "PER", 90); });
    return result;
  }
  int load(NumberList& marks) {
    int result = -9;
    p.run([&] { result = loadFromArchive(ui, marks, "COMMON", "PER", "Numeri ricavati da: Prova", 90); });
    return result;
  }

  ScriptPlatform p;
  PrintSettings settings;
  // Built from the two members above, so it must stay declared after them: members are initialised
  // in declaration order.
  Ui ui{p, settings};
};

TEST_F(ArchiveScreenTest, SaveMakesTheFolderAndWritesTheEntries) {
  p.then([](ScriptPlatform& s) {
    EXPECT_NE(s.rowText(10).find("Dimmi nome archivio"), std::string::npos) << s.screenDump();
    EXPECT_EQ(s.text(18, 12, 12), "   Nome ? : ");
  });
  p.keys("prova").key(kKeyEnter);
  // A copy and not a pointer, because the dialogue draws into the same cells that are compared
  // afterwards.
  std::vector<uint8_t> before(p.console().screenCells(), p.console().screenCells() + Console::kCellBytes);
  EXPECT_EQ(save(marksOf({3, 17, 5})), 0);
  EXPECT_EQ(p.readFile("COMMON/PROVA.PER"), " 3, 5,17,");
  EXPECT_TRUE(std::equal(before.begin(), before.end(), p.console().screenCells())) << "the box is gone";

  NumberList marks = marksOf({60, 61});
  EXPECT_EQ(read(marks, "PROVA"), 0);
  EXPECT_EQ(selected(marks), (std::vector<int>{3, 5, 17}));

  // An empty selection is a valid archive: the file is created with no bytes, and reading it
  // returns 0 and clears the marks instead of reporting a failure.
  p.keys("VUOTO").key(kKeyEnter);
  EXPECT_EQ(save(marksOf({})), 0);
  EXPECT_EQ(p.readFile("COMMON/VUOTO.PER"), "");
  EXPECT_EQ(read(marks, "VUOTO"), 0);
  EXPECT_TRUE(selected(marks).empty());
}

// Only N and Escape drop the name at the question, so "@" overwrites just as S does. In the last
// case the dots, slash and star do not reach the name, which leaves OLD and brings up the same
// question.
TEST_F(ArchiveScreenTest, OverwriteQuestionAndNoName) {
  struct Case {
    const char* what;
    std::function<void(ScriptPlatform&)> script;
    int result;
    std::string file;
  } cases[] = {
      {"N", [](ScriptPlatform& s) { s.keys("OLD").key(kKeyEnter).key('n'); }, -1, " 9,"},
      {"Escape at the question", [](ScriptPlatform& s) { s.keys("OLD").key(kKeyEnter).key(27); }, -1, " 9,"},
      {"S", [](ScriptPlatform& s) { s.keys("OLD").key(kKeyEnter).key('s'); }, 0, " 4,"},
      {"@", [](ScriptPlatform& s) { s.keys("OLD").key(kKeyEnter).key('@'); }, 0, " 4,"},
      {"Escape at the name", [](ScriptPlatform& s) { s.keys("OLD").key(27); }, -1, " 9,"},
      {"Enter on nothing", [](ScriptPlatform& s) { s.key(kKeyEnter); }, -1, " 9,"},
      {"only word characters", [](ScriptPlatform& s) { s.keys("../O.L*D").key(kKeyEnter).key('s'); }, 0, " 4,"},
  };
  for (const Case& c : cases) {
    ScriptPlatform s;
    Ui u{s, settings};
    s.writeFile("COMMON/OLD.PER", " 9,");
    c.script(s);
    int result = -9;
    s.run([&] { result = saveArchive(u, marksOf({4}), "COMMON", "PER", 90); });
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(s.readFile("COMMON/OLD.PER"), c.file) << c.what;
    // Listing the whole folder also catches a file left over from an unfinished replacement.
    std::vector<std::string> names = s.files().findFiles("COMMON\\*.*");
    EXPECT_EQ(names, std::vector<std::string>{"OLD.PER"}) << c.what << ": no other file, none with an empty name";
    EXPECT_EQ(s.console().cursorShape(), 0) << c.what;
  }
}

TEST_F(ArchiveScreenTest, OverwriteQuestionText) {
  p.writeFile("COMMON/OLD.PER", " 9,");
  p.keys("OLD").key(kKeyEnter);
  // Queued between the name and the answer, so it runs while the question is open, the only time
  // the cursor shape is 1.
  p.then([](ScriptPlatform& s) {
    EXPECT_NE(s.rowText(13).find("Attenzione, il  file esiste !!"), std::string::npos) << s.screenDump();
    EXPECT_EQ(s.text(21, 15, 26), "    Sovrascrivo (S/[N]) ? ");
    EXPECT_EQ(s.console().cursorShape(), 1);
  });
  p.key('N');
  EXPECT_EQ(save(marksOf({4})), -1);
}

// The three failures hit write, commit and beginReplace in turn, and saveArchive reports them all
// with the same message. The new text would be " 4, 5,", so finding " 9," proves that the old file
// was not touched.
TEST_F(ArchiveScreenTest, AFailedSaveLeavesTheOldArchiveIntact) {
  struct Case {
    const char* what;
    void (*fail)(FailingFileSystem&);
  } cases[] = {
      {"full disk", [](FailingFileSystem& f) { f.failWrite = 1; }},
      {"failed rename", [](FailingFileSystem& f) { f.failCommit = true; }},
      {"read-only folder", [](FailingFileSystem& f) { f.failBegin = true; }},
  };
  for (const Case& c : cases) {
    ScriptPlatform s;
    Ui u{s, settings};
    auto failing = std::make_unique<FailingFileSystem>(makeDiskFileSystem(s.root()));
    // The failure is set before the move, because afterwards the platform owns the file system and
    // this pointer is empty.
    c.fail(*failing);
    s.setFiles(std::move(failing));
    s.writeFile("COMMON/OLD.PER", " 9,");
    s.keys("OLD").key(kKeyEnter).key('S');
    s.then([&](ScriptPlatform& sp) {
      EXPECT_NE(sp.rowText(21).find("File non valido o errore di scrittura"), std::string::npos)
          << c.what << sp.screenDump();
    });
    s.key(kKeyEnter);
    int result = -9;
    s.run([&] { result = saveArchive(u, marksOf({4, 5}), "COMMON", "PER", 90); });
    EXPECT_EQ(result, kArchiveFailed) << c.what;
    EXPECT_EQ(s.readFile("COMMON/OLD.PER"), " 9,") << c.what;
    // The closing Enter was used up, so the message box did wait for an answer.
    EXPECT_TRUE(s.scriptSpent()) << c.what;
  }
}

// Three ways to fail: NOPE does not exist, BAD opens but fails while being read, and "*" is
// refused before any file is opened. None reaches parseArchive, which would clear the marks first,
// so 1 and 2 survive.
TEST_F(ArchiveScreenTest, UnreadableArchivesChangeNothing) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {
      {"NOPE", "Errore in lettura aggancio: [COMMON\\NOPE.PER]"},
      {"BAD", "Errore in lettura aggancio: [COMMON\\BAD.PER]"},
      {"*", "Errore in lettura aggancio: [COMMON\\*.PER]"},
  };
  for (const Case& c : cases) {
    ScriptPlatform s;
    Ui u{s, settings};
    s.writeFile("COMMON/BAD.PER", " 7, 8,");
    auto failing = std::make_unique<FailingFileSystem>(makeDiskFileSystem(s.root()));
    failing->failReadAfter = 2;
    s.setFiles(std::move(failing));
    NumberList marks = marksOf({1, 2});
    s.then([&](ScriptPlatform& sp) {
      EXPECT_EQ(sp.rowText(1).substr(0, std::strlen(c.shown)), c.shown) << c.name << sp.screenDump();
    });
    s.key('x');
    int result = -9;
    s.run([&] { result = readArchive(u, marks, "COMMON", c.name, "PER", 90); });
    EXPECT_EQ(result, kArchiveFailed) << c.name;
    EXPECT_EQ(selected(marks), (std::vector<int>{1, 2})) << c.name;
    EXPECT_TRUE(s.scriptSpent()) << c.name << ": the message waited for the operator";
  }
  NumberList marks = marksOf({1});
  // An empty name returns before any message is written, so no answering key is queued here.
  EXPECT_EQ(read(marks, ""), kArchiveFailed);
  EXPECT_EQ(selected(marks), std::vector<int>{1});
}

TEST_F(ArchiveScreenTest, ReadingStopsAtItsLimit) {
  // 4093 blanks and the three bytes of " 7," fill the 4096-byte limit exactly, so " 8," begins at
  // the first byte that is not read. Reaching the limit is no error: the result is still 0.
  std::string big(kArchiveReadLimit - 3, ' ');
  big += " 7,";  // the last entry within the limit
  big += " 8,";
  big += std::string(1 << 20, '\xFF');
  big += "9,";
  p.writeFile("COMMON/BIG.PER", big);
  NumberList marks{};
  EXPECT_EQ(read(marks, "BIG"), 0);
  EXPECT_EQ(selected(marks), std::vector<int>{7});
}

TEST_F(ArchiveScreenTest, LoadPicksFromTheListOrCancels) {
  p.writeFile("COMMON/PROVA.PER", " 3, 5,17,");
  p.writeFile("COMMON/ALTRO.RIT", " 8,");
  NumberList marks = marksOf({40});
  p.key(kKeyEnter);  // every name
  p.then([](ScriptPlatform& s) {
    EXPECT_NE(s.rowText(2).find("Numeri ricavati da: Prova"), std::string::npos) << s.screenDump();
    EXPECT_EQ(s.text(2, 4, 11), "     PROVA ");
    EXPECT_EQ(s.text(2, 5, 9), "  Annulla");
  });
  // PROVA starts at column 7, after five blanks from column 2, so column 8 is inside the name.
  // ALTRO has another extension and takes no row, which puts Annulla directly below.
  p.click(8, 4);
  EXPECT_EQ(load(marks), 0);
  EXPECT_EQ(selected(marks), (std::vector<int>{3, 5, 17}));
  // The left panel shows the numbers not chosen, so 1 and 2 appear and the place of 3 is blank.
  EXPECT_EQ(p.text(5, 5, 9), " 01 02   ") << "the grid is drawn from the loaded marks";

  // The unary plus turns both lambdas into plain function pointers; without it their types differ
  // and the list could not be formed. One script clicks on Annulla, the other presses Escape, and
  // both must end the same way.
  for (auto script : {+[](ScriptPlatform& s) { s.key(kKeyEnter).click(5, 5); },
                      +[](ScriptPlatform& s) { s.key(kKeyEnter).key(27); }}) {
    ScriptPlatform s;
    Ui u{s, settings};
    drawDesktop(u);
    s.writeFile("COMMON/PROVA.PER", " 3,");
    const std::vector<uint8_t> shown(s.console().screenCells(), s.console().screenCells() + Console::kCellBytes);
    script(s);
    NumberList kept = marksOf({40});
    int result = -9;
    s.run([&] { result = loadFromArchive(u, kept, "COMMON", "PER", "Numeri", 90); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(selected(kept), std::vector<int>{40});
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), s.console().screenCells())) << "the screen is put back";
  }
}

// Del over a name in any source's list, answered "S", removes that archive
// and no other; the grid's selection stays as it was.
TEST(ArchiveSources, DeletingFromEverySourcesListRemovesThatArchive) {
  for (const ArchiveSource& source : archiveSources()) {
    ScriptPlatform p;
    PrintSettings settings;
    Ui ui{p, settings};
    drawDesktop(ui);
    const std::string extension(source.extension);
    p.writeFile("COMMON/PROVA." + extension, " 3,");
    // Same base name with another extension: it must survive, which shows that the deletion goes
    // by the full file name.
    p.writeFile("COMMON/PROVA.TXT", " 4,");
    p.key(kKeyEnter).move(8, 4).key(kKeyDel).key('S');
    NumberList marks = marksOf({40});
    int result = -9;
    p.run([&] { result = loadFromArchive(ui, marks, "COMMON", extension, source.title, 90); });
    EXPECT_EQ(result, -1) << source.word;
    EXPECT_EQ(selected(marks), std::vector<int>{40}) << source.word;
    EXPECT_FALSE(p.readFile("COMMON/PROVA." + extension).has_value()) << source.word << ": the archive is still there";
    EXPECT_EQ(p.readFile("COMMON/PROVA.TXT"), " 4,") << source.word;
  }
}

}  // namespace
}  // namespace marcatto
