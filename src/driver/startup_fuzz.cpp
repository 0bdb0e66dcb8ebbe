// Any command line (and VIDEO, and a terminal with or without a mouse) at
// start-up: the program either ends with status 1 and its message, or comes
// to the menu with the display adapter code the first argument gives, read
// as DOS read it: the leading number, wrapped to 16 bits.
#include <errno.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "driver/program.h"
#include "support/fuzz_run_folder.h"
#include "support/script_platform.h"
#include "ui/events.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

const std::string& root() {
  static const marcatto::FuzzRunFolder folder("startupfuzz");
  return folder.path();
}

// What strtol makes of the argument, wrapped to 16 bits; nothing when it
// overflows a long (the wrap is then the program's own).
std::optional<int> referenceNumber(const std::string& argument) {
  errno = 0;
  const long value = std::strtol(argument.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(value)));
}

}  // namespace

// Layout: a flags byte (bit 0 no mouse, bit 1 VIDEO=LCD), then the
// arguments, cut at NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marcatto;
  if (size == 0) return 0;
  std::vector<std::string> arguments;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!rest.empty()) {
    for (size_t start = 0; start <= rest.size() && arguments.size() < 4;) {
      const size_t end = std::min(rest.find('\0', start), rest.size());
      arguments.emplace_back(rest.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const std::string& a : arguments) {
    // strtol stops at a NUL, as the program does at the end of the string.
    if (const std::optional<int> expected = referenceNumber(a)) require(leadingNumber(a) == *expected);
  }

  ScriptPlatform p(root());
  p.mousePresent = (data[0] & 1) == 0;
  if (!p.mousePresent) p.key(kKeyEnter);  // closes the NO_MOUSE text, which waits without a driver
  if (data[0] & 2) p.setEnv("VIDEO", "LCD");
  const ScriptResult r = p.run([&] { runProgram(p, arguments); });
  if (!p.mousePresent) {
    require(r.exited && r.status == 1);
    return 0;
  }
  if (arguments.size() == 1 && leadingNumber(arguments[0]) > 10) {
    require(r.exited && r.status == 1 && r.stderrLine.starts_with("Modalita' grafica errata"));
    return 0;
  }
  require(r.waiting && !r.exited);  // the menu waits for the operator
  const int expected = arguments.size() == 1 || arguments.size() == 2 ? leadingNumber(arguments[0]) : 0;
  require(p.adapterCode() == expected);
  return 0;
}
