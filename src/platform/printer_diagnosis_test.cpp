/*
 * Checks probePort, portUsable and queueNamedIn against real files, FIFOs and shell scripts in a
 * temporary folder, so no printer is needed. The fixture's probe() feeds probePort from the env_
 * map: a test sets mappings, PATH and default queue there before the call, and the process's own
 * environment is not changed. SetUp also lays out a program folder whose files have to be refused.
 * A script plays lpstat with replies put together for each case, and the unwritable file is tried
 * in a child process when the tests run as root.
 */
#include "platform/printer_diagnosis.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace marcatto {
namespace {

namespace fs = std::filesystem;

class PrinterDiagnosisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable array and not a string literal.
    char pattern[] = "/tmp/marcatto-diagnosis-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ::chmod(dir_.c_str(), 0755);  // another user may look in (the unwritable case)
    fs::create_directories(dir_ / "lotto" / "SISTEMI");
    std::ofstream(dir_ / "lotto" / "MARCATTO.PRN") << std::string(110, 'p');
    folders_ = {(dir_ / "lotto").string(), {}};
  }
  void TearDown() override { fs::remove_all(dir_); }

  PortProbe probe(PortKind kind, int index) {
    return probePort(
        kind, index,
        [this](const char* name) -> std::optional<std::string> {
          // A name missing from env_ gives nullopt, one set to "" gives an empty string, so tests
          // can tell unset and empty apart.
          auto it = env_.find(name);
          if (it == env_.end()) return std::nullopt;
          return it->second;
        },
        folders_);
  }

  fs::path dir_;
  std::map<std::string, std::string> env_;
  ProgramFolders folders_;
};

TEST_F(PrinterDiagnosisTest, WhatEachMappingIsAndWhetherItTakesAJob) {
  std::ofstream(dir_ / "slips.prn") << "old";
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "no-reader").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir_ / "reader").c_str(), 0644), 0);
  // With O_NONBLOCK the read end opens without waiting for a writer. It has to stay open until the
  // loop is done, or the "reader" case would fail with ENXIO just as "no-reader" does.
  const int reader = ::open((dir_ / "reader").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fs::create_symlink("/dev/marcatto-unplugged", dir_ / "to-dev");
  fs::create_symlink(dir_ / "absent.prn", dir_ / "to-file");
  const std::string d = dir_.string();
  // error is the errno expected in the probe; it is 0 for program files too, as they are refused
  // before stat. "slips.prn/x" gives ENOTDIR because its parent is a file, and the probe stops
  // there without looking for a folder to create it in.
  struct Case {
    std::string value;
    PortTarget target;
    bool usable;
    int error;
  } cases[] = {
      {d + "/slips.prn", PortTarget::kPrintFile, true, 0},
      {d + "/new.prn", PortTarget::kNewPrintFile, true, 0},
      {d + "/missing/new.prn", PortTarget::kMissing, false, ENOENT},
      {d + "/slips.prn/x", PortTarget::kMissing, false, ENOTDIR},
      {"/dev/marcatto-no-such-printer", PortTarget::kMissing, false, ENOENT},
      {d + "/folder", PortTarget::kFolder, false, EISDIR},
      {d + "/no-reader", PortTarget::kFifo, false, ENXIO},
      {d + "/reader", PortTarget::kFifo, true, 0},
      {"/dev/null", PortTarget::kOtherDevice, true, 0},
      {"|cat >/dev/null", PortTarget::kCommand, true, 0},
      {"|  exec cat", PortTarget::kCommand, true, 0},
      {"|/bin/sh -c true", PortTarget::kCommand, true, 0},
      {"|marcatto-no-such-spooler -d slips", PortTarget::kCommand, false, ENOENT},
      {"|/no/such/spooler", PortTarget::kCommand, false, ENOENT},
      {d + "/lotto/MARCATTO.PRN", PortTarget::kProgramFile, false, 0},
      {d + "/lotto/marcatto.log", PortTarget::kProgramFile, false, 0},
      {d + "/lotto/SISTEMI/NEW.RH", PortTarget::kProgramFile, false, 0},
      {d + "/to-dev", PortTarget::kMissing, false, ENOENT},   // a device unplugged behind a link
      {d + "/to-file", PortTarget::kMissing, false, ENOENT},  // never created at the link's end
  };
  for (const Case& c : cases) {
    // Index 1 is LPT2. env_ holds no PATH in this test, so cat is found through the fallback
    // folders.
    env_["MARCATTO_LPT2"] = c.value;
    const PortProbe p = probe(PortKind::Lpt, 1);
    EXPECT_EQ(p.mapping, c.value);
    EXPECT_TRUE(p.fromEnvironment) << c.value;
    EXPECT_EQ(p.variable, "MARCATTO_LPT2");
    EXPECT_EQ(p.target, c.target) << c.value;
    EXPECT_EQ(portUsable(p), c.usable) << c.value;
    EXPECT_EQ(p.error, c.error) << c.value << ": " << std::strerror(p.error);
    EXPECT_FALSE(p.status.has_value()) << c.value << ": only a printer answers a status";
  }
  ::close(reader);
  std::ifstream in(dir_ / "slips.prn");
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "old") << "probing writes nothing";
  EXPECT_FALSE(fs::exists(dir_ / "new.prn")) << "nor creates the file";
  // The table compares kinds and codes; here the wording is checked, once as probePath builds it
  // from the link's target and once as programFileReason returns it.
  env_["MARCATTO_LPT2"] = d + "/to-dev";
  EXPECT_EQ(probe(PortKind::Lpt, 1).refusal, "is a link to /dev/marcatto-unplugged, which is not there");
  env_["MARCATTO_LPT2"] = d + "/lotto/MARCATTO.PRN";
  EXPECT_EQ(probe(PortKind::Lpt, 1).refusal, "is one of the program's own files (MARCATTO.PRN)");
}

