// A settings file of any length and content: a file of exactly the
// record's size is taken as it is; any other size gives the factory values,
// written back as a whole record.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "settings/settings_file.h"
#include "support/fuzz_run_folder.h"
#include "support/script_platform.h"
#include "ui/events.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

const std::string& root() {
  static const marcatto::FuzzRunFolder folder("settingsfuzz");
  return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marcatto;
  ScriptPlatform p(root());
  p.writeFile(kSettingsFile, std::string(reinterpret_cast<const char*>(data), size));
  PrintSettings settings;
  settings.slip.lastSlip = 12345;  // what was in memory before: never kept
  Ui ui{p, settings};
  p.key(kKeyEnter);  // closes the "Configurazione Vecchia" box
  int result = -9;
  const ScriptResult r = p.run([&] { result = loadSettings(ui); });
  require(r.returned && result == 0);
  const std::optional<std::string> file = p.readFile(kSettingsFile);
  require(file && file->size() == kSettingsFileBytes);
  const SettingsBytes now = encodeSettings(settings);
  require(std::memcmp(file->data(), now.data(), now.size()) == 0 || size == kSettingsFileBytes);
  if (size == kSettingsFileBytes) {
    SettingsBytes given;
    std::memcpy(given.data(), data, given.size());
    require(now == encodeSettings(decodeSettings(given)));
    require(std::memcmp(file->data(), data, size) == 0);  // read, never rewritten
  } else {
    require(now == encodeSettings(PrintSettings{}));
  }
  return 0;
}
