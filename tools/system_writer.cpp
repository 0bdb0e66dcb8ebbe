// marcatto-sistema: writes the files of a system for SISTEMI from
// combinations written as text (see --help). The files are first written
// under temporary names beside their place and renamed only once all of them
// are complete, so a refused input or a failed write leaves nothing behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

using marcatto::SystemFileBytes;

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
    if (std::cin.bad()) error = "cannot read the standard input";
    return !std::cin.bad();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  text = std::move(all).str();
  return true;
}

// Writes the bytes to a new temporary file in the folder and flushes them to
// the disk; its path, or an error.
bool writeTemporary(const std::string& folder, const SystemFileBytes& file, std::string& tempPath,
                    std::string& error) {
  std::string pattern = folder + "/.marcatto-sistema-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    error = "cannot create a file in " + folder + ": " + std::strerror(errno);
    return false;
  }
  tempPath = name.data();
  const uint8_t* p = file.bytes.data();
  size_t left = file.bytes.size();
  bool ok = true;
  while (ok && left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
  if (!ok) error = "cannot write in " + folder + ": " + std::strerror(errno);
  if (close(fd) != 0 && ok) {
    error = "cannot write in " + folder + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  marcatto::WriterCommand cmd = marcatto::parseWriterCommand(arguments);
  if (cmd.help) {
    std::cout << marcatto::writerHelpText();
    return 0;
  }
  if (!cmd.error.empty()) {
    std::cerr << "marcatto-sistema: " << cmd.error << "\n";
    return 2;
  }
  if (!cmd.dateGiven) cmd.options.date = today();

  std::string text, error;
  if (!readInput(cmd.input, text, error)) {
    std::cerr << "marcatto-sistema: " << error << "\n";
    return 1;
  }
  marcatto::WriterResult result = marcatto::buildSystemFiles(cmd.options, text);
  if (!result.error.empty()) {
    std::cerr << "marcatto-sistema: " << (cmd.input == "-" ? "<stdin>" : cmd.input) << ": " << result.error
              << "\nnothing written\n";
    return 1;
  }

  std::vector<std::string> temps, finals;
  bool ok = true;
  for (const SystemFileBytes& file : result.files) {
    std::string temp;
    ok = writeTemporary(cmd.folder, file, temp, error);
    if (!temp.empty()) temps.push_back(temp);
    if (!ok) break;
    finals.push_back(cmd.folder + "/" + cmd.name + "." + file.extension);
  }
  for (size_t i = 0; ok && i < finals.size(); ++i) {
    if (std::rename(temps[i].c_str(), finals[i].c_str()) != 0) {
      error = "cannot put " + finals[i] + " in place: " + std::strerror(errno);
      ok = false;
    } else {
      temps[i].clear();
    }
  }
  for (const std::string& temp : temps) {
    if (!temp.empty()) unlink(temp.c_str());
  }
  if (!ok) {
    std::cerr << "marcatto-sistema: " << error << "\n";
    return 1;
  }
  int fd = open(cmd.folder.c_str(), O_RDONLY | O_DIRECTORY);  // the renames themselves, to the disk
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  return 0;
}
