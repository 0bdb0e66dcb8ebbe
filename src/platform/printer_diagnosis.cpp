/*
 * Works out where a mapped printer port leads and whether a job could get through now, filling one
 * PortProbe that the steps pass along. probePort resolves the mapping and splits on its first
 * character: '|' leads to lookAtCommand and, for lp or lpr, on to askQueue, which runs lpstat
 * through runForText and reads its text; anything else goes to probePath, which classifies the
 * path and test-opens what can take bytes. System failures are kept as an errno in probe.error.
 * portUsable comes last and judges the finished probe alone, without asking the system again.
 */
#include "platform/printer_diagnosis.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/lp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

extern char** environ;

namespace marcatto {
namespace {

// Linux major numbers: probePath takes a character device with one of these two for a printer and
// sends it the status request.
constexpr unsigned kParallelPrinterMajor = 6;
constexpr unsigned kUsbMajor = 180;

// The device's group by name, and whether this user is in it: listed in the
// group database (or it is the user's own group), and held by this process.
void lookAtGroup(gid_t gid, PortProbe& probe) {
  // getgrgid and getpwuid return static storage that later calls of the same family may overwrite,
  // so names are copied into the probe at once.
  if (const group* g = ::getgrgid(gid)) {
    probe.group = g->gr_name;
    if (const passwd* me = ::getpwuid(::getuid())) {
      probe.userInGroup = me->pw_gid == gid;
      for (char** member = g->gr_mem; member && *member && !probe.userInGroup; ++member)
        probe.userInGroup = std::strcmp(*member, me->pw_name) == 0;
    }
  } else {
    probe.group = std::to_string(gid);
  }
  // getgroups need not list the effective group, so that one is compared separately before the
  // supplementary groups.
  probe.processInGroup = ::getegid() == gid;
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got && !probe.processInGroup; ++i) probe.processInGroup = groups[static_cast<size_t>(i)] == gid;
  }
}

// The program file sh would run for name, searching path's folders.
std::optional<std::string> findOnPath(const std::string& name, const std::string& path) {
  size_t from = 0;
  for (;;) {
    const size_t colon = path.find(':', from);
    std::string folder = path.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    // An empty PATH entry means the current folder, as in sh. For "/bin:" the second round starts
    // at the string's end, substr gives "" and the folder becomes ".".
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    struct stat st {};
    // A folder can carry the execute bit too, so X_OK alone would accept one.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string::npos) return std::nullopt;
    from = colon + 1;
  }
}

std::string searchPath(const EnvironmentReader& getEnv) {
  const std::optional<std::string> path = getEnv("PATH");
  return path && !path->empty() ? *path : "/usr/local/bin:/usr/bin:/bin";
}

// The command's words up to the first of sh's operators, quotes removed
// (enough for "lp -d 'bollette' -o raw").
std::vector<std::string> wordsOf(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word.empty() so that a quoted empty argument, '', still counts as a word.
  bool inWord = false;
  char quote = 0;
  for (char c : command) {
    // Only the same quote character ends a quoted part, so spaces and operators inside it are
    // kept: "-d 'la coda'" yields "-d" and "la coda".
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == ';' || c == '|' || c == '&' || c == '<' || c == '>') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      // An operator ends the command: "lp -d q1; echo done" gives lp, -d and q1. inWord is false
      // by now, so the push after the loop adds nothing twice.
      if (c != ' ' && c != '\t') break;
      continue;
    }
    word += c;
    inWord = true;
  }
  if (inWord) words.push_back(word);
  return words;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first word of a command, and whether sh would find it.
void lookAtCommand(const std::string& command, const EnvironmentReader& getEnv, PortProbe& probe) {
  const size_t start = command.find_first_not_of(" \t");
  if (start == std::string::npos) return;
  // With no delimiter, npos - start is still longer than the rest, so substr takes all of it. In "
  // exec cat" start is 2 and the delimiter is at 6, which gives "exec".
  probe.program = command.substr(start, command.find_first_of(" \t;|&<>", start) - start);
  if (probe.program.empty()) return;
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
  probe.programFound = findOnPath(probe.program, searchPath(getEnv)).has_value();
  if (!probe.programFound) probe.error = ENOENT;
}

// How long lpstat gets to answer: a print server far away may not.
constexpr int kLpstatTimeoutMs = 5000;

