#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

namespace marcatto {
namespace {

constexpr size_t kReadBlock = 64 * 1024;

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperCased(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upperAscii(c);
  return out;
}

bool equalFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

bool isDosNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("_-!#$%&'()@^`{}~", c) != nullptr;
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool statIs(const std::string& path, mode_t type) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// A DOS path cut at '\' and '/'. Nothing when a component is empty, "." or
// "..", or holds a NUL: a name taken from a file or the screen can never
// reach outside the folder it is looked for in.
std::optional<std::vector<std::string>> splitDosPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = path.find_first_of("\\/", start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) return std::nullopt;
    parts.emplace_back(part);
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The name under which `name` exists in folder: the exact name when it
// exists, else the first (in byte order) of the names equal to it but for
// letter case. A symbolic link whose target is missing counts only when
// links are not followed.
std::optional<std::string> findEntry(const std::string& folder, const std::string& name, bool followLinks = true) {
  auto present = [&](const std::string& entry) {
    struct stat st {};
    const std::string path = joinPath(folder, entry);
    return (followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
  };
  if (present(name)) return name;
  DirHandle dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return std::nullopt;
  std::vector<std::string> matches;
  while (dirent* e = ::readdir(dir.get())) {
    if (equalFolded(e->d_name, name)) matches.emplace_back(e->d_name);
  }
  std::sort(matches.begin(), matches.end());
  for (const std::string& m : matches)
    if (present(m)) return m;
  return std::nullopt;
}

// The folder and name of a path ("a/b" -> "a", "b"; "b" -> ".", "b").
std::pair<std::string, std::string> splitFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The file a path stands for: the path itself, or the end of its chain of
// symbolic links (which need not exist). Nothing for a loop or a chain
// longer than the kernel follows.
std::optional<std::string> followLinkChain(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::array<char, 4096> target;
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return std::nullopt;
    std::string next(target.data(), static_cast<size_t>(n));
    if (next.front() != '/') next = joinPath(splitFolder(path).first, next);
    path = std::move(next);
  }
  return std::nullopt;
}

// Follows parts[from, to) down from folder.
std::optional<std::string> descend(std::string folder, const std::vector<std::string>& parts, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    std::optional<std::string> entry = findEntry(folder, parts[i]);
    if (!entry) return std::nullopt;
    folder = joinPath(folder, *entry);
  }
  return folder;
}

// Serves reads from a block buffer so that callers reading a few bytes at a
// time cost one system call per block, not per call.
class DiskInputFile : public InputFile {
 public:
  DiskInputFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~DiskInputFile() override { ::close(fd_); }

  size_t read(std::span<uint8_t> buffer) override {
    size_t done = 0;
    while (done < buffer.size()) {
      if (pos_ < end_) {
        size_t n = std::min(end_ - pos_, buffer.size() - done);
        std::memcpy(buffer.data() + done, block_.data() + pos_, n);
        pos_ += n;
        done += n;
        continue;
      }
      if (atEnd_ || failed_) break;
      size_t want = buffer.size() - done;
      if (want >= kReadBlock) {
        ssize_t n = readSome(buffer.data() + done, want);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
        // Short: the end of the file, most likely. The next call tells,
        // rather than a block buffer being made just to find out now.
        if (static_cast<size_t>(n) < want) break;
      } else {
        if (block_.empty()) block_.resize(kReadBlock);
        ssize_t n = readSome(block_.data(), block_.size());
        if (n <= 0) break;
        pos_ = 0;
        end_ = static_cast<size_t>(n);
      }
    }
    return done;
  }

  bool failed() const override { return failed_; }
  uint64_t size() const override { return size_; }
  bool seek(uint64_t offset) override {
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    pos_ = end_ = 0;
    atEnd_ = failed_ = false;
    return true;
  }

 private:
  ssize_t readSome(uint8_t* to, size_t n) {
    for (;;) {
      ssize_t r = ::read(fd_, to, n);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) failed_ = true;
      if (r == 0) atEnd_ = true;
      return r;
    }
  }

  int fd_;
  uint64_t size_;
  std::vector<uint8_t> block_;
  size_t pos_ = 0, end_ = 0;
  bool atEnd_ = false, failed_ = false;
};

// A hidden temporary beside the target; rename puts it in place only after
// every byte and the fsync succeeded.
class DiskReplacementFile : public ReplacementFile {
 public:
  DiskReplacementFile(int fd, std::string folder, std::string tempPath, std::string targetPath)
      : fd_(fd), folder_(std::move(folder)), tempPath_(std::move(tempPath)), targetPath_(std::move(targetPath)) {}

  ~DiskReplacementFile() override { discard(); }

  bool write(std::span<const uint8_t> bytes) override {
    if (fd_ < 0 || failed_) return false;
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        return false;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    return true;
  }

