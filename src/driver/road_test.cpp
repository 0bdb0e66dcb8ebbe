// The whole road on the script backend: menu, chooser, print-control screen,
// print run, back to the menu, with a system from the demo folder.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dotmatrix/slip_bytes.h"
#include "driver/program.h"
#include "platform/script_platform.h"
#include "ui/events.h"

namespace marcatto {
namespace {

std::string demoFile(const std::string& name) {
  std::ifstream in(std::string(MARCATTO_DEMO_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The slips the run must send for these combinations, built from the slip
// pieces directly.
std::vector<uint8_t> expectedSlips(const PrintSettings& settings, const std::vector<std::vector<uint8_t>>& combinations,
                                   std::string_view name) {
  std::vector<uint8_t> all;
  int32_t number = 0;
  for (const auto& numbers : combinations) {
    SlipImage image;
    composeSlipFields(image, settings);
    markSlipNumbers(image, numbers, static_cast<int>(numbers.size()));
    std::vector<uint8_t> slip = slipBytes(image, settings, settings.slip.printDirection, ++number, name, "2.08");
    all.insert(all.end(), slip.begin(), slip.end());
  }
  return all;
}

TEST(Road, CapogiocoFromTheDemoFolderPrintsEverySlip) {
  ScriptPlatform p;
  const std::string capo = demoFile("SISTEMI/CAPO.GI");
  ASSERT_FALSE(capo.empty());
  p.writeFile("SISTEMI/CAPO.GI", capo);
  p.writeFile("SISTEMI/ALTRO.GI", capo);

  p.key('6');
  p.key(kKeyEnter);  // every name
  // "ALTRO" and "CAPO" in the first row of the list; CAPO's last letter at column 22.
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(15, 4, 8), "    CAPO") << s.screenDump(); });
  p.click(21, 4);
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(32, 2, 35), "Sistema [CAPO] realizzato il [N.D.]") << s.screenDump(); });
  p.key(293);         // Alt_K: no pause before each slip
  p.key(kKeyF5);
  for (int i = 0; i < 12; ++i) p.pause(0);  // the run polls for Escape twice a slip
  p.then([](ScriptPlatform& s) { EXPECT_EQ(s.text(28, 5, 24), "\xB4 Quale vuoi stampare  E") << "back in the menu"; });
  p.key(kKeyEscape);

  ScriptResult r = p.run([&] { runProgram(p, {}); });
  EXPECT_TRUE(r.exited) << p.screenDump();
  EXPECT_EQ(r.status, 0);

  PrintSettings settings;
  settings.slip.pauseEachSlip = kNo;
  settings.slip.lastSlip = 6;
  const std::vector<std::vector<uint8_t>> combinations = {{7, 21}, {7, 35}, {7, 42}, {7, 21, 35}, {7, 42, 63, 84}, {7, 10, 20, 30}};
  EXPECT_EQ(p.device(PortKind::Lpt, 0).received, expectedSlips(settings, combinations, "CAPO"));
}

TEST(Road, AMissingHeaderFileEndsTheProgramAfterAKey) {
  ScriptPlatform p;
  p.writeFile("SISTEMI/SOLO.CI", "\x05\xFE\x63");
  p.key('3').key(kKeyEnter);
  p.click(10, 4);
  p.then([](ScriptPlatform& s) {
    EXPECT_NE(s.screenDump().find("Errore apertura file intestazione [SISTEMI\\SOLO.CH]"), std::string::npos)
        << s.screenDump();
    EXPECT_NE(s.screenDump().find("Spoglio non possibile !"), std::string::npos);
  });
  p.key('x');
  ScriptResult r = p.run([&] { runProgram(p, {}); });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(p.bells(), 1);
}

}  // namespace
}  // namespace marcatto