// ran says that a child was started, not that the program could be executed: if execve fails, the
// child exits with 127. status is -1 without a normal exit, as after the time-out's SIGKILL.
struct CommandOutput {
  bool ran = false;
  int status = -1;
  std::string text;  // standard output and error together
};

// Runs program with args in the C locale (its answers are read as text),
// standard input closed, for at most kLpstatTimeoutMs.
CommandOutput runForText(const std::string& program, const std::vector<std::string>& args, const std::string& path) {
  CommandOutput out;
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("PATH=") || entry.starts_with("LC_ALL=") || entry.starts_with("LANGUAGE=")) continue;
    env.emplace_back(entry);
  }
  env.push_back("PATH=" + path);
  env.push_back("LC_ALL=C");
  std::vector<char*> envp;
  // These pointers reach into the strings, so env, and words below, must be complete before their
  // loops and stay unchanged until execve. Building it all before fork leaves the child only
  // async-signal-safe calls.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = args;
  words.insert(words.begin(), program);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int fds[2];
  // O_CLOEXEC closes both pipe ends when the program starts. The copies that dup2 makes on output
  // and error do not inherit the flag and stay open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return out;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::dup2(none, STDIN_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return out;
  }
  out.ran = true;
  timespec started{};
  ::clock_gettime(CLOCK_MONOTONIC, &started);
  char buffer[4096];
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The monotonic clock ignores changes of the wall clock. The nanosecond part may be negative
    // and still adds up: from 10.9 s to 12.1 s is 2000 - 800 = 1200 ms.
    const long passed = (now.tv_sec - started.tv_sec) * 1000 + (now.tv_nsec - started.tv_nsec) / 1'000'000;
    if (passed >= kLpstatTimeoutMs) {
      ::kill(pid, SIGKILL);
      // When lpstat printed nothing before, this note is the first line with words, so firstWords
      // passes it on as the queue's said.
      out.text += "\n(no answer within " + std::to_string(kLpstatTimeoutMs / 1000) + " s)";
      break;
    }
    pollfd pfd{fds[0], POLLIN, 0};
    // A time-out and an interrupting signal both go back to the clock check, so signals cannot
    // stretch the limit.
    if (::poll(&pfd, 1, static_cast<int>(kLpstatTimeoutMs - passed)) <= 0) continue;
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero means that no write end is open any more, which is why the parent closed its own before
    // the loop.
    if (n <= 0) break;
    // Past 64 KiB the output is still read but dropped, so that a talkative child does not block
    // on a full pipe.
    if (out.text.size() < 65536) out.text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// lpstat's first line that says something, for the report.
std::string firstWords(const std::string& text) {
  for (std::string& line : linesOf(text)) {
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos) continue;
    line = line.substr(start);
    for (char& c : line) {
      // The cast keeps bytes from 0x80 up, as in UTF-8, from comparing as negative and turning
      // into spaces.
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return line.size() > 160 ? line.substr(0, 160) : line;
  }
  return {};
}

// Only text is lowered, so what has to be given in lower case to match.
bool mentions(const std::string& text, std::string_view what) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(what) != std::string::npos;
}

