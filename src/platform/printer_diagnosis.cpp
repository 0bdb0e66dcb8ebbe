/*
 * Finds out where a printer port leads and whether a job could get through, without sending a
 * byte. probePort resolves the mapping, then hands a leading '|' to lookAtCommand and a path to
 * probePath, which sorts it by its stat type and tries an open. The helpers fill in one shared
 * PortProbe; an early return leaves its defaults standing, so a port counts as missing and not
 * writable until a step shows otherwise. portUsable judges the filled probe without asking the
 * system again.
 */
#include "platform/printer_diagnosis.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/lp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace marcatto {
namespace {

// Major numbers of Linux character devices: 6 for lp, 180 for USB. probePath asks devices of
// either major for a printer status.
constexpr unsigned kParallelPrinterMajor = 6;
constexpr unsigned kUsbMajor = 180;

// The device's group by name, and whether this user is in it: listed in the
// group database (or it is the user's own group), and held by this process.
void lookAtGroup(gid_t gid, PortProbe& probe) {
  // The result lies in static storage that another group look-up may overwrite, so none may come
  // before the loop over gr_mem ends.
  if (const group* g = ::getgrgid(gid)) {
    probe.group = g->gr_name;
    if (const passwd* me = ::getpwuid(::getuid())) {
      // A primary group often does not list its user in gr_mem, so pw_gid is compared first and
      // the list is walked only when that differs.
      probe.userInGroup = me->pw_gid == gid;
      for (char** member = g->gr_mem; member && *member && !probe.userInGroup; ++member)
        probe.userInGroup = std::strcmp(*member, me->pw_name) == 0;
    }
  } else {
    probe.group = std::to_string(gid);
  }
  probe.processInGroup = ::getegid() == gid;
  // The first call only counts. The effective group was compared separately because getgroups need
  // not include it. If the second call fails, got is -1 and the loop does not run.
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got && !probe.processInGroup; ++i) probe.processInGroup = groups[static_cast<size_t>(i)] == gid;
  }
}

// The first word of a command, and whether sh would find it.
void lookAtCommand(const std::string& command, PortProbe& probe) {
  const size_t start = command.find_first_not_of(" \t");
  if (start == std::string::npos) return;
  // The word ends at a blank or a shell operator: "  exec cat" starts at 2, ends at 6 and gives
  // "exec"; "cat>x" gives "cat". With no end found, the huge count makes substr take the rest.
  probe.program = command.substr(start, command.find_first_of(" \t;|&<>", start) - start);
  if (probe.program.empty()) return;
  // As in sh, a name with a slash is taken as a path and PATH is not searched.
  if (probe.program.find('/') != std::string::npos) {
    probe.programFound = ::access(probe.program.c_str(), X_OK) == 0;
    if (!probe.programFound) probe.error = errno;
    return;
  }
  // sh's own commands need no file.
  static constexpr const char* kBuiltins[] = {"exec", "true", "false", ":", "echo", "printf", "read", "exit", "cd"};
  for (const char* builtin : kBuiltins) {
    if (probe.program == builtin) {
      probe.programFound = true;
      return;
    }
  }
  const char* path = std::getenv("PATH");
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t from = 0;
  for (;;) {
    const size_t colon = folders.find(':', from);
    // An empty entry means the current folder: "/usr/bin::/bin" is searched as /usr/bin, then ".",
    // then /bin.
    std::string folder = folders.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + probe.program;
    struct stat st {};
    // The file type is checked too, because a folder can pass X_OK.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      probe.programFound = true;
      return;
    }
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  // Set by hand: errno holds whatever the last candidate left there.
  probe.error = ENOENT;
}

// Opens for writing without waiting (a FIFO without a reader, a busy
// printer) and closes again; nothing is written.
int openForWriting(const std::string& path, PortProbe& probe) {
  // Without O_CREAT and O_TRUNC an existing print file keeps its contents and a missing one is not
  // made.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    probe.error = errno;
    return -1;
  }
  probe.writable = true;
  return fd;
}

