#include "platform/terminal_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace marcatto {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 5000;

// The program under test: the platform on the pty, "CIAO" on the screen,
// then every key and mouse change reported as a line on reportFd until 'q'
// (exitProgram 3) or 'r' (return, so the destructor restores).
int echoProgram(int reportFd) {
  std::string error;
  std::unique_ptr<Platform> platform = makeTerminalPlatform(TerminalOptions{}, error);
  if (!platform) {
    dprintf(reportFd, "error %s\n", error.c_str());
    return 90;
  }
  dprintf(reportFd, "present %d\n", platform->mouseDriverPresent() ? 1 : 0);
  const char* text = "CIAO";
  for (int i = 0; text[i] != '\0'; ++i) platform->console().putCell(3 + i, 2, static_cast<uint8_t>(text[i]), 0x1E);
  platform->console().setCursorShape(0);
  MouseState last = platform->mouse().status();
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    int key = platform->pollKey();
    MouseState now = platform->mouse().status();
    if (now.buttons != last.buttons || now.column != last.column || now.row != last.row) {
      dprintf(reportFd, "mouse %d %d %d\n", now.buttons, now.column, now.row);
      last = now;
    }
    if (key == 0) continue;
    dprintf(reportFd, "key %d\n", key);
    if (key == 'q') platform->exitProgram(3, "fine del test");
    if (key == 'r') return 0;
  }
  return 91;
}

// A child on its own session whose controlling terminal is a fresh pty;
// the test holds the master and a second slave descriptor (to read the
// terminal's modes after the child is gone).
class PtyChild {
 public:
  // answers: what the terminal has sent before the program starts (its
  // answers to the start-up questions, keys), on a line already raw.
  explicit PtyChild(const char* term, std::function<void()> beforeStart = {}, const std::string& answers = "") {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    ::grantpt(master_);
    ::unlockpt(master_);
    std::string slaveName = ::ptsname(master_);
    setSize(80, 25);
    slave_ = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (!answers.empty()) {
      termios raw{};
      ::tcgetattr(slave_, &raw);
      ::cfmakeraw(&raw);
      ::tcsetattr(slave_, TCSANOW, &raw);
      EXPECT_EQ(::write(master_, answers.data(), answers.size()), ssize_t(answers.size()));
    }
    ::tcgetattr(slave_, &initialModes_);
    int report[2], err[2];
    EXPECT_EQ(::pipe(report), 0);
    EXPECT_EQ(::pipe(err), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      int tty = ::open(slaveName.c_str(), O_RDWR);
      ::ioctl(tty, TIOCSCTTY, 0);
      ::dup2(tty, 0);
      ::dup2(tty, 1);
      ::dup2(err[1], 2);
      // fork keeps every descriptor, CLOEXEC or not: the master must close
      // here too for a hang-up to reach the child.
      ::close(master_);
      ::close(slave_);
      ::close(tty);
      ::close(report[0]);
      ::close(err[0]);
      ::close(err[1]);
      rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      if (term)
        ::setenv("TERM", term, 1);
      else
        ::unsetenv("TERM");
      ::unsetenv("ESCDELAY");
      // The terminal is known by TERM alone: no sign of direct colour from
      // the terminal the tests run in.
      for (const char* name : {"COLORTERM", "XTERM_VERSION", "VTE_VERSION", "KONSOLE_VERSION", "TMUX"}) {
        ::unsetenv(name);
      }
      if (beforeStart) beforeStart();
      ::_exit(echoProgram(report[1]));
    }
    ::close(report[1]);
    ::close(err[1]);
    report_ = report[0];
    stderr_ = err[0];
  }
  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
    ::close(report_);
    ::close(stderr_);
  }

  void setSize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }
  void type(const std::string& bytes) {
    EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void hangUp() {
    ::close(master_);
    master_ = -1;
  }
  pid_t pid() const { return pid_; }

  // What the terminal received, read until needle appears after from.
  bool screenShows(const std::string& needle, size_t from = 0) {
    auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (output.find(needle, from) == std::string::npos) {
      if (Clock::now() >= end) return false;
      drain(master_, output, 50);
    }
    return true;
  }
  // The next report line from the program.
  std::string nextReport() {
    auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (reports_.find('\n') == std::string::npos) {
      if (Clock::now() >= end) return "(no report)";
      drain(master_, output, 0);
      drain(report_, reports_, 50);
    }
    size_t nl = reports_.find('\n');
    std::string line = reports_.substr(0, nl);
    reports_.erase(0, nl + 1);
    return line;
  }
  // Waits for the child to end, reading the terminal all the while.
  int waitForExit() {
    auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    int status = -1;
    while (Clock::now() < end) {
      drain(master_, output, 20);
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        while (drain(master_, output, 20)) {
        }
        while (drain(stderr_, stderrText, 20)) {
        }
        return status;
      }
    }
    return -1;
  }
  // Until the program has read all that was typed and rests again (asleep,
  // its input queue empty): what it does with a read comes before its next
  // sleep, so a change made after this meets the typed input handled.
  bool inputTaken() {
    auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Clock::now() < end) {
      drain(master_, output, 5);
      int unread = -1;
      if (::ioctl(slave_, FIONREAD, &unread) == 0 && unread == 0 && asleep()) return true;
    }
    return false;
  }
  bool stopped() {
    int status = 0;
    auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Clock::now() < end) {
      drain(master_, output, 20);
      if (::waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_) return WIFSTOPPED(status);
    }
    return false;
  }
  // The program's state in /proc is S: asleep in a wait.
  bool asleep() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid_));
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    return close && close[1] == ' ' && close[2] == 'S';
  }
  bool modesRaw() {
    termios now{};
    ::tcgetattr(slave_, &now);
    return (now.c_lflag & (ICANON | ECHO | ISIG)) == 0;
  }
  void restoreInitialModes() { ::tcsetattr(slave_, TCSANOW, &initialModes_); }
  bool modesRestored() {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now.c_lflag == initialModes_.c_lflag && now.c_iflag == initialModes_.c_iflag &&
           now.c_cc[VMIN] == initialModes_.c_cc[VMIN];
  }

  std::string output;
  std::string stderrText;

 private:
  // Appends what fd has within waitMs; false when nothing came.
  static bool drain(int fd, std::string& into, int waitMs) {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN)) return false;
    char buffer[8192];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1, slave_ = -1, report_ = -1, stderr_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  termios initialModes_{};
  std::string reports_;
};