// Asks lpstat whether the queue of an lp or lpr command can take a job.
PrintQueue askQueue(const PortProbe& probe, const std::string& command, const EnvironmentReader& getEnv) {
  PrintQueue queue;
  queue.name = queueNamedIn(command);
  queue.named = !queue.name.empty();
  const std::string path = searchPath(getEnv);
  const std::optional<std::string> lpstat = findOnPath("lpstat", path);
  queue.lpstatFound = lpstat.has_value();
  if (!queue.named) {
    // lp looks at LPDEST first, lpr at PRINTER; both fall back on the other.
    const char* first = probe.program == "lpr" ? "PRINTER" : "LPDEST";
    const char* second = probe.program == "lpr" ? "LPDEST" : "PRINTER";
    for (const char* variable : {first, second}) {
      const std::optional<std::string> value = getEnv(variable);
      if (queue.name.empty() && value && !value->empty()) queue.name = *value;
    }
  }
  if (!lpstat) return queue;
  if (queue.name.empty()) {
    const CommandOutput answer = runForText(*lpstat, {"-d"}, path);
    static constexpr std::string_view kDefault = "system default destination: ";
    for (const std::string& line : linesOf(answer.text)) {
      if (line.starts_with(kDefault)) queue.name = line.substr(kDefault.size());
    }
    while (!queue.name.empty() && std::isspace(static_cast<unsigned char>(queue.name.back()))) queue.name.pop_back();
    if (queue.name.empty()) {
      // An lpstat that reports no default has still answered. The name stays empty and exists
      // false, so usable() is false.
      queue.answered = answer.ran && (mentions(answer.text, "no system default") || answer.status == 0);
      queue.said = firstWords(answer.text);
      return queue;
    }
  }
  // -p tells whether the queue prints, -a whether it takes jobs. Each run has its own time-out, so
  // a silent server can hold up the pair for about 10 s.
  const CommandOutput printers = runForText(*lpstat, {"-p", queue.name}, path);
  const CommandOutput acceptance = runForText(*lpstat, {"-a", queue.name}, path);
  for (const std::string& line : linesOf(printers.text)) {
    // The space after the name keeps longer names out: "bollette" does not match a line about
    // "bollette2".
    if (!line.starts_with("printer " + queue.name + " ")) continue;
    queue.exists = true;
    queue.enabled = line.find(" disabled") == std::string::npos;
  }
  for (const std::string& line : linesOf(acceptance.text)) {
    if (line.starts_with(queue.name + " accepting requests")) {
      queue.exists = true;
      queue.accepting = true;
    } else if (line.starts_with(queue.name + " not accepting requests")) {
      queue.exists = true;
    }
  }
  const std::string said = printers.text + "\n" + acceptance.text;
  // A refused name is an answer too: the print system runs but does not know the queue. Other
  // text, such as "Scheduler is not running", leaves answered false.
  queue.answered = queue.exists || mentions(said, "invalid destination") || mentions(said, "unknown destination") ||
                   mentions(said, "does not exist");
  if (!queue.exists) queue.said = firstWords(said);
  return queue;
}

// Opens for writing without waiting (a FIFO without a reader, a busy
// printer) and closes again; nothing is written.
int openForWriting(const std::string& path, PortProbe& probe) {
  // Without O_CREAT and O_TRUNC a missing file is not created and an existing one keeps its
  // contents. O_NOCTTY keeps a serial line from becoming the controlling terminal. The caller has
  // to close the descriptor.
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
  probe.error = errno;
  return kStatusTimeOut | kStatusIoError;
}

