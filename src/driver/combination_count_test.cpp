/*
 * Opens a Capogioco system from a disk whose reads cost scripted time, and checks when the
 * counting line appears, what it shows and what is left behind when the count ends or is stopped.
 * SlowFileSystem wraps the script's own disk, and its files call beforeRead, advance the clock and
 * then read. Because the clock moves only by known steps, the first drawing falls on an exact read
 * number. The read counter and the hook belong to the file system, so they cover the count and the
 * index stream opened after it.
 */
#include "driver/combination_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "driver/program.h"
#include "driver/system_opening.h"
#include "support/script_platform.h"
#include "ui/events.h"

namespace marcatto {
namespace {

constexpr size_t kBlock = 64 * 1024;
// 20 blocks of 64 KB make 1280 KB, below the 10 MB limit of sizeText, so the line gives its
// figures in KB.
constexpr int kBlocks = 20;
constexpr int kRow = 24;

// A disk where every read of a file takes msPerRead of the script's clock,
// as a slow disk or share would; beforeRead looks at the screen before each.
class SlowFileSystem : public FileSystem {
 public:
  SlowFileSystem(ScriptPlatform& platform, int msPerRead)
      : platform_(platform), inner_(makeDiskFileSystem(platform.root())), msPerRead_(msPerRead) {}

  bool exists(std::string_view path) override { return inner_->exists(path); }
  // A failed open stays null and is not wrapped, so the code under test still sees the failure.
  // The files keep a reference to this file system, which must outlive them.
  std::unique_ptr<InputFile> openRead(std::string_view path) override {
    std::unique_ptr<InputFile> file = inner_->openRead(path);
    if (!file) return nullptr;
    return std::make_unique<SlowFile>(*this, std::move(file));
  }
  std::unique_ptr<ReplacementFile> beginReplace(std::string_view path) override { return inner_->beginReplace(path); }
  bool append(std::string_view path, std::span<const uint8_t> bytes) override { return inner_->append(path, bytes); }
  std::vector<std::string> findFiles(std::string_view path) override { return inner_->findFiles(path); }
  bool remove(std::string_view path) override { return inner_->remove(path); }
  bool makeFolder(std::string_view path) override { return inner_->makeFolder(path); }

  // Completed reads of all files opened here, never reset; a successful opening therefore adds the
  // index stream's first read to those of the count.
  int reads = 0;
  std::function<void()> beforeRead;

 private:
  class SlowFile : public InputFile {
   public:
    SlowFile(SlowFileSystem& owner, std::unique_ptr<InputFile> inner) : owner_(owner), inner_(std::move(inner)) {}
    // The hook runs before the delay and the increment, so inside it reads is the number of reads
    // already finished and the screen is the one they left.
    size_t read(std::span<uint8_t> buffer) override {
      if (owner_.beforeRead) owner_.beforeRead();
      owner_.platform_.delayMs(owner_.msPerRead_);
      ++owner_.reads;
      return inner_->read(buffer);
    }
    bool failed() const override { return inner_->failed(); }
    uint64_t size() const override { return inner_->size(); }

   private:
    SlowFileSystem& owner_;
    std::unique_ptr<InputFile> inner_;
  };

