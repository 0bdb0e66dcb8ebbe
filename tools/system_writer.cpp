// marcatto-sistema: writes the files of a system for SISTEMI from
// combinations written as text (see --help). The command line and the
// places of the files are checked before the input is read; the files are
// written under temporary names beside their places and renamed only once
// all of them are complete, a failed rename undoing the ones before it, so
// a refused input or a failed write leaves the folder as it was.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "system_writer_core.h"
#include "system_writer_files.h"

namespace {

using marcatto::escapedBytes;

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%d/%m/%Y", &local);
  return text;
}

bool readInput(const std::string& path, std::string& text, std::string& error) {
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) error = "non posso leggere l'ingresso standard";
    return !std::cin.bad();
  }
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "non posso leggere " + escapedBytes(path) + ": e' una cartella";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "non posso aprire " + escapedBytes(path) + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) {
    error = "non posso leggere " + escapedBytes(path);
    return false;
  }
  text = std::move(all).str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  marcatto::WriterCommand cmd = marcatto::parseWriterCommand(arguments);
  if (cmd.help) {
    std::cout << marcatto::writerHelpText();
    return 0;
  }
  if (cmd.version) {
    std::cout << "marcatto-sistema " << MARCATTO_VERSION << "\n";
    return 0;
  }
  if (!cmd.error.empty()) {
    std::cerr << "marcatto-sistema: " << cmd.error << "\n";
    return 2;
  }
  if (!cmd.dateGiven) cmd.options.date = today();

  std::vector<std::string> paths;
  for (const std::string& extension : marcatto::systemFileExtensions(cmd.options)) {
    paths.push_back(cmd.folder + "/" + cmd.name + "." + extension);
  }
  if (std::string why = marcatto::checkPlaces(cmd.folder, paths); !why.empty()) {
    std::cerr << "marcatto-sistema: " << why << "\nnon ho scritto nulla\n";
    return 1;
  }

  std::string text, error;
  if (!readInput(cmd.input, text, error)) {
    std::cerr << "marcatto-sistema: " << error << "\n";
    return 1;
  }
  marcatto::WriterResult result = marcatto::buildSystemFiles(cmd.options, text);
  if (!result.error.empty()) {
    std::cerr << "marcatto-sistema: " << (cmd.input == "-" ? "<ingresso standard>" : escapedBytes(cmd.input)) << ": "
              << result.error << "\nnon ho scritto nulla\n";
    return 1;
  }

  std::vector<marcatto::FileToPlace> files;
  for (size_t i = 0; i < result.files.size(); ++i) files.push_back({paths.at(i), result.files[i].bytes});
  marcatto::Placement placed = marcatto::placeFiles(cmd.folder, files);
  if (!placed.error.empty()) {
    std::cerr << "marcatto-sistema: " << placed.error << (placed.unchanged ? "\nnon ho scritto nulla\n" : "\n");
    return 1;
  }
  std::cout << "marcatto-sistema: " << (paths.size() == 1 ? "scritto " : "scritti ");
  for (size_t i = 0; i < paths.size(); ++i) std::cout << (i == 0 ? "" : " e ") << escapedBytes(paths[i]);
  std::cout << " (" << result.combinationCount << (result.combinationCount == 1 ? " combinazione" : " combinazioni")
            << ")\n";
  return 0;
}
