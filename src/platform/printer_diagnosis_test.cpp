/*
 * Runs probePort against real files, FIFOs and devices in a temporary folder and checks target,
 * error and portUsable for each. The fixture feeds the probe from a map in place of the process
 * environment, so variables set on the machine do not matter. The refusal of a locked file needs
 * an ordinary user, so under root that test probes in a forked child and brings the outcome back
 * as an exit code.
 */
#include "platform/printer_diagnosis.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <iterator>
#include <map>

namespace marcatto {
namespace {

namespace fs = std::filesystem;

class PrinterDiagnosisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array; afterwards it
    // holds the real folder name.
    char pattern[] = "/tmp/marcatto-diagnosis-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ::chmod(dir_.c_str(), 0755);  // another user may look in (the unwritable case)
  }
  void TearDown() override { fs::remove_all(dir_); }

  PortProbe probe(PortKind kind, int index) {
    return probePort(kind, index, [this](const char* name) -> std::optional<std::string> {
      // A missing key gives nullopt and an empty string stays a set value, so tests can tell the
      // two apart.
      auto it = env_.find(name);
      if (it == env_.end()) return std::nullopt;
      return it->second;
    });
  }

  fs::path dir_;
  std::map<std::string, std::string> env_;
};

TEST_F(PrinterDiagnosisTest, WhatEachMappingIsAndWhetherItTakesAJob) {
  std::ofstream(dir_ / "slips.prn") << "old";
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "no-reader").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir_ / "reader").c_str(), 0644), 0);
  // O_NONBLOCK lets this open return though no writer exists. The descriptor must stay open
  // through the loop: it is what makes "reader" accept a writer while "no-reader" fails with
  // ENXIO.
  const int reader = ::open((dir_ / "reader").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string d = dir_.string();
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
  };
  for (const Case& c : cases) {
    // Every case reuses LPT2, which is index 1; each assignment replaces the value before it.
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
}

TEST_F(PrinterDiagnosisTest, UnsetVariablesGiveTheDefaults) {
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
  // An ordinary user can probe directly, with no fork.
  if (::geteuid() != 0) {
    const PortProbe p = probe(PortKind::Lpt, 0);
    EXPECT_EQ(p.target, PortTarget::kPrintFile);
    EXPECT_FALSE(portUsable(p));
    EXPECT_EQ(p.error, EACCES);
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it does not run the fixture's TearDown, which would delete
  // the folder under the parent.
  if (child == 0) {
    // The group must change first: after setuid the process no longer has the right to change it.
    // Exit code 2 tells the parent that the switch failed, 1 that the probe gave a wrong answer.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const PortProbe p = probe(PortKind::Lpt, 0);
    ::_exit(p.target == PortTarget::kPrintFile && !portUsable(p) && p.error == EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become another user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "as user 65534 the 0444 file is refused with EACCES";
}

}  // namespace
}  // namespace marcatto