// xterm-256color without a sign of direct colour: its palette is set to the
// VGA colours (red, light grey, yellow shown) and given back.
const char* const kTakeOver[] = {"\x1b[?1049h",
                                 "\x1b[?7l",
                                 "\x1b[?1000h",
                                 "\x1b[?1002h",
                                 "\x1b[?1003h",
                                 "\x1b[?1036h",
                                 "\x1b[?1006h",
                                 "\x1b]4;1;rgb:AA/00/00\x1b\\",
                                 "\x1b]4;7;rgb:AA/AA/AA\x1b\\",
                                 "\x1b]4;11;rgb:FF/FF/55\x1b\\"};
// A terminal that answers nothing gets its palette once the answers' time
// is up, from terminfo.
constexpr char kPaletteSet[] = "\x1b]4;11;rgb:FF/FF/55\x1b\\";

const char* const kGiveBack[] = {"\x1b[?1000l", "\x1b[?1003l", "\x1b[?1006l", "\x1b[?1036l", "\x1b[0m",
                                 "\x1b[?25h",   "\x1b[?7h",    "\x1b[?1049l", "\x1b]104\a"};

void expectAllAfter(const std::string& output, const char* const* sequences, size_t count, size_t from,
                    const char* what) {
  for (size_t i = 0; i < count; ++i) {
    EXPECT_NE(output.find(sequences[i], from), std::string::npos) << what << ": missing ESC" << (sequences[i] + 1);
  }
}