void probePath(const std::string& path, const ProgramFolders& folders, PortProbe& probe) {
  // Comes before stat and open, so a program file is refused whether or not it exists, and is not
  // opened.
  if (std::optional<std::string> own = programFileReason(path, folders)) {
    probe.target = PortTarget::kProgramFile;
    probe.refusal = *own;
    return;
  }
  struct stat st {};
  struct stat link {};
  if (::stat(path.c_str(), &st) != 0) {
    probe.error = errno;
    // stat follows links and lstat does not, so ENOENT from the first and success from the second
    // mean a dangling link.
    if (probe.error == ENOENT && ::lstat(path.c_str(), &link) == 0) {
      // A link whose target is not there: the print job never creates it.
      char target[PATH_MAX];
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
      probe.refusal =
          "is a link to " + (n > 0 ? std::string(target, static_cast<size_t>(n)) : "?") + ", which is not there";
      return;
    }
    if (probe.error != ENOENT || path.rfind("/dev/", 0) == 0) return;
    // A print file that the first job creates: its folder must take it.
    const size_t slash = path.rfind('/');
    // "slips.prn" gives ".", "/slips.prn" gives "/" and "/tmp/a/slips.prn" gives "/tmp/a".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat fst {};
    if (::stat(folder.c_str(), &fst) != 0) return;  // the error stays ENOENT
    if (!S_ISDIR(fst.st_mode)) {
      probe.error = ENOTDIR;
      return;
    }
    if (!mayCreatePrintFile(path)) return;  // a folder under /dev, however it is spelt
    probe.target = PortTarget::kNewPrintFile;
    probe.writable = ::access(folder.c_str(), W_OK) == 0;
    // Clears the ENOENT of the first stat, since being absent is no failure for a new file.
    probe.error = probe.writable ? 0 : errno;
    return;
  }
  if (S_ISREG(st.st_mode)) {
    probe.target = PortTarget::kPrintFile;
    const int fd = openForWriting(path, probe);
    if (fd >= 0) ::close(fd);
    if (st.st_uid != ::geteuid()) {
      const passwd* owner = ::getpwuid(st.st_uid);
      probe.owner = owner ? owner->pw_name : std::to_string(st.st_uid);
    }
    return;
  }
  if (S_ISFIFO(st.st_mode)) {
    probe.target = PortTarget::kFifo;
    const int fd = openForWriting(path, probe);
    if (fd >= 0) ::close(fd);
    return;
  }
  if (!S_ISCHR(st.st_mode)) {
    probe.target = PortTarget::kFolder;
    // Block devices and sockets end here too, with EINVAL. Nothing was opened, so the codes are
    // set by hand.
    probe.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return;
  }
  const unsigned deviceMajor = major(st.st_rdev);
  const bool printer = deviceMajor == kParallelPrinterMajor || deviceMajor == kUsbMajor;
  // Looked up before the open, so that a refused device still comes with the group facts that may
  // explain it.
  lookAtGroup(st.st_gid, probe);
  probe.groupMayWrite = (st.st_mode & S_IWGRP) != 0;
  const int fd = openForWriting(path, probe);
  if (fd >= 0) {
    if (printer) {
      probe.status = askStatus(fd, deviceMajor == kUsbMajor, probe);
    }
    probe.target =
        printer ? PortTarget::kPrinterDevice : (::isatty(fd) ? PortTarget::kSerialDevice : PortTarget::kOtherDevice);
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

std::string queueNamedIn(const std::string& command) {
  const std::vector<std::string> words = wordsOf(command);
  if (words.empty()) return {};
  const std::string program = baseName(words[0]);
  // For lp, -P takes a page range, so "lp -P 1-2" names no queue.
  const std::string option = program == "lp" ? "-d" : program == "lpr" ? "-P" : "";
  if (option.empty()) return {};
  std::string queue;
  // The last option wins. ++i steps over a separate value so that it is not read as an option, and
  // a bare "-d" at the end fits neither branch. "-dbollette" has 10 characters against 2, which
  // leaves "bollette".
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i] == option && i + 1 < words.size()) {
      queue = words[++i];
    } else if (words[i].starts_with(option) && words[i].size() > option.size()) {
      queue = words[i].substr(option.size());
    }
  }
  return queue;
}

PortProbe probePort(PortKind kind, int index, const EnvironmentReader& getEnv, const ProgramFolders& folders) {
  PortProbe probe;
  probe.kind = kind;
  probe.index = index;
  probe.variable = std::string(kind == PortKind::Lpt ? "MARCATTO_LPT" : "MARCATTO_COM") + std::to_string(index + 1);
  const std::optional<std::string> value = getEnv(probe.variable.c_str());
  probe.fromEnvironment = value && !value->empty();
  probe.mapping = mappedDeviceName(kind, index, getEnv);
  if (probe.mapping.empty()) return probe;
  if (probe.mapping[0] == '|') {
    probe.target = PortTarget::kCommand;
    const std::string command = probe.mapping.substr(1);
    lookAtCommand(command, getEnv, probe);
    // A command is not test-opened; finding its program stands in for writable, which portUsable
    // looks at first.
    probe.writable = probe.programFound;
    const std::string program = baseName(probe.program);
    if (probe.programFound && (program == "lp" || program == "lpr")) {
      // askQueue compares the bare name, so "/usr/bin/lpr" must become "lpr" before the call.
      probe.program = program;
      probe.queue = askQueue(probe, command, getEnv);
    }
    return probe;
  }
  probePath(probe.mapping, folders, probe);
  return probe;
}

bool portUsable(const PortProbe& probe) {
  if (!probe.writable) return false;
  // There is no default label, so a compiler that warns about switches can point out a new
  // PortTarget; the last return covers values outside the enum.
  switch (probe.target) {
    case PortTarget::kNewPrintFile:
    case PortTarget::kPrintFile:
    case PortTarget::kSerialDevice:
    case PortTarget::kOtherDevice:
    case PortTarget::kFifo:
      return true;
    case PortTarget::kPrinterDevice:
      return probe.status == kPrinterReady;
    case PortTarget::kCommand:
      // A command without a queue needs only its program. With one, usable() decides, and that is
      // true when lpstat was not found.
      return probe.programFound && (!probe.queue || probe.queue->usable());
    case PortTarget::kMissing:
    case PortTarget::kFolder:
    case PortTarget::kProgramFile:
      return false;
  }
  return false;
}

}  // namespace marcatto
