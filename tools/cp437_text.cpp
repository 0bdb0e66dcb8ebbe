// cp437-text <in> <out>: turns one HELP text source (UTF-8, .hlg or .erg)
// into the code page 437 file the program reads. On any error it names the
// place as file:line:column and exits 1, and writes nothing: the output is
// written under a temporary name and renamed only when complete.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "help_text.h"

namespace {

int fail(const std::string& path, const std::string& message) {
  std::cerr << path << ": error: " << message << '\n';
  return 1;
}

bool readWhole(const std::string& path, std::string& text, std::string& problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = std::strerror(errno);
    return false;
  }
  char block[64 * 1024];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    text.append(block, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) {
    problem = "read error";
    return false;
  }
  return true;
}

bool writeWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: cp437-text <source.hlg|source.erg> <output>\n";
    return 2;
  }
  const std::string inPath = argv[1];
  const std::string outPath = argv[2];

  const std::optional<marcatto::TextKind> kind = marcatto::kindFromPath(inPath);
  if (!kind) return fail(inPath, "the source must end in .hlg (help text) or .erg (error text)");

  std::string text;
  std::string problem;
  if (!readWhole(inPath, text, problem)) return fail(inPath, "cannot read: " + problem);

  const marcatto::ConvertedText converted = marcatto::convertHelpText(text, *kind);
  if (converted.error) {
    std::cerr << marcatto::formatTextError(inPath, *converted.error) << '\n';
    return 1;
  }

  const std::string temporary = outPath + ".tmp";
  if (!writeWhole(temporary, converted.bytes)) {
    std::remove(temporary.c_str());
    return fail(outPath, "cannot write " + temporary);
  }
  if (std::rename(temporary.c_str(), outPath.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temporary.c_str());
    return fail(outPath, "cannot rename " + temporary + ": " + reason);
  }
  return 0;
}