  ScriptPlatform& platform_;
  std::unique_ptr<FileSystem> inner_;
  int msPerRead_;
};

// kBlocks blocks of numbers with a terminator every seventh byte.
std::string bigIndex() {
  std::string bytes(kBlocks * kBlock, '\0');
  // Ordinary bytes run from 1 to 90 and cannot be taken for 0xFE. The 1310720 bytes hold 187245
  // terminators, and five bytes follow the last one.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 7 == 6 ? 0xFE : 1 + i % 90);
  return bytes;
}

TEST(CountSystemCombinations, ShowsProgressAfterHalfASecondAndStopsOnEscape) {
  const std::string index = bigIndex();
  const int32_t terminators = static_cast<int32_t>(std::count(index.begin(), index.end(), '\xFE'));
  struct Case {
    const char* what;
    int msPerRead;
    std::function<void(ScriptPlatform&)> script;
    Opening opening;
    // A full count needs 20 block reads and one more that finds the end, hence kBlocks + 1. At 100
    // ms a read the fifth brings the clock to 500 ms, the end of the quiet time, so an Escape
    // already waiting stops the count there.
    int lastReadAtMost;  // reads before the count ended
    int firstShownRead;  // reads done when the next read found the line; 0: never
  } cases[] = {
      {"fast file: the screen is left alone", 0, [](ScriptPlatform&) {}, Opening::kOpened, kBlocks + 1, 0},
      {"slow file: counted to the end", 100, [](ScriptPlatform&) {}, Opening::kOpened, kBlocks + 1, 5},
      {"other keys are dropped", 100, [](ScriptPlatform& s) { s.keys("a5").key(kKeyEnter); }, Opening::kOpened,
       kBlocks + 1, 5},
      {"Escape key: back to the menu at once", 100, [](ScriptPlatform& s) { s.key(kKeyEscape); }, Opening::kBackToMenu,
       5, 0},
      // The poll that reads it waits out the ESC delay and answers Escape
      // itself, so no read follows it.
      {"a lone ESC byte: back to the menu after the ESC delay", 100, [](ScriptPlatform& s) { s.bytes("\x1b"); },
       Opening::kBackToMenu, 5, 0},
  };
  for (const Case& c : cases) {
    ScriptPlatform p;
    p.writeFile("SISTEMI/BIG.GI", index);
    auto slow = std::make_unique<SlowFileSystem>(p, c.msPerRead);
    // The reference is taken before the platform receives ownership; the object itself does not
    // move, so the hook and the counter stay reachable.
    SlowFileSystem& files = *slow;
    p.setFiles(std::move(slow));
    Program program(p);
    // A marker value: a finished count must replace it with the number of terminators, a stopped
    // one must leave it.
    program.settings.slip.lastSlip = 77;
    // A distinctive cell under the progress line, whose first column is drawn as a space; finding
    // it again later proves that the row was saved and restored.
    p.console().putCell(1, kRow, 0xB0, 0x71);
    int firstShown = 0;
    files.beforeRead = [&] {
      // Only the first sighting is checked, while the mark is still at its first position. Five
      // reads of 64 KB are 320 KB, and 320 * 100 / 1280 gives 25%.
      if (firstShown == 0 && p.text(4, kRow, 29) == "Conteggio delle combinazioni:") {
        firstShown = files.reads;
        EXPECT_EQ(p.rowText(kRow).substr(0, 3), " | ") << c.what;
        EXPECT_EQ(p.text(33, kRow, 20), "  25%  (320 di 1280 ") << c.what;
        EXPECT_EQ(p.text(61, kRow, 20), "Esc = torna al menu ") << c.what;
        EXPECT_EQ(p.attributeAt(40, kRow), 0x1E) << c.what;
      }
    };
    c.script(p);
    Opening opening{};
    ScriptResult r = p.run([&] { opening = openChosenSystem(program, kCapogioco, "BIG", "GI"); });
    ASSERT_TRUE(r.returned) << c.what << "\n" << p.screenDump();
    EXPECT_EQ(opening, c.opening) << c.what;
    EXPECT_EQ(firstShown, c.firstShownRead) << c.what;
    const int countReads = files.reads - (c.opening == Opening::kOpened ? 1 : 0);  // less the stream's first
    EXPECT_LE(countReads, c.lastReadAtMost) << c.what;
    EXPECT_EQ(p.console().charAt(1, kRow), 0xB0) << c.what << ": the line is put back";
    EXPECT_EQ(p.console().attributeAt(1, kRow), 0x71) << c.what;
    if (c.opening == Opening::kOpened) {
      EXPECT_EQ(program.system.combinationCount, terminators) << c.what;
      EXPECT_EQ(program.settings.slip.lastSlip, terminators) << c.what;
      EXPECT_NE(program.system.indexStream, nullptr) << c.what;
    } else {
      EXPECT_EQ(program.settings.slip.lastSlip, 77) << c.what << ": nothing taken from a stopped count";
      EXPECT_EQ(program.system.indexStream, nullptr) << c.what;
    }
  }
}

}  // namespace
}  // namespace marcatto
