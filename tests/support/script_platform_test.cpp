/*
 * Checks the script backend by running small stand-alone bodies against it and comparing what they
 * saw. The first tests log each poll and check to fix the order of steps and the virtual time; the
 * next ones cover the ways a run can end. The rest read back the memory devices, the temporary
 * folder and the failing file system after driving them through the same interfaces the program
 * uses. Nearly all state sits in a ScriptPlatform made inside the test, so the cases do not affect
 * one another.
 */
#include "support/script_platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace marcatto {
namespace {

// A view of the same memory: the text must live as long as the span is used.
std::span<const uint8_t> asBytes(std::string_view s) {
  return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::string received(const MemoryDevice& d) { return std::string(d.received.begin(), d.received.end()); }

// Gives a marker text when opening fails, so a missing file cannot pass for an empty one.
std::string readAll(FileSystem& files, std::string_view path) {
  std::unique_ptr<InputFile> in = files.openRead(path);
  if (!in) return "<cannot open>";
  std::string out;
  // Kept this small so that longer files need several reads.
  uint8_t buffer[4];
  while (size_t n = in->read(buffer)) out.append(reinterpret_cast<const char*>(buffer), n);
  return out;
}

// What a poll, or a check, finds: the key, or the mouse and the clock.
std::string observe(ScriptPlatform& p, const char* what, int key = 0) {
  // A key is logged without mouse or clock; a poll that returned 0 shows both.
  if (key != 0) return "key " + std::to_string(key);
  MouseState s = p.mouse().status();
  return std::string(what) + " " + std::to_string(s.column) + "," + std::to_string(s.row) + " b" +
         std::to_string(s.buttons) + " t" + std::to_string(p.now());
}

// One long script covers every kind of step except atPause. A check gets no poll of its own, so
// its line and the line after it come from the same pollKey call.
TEST(ScriptPlatform, DeliversTheStepsInOrderOnePerPoll) {
  ScriptPlatform p;
  std::vector<std::string> log;
  auto check = [&](ScriptPlatform& s) { log.push_back(observe(s, "check")); };
  // The raw bytes are one step but give two keys: the arrow sequence becomes 328 and the x behind
  // it 120.
  p.keys("aB").key(315).bytes("\x1b[Ax").move(10, 5).press(20, 6).move(22, 7).release().then(check);
  p.pause(500).click(3, 4).press(7, 8, 2).bytes("\x1b[<0;30;9M\x1b[<0;30;9m").then(check);
  // The pause behind the ESC matters: pollKey then leaves the ESC pending until the 60 ms have
  // passed, and the poll that spends the pause returns 0 before the next returns 27.
  p.bytes("\x1b").pause(60).key('Q');

  ScriptResult r = p.run([&] {
    for (;;) {
      int key = p.pollKey();
      log.push_back(observe(p, "poll", key));
      if (key == 'Q') return;
    }
  });

  const std::vector<std::string> expected = {
      "key 97",
      "key 66",
      "key 315",  // keys and key codes as given
      "key 328",
      "key 120",            // terminal bytes through the decoder
      "poll 10,5 b0 t0",    // a move
      "poll 20,6 b1 t0",    // a press, seen on its own poll...
      "poll 22,7 b1 t0",    // ... a move that keeps the button down...
      "poll 22,7 b0 t0",    // ... before the release
      "check 22,7 b0 t0",   // a check where it stands in the script
      "poll 22,7 b0 t500",  // a pause: virtual time passes
      "poll 3,4 b1 t500",   // a click is a press the program sees...
      "poll 3,4 b0 t500",   // ... then a release
      "poll 7,8 b2 t500",   // a press of another button
      "poll 30,9 b1 t500",  // mouse reports in terminal bytes, a poll each:
      "poll 30,9 b0 t500",  // the press is seen before its release
      "check 30,9 b0 t500",
      "poll 30,9 b0 t560",  // a lone ESC in bytes is Escape once a pause...
      "key 27",             // ... outlasts its delay, before what follows
      "key 81",
  };
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(r.returned);
  // Shows that no step was left over, so both checks really ran.
  EXPECT_TRUE(p.scriptSpent());
}

// The script has press, z, release in one go, yet z (122) is expected first: a key behind a change
// of buttons is delivered before it. The release still gets a poll of its own.
TEST(ScriptPlatform, BytesGiveAKeyBehindAPressFirstAsTheTerminalDoes) {
  ScriptPlatform p;
  std::vector<std::string> log;
  p.bytes("\x1b[<0;40;9Mz\x1b[<0;40;9m").key('Q');
  p.run([&] {
    for (;;) {
      int key = p.pollKey();
      log.push_back(observe(p, "poll", key));
      if (key == 'Q') return;
    }
  });
  EXPECT_EQ(log, (std::vector<std::string>{"key 122", "poll 40,9 b1 t0", "poll 40,9 b0 t0", "key 81"}));
}

TEST(ScriptPlatform, ChecksSeeTheScreenAtTheirPlaceInTheScript) {
  ScriptPlatform p;
  std::vector<std::string> seen;
  auto look = [&](ScriptPlatform& s) { seen.push_back(s.text(1, 1, 5)); };
  // The program echoes each key on row 1; after "b" it pauses twice, marking each pause.
  p.keys("ab").atPause(look).atPause(look).then(look).key('c').then(look).key('Q');
  ScriptResult r = p.run([&] {
    int column = 1;
    for (int key; (key = p.pollKey()) != 'Q';) {
      // A poll without a key must not be echoed, or it would move the column on.
      if (key == 0) continue;
      p.console().putChar(column++, 1, static_cast<uint8_t>(key));
      if (key == 'b') {
        // The first pause takes the first atPause check and the second pause the other, so they
        // see "ab" and "ab1". The mark 2 appears after both and is seen by the check at the next
        // poll.
        p.delayMs(100);
        p.console().putChar(column++, 1, '1');
        p.delayMs(100);
        p.console().putChar(column++, 1, '2');
      }
    }
  });
  EXPECT_TRUE(r.returned);
  // atPause: at each pause; then: at the next poll, after the key before it was handled.
  EXPECT_EQ(seen, (std::vector<std::string>{"ab   ", "ab1  ", "ab12 ", "ab12c"}));
  // The two delays of 100 ms are the only time that passes; keys and checks take none.
  EXPECT_EQ(p.now(), 200u);
}

// One way for a run to end: script queues the input, body plays the program, and the remaining
// fields are the expected result.
struct RunCase {
  const char* what;
  std::function<void(ScriptPlatform&)> script;
  std::function<void(ScriptPlatform&)> body;
  bool returned, exited, waiting;
  int status;
  const char* stderrLine;
};

// Far longer than any wait the backend allows: a backend that never stops
// the run makes it return instead of hanging the test.
void pollForever(ScriptPlatform& p) {
  // At 20 ms a poll this would be 20,000 seconds of virtual time, against a limit of 60.
  for (int i = 0; i < 1'000'000; ++i) p.pollKey();
}

TEST(ScriptPlatform, RunReportsHowTheProgramEnded) {
  auto none = [](ScriptPlatform&) {};
  const RunCase kCases[] = {
      {"returns", none, [](ScriptPlatform&) {}, true, false, false, 0, ""},
      {"returns after reading the script", [](ScriptPlatform& p) { p.keys("xy"); },
       [](ScriptPlatform& p) {
         while (p.pollKey() != 'y') {
         }
       },
       true, false, false, 0, ""},
      {"a lone ESC in terminal bytes becomes Escape in time", [](ScriptPlatform& p) { p.bytes("\x1b"); },
       [](ScriptPlatform& p) {
         // With nothing queued behind the ESC, the first poll reads it, moves the clock to the
         // decoder's deadline and returns 27.
         while (p.pollKey() != 27) {
         }
       },
       true, false, false, 0, ""},
      {"exits", none, [](ScriptPlatform& p) { p.exitProgram(0); }, false, true, false, 0, ""},
      {"exits with a line on standard error", none, [](ScriptPlatform& p) { p.exitProgram(1, "NO_MOUSE"); }, false,
       true, false, 1, "NO_MOUSE"},
      {"exits while waiting for input", [](ScriptPlatform& p) { p.key(27); },
       [](ScriptPlatform& p) {
         while (p.pollKey() != 27) {
         }
         p.exitProgram(3, "fine");
       },
       false, true, false, 3, "fine"},
      {"waits with no script", none, pollForever, false, false, true, 0, ""},
      {"waits after the script ran out", [](ScriptPlatform& p) { p.keys("ab").pause(100).click(5, 5); }, pollForever,
       false, false, true, 0, ""},
  };
  for (const RunCase& c : kCases) {
    ScriptPlatform p;
    c.script(p);
    // Set only if the body runs to its end, so comparing it with returned also proves that an exit
    // leaves the body at once.
    bool after = false;
    ScriptResult r = p.run([&] {
      c.body(p);
      after = true;
    });
    EXPECT_EQ(r.returned, c.returned) << c.what;
    EXPECT_EQ(r.returned, after) << c.what << ": the body went on after the end";
    EXPECT_EQ(r.exited, c.exited) << c.what;
    EXPECT_EQ(r.waiting, c.waiting) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.stderrLine, c.stderrLine) << c.what;
    EXPECT_TRUE(p.scriptSpent()) << c.what;
  }
}

TEST(ScriptPlatform, AnEarlyEndLeavesTheRestOfTheScriptUnread) {
  ScriptPlatform p;
  bool checked = false;
  p.key('a').then([&](ScriptPlatform&) { checked = true; });
  ScriptResult r = p.run([&] {
    // The exit comes on the first key, with the check still queued behind it.
    if (p.pollKey() == 'a') p.exitProgram(0);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_FALSE(checked);
  EXPECT_FALSE(p.scriptSpent());  // what a test looks at to know its checks ran
}

// Port numbers count from 0, so index 1 is LPT2 or COM2. The printer and serial ports with the
// same index must not share a device.
TEST(ScriptPlatform, EachPortHasItsOwnMemoryDevice) {
  ScriptPlatform p;
  Ports& ports = p.ports();
  ports.printBytes(1, asBytes("LPT2"));
  ports.printByte(0, 'L');
  ports.serialInit(1, 0xE7);
  ports.serialSend(1, 'C');
  EXPECT_EQ(ports.printerStatus(1), kPrinterReady);
  // The result has to be Done before the device is read, so the serial byte is known to have gone
  // out.
  EXPECT_EQ(ports.send(PortKind::Com, 1), PortResult::Done);

  EXPECT_EQ(received(p.device(PortKind::Lpt, 1)), "LPT2");
  EXPECT_EQ(received(p.device(PortKind::Com, 1)), "C");
  EXPECT_EQ(p.device(PortKind::Com, 1).serialParameters, 0xE7);
  // Asking for a device nobody has used creates an empty one, so this also holds for ports never
  // opened.
  EXPECT_EQ(received(p.device(PortKind::Com, 0)), "");
  EXPECT_EQ(received(p.device(PortKind::Lpt, 2)), "");
  // LPT1's byte is still queued: it goes out when the job ends.
  EXPECT_EQ(received(p.device(PortKind::Lpt, 0)), "");
}

TEST(ScriptPlatform, QueuedBytesReachTheDevicesWhenTheRunEnds) {
  struct Case {
    const char* what;
    bool exits;
    int jobsEnded;
  };
  // Both endings flush the ports, but only an exit passes through endProgram, which ends the open
  // job.
  const Case kCases[] = {{"returned", false, 0}, {"exited", true, 1}};
  for (const Case& c : kCases) {
    ScriptPlatform p;
    p.run([&] {
      p.ports().printBytes(0, asBytes("slip"));
      p.ports().serialSend(3, 'z');
      if (c.exits) p.exitProgram(0);
    });
    EXPECT_EQ(received(p.device(PortKind::Lpt, 0)), "slip") << c.what;
    EXPECT_EQ(received(p.device(PortKind::Com, 3)), "z") << c.what;
    EXPECT_EQ(p.device(PortKind::Lpt, 0).jobsEnded, c.jobsEnded) << c.what;
  }
}

TEST(ScriptPlatform, DevicesFailOnDemand) {
  ScriptPlatform p;
  Ports& ports = p.ports();

  p.device(PortKind::Lpt, 0).statusByte = kStatusSelected | kStatusPaperOut;
  EXPECT_EQ(ports.printerStatus(0), kStatusSelected | kStatusPaperOut);

  // Three of the five bytes are taken and two remain, which the program sees as the time-out bit
  // in the printer status.
  p.device(PortKind::Lpt, 1).stallAfter = 3;
  ports.printBytes(1, asBytes("12345"));
  EXPECT_NE(ports.printerStatus(1) & kStatusTimeOut, 0);
  EXPECT_EQ(received(p.device(PortKind::Lpt, 1)), "123");

  // Unplugged before the first use, as the platform looks at this when the port is opened.
  p.unplug(PortKind::Lpt, 2);
  p.unplug(PortKind::Com, 0);
  ports.printBytes(2, asBytes("lost"));
  EXPECT_NE(ports.printerStatus(2) & kStatusTimeOut, 0);
  EXPECT_FALSE(ports.serialAvailable(0));
  // The neighbouring ports still work, so a fault stays with the one it was set for.
  EXPECT_TRUE(ports.serialAvailable(1));
  EXPECT_EQ(ports.printerStatus(3), kPrinterReady);
  EXPECT_EQ(received(p.device(PortKind::Lpt, 2)), "");
}

TEST(ScriptPlatform, FilesLiveInAFreshFolderOfTheirOwn) {
  std::string root;
  {
    // Two platforms live at once, to show that their folders differ and that neither sees the
    // other's files.
    ScriptPlatform p, other;
    // Copied, because the name is needed after the platform is gone.
    root = p.root();
    ASSERT_NE(root, other.root());
    EXPECT_TRUE(std::filesystem::is_empty(root));

    // The length is given so that the zero byte does not end the text; 0xFF checks that high bytes
    // survive too.
    p.writeFile("HELP/GO_PRINT.HLG", std::string("ab\0\xFF", 4));
    // The program's spelling, with a backslash and in lower case, must find the file written as
    // HELP/GO_PRINT.HLG.
    EXPECT_EQ(readAll(p.files(), "help\\go_print.hlg"), std::string("ab\0\xFF", 4));
    EXPECT_FALSE(other.files().exists("HELP\\GO_PRINT.HLG"));

    std::unique_ptr<ReplacementFile> out = p.files().beginReplace("ARCHIVIO.DAT");
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->write(asBytes("12")));
    ASSERT_TRUE(out->commit());
    EXPECT_EQ(p.readFile("ARCHIVIO.DAT"), "12");
    EXPECT_EQ(p.readFile("MANCA.DAT"), std::nullopt);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(ScriptPlatform, FailingFileSystemFailsWhereItIsTold) {
  ScriptPlatform p;
  p.writeFile("OLD.DAT", "old");
  // Placed over the same root, so p.readFile, which goes straight to the disk, shows what really
  // happened to the files.
  auto fake = std::make_unique<FailingFileSystem>(makeDiskFileSystem(p.root()));
  // Taken before ownership moves to the platform, so the faults can still be switched on during
  // the test.
  FailingFileSystem& fs = *fake;
  p.setFiles(std::move(fake));
  ASSERT_EQ(&p.files(), &fs);

  // Counted over the fake's life: write 1 succeeds, write 2 fails and write 3 succeeds again.
  fs.failWrite = 2;
  std::unique_ptr<ReplacementFile> out = p.files().beginReplace("OLD.DAT");
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->write(asBytes("n")));
  EXPECT_FALSE(out->write(asBytes("e")));
  EXPECT_TRUE(out->write(asBytes("w")));
  fs.failCommit = true;
  EXPECT_FALSE(out->commit());
  // Destroying the uncommitted replacement must leave the old contents in place, which the next
  // line reads back.
  out.reset();
  EXPECT_EQ(p.readFile("OLD.DAT"), "old");

  fs.failBegin = true;
  EXPECT_EQ(p.files().beginReplace("NEW.DAT"), nullptr);
  EXPECT_EQ(readAll(p.files(), "OLD.DAT"), "old");  // reading still works
}

}  // namespace
}  // namespace marcatto