// Every way out gives the terminal back: the restore sequences follow the
// last frame, and the modes are as they were.
TEST(TerminalPlatformTest, EveryWayOutRestoresTheTerminal) {
  struct Case {
    const char* name;
    char key;    // typed, or 0
    int signal;  // sent, or 0
    int exitStatus;
    const char* stderrLine;
  };
  const Case cases[] = {
      {"exitProgram", 'q', 0, 3, "fine del test\n"},
      {"return", 'r', 0, 0, ""},
      {"SIGTERM", 0, SIGTERM, -1, ""},
      {"SIGHUP", 0, SIGHUP, -1, ""},
      {"SIGSEGV", 0, SIGSEGV, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyChild child("xterm-256color");
    ASSERT_EQ(child.nextReport(), "present 1");
    ASSERT_TRUE(child.screenShows("CIAO"));
    ASSERT_TRUE(child.screenShows(kPaletteSet));
    expectAllAfter(child.output, kTakeOver, std::size(kTakeOver), 0, "take-over");
    size_t lastFrame = child.output.find("CIAO");
    EXPECT_LT(child.output.find("\x1b[?1049h"), lastFrame);

    if (c.key) child.type(std::string(1, c.key));
    if (c.signal) ::kill(child.pid(), c.signal);
    int status = child.waitForExit();
    if (c.signal) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), c.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
      EXPECT_EQ(WEXITSTATUS(status), c.exitStatus);
    }
    EXPECT_EQ(child.stderrText, c.stderrLine);
    expectAllAfter(child.output, kGiveBack, std::size(kGiveBack), lastFrame, "give-back");
    // A frame cut short by the signal is ended (CAN) before anything else.
    EXPECT_LT(child.output.find('\x18', lastFrame), child.output.find("\x1b]104", lastFrame));
    EXPECT_TRUE(child.modesRestored());
  }
}

// A terminal that takes direct colour gets the VGA colours in each cell and
// keeps its palette.
TEST(TerminalPlatformTest, DirectColourLeavesThePaletteAlone) {
  PtyChild child("xterm-256color", [] { ::setenv("COLORTERM", "truecolor", 1); });
  ASSERT_TRUE(child.screenShows("CIAO"));
  EXPECT_NE(child.output.find("38;2;255;255;85;48;2;0;0;170mCIAO"), std::string::npos);
  child.type("q");
  child.waitForExit();
  EXPECT_EQ(child.output.find(";rgb:"), std::string::npos);
  EXPECT_EQ(child.output.find("\x1b]104"), std::string::npos);
}

// The palette as the terminal named it: urxvt's answers (each OSC ended by
// a lone ESC), a key typed among them.
std::string urxvtAnswers() {
  std::string s;
  for (int entry = 0; entry < 16; ++entry) {
    s += "\x1b]4;" + std::to_string(entry) + ";rgb:" + (entry == 1 ? "cdcd/0000/0000" : "e5e5/e5e5/e5e5") + "\x1b";
    if (entry == 7) s += "z";
  }
  return s + "\x1b[?1;2c";
}