  bool commit() override {
    if (fd_ < 0 || failed_ || ::fsync(fd_) != 0) {
      discard();
      return false;
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
      ::unlink(tempPath_.c_str());
      tempPath_.clear();
      return false;
    }
    tempPath_.clear();
    // The rename itself must reach the disk too.
    int dirFd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    bool synced = ::fsync(dirFd) == 0 || errno == EINVAL;
    ::close(dirFd);
    return synced;
  }

 private:
  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }

  int fd_;
  std::string folder_, tempPath_, targetPath_;
  bool failed_ = false;
};

class DiskFileSystem : public FileSystem {
 public:
  DiskFileSystem(std::string root, std::vector<std::string> fallbackRoots)
      : root_(std::move(root)), fallbackRoots_(std::move(fallbackRoots)) {}

  bool exists(std::string_view dosPath) override { return resolve(dosPath, true).has_value(); }

  std::unique_ptr<InputFile> openRead(std::string_view dosPath) override {
    std::optional<std::vector<std::string>> parts = splitDosPath(dosPath);
    if (!parts) return nullptr;
    // A name spelt as it is on disk is the one the case-folding lookup
    // would find too: one stat for the whole path instead of one or more
    // per component. Only a name that is not there is looked for.
    struct stat named {};
    std::string path = root_;
    for (const std::string& part : *parts) path = joinPath(path, part);
    if (::stat(path.c_str(), &named) != 0) {
      std::optional<std::string> found = resolveParts(*parts, true);
      if (!found || ::stat(found->c_str(), &named) != 0) return nullptr;
      path = std::move(*found);
    }
    // Never opened unless it is an ordinary file: opening a device can
    // have effects of its own.
    if (!S_ISREG(named.st_mode)) return nullptr;
    // O_NONBLOCK: should the name have turned into a FIFO meanwhile, the
    // open must not wait for a writer. Regular files ignore it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<DiskInputFile>(fd, static_cast<uint64_t>(st.st_size));
  }

