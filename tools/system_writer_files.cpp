#include "system_writer_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "system_writer_core.h"

namespace marcatto {
namespace {

std::string shown(const std::string& path) { return escapedBytes(path); }
std::string because(int error) { return std::strerror(error); }

// Writes the bytes to a new temporary file in the folder and flushes them to
// the disk; its path, or an error.
bool writeTemporary(const std::string& folder, std::span<const uint8_t> bytes, std::string& tempPath,
                    std::string& error) {
  std::string pattern = folder + "/.marcatto-sistema-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    error = "non posso creare un file in " + shown(folder) + ": " + because(errno);
    return false;
  }
  tempPath = name.data();
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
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
  if (!ok) error = "non posso scrivere in " + shown(folder) + ": " + because(errno);
  if (close(fd) != 0 && ok) {
    error = "non posso scrivere in " + shown(folder) + ": " + because(errno);
    ok = false;
  }
  return ok;
}

struct Step {
  std::string temp;     // the new file under its temporary name, until renamed
  std::string backup;   // a second name of the old file, while one is kept
  bool oldKept = true;  // false: an old file is there and could not be linked aside
};

}  // namespace

std::string checkPlaces(const std::string& folder, const std::vector<std::string>& paths) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return "non posso scrivere in " + shown(folder) + ": " + because(errno);
  if (!S_ISDIR(st.st_mode)) return shown(folder) + " non e' una cartella";
  if (access(folder.c_str(), W_OK | X_OK) != 0) return "non posso scrivere in " + shown(folder) + ": " + because(errno);
  for (const std::string& path : paths) {
    if (stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return "non posso sostituire " + shown(path) + ": " + because(errno);
    }
    if (S_ISDIR(st.st_mode)) return "non posso sostituire " + shown(path) + ": e' una cartella";
    if (!S_ISREG(st.st_mode)) return "non posso sostituire " + shown(path) + ": non e' un file normale";
  }
  return {};
}

Placement placeFiles(const std::string& folder, const std::vector<FileToPlace>& files, const RenameCall& rename) {
  const RenameCall move = rename ? rename : [](const char* from, const char* to) { return std::rename(from, to); };
  std::vector<Step> steps(files.size());
  std::string error;
  auto cleanUp = [&] {
    for (Step& step : steps) {
      if (!step.temp.empty()) unlink(step.temp.c_str());
      if (!step.backup.empty()) unlink(step.backup.c_str());
    }
  };

  for (size_t i = 0; i < files.size(); ++i) {
    if (!writeTemporary(folder, files[i].bytes, steps[i].temp, error)) {
      cleanUp();
      return {error};
    }
    // A hard link keeps the old file while the new one takes its name. A
    // file system without hard links keeps none: the checks made before are
    // then all that guards it.
    std::string backup = steps[i].temp + ".old";
    if (link(files[i].path.c_str(), backup.c_str()) == 0) {
      steps[i].backup = backup;
    } else if (errno == EPERM || errno == ENOTSUP || errno == EMLINK) {
      steps[i].oldKept = false;
    } else if (errno != ENOENT) {
      error = "non posso tenere il vecchio " + shown(files[i].path) + " mentre lo sostituisco: " + because(errno);
      cleanUp();
      return {error};
    }
  }

  for (size_t i = 0; i < files.size(); ++i) {
    if (move(steps[i].temp.c_str(), files[i].path.c_str()) == 0) {
      steps[i].temp.clear();
      continue;
    }
    error = "non posso mettere al suo posto " + shown(files[i].path) + ": " + because(errno);
    // Undo, the last renamed first. An old file that cannot be put back
    // keeps its second name, and the message gives it.
    std::string notUndone;
    for (size_t j = i; j-- > 0;) {
      const std::string& path = files[j].path;
      Step& step = steps[j];
      bool undone = !step.backup.empty() ? move(step.backup.c_str(), path.c_str()) == 0
                    : step.oldKept       ? unlink(path.c_str()) == 0
                                         : false;
      if (undone) {
        step.backup.clear();
      } else {
        notUndone += (notUndone.empty() ? "" : ", ") + shown(path);
        if (!step.backup.empty()) notUndone += " (il vecchio e' " + shown(std::exchange(step.backup, {})) + ")";
      }
    }
    if (!notUndone.empty()) error += "; non ho potuto rimettere: " + notUndone;
    cleanUp();
    return {error, notUndone.empty()};
  }
  cleanUp();

  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);  // the renames themselves, to the disk
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  return {};
}

}  // namespace marcatto