// What the terminal answers decides the colours, whatever TERM and the
// environment say; a palette set is given back entry by entry as found.
TEST(TerminalPlatformTest, ColoursFollowTheTerminalsAnswers) {
  struct Case {
    const char* what;
    const char* term;
    std::string answers;
    const char* drawn;       // how CIAO is drawn
    const char* setAtStart;  // nullptr: the palette is left alone
    const char* setBackAtEnd;
  };
  const Case cases[] = {
      {"urxvt: its palette set to VGA and set back", "rxvt-unicode-256color", urxvtAnswers(), "\x1b[93;44mCIAO",
       "\x1b]4;11;rgb:FF/FF/55\x1b\\", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"},
      // TERM=xterm after su -: no sign in the environment, but the terminal
      // keeps a direct colour.
      {"xterm under su", "xterm", "\x1bP1$r0;38:2::1:2:3m\x1b\\z\x1b[?64;1;2c", "38;2;255;255;85;48;2;0;0;170mCIAO",
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyChild child(c.term, {}, c.answers);
    ASSERT_EQ(child.nextReport(), "present 1");
    EXPECT_EQ(child.nextReport(), "key 122") << "the key typed among the answers";
    ASSERT_TRUE(child.screenShows("CIAO"));
    EXPECT_NE(child.output.find(c.drawn), std::string::npos);
    const size_t lastFrame = child.output.find("CIAO");
    child.type("q");
    child.waitForExit();
    if (c.setAtStart == nullptr) {
      EXPECT_EQ(child.output.find(";rgb:"), std::string::npos);
      continue;
    }
    EXPECT_LT(child.output.find(c.setAtStart), lastFrame);
    EXPECT_NE(child.output.find(c.setBackAtEnd, lastFrame), std::string::npos);
    EXPECT_EQ(child.output.find("\x1b]104", lastFrame), std::string::npos) << "set back, not reset";
  }
}

// GNU screen would pass the questions on to the terminal it runs in: it is
// asked nothing, and tmux (TMUX set) is asked as any terminal.
TEST(TerminalPlatformTest, GnuScreenIsAskedNothing) {
  struct Case {
    const char* term;
    bool inTmux;
    bool asked;
  };
  const Case cases[] = {{"screen", false, false}, {"screen-256color", true, true}, {"xterm-256color", false, true}};
  for (const Case& c : cases) {
    PtyChild child(c.term, [&] {
      if (c.inTmux) ::setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
    });
    ASSERT_TRUE(child.screenShows("CIAO")) << c.term;
    EXPECT_EQ(child.output.find("\x1b]4;0;?") != std::string::npos, c.asked) << c.term << " in tmux " << c.inTmux;
    child.type("q");
    child.waitForExit();
  }
}

TEST(TerminalPlatformTest, KeysAndMouseReachTheProgram) {
  PtyChild child("xterm-256color");
  ASSERT_EQ(child.nextReport(), "present 1");
  struct Case {
    const char* bytes;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"a", {"key 97"}},
      {"\x1bOP", {"key 315"}},
      {"\x1b", {"key 27"}},  // alone: Escape once the delay is over
      {"\x1b[<0;10;5M", {"mouse 1 10 5"}},
      {"\x1b[<0;10;5m", {"mouse 0 10 5"}},
      // Press and release in one read: the program still sees the press.
      {"\x1b[<0;20;7M\x1b[<0;20;7m", {"mouse 1 20 7", "mouse 0 20 7"}},
      {"\x1b[<35;30;12M", {"mouse 0 30 12"}},
      // A key waiting behind a press goes first; the press is not lost.
      {"\x1b[<0;40;9Mz\x1b[<0;40;9m", {"key 122", "mouse 1 40 9", "mouse 0 40 9"}},
      {"xy", {"key 120", "key 121"}},
  };
  for (const Case& c : cases) {
    child.type(c.bytes);
    for (const std::string& expected : c.reports) EXPECT_EQ(child.nextReport(), expected) << "input " << c.bytes + 0;
  }
  child.type("q");
  EXPECT_EQ(child.nextReport(), "key 113");
  int status = child.waitForExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
}

TEST(TerminalPlatformTest, NoMouseWhereTheTerminalTypeReportsNone) {
  for (const char* term : {"dumb", "vt100", static_cast<const char*>(nullptr)}) {
    PtyChild child(term);
    EXPECT_EQ(child.nextReport(), "present 0") << "TERM=" << (term ? term : "(unset)");
    child.type("q");
    child.waitForExit();
  }
}

TEST(TerminalPlatformTest, SmallTerminalShowsANoticeUntilLargeEnough) {
  PtyChild child("xterm-256color");
  ASSERT_TRUE(child.screenShows("CIAO"));
  ASSERT_TRUE(child.screenShows(kPaletteSet));  // no answers awaited any more
  size_t before = child.output.size();
  child.setSize(40, 10);
  ASSERT_TRUE(child.screenShows("ora 40 x 10", before));
  EXPECT_NE(child.output.find("richiede un terminale", before), std::string::npos);
  EXPECT_EQ(child.output.find("CIAO", before), std::string::npos);
  EXPECT_NE(child.output.find("per continuare", before), std::string::npos);
  // Behind the notice nobody sees what a key or a click would do; and once
  // work has begun, no key ends the program from it.
  // The Escape is the first of two ESC bytes, so no ESC delay decides it.
  child.type("x\x1b[<0;5;5M\x1b[<0;5;5m\x03\x1b\x1b[21~");
  ASSERT_TRUE(child.inputTaken());
  before = child.output.size();
  child.setSize(100, 30);
  EXPECT_TRUE(child.screenShows("CIAO", before));
  child.type("q");
  EXPECT_EQ(child.nextReport(), "present 1");
  EXPECT_EQ(child.nextReport(), "key 113") << "the key and the click typed while too small are dropped";
  child.waitForExit();
}

// Too small from the start: the terminal is asked to grow; where it does not,
// the notice says how to go on, and F10, Escape or Ctrl+C end the program
// with status 0, the terminal given back.
TEST(TerminalPlatformTest, TooSmallAtTheStartAsksToGrowAndLetsTheOperatorLeave) {
  struct Case {
    const char* key;
  };
  const Case cases[] = {{"\x1b[21~"}, {"\x1b"}, {"\x03"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + 1);
    PtyChild child("xterm-256color", [] {
      winsize ws{};
      ws.ws_col = 80;
      ws.ws_row = 24;
      ::ioctl(0, TIOCSWINSZ, &ws);
    });
    ASSERT_TRUE(child.screenShows("marcatto-terminale"));
    EXPECT_NE(child.output.find("\x1b[8;25;80t"), std::string::npos) << "asked to become 80 x 25";
    EXPECT_NE(child.output.find("ora 80 x 24"), std::string::npos);
    EXPECT_EQ(child.output.find("CIAO"), std::string::npos);
    const size_t before = child.output.size();
    child.type(c.key);
    const int status = child.waitForExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expectAllAfter(child.output, kGiveBack, std::size(kGiveBack), before, "given back");
    EXPECT_TRUE(child.modesRestored());
  }
}

TEST(TerminalPlatformTest, SuspendGivesTheTerminalBackAndResumeRepaints) {
  PtyChild child("xterm-256color");
  ASSERT_TRUE(child.screenShows("CIAO"));
  ASSERT_TRUE(child.screenShows(kPaletteSet));
  size_t before = child.output.size();
  ::kill(child.pid(), SIGTSTP);
  ASSERT_TRUE(child.stopped());
  expectAllAfter(child.output, kGiveBack, std::size(kGiveBack), before, "suspended");
  EXPECT_TRUE(child.modesRestored());
  before = child.output.size();
  ::kill(child.pid(), SIGCONT);
  ASSERT_TRUE(child.screenShows("CIAO", before));
  expectAllAfter(child.output, kTakeOver, std::size(kTakeOver), before, "resumed");
  EXPECT_TRUE(child.modesRaw());

  // Stopped from outside (SIGSTOP cannot be caught) while a shell sets its
  // own modes: the resumed program takes the terminal over again.
  ::kill(child.pid(), SIGSTOP);
  ASSERT_TRUE(child.stopped());
  child.restoreInitialModes();
  before = child.output.size();
  ::kill(child.pid(), SIGCONT);
  ASSERT_TRUE(child.screenShows("CIAO", before));
  EXPECT_TRUE(child.modesRaw());
  child.type("q");
  int status = child.waitForExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

TEST(TerminalPlatformTest, HangUpEndsWithStatusOneAndAReason) {
  // Ignored at the start (nohup), SIGHUP stays ignored: the end of input
  // itself ends the program.
  PtyChild child("xterm-256color", [] { ::signal(SIGHUP, SIG_IGN); });
  ASSERT_TRUE(child.screenShows("CIAO"));
  child.hangUp();
  int status = child.waitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(child.stderrText.find("terminale"), std::string::npos) << child.stderrText;
}

}  // namespace
}  // namespace marcatto
