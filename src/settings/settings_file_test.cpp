/*
 * Runs the settings functions against a scripted platform and compares the file's bytes, the
 * values in memory, the screen and the exit status. The load tests cover a missing file, wrong
 * lengths, a read that breaks off and names that are not ordinary files. The write tests make each
 * step of the replacement fail in turn and check that the old bytes survive. Keys and screen
 * checks are queued before the run that uses them.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/script_platform.h"

namespace marcatto {
namespace {

// The expected file after a reset, built with the codec itself, so it follows a change of the
// defaults.
std::string defaultBytes() {
  SettingsBytes b = encodeSettings(PrintSettings{});
  return std::string(b.begin(), b.end());
}

class SettingsFileTest : public ::testing::Test {
 protected:
  ScriptPlatform p;
  PrintSettings settings;
  // Works on the settings member above, so the tests set values and read results there; both
  // members it is built from must be declared before it.
  Ui ui{p, settings};
};

TEST_F(SettingsFileTest, MissingFileIsRebuiltWithoutWaiting) {
  // Differs from the default 0, so the last check proves that the load replaced what was in
  // memory.
  settings.slip.multiple = 7;
  ScriptResult r = p.run([&] { EXPECT_EQ(loadSettings(ui), 0); });
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(p.readFile("MARCATTO.PRN"), defaultBytes());
  EXPECT_EQ(settings.slip.multiple, 0);
}

TEST_F(SettingsFileTest, OnlyExactly110BytesAreTaken) {
  // 109 and 111 are the nearest wrong lengths, and 68 is the slip part alone, without the two
  // tables after it.
  for (size_t length : {0u, 1u, 68u, 109u, 111u, 200u}) {
    p.writeFile("MARCATTO.PRN", std::string(length, '\x05'));
    bool sawMessage = false;
    // Queued ahead of the key, so the box is looked at while it still waits.
    p.then([&](ScriptPlatform& s) { sawMessage = s.text(4, 21, 23) == "Configurazione Vecchia!"; });
    p.key(13);
    ScriptResult r = p.run([&] { loadSettings(ui); });
    EXPECT_TRUE(r.returned) << length;
    EXPECT_TRUE(sawMessage) << "waits on the message for length " << length;
    EXPECT_EQ(p.readFile("MARCATTO.PRN"), defaultBytes()) << length;
  }
  std::string odd(110, '\0');
  // 91 is odd, so the values 7, 98, 189, 24 and so on do not repeat within 110 bytes: a field that
  // is swapped or lost in the codec shows up.
  for (size_t i = 0; i < odd.size(); ++i) odd[i] = static_cast<char>(i * 91 + 7);
  p.writeFile("MARCATTO.PRN", odd);
  p.run([&] { EXPECT_EQ(loadSettings(ui), 0); });
  SettingsBytes now = encodeSettings(settings);
  EXPECT_EQ(std::string(now.begin(), now.end()), odd) << "any 110 bytes are taken as they are";
  EXPECT_EQ(p.readFile("MARCATTO.PRN"), odd);
}

TEST_F(SettingsFileTest, A110ByteFileThatCannotBeReadIsRebuiltLikeAnUnopenableOne) {
  std::string old(110, '\x05');
  p.writeFile("MARCATTO.PRN", old);
  auto failing = std::make_unique<FailingFileSystem>(makeDiskFileSystem(p.root()));
  // The length still passes the size check; the load then gets only part of the record and must
  // take the short-read branch.
  failing->failReadAfter = 60;
  p.setFiles(std::move(failing));
  settings.slip.multiple = 7;
  // Starts at 0, so the -1 expected below can only come from the load.
  int result = 0;
  ScriptResult r = p.run([&] { result = loadSettings(ui); });
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(settings.slip.multiple, 0) << "half a record is never taken";
  EXPECT_EQ(p.readFile("MARCATTO.PRN"), defaultBytes());
}

TEST_F(SettingsFileTest, SaveWritesTheCurrentValues) {
  settings.slip.stakes[kTerno] = 2500;
  settings.serial.comPort = 3;
  p.run([&] { saveSettings(ui); });
  SettingsBytes b = encodeSettings(settings);
  EXPECT_EQ(p.readFile("MARCATTO.PRN"), std::string(b.begin(), b.end()));
}

TEST_F(SettingsFileTest, AFailedWriteKeepsTheOldFileAndEndsWithStatusOne) {
  std::string old(110, 'S');
  for (int failing = 1; failing <= 4; ++failing) {
    p.writeFile("MARCATTO.PRN", old);
    auto failing_fs = std::make_unique<FailingFileSystem>(makeDiskFileSystem(p.root()));
    failing_fs->failWrite = failing;
    // The writer makes three writes, so rounds 1 to 3 break one each; round 4 lets them all pass
    // and breaks the commit instead.
    failing_fs->failCommit = failing == 4;
    p.setFiles(std::move(failing_fs));
    ScriptResult r = p.run([&] { saveSettings(ui); });
    EXPECT_TRUE(r.exited) << "failing write " << failing;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(p.readFile("MARCATTO.PRN"), old) << "failing write " << failing;
    // The text starts with two line feeds and so stands on row 3; the reset text below has three
    // and stands on row 4.
    EXPECT_EQ(p.text(1, 3, 44), "Errore in scrittura della configurazione di ");
    EXPECT_EQ(r.stderrLine, "Errore in scrittura della configurazione di default: disco chiuso o spazio insufficiente");
  }
  auto readOnly = std::make_unique<FailingFileSystem>(makeDiskFileSystem(p.root()));
  // Here the replacement cannot even be started, so the writer gives up before it encodes
  // anything.
  readOnly->failBegin = true;
  p.setFiles(std::move(readOnly));
  ScriptResult r = p.run([&] { resetSettings(ui); });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(p.text(1, 4, 43), "Errore in scrittura della configurazione : ");
  EXPECT_EQ(r.stderrLine, "Errore in scrittura della configurazione : disco chiuso o spazio insufficiente");
  EXPECT_EQ(p.readFile("MARCATTO.PRN"), old);
}

// A FIFO or a device under the settings file's name is a file that cannot be
// written: the load ends the program as a failed write does and leaves the
// name as it was. A link to an ordinary file is written through and kept.
TEST_F(SettingsFileTest, TheNameKeepsWhatItIs) {
  namespace fs = std::filesystem;
  const fs::path name = fs::path(p.root()) / "MARCATTO.PRN";
  struct Case {
    const char* what;
    std::function<void()> setUp;
    fs::file_type type;
  } cases[] = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0); }, fs::file_type::fifo},
      {"link to a device", [&] { fs::create_symlink("/dev/null", name); }, fs::file_type::symlink},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left, since mkfifo and create_symlink fail on a name that
    // exists. For a link, only the link is removed.
    fs::remove(name);
    c.setUp();
    ScriptResult r = p.run([&] { loadSettings(ui); });
    EXPECT_TRUE(r.exited) << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
    // This is the wording of the reset, not of the save: the load got as far as writing the
    // defaults.
    EXPECT_EQ(r.stderrLine, "Errore in scrittura della configurazione : disco chiuso o spazio insufficiente") << c.what;
    // symlink_status does not follow links, so the second case checks the link itself and not the
    // device behind it.
    EXPECT_EQ(fs::symlink_status(name).type(), c.type) << c.what;
  }

  fs::remove(name);
  p.writeFile("COMMON/shop.prn", std::string(110, '\0'));
  // A relative target is resolved from the folder of the link, here the platform's root.
  fs::create_symlink("COMMON/shop.prn", name);
  settings.slip.multiple = 4;
  ScriptResult r = p.run([&] { saveSettings(ui); });
  EXPECT_TRUE(r.returned);
  EXPECT_TRUE(fs::is_symlink(name));
  SettingsBytes b = encodeSettings(settings);
  EXPECT_EQ(p.readFile("COMMON/shop.prn"), std::string(b.begin(), b.end()));
  // Moves memory away from the saved 4, so the value checked below must come from the file.
  settings.slip.multiple = 0;
  p.run([&] { EXPECT_EQ(loadSettings(ui), 0); });
  EXPECT_EQ(settings.slip.multiple, 4) << "read back through the link";
}

TEST_F(SettingsFileTest, ReloadAndFactoryCommandsSetLastSlip) {
  settings.slip.firstSlip = 4;
  settings.slip.stakes[kAmbo] = 3000;
  p.run([&] { saveSettings(ui); });
  // Memory now differs from the saved file, which shows that the reload really reads it.
  settings.slip.firstSlip = 9;
  settings.slip.stakes[kAmbo] = 50;
  p.key(13);
  p.run([&] { EXPECT_TRUE(settingsCommand(ui, kKeyAltR, 321)); });
  EXPECT_EQ(settings.slip.firstSlip, 4);
  EXPECT_EQ(settings.slip.stakes[kAmbo], 3000);
  EXPECT_EQ(settings.slip.lastSlip, 321);
  p.key(13);
  p.run([&] { EXPECT_TRUE(settingsCommand(ui, kKeyAltO, 55)); });
  EXPECT_EQ(settings.slip.firstSlip, 1);
  EXPECT_EQ(settings.slip.lastSlip, 55);
  // The file holds the default lastSlip of 1, although memory has 55 by now.
  EXPECT_EQ(p.readFile("MARCATTO.PRN"), defaultBytes()) << "Alt_O writes the defaults";
  // No key is queued: an unknown key must return without a message to close.
  p.run([&] { EXPECT_FALSE(settingsCommand(ui, 'x', 1)); });
}

}  // namespace
}  // namespace marcatto