uint8_t askStatus(int fd, bool usbPrinter, PortProbe& probe) {
  int driverStatus = 0;
  int result;
  do {
    result = ::ioctl(fd, LPGETSTATUS, &driverStatus);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return biosPrinterStatus(driverStatus, usbPrinter);
  // As the print run reads it: a driver without the request is a plain
  // device, any other failure a printer that does not answer.
  if (errno == ENOTTY || errno == EINVAL) return kPrinterReady;
  // The device did open, so writable stays true; portUsable goes by the status returned here.
  probe.error = errno;
  return kStatusTimeOut | kStatusIoError;
}

void probePath(const std::string& path, PortProbe& probe) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    probe.error = errno;
    if (errno != ENOENT || path.rfind("/dev/", 0) == 0) return;
    // A print file that the first job creates: its folder must take it.
    const size_t slash = path.rfind('/');
    // "new.prn" gives ".", "/new.prn" gives "/", "/tmp/a/new.prn" gives "/tmp/a".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat fst {};
    if (::stat(folder.c_str(), &fst) != 0) return;  // the error stays ENOENT
    if (!S_ISDIR(fst.st_mode)) {
      probe.error = ENOTDIR;
      return;
    }
    probe.target = PortTarget::kNewPrintFile;
    probe.writable = ::access(folder.c_str(), W_OK) == 0;
    probe.error = probe.writable ? 0 : errno;
    return;
  }
  if (S_ISREG(st.st_mode)) {
    probe.target = PortTarget::kPrintFile;
    const int fd = openForWriting(path, probe);
    if (fd >= 0) ::close(fd);
    return;
  }
  if (S_ISFIFO(st.st_mode)) {
    probe.target = PortTarget::kFifo;
    const int fd = openForWriting(path, probe);
    if (fd >= 0) ::close(fd);
    return;
  }
  // Block devices and sockets end here as well, with EINVAL.
  if (!S_ISCHR(st.st_mode)) {
    probe.target = PortTarget::kFolder;
    probe.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return;
  }
  const unsigned deviceMajor = major(st.st_rdev);
  const bool printer = deviceMajor == kParallelPrinterMajor || deviceMajor == kUsbMajor;
  // Looked up before the open, so that a refused device still reports its group.
  lookAtGroup(st.st_gid, probe);
  probe.groupMayWrite = (st.st_mode & S_IWGRP) != 0;
  const int fd = openForWriting(path, probe);
  if (fd >= 0) {
    if (printer) {
      probe.status = askStatus(fd, deviceMajor == kUsbMajor, probe);
    }
    // isatty needs the open descriptor, so this must come before the close.
    probe.target = printer ? PortTarget::kPrinterDevice : (::isatty(fd) ? PortTarget::kSerialDevice : PortTarget::kOtherDevice);
    ::close(fd);
    return;
  }
  // Not opened: what it is comes from its name and its kind.
  if (printer) {
    probe.target = PortTarget::kPrinterDevice;
  } else if (path.rfind("/dev/tty", 0) == 0) {
    probe.target = PortTarget::kSerialDevice;
  } else {
    probe.target = PortTarget::kOtherDevice;
  }
}

}  // namespace

PortProbe probePort(PortKind kind, int index, const EnvironmentReader& getEnv) {
  PortProbe probe;
  probe.kind = kind;
  probe.index = index;
  // Indexes count from 0 and the names from 1: Lpt with index 1 reads MARCATTO_LPT2.
  probe.variable = std::string(kind == PortKind::Lpt ? "MARCATTO_LPT" : "MARCATTO_COM") + std::to_string(index + 1);
  const std::optional<std::string> value = getEnv(probe.variable.c_str());
  probe.fromEnvironment = value && !value->empty();
  probe.mapping = mappedDeviceName(kind, index, getEnv);
  if (probe.mapping.empty()) return probe;
  if (probe.mapping[0] == '|') {
    probe.target = PortTarget::kCommand;
    lookAtCommand(probe.mapping.substr(1), probe);
    probe.writable = probe.programFound;
    return probe;
  }
  probePath(probe.mapping, probe);
  return probe;
}

bool portUsable(const PortProbe& probe) {
  if (!probe.writable) return false;
  switch (probe.target) {
    case PortTarget::kNewPrintFile:
    case PortTarget::kPrintFile:
    case PortTarget::kSerialDevice:
    case PortTarget::kOtherDevice:
    case PortTarget::kFifo:
      return true;
    case PortTarget::kPrinterDevice:
      // An empty optional equals no value, so a printer without a status is not usable.
      return probe.status == kPrinterReady;
    case PortTarget::kCommand:
      return probe.programFound;
    case PortTarget::kMissing:
    case PortTarget::kFolder:
      return false;
  }
  return false;
}

}  // namespace marcatto