  std::unique_ptr<ReplacementFile> beginReplace(std::string_view dosPath) override {
    std::optional<std::vector<std::string>> parts = splitDosPath(dosPath);
    if (!parts) return nullptr;
    // Files are written under the working folder only, never in the
    // installed data folders.
    std::optional<std::string> folder = descend(root_, *parts, 0, parts->size() - 1);
    if (!folder || !statIs(*folder, S_IFDIR)) return nullptr;

    std::string targetFolder = *folder;
    std::string targetName = upperCased(parts->back());
    mode_t mode = 0644;  // narrowed by the umask, as for any new file
    bool keepMode = false;
    if (std::optional<std::string> existing = findEntry(*folder, parts->back(), false)) {
      // A link stays a link: the file at its end is the one replaced, its
      // temporary beside it. Only an ordinary file is ever replaced: a
      // folder, FIFO, device or socket by that name cannot be written.
      std::optional<std::string> target = followLinkChain(joinPath(*folder, *existing));
      if (!target) return nullptr;
      struct stat st {};
      if (::lstat(target->c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return nullptr;
        mode = st.st_mode & 0777;
        keepMode = true;
      } else if (errno != ENOENT) {
        return nullptr;
      }
      std::tie(targetFolder, targetName) = splitFolder(*target);
    }

    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string tempPath = joinPath(targetFolder, "." + targetName + "." + std::to_string(::getpid()) + "-" +
                                                        std::to_string(tempCounter_++) + ".tmp");
      int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return nullptr;
      }
      if (keepMode) ::fchmod(fd, mode);  // the replacement keeps the old file's permissions
      return std::make_unique<DiskReplacementFile>(fd, targetFolder, std::move(tempPath),
                                                   joinPath(targetFolder, targetName));
    }
    return nullptr;
  }

  bool append(std::string_view dosPath, std::span<const uint8_t> bytes) override {
    std::optional<std::vector<std::string>> parts = splitDosPath(dosPath);
    if (!parts) return false;
    std::optional<std::string> folder = descend(root_, *parts, 0, parts->size() - 1);
    if (!folder || !statIs(*folder, S_IFDIR)) return false;
    std::string path = joinPath(*folder, upperCased(parts->back()));
    if (std::optional<std::string> existing = findEntry(*folder, parts->back(), false)) {
      path = joinPath(*folder, *existing);
      // Never opened when it is not a file: a FIFO would wait, a device act.
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    for (size_t done = 0; ok && done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && ok;
  }

  std::vector<std::string> findFiles(std::string_view dosWildcardPath) override {
    std::vector<std::string> names;
    std::optional<std::vector<std::string>> parts = splitDosPath(dosWildcardPath);
    if (!parts) return names;
    std::string pattern = parts->back();
    parts->pop_back();
    std::optional<std::string> folder = parts->empty() ? std::optional<std::string>(root_) : resolveParts(*parts, true);
    if (!folder) return names;
    DirHandle dir(::opendir(folder->empty() ? "." : folder->c_str()));
    if (!dir) return names;
    while (dirent* e = ::readdir(dir.get())) {
      std::string_view name = e->d_name;
      if (name.front() == '.' || !isDos83Name(name) || !dosWildcardMatch(pattern, name)) continue;
      // The entry type usually answers without a stat; links and file
      // systems that do not fill it in are looked at through the link.
      if (e->d_type != DT_REG) {
        if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir.get()), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
      }
      names.push_back(upperCased(name));
    }
    std::sort(names.begin(), names.end());
    // "a.ci" and "A.CI" are one name on DOS.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
  }

  bool makeFolder(std::string_view dosPath) override {
    std::optional<std::vector<std::string>> parts = splitDosPath(dosPath);
    if (!parts) return false;
    std::optional<std::string> parent = descend(root_, *parts, 0, parts->size() - 1);
    if (!parent || !statIs(*parent, S_IFDIR)) return false;
    if (std::optional<std::string> existing = findEntry(*parent, parts->back()))
      return statIs(joinPath(*parent, *existing), S_IFDIR);
    const std::string path = joinPath(*parent, upperCased(parts->back()));
    return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && statIs(path, S_IFDIR));
  }

  // Every file that spells the name in another case goes too: they are
  // one name on DOS, listed once.
  bool remove(std::string_view dosPath) override {
    bool removed = false;
    for (;;) {
      std::optional<std::string> path = resolve(dosPath, false);
      if (!path || !statIs(*path, S_IFREG) || ::unlink(path->c_str()) != 0) return removed;
      removed = true;
    }
  }

 private:
  std::optional<std::string> resolve(std::string_view dosPath, bool useFallbacks) {
    std::optional<std::vector<std::string>> parts = splitDosPath(dosPath);
    if (!parts) return std::nullopt;
    return resolveParts(*parts, useFallbacks);
  }

  // Under root; when the first component does not exist there, under the
  // first fallback root that has it.
  std::optional<std::string> resolveParts(const std::vector<std::string>& parts, bool useFallbacks) {
    if (std::optional<std::string> first = findEntry(root_, parts[0]))
      return descend(joinPath(root_, *first), parts, 1, parts.size());
    if (!useFallbacks) return std::nullopt;
    for (const std::string& fallback : fallbackRoots_) {
      if (std::optional<std::string> first = findEntry(fallback, parts[0]))
        return descend(joinPath(fallback, *first), parts, 1, parts.size());
    }
    return std::nullopt;
  }

  std::string root_;
  std::vector<std::string> fallbackRoots_;
  uint64_t tempCounter_ = 0;
};

// The 11-character directory-entry form of a name or pattern: the name part
// padded to 8 with blanks, the extension part to 3; in a pattern "*" fills
// the rest of its part with "?". So "?" matches any character or the padding
// ("A?" matches "A"), and anything after "*" in a part is ignored, as on DOS.
std::optional<std::array<char, 11>> directoryForm(std::string_view s, bool isPattern) {
  std::array<char, 11> form;
  form.fill(' ');
  size_t dot = s.find('.');
  std::string_view base = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
  if (isPattern) {
    ext = ext.substr(0, ext.find('.'));
  } else if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string_view::npos) {
    return std::nullopt;
  }
  auto fill = [&form, isPattern](std::string_view part, size_t offset, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (isPattern && part[i] == '*') {
        std::fill(form.begin() + static_cast<std::ptrdiff_t>(offset + i),
                  form.begin() + static_cast<std::ptrdiff_t>(offset + width), '?');
        return;
      }
      form[offset + i] = upperAscii(part[i]);
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return form;
}

}  // namespace

std::unique_ptr<FileSystem> makeDiskFileSystem(std::string root, std::vector<std::string> fallbackRoots) {
  return std::make_unique<DiskFileSystem>(std::move(root), std::move(fallbackRoots));
}

bool dosWildcardMatch(std::string_view pattern, std::string_view name) {
  std::optional<std::array<char, 11>> p = directoryForm(pattern, true);
  std::optional<std::array<char, 11>> n = directoryForm(name, false);
  if (!p || !n) return false;
  for (size_t i = 0; i < 11; ++i)
    if ((*p)[i] != '?' && (*p)[i] != (*n)[i]) return false;
  return true;
}

bool isDos83Name(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  return std::all_of(base.begin(), base.end(), isDosNameChar) && std::all_of(ext.begin(), ext.end(), isDosNameChar);
}

}  // namespace marcatto