TEST(QueueNamedIn, TheQueueOfLpAndLpr) {
  // "cat > x -d q1" gives nothing because its program is neither lp nor lpr. In "lp -d q1; echo
  // done" the semicolon ends the words before echo.
  struct Case {
    const char* command;
    const char* queue;
  } cases[] = {
      {"lp -d bollette -o raw", "bollette"},
      {"lp -dbollette", "bollette"},
      {"lpr -P bollette", "bollette"},
      {"lpr -Pbollette -l", "bollette"},
      {"lp -o raw", ""},
      {"/usr/bin/lp -d 'la coda'", "la coda"},
      {"lp -d q1; echo done", "q1"},
      {"cat > x -d q1", ""},
      {"lp -P 1-2", ""},
      {"  lp  -d\tq2", "q2"},
  };
  for (const Case& c : cases) EXPECT_EQ(queueNamedIn(c.command), c.queue) << c.command;
}

// The print queue behind lp or lpr, asked of lpstat. A fake lpstat on PATH
// answers as CUPS's does in the C locale; the print system itself is not needed.
TEST_F(PrinterDiagnosisTest, PrintQueuesAreAskedOfLpstat) {
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  // The temporary stream closes at the end of its statement, so the script is complete before it
  // is run. The execute permission is needed for findOnPath to accept it.
  auto script = [&bin](const char* name, const std::string& body) {
    std::ofstream(bin / name) << "#!/bin/sh\n" << body;
    fs::permissions(bin / name, fs::perms::owner_all);
  };
  script("lp", "exit 0\n");
  script("lpr", "exit 0\n");
  struct Case {
    const char* what;
    std::string command;
    std::string lpstat;  // the fake's answers; empty: no lpstat on PATH
    std::optional<std::string> lpdest;
    PrintQueue expected;
  };
  // sh takes the first pattern that matches and * matches anything, so this piece must come last
  // in a case's lpstat text. It answers on standard error, which runForText collects together with
  // standard output.
  const std::string absent = "*) echo \"lpstat: Invalid destination name in list \\\"$2\\\".\" >&2; exit 1;;\n";
  const std::string ready =
      "'-p bollette') echo 'printer bollette is idle.  enabled since Sat 02 Jan 2027 10:00:00 AM UTC';;\n"
      "'-a bollette') echo 'bollette accepting requests since Sat 02 Jan 2027 10:00:00 AM UTC';;\n";
  // The reason stands on a second, tab-indented line, which askQueue has to pass over.
  const std::string stopped =
      "'-p bollette') echo 'printer bollette disabled since Sat 02 Jan 2027 10:00:00 AM UTC -'; printf "
      "'\\tPaused\\n';;\n"
      "'-a bollette') echo 'bollette not accepting requests since Sat 02 Jan 2027 10:00:00 AM UTC -';"
      " printf '\\tRejecting Jobs\\n';;\n";
  // Enabled but not accepting, so the two flags must come from their separate replies.
  const std::string rejecting =
      "'-p bollette') echo 'printer bollette is idle.  enabled since Sat 02 Jan 2027 10:00:00 AM UTC';;\n"
      "'-a bollette') echo 'bollette not accepting requests since Sat 02 Jan 2027 10:00:00 AM UTC -';;\n";
  // With -d alone, "$1 $2" expands to "-d " with a trailing space, so the pattern needs that
  // space.
  const std::string byDefault = "'-d ') echo 'system default destination: bollette';;\n";
  const std::string noDefault = "'-d ') echo 'no system default destination';;\n";
  // Replies the same to any request and refuses no destination by name, so it must not count as an
  // answer from the print system.
  const std::string down = "*) echo 'lpstat: Scheduler is not running.' >&2; exit 1;;\n";
  // The inner braces fill PrintQueue in its declared order: name, named, lpstatFound, answered,
  // exists, enabled, accepting, said.
  const Case kCases[] = {
      {"a ready queue",
       "|lp -d bollette -o raw",
       ready + absent,
       std::nullopt,
       {"bollette", true, true, true, true, true, true, ""}},
      {"a stopped queue",
       "|lp -dbollette -o raw",
       stopped + absent,
       std::nullopt,
       {"bollette", true, true, true, true, false, false, ""}},
      {"a queue that rejects jobs",
       "|lpr -P bollette",
       rejecting + absent,
       std::nullopt,
       {"bollette", true, true, true, true, true, false, ""}},
      {"a missing queue",
       "|lp -d nonesiste",
       ready + absent,
       std::nullopt,
       {"nonesiste", true, true, true, false, false, false, "lpstat: Invalid destination name in list \"nonesiste\"."}},
      {"the default queue",
       "|lp -o raw",
       byDefault + stopped + absent,
       std::nullopt,
       {"bollette", false, true, true, true, false, false, ""}},
      {"LPDEST before the default",
       "|lp -o raw",
       noDefault + ready + absent,
       "bollette",
       {"bollette", false, true, true, true, true, true, ""}},
      {"no default queue",
       "|lp -o raw",
       noDefault + absent,
       std::nullopt,
       {"", false, true, true, false, false, false, "no system default destination"}},
      {"no scheduler",
       "|lp -d bollette",
       down,
       std::nullopt,
       {"bollette", true, true, false, false, false, false, "lpstat: Scheduler is not running."}},
      {"no lpstat to ask",
       "|lp -d bollette",
       "",
       std::nullopt,
       {"bollette", true, false, false, false, false, false, ""}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Removes the previous case's script, so that the case with no replies really runs without
    // lpstat. Removing a file that is not there is no error.
    fs::remove(bin / "lpstat");
    if (!c.lpstat.empty()) {
      // Without LC_ALL=C the script exits with 9 and a text that no case expects. It uses only
      // commands built into sh, because its PATH holds nothing but the bin folder.
      script("lpstat", "[ \"$LC_ALL\" = C ] || { echo 'not in the C locale' >&2; exit 9; }\ncase \"$1 $2\" in\n" +
                           c.lpstat + "esac\n");
    }
    // The whole map is replaced, so LPDEST from one case does not reach the next. PATH is limited
    // to bin, which keeps an installed lpstat from being found.
    env_ = {{"MARCATTO_LPT1", c.command}, {"PATH", bin.string()}};
    if (c.lpdest) env_["LPDEST"] = *c.lpdest;
    const PortProbe p = probe(PortKind::Lpt, 0);
    // ASSERT and not EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(p.queue);
    const PrintQueue& q = *p.queue;
    const PrintQueue& e = c.expected;
    EXPECT_EQ(q.name, e.name);
    EXPECT_EQ(q.named, e.named);
    EXPECT_EQ(q.lpstatFound, e.lpstatFound);
    EXPECT_EQ(q.answered, e.answered);
    EXPECT_EQ(q.exists, e.exists);
    EXPECT_EQ(q.enabled, e.enabled);
    EXPECT_EQ(q.accepting, e.accepting);
    EXPECT_EQ(q.said, e.said);
    // In the case without lpstat this expects true, although exists, enabled and accepting are all
    // false.
    EXPECT_EQ(portUsable(p), e.usable()) << "a job gets printed only through a queue that takes it";
  }
  env_ = {{"MARCATTO_LPT1", "|cat > /dev/null"}, {"PATH", "/usr/bin:/bin"}};
  EXPECT_FALSE(probe(PortKind::Lpt, 0).queue) << "only lp and lpr have a queue";
}

TEST_F(PrinterDiagnosisTest, UnsetVariablesGiveTheDefaults) {
  // Only the mapping and names are compared, so the result does not depend on which devices the
  // machine has.
  const PortProbe com3 = probe(PortKind::Com, 2);
  EXPECT_EQ(com3.mapping, "/dev/ttyS2");
  EXPECT_FALSE(com3.fromEnvironment);
  EXPECT_EQ(com3.variable, "MARCATTO_COM3");
  env_["MARCATTO_LPT3"] = "";
  const PortProbe lpt3 = probe(PortKind::Lpt, 2);
  EXPECT_EQ(lpt3.mapping, "/dev/lp2") << "empty counts as unset";
  EXPECT_FALSE(lpt3.fromEnvironment);
}

// Root may write any file, so the refusal is looked at as another user.
TEST_F(PrinterDiagnosisTest, AFileThisUserMayNotWriteIsNotUsable) {
  const fs::path file = dir_ / "locked.prn";
  std::ofstream(file) << "x";
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  env_["MARCATTO_LPT1"] = file.string();
  // Permission bits bind an ordinary user, so the probe can run right here; root goes through a
  // child that gives up its rights.
  if (::geteuid() != 0) {
    const PortProbe p = probe(PortKind::Lpt, 0);
    EXPECT_EQ(p.target, PortTarget::kPrintFile);
    EXPECT_FALSE(portUsable(p));
    EXPECT_EQ(p.error, EACCES);
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, since after setuid the process may no longer do so. Exit code 2
    // tells the parent to skip the test.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    // A failed EXPECT in the child would not reach the parent's results, so the verdict travels as
    // exit code 0 or 1. Leaving by _exit also keeps the child from running TearDown on the shared
    // folder.
    const PortProbe p = probe(PortKind::Lpt, 0);
    ::_exit(p.target == PortTarget::kPrintFile && !portUsable(p) && p.error == EACCES && p.owner == "root" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become another user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "as user 65534 the 0444 file is refused with EACCES, and it is root's";
}

}  // namespace
}  // namespace marcatto
