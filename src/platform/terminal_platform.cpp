#include "platform/terminal_platform.h"

#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <span>
#include <vector>

#include "platform/device.h"
#include "platform/input_decoder.h"
#include "platform/key_codes.h"
#include "platform/screen_renderer.h"
#include "platform/terminal_answers.h"
#include "platform/terminal_colours.h"
#include "platform/terminal_mouse.h"
#include "platform/terminal_session.h"

namespace marcatto {
namespace {

// An empty poll on an unchanged screen sleeps until input arrives or the
// next deadline the program has; with none pending it still wakes twice a
// second, which is all an idle screen costs.
constexpr int kIdleRestMs = 500;
// While a button is held, what the program repeats for it (help scrolling on
// an arrow glyph) steps about 20 times a second.
constexpr int kButtonHeldRestMs = 50;
constexpr uint64_t kFrameIntervalUs = 1'000'000 / 60;
// A busy loop that polls between jobs (a print run, once per slip) looks
// at the terminal at most this often: far quicker than anyone types, and
// no read per slip.
constexpr uint64_t kBusyReadIntervalUs = 2'000;
// The error buzz turns the tone on ten times in 100 ms: one BEL for it.
constexpr uint64_t kToneBellGapMs = 250;
constexpr int kDefaultEscapeDelayMs = 50;
constexpr int kMaxBellsPerFrame = 4;
// The terminal's answers to the start-up questions are awaited this long,
// while the program goes on: every terminal tried answers the device
// attributes, which end the wait at once; one that answers nothing keeps
// its first colours until then.
constexpr int kAnswerTimeOutMs = 200;
// A terminal too small at the start and asked to grow (urxvt and mlterm
// do) has this long before the notice shows.
constexpr int kResizeWaitMs = 500;

// The folder the running program lies in, so that an installed tree found
// anywhere (a package unpacked elsewhere, a --prefix) and the build tree
// find their data without a path written into the program.
std::optional<std::string> programFolder() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::nullopt;
  std::string path(self, static_cast<size_t>(n));
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::nullopt;
  return path.substr(0, slash);
}

bool hasHelpFolder(const std::string& folder) {
  struct stat st {};
  return ::stat((folder + "/HELP").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

int escapeDelayMs() {
  std::optional<std::string> value = environment("ESCDELAY");
  if (!value || value->empty()) return kDefaultEscapeDelayMs;
  char* end = nullptr;
  long ms = std::strtol(value->c_str(), &end, 10);
  if (*end != '\0' || ms < 0 || ms > 10'000) return kDefaultEscapeDelayMs;
  return static_cast<int>(ms);
}

uint64_t monotonicUs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1'000;
}

// The clock of the frame pace and of the busy loop's looks at the terminal:
// a tick's accuracy is plenty for them, and a print run reads it twice a
// slip, where the exact clock would cost as much as the rest of the poll.
uint64_t paceUs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1'000;
}

bool smallerThanTheScreen(TerminalSession::Size size) {
  return size.columns > 0 && (size.columns < Console::kColumns || size.rows < Console::kRows);
}

// What a terminal smaller than the screen shows instead, each paragraph
// word-wrapped to its width. From the start, nothing has been done yet: it
// says how to go on and which keys leave; later it waits for the size back.
std::string smallTerminalNotice(int columns, int rows, bool fromTheStart) {
  char size[128];
  std::snprintf(size, sizeof size, "Marcatto! richiede un terminale di almeno %d x %d (ora %d x %d).",
                Console::kColumns, Console::kRows, columns, rows);
  std::vector<std::string> paragraphs = {size};
  if (fromTheStart) {
    paragraphs.push_back("Ingrandire la finestra, o avviare Marcatto! con marcatto-terminale.");
    paragraphs.push_back("F10, Esc o Ctrl+C: uscita.");
  } else {
    paragraphs.push_back("Ingrandire la finestra per continuare.");
  }
  std::vector<std::string> lines;
  for (const std::string& paragraph : paragraphs) {
    lines.emplace_back();
    const char* p = paragraph.c_str();
    while (*p != '\0') {
      const char* space = std::strchr(p, ' ');
      std::string word(p, space ? static_cast<size_t>(space - p) : std::strlen(p));
      std::string& line = lines.back();
      if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > columns) {
        lines.push_back(word);
      } else {
        if (!line.empty()) line.push_back(' ');
        line += word;
      }
      p += word.size();
      while (*p == ' ') ++p;
    }
  }
  std::string out = "\x1b[0m\x1b[2J\x1b[?25l";
  for (int i = 0; i < static_cast<int>(lines.size()) && i < std::max(rows, 1); ++i) {
    out += "\x1b[" + std::to_string(i + 1) + ";1H" + lines[i];
  }
  return out;
}

// What the terminal was asked at start-up, and what decides the colours
// until and unless its answers say otherwise.
struct StartUpQuestions {
  bool asked = false;      // the queries went out
  bool sizeAsked = false;  // and the request to become the screen's size
  bool environmentSaysDirect = false;
  std::optional<PaletteSequences> terminfoPalette;
};

// The questions (terminal_answers.h) and, for a terminal smaller than the
// screen, the request to become as large (CSI 8 t), in one write. The
// answers are read with the keys; nobody waits for them here.
bool askTerminal(TerminalSession& session, bool& sizeAsked) {
  const TerminalSession::Size size = session.size();
  sizeAsked = smallerThanTheScreen(size);
  std::string queries;
  if (sizeAsked) {
    queries += "\x1b[8;" + std::to_string(std::max(size.rows, Console::kRows)) + ";" +
               std::to_string(std::max(size.columns, Console::kColumns)) + "t";
  }
  queries += terminalQueries();
  return session.writeAll(queries) == TerminalSession::WriteResult::Done;
}

class TerminalPlatform final : public Platform, private PortWaiter {
 public:
  TerminalPlatform(std::unique_ptr<TerminalSession> session, const TerminalOptions& options, bool linuxConsole,
                   ScreenRenderer::Mode colourMode, StartUpQuestions questions);
  ~TerminalPlatform() override;

  Ports& ports() override { return ports_; }
  FileSystem& files() override { return *files_; }
  int pollKey() override;
  void dropTypeAhead() override;
  uint64_t nowMs() override { return monotonicUs() / 1000; }
  void delayMs(int ms) override;
  bool waitForDevice(std::span<pollfd> fds, int ms, bool stopForEscape) override;
  void toneOn(int hertz) override;
  void toneOff() override;
  void bell() override { writeOut("\a"); }
  void flush() override { flushFrame(true); }
  bool mouseDriverPresent() override { return mousePresent_; }
  void setDisplayAdapter(int code) override;
  std::optional<std::string> getEnv(const char* name) override { return environment(name); }

 protected:
  [[noreturn]] void endProgram(int status, std::string_view stderrLine) override;

 private:
  // What the idle rest compares between two empty polls, with the screen.
  struct Activity {
    int pointerX = 0, pointerY = 0;
    bool pointerVisible = false;
    uint64_t deviceBytes = 0;
    bool operator==(const Activity&) const = default;
  };

  // The next key, or 0; inline for the empty queue of every busy poll.
  int takeEvent() { return events_.empty() && !tooSmall_ ? 0 : takeQueuedEvent(); }
  int takeQueuedEvent();
  bool escapeQueued() const;
  bool screenAsBefore();
  void readTerminal();
  void feedDecoder(std::string_view bytes) { feedDecoder(bytes, nowMs()); }
  void feedDecoder(std::string_view bytes, uint64_t receivedMs);
  // The start-up's answers and size, once they are in or their time is up.
  void settleStartUp() {
    if (awaitingAnswers_ || awaitingSize_) settleStartUpNow();
  }
  void settleStartUpNow();
  void applyColourPlan(const ColourPlan& plan);
  // A poll's time-out, cut to the start-up's next deadline.
  int withinStartUp(int timeoutMs);
  void readGpm();
  void resolveEscape();
  void rest(int timeoutMs);
  void handleNotices();
  void checkSize();
  void flushFrame(bool force) { flushFrame(force, paceUs()); }
  void flushFrame(bool force, uint64_t nowUs);
  void writeOut(std::string_view bytes);
  [[noreturn]] void terminalLost();

  std::unique_ptr<TerminalSession> session_;
  std::unique_ptr<GpmMouse> gpm_;
  bool linuxConsole_;
  bool mousePresent_ = false;
  Ports ports_;
  std::unique_ptr<FileSystem> files_;
  InputDecoder decoder_;
  std::vector<InputEvent> decoded_;
  std::deque<InputEvent> events_;
  bool buttonsChanged_ = false;
  std::optional<Activity> lastEmptyPoll_;
  int quietPolls_ = 0;  // empty polls in a row that saw the same activity
  // The screen as the last empty poll saw it: a screen that redraws the same
  // cells on every poll (the help viewer) is idle all the same.
  uint64_t seenChanges_ = 0;
  std::array<uint8_t, Console::kCellBytes> seenCells_{};
  std::array<int, 3> seenCursor_{};
  ScreenRenderer::Mode colourMode_;  // for every adapter code but 7
  bool monochrome_ = false;          // adapter code 7
  ScreenRenderer renderer_;
  StartUpQuestions questions_;
  TerminalAnswerReader answerReader_;
  bool awaitingAnswers_ = false;
  bool awaitingSize_ = false;
  uint64_t answersDeadlineMs_ = 0, sizeDeadlineMs_ = 0;
  uint64_t heldSinceMs_ = 0;  // when the bytes the answer reader holds came
  std::string frame_;
  uint64_t lastFrameUs_ = 0;
  uint64_t lastReadUs_ = 0;  // the last look at the terminal and gpm
  bool tooSmall_ = false;
  // Too small since the start: the notice says how to go on, and lets the
  // operator leave, since nothing has been done yet.
  bool tooSmallFromTheStart_ = true;
  bool lost_ = false;
  std::optional<uint64_t> lastToneBellMs_;
};

TerminalPlatform::TerminalPlatform(std::unique_ptr<TerminalSession> session, const TerminalOptions& options,
                                   bool linuxConsole, ScreenRenderer::Mode colourMode, StartUpQuestions questions)
    : session_(std::move(session)),
      linuxConsole_(linuxConsole),
      ports_(mappedDeviceOpener(environment, {options.workingFolder, helpDataFolders(options.dataFolder)}), *this),
      decoder_(escapeDelayMs()),
      colourMode_(colourMode),
      renderer_(colourMode_),
      questions_(std::move(questions)) {
  files_ = makeDiskFileSystem(options.workingFolder, helpDataFolders(options.dataFolder));
  renderer_.setLinuxCursor(linuxConsole_);

  // Decided once: DOS programs test for the driver at start-up only.
  std::optional<std::string> term = environment("TERM");
  if (linuxConsole_) {
    gpm_ = GpmMouse::connect(session_->fd());
    mousePresent_ = gpm_ != nullptr;
    if (gpm_) session_->reclaimSignals();
  } else {
    mousePresent_ = terminalTypeReportsMouse(term ? term->c_str() : nullptr);
  }
  const uint64_t now = nowMs();
  if (questions_.asked) {
    awaitingAnswers_ = true;
    answersDeadlineMs_ = now + kAnswerTimeOutMs;
    awaitingSize_ = questions_.sizeAsked;
    sizeDeadlineMs_ = now + kResizeWaitMs;
  } else if (!linuxConsole_) {
    applyColourPlan(planColours(TerminalAnswers{}, questions_.environmentSaysDirect, questions_.terminfoPalette));
  }
  checkSize();
}

TerminalPlatform::~TerminalPlatform() {
  ports_.endJobs();
  if (!lost_) flushFrame(true);
  gpm_.reset();
  session_->restore();
}

// Applies queued input in order (and drops it while the terminal is too
// small to show the screen). A key is returned; mouse reports are fed
// to the driver up to the first change of the buttons, so the program sees
// every press and release even when both came in one read. A key already
// waiting goes before a change of the buttons (nextInputEvent).
int TerminalPlatform::takeQueuedEvent() {
  if (tooSmall_) {
    if (tooSmallFromTheStart_) {
      for (const InputEvent& e : events_) {
        // F10 and Escape end it, as in the menu, and Ctrl+C.
        if (e.kind == InputEvent::Kind::Key && (e.key == kKeyF10 || e.key == kKeyEscape || e.key == kKeyCtrlC)) {
          endProgram(0, "");
        }
      }
    }
    // Nobody can see what a key or a click would do behind the notice.
    events_.clear();
    mouse().setButtons(0);
    return 0;
  }
  while (!events_.empty()) {
    auto next = nextInputEvent(events_, mouse().status().buttons);
    const InputEvent event = *next;
    events_.erase(next);
    if (event.kind == InputEvent::Kind::Key) return event.key;
    bool change = event.buttons != mouse().status().buttons;
    mouse().moveTo(event.column, event.row);
    mouse().setButtons(event.buttons);
    if (change) {
      buttonsChanged_ = true;
      return 0;
    }
  }
  return 0;
}

void TerminalPlatform::readTerminal() {
  char buffer[4096];
  ssize_t n = ::read(session_->fd(), buffer, sizeof buffer);
  if (n > 0) {
    const std::string_view bytes(buffer, static_cast<size_t>(n));
    if (awaitingAnswers_) {
      std::string keys;
      const bool wasHolding = answerReader_.holding();
      answerReader_.feed(bytes, keys);
      feedDecoder(keys);
      if (!wasHolding) heldSinceMs_ = nowMs();
      settleStartUp();
    } else {
      feedDecoder(bytes);
    }
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    terminalLost();
  }
  resolveEscape();
}

void TerminalPlatform::feedDecoder(std::string_view bytes, uint64_t receivedMs) {
  if (bytes.empty()) return;
  decoder_.feed(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), receivedMs, decoded_);
}

void TerminalPlatform::settleStartUpNow() {
  const uint64_t now = nowMs();
  if (awaitingAnswers_ && (answerReader_.answers().complete || now >= answersDeadlineMs_)) {
    awaitingAnswers_ = false;
    // What the reader held (an ESC that ended a read) is timed from when it
    // came: an Escape typed then is Escape now, not Alt with the next key.
    std::string rest;
    answerReader_.finish(rest);
    feedDecoder(rest, heldSinceMs_);
    resolveEscape();
    applyColourPlan(planColours(answerReader_.answers(), questions_.environmentSaysDirect, questions_.terminfoPalette));
  }
  if (awaitingSize_ && (!smallerThanTheScreen(session_->size()) || now >= sizeDeadlineMs_)) {
    awaitingSize_ = false;
    checkSize();
  }
}

// A palette goes to the terminal at once; a new way of sending the colours
// repaints the screen at the next frame.
void TerminalPlatform::applyColourPlan(const ColourPlan& plan) {
  if (!plan.direct) session_->setPalette(plan.palette.set, plan.palette.reset);
  const ScreenRenderer::Mode mode = plan.direct ? ScreenRenderer::Mode::DirectColour : ScreenRenderer::Mode::Colour;
  if (mode == colourMode_) return;
  colourMode_ = mode;
  if (!monochrome_) renderer_.setMode(mode);
}

int TerminalPlatform::withinStartUp(int timeoutMs) {
  if (!awaitingAnswers_ && !awaitingSize_) return timeoutMs;
  const uint64_t now = nowMs();
  uint64_t deadline = std::numeric_limits<uint64_t>::max();
  if (awaitingAnswers_) deadline = answersDeadlineMs_;
  if (awaitingSize_) deadline = std::min(deadline, sizeDeadlineMs_);
  const int until =
      deadline <= now ? 0 : static_cast<int>(std::min<uint64_t>(deadline - now, std::numeric_limits<int>::max()));
  return std::min(timeoutMs, until);
}

void TerminalPlatform::readGpm() {
  if (!gpm_->read(decoded_)) gpm_.reset();  // gpm went away: the keyboard still works
  resolveEscape();
}

void TerminalPlatform::resolveEscape() {
  if (decoder_.msUntilDeadline(nowMs())) decoder_.tick(nowMs(), decoded_);
  events_.insert(events_.end(), decoded_.begin(), decoded_.end());
  decoded_.clear();
}

void TerminalPlatform::rest(int timeoutMs) {
  pollfd fds[3] = {{session_->fd(), POLLIN, 0}, {session_->wakeFd(), POLLIN, 0}, {-1, POLLIN, 0}};
  if (gpm_) fds[2].fd = gpm_->fd();
  int ready = ::poll(fds, gpm_ ? 3 : 2, timeoutMs);
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    readTerminal();
  } else {
    resolveEscape();
  }
  if (ready > 0 && gpm_ && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) readGpm();
}

int TerminalPlatform::pollKey() {
  handleNotices();
  if (int key = takeEvent()) return key;
  const uint64_t nowUs = paceUs();
  if (!buttonsChanged_) {
    if (lastReadUs_ == 0 || nowUs - lastReadUs_ >= kBusyReadIntervalUs) {
      lastReadUs_ = nowUs;
      readTerminal();
      if (gpm_) readGpm();
      if (int key = takeEvent()) return key;
    }
  }
  // An ESC byte already read is not yet a key: until it is known to be
  // Escape or the start of a sequence (at most the ESC delay), no poll says
  // "nothing", so no new slip goes out behind it.
  while (!buttonsChanged_ && decoder_.sequencePending()) {
    const std::optional<int> pending = decoder_.msUntilDeadline(nowMs());
    if (!pending) break;
    flushFrame(false);
    rest(*pending);
    handleNotices();
    if (int key = takeEvent()) return key;
  }
  flushFrame(false, nowUs);
  if (buttonsChanged_) {
    buttonsChanged_ = false;
    return 0;
  }

  Activity now{mouse().pixelX(), mouse().pixelY(), mouse().pointerVisible(), ports_.bytesWritten()};
  quietPolls_ = lastEmptyPoll_ && *lastEmptyPoll_ == now ? std::min(quietPolls_ + 1, 2) : 0;
  lastEmptyPoll_ = now;
  // The screen is looked at last, and only after two quiet polls: a print
  // run polls twice a slip, and its device bytes tell it apart from a
  // waiting screen without comparing 4000 cells on every slip.
  bool idle = quietPolls_ >= 2 && screenAsBefore();
  bool held = mouse().status().buttons != 0;
  if (!idle && !held) return 0;

  flushFrame(true);
  int timeout = withinStartUp(held ? kButtonHeldRestMs : kIdleRestMs);
  if (std::optional<int> deadline = decoder_.msUntilDeadline(nowMs())) timeout = std::clamp(*deadline, 0, timeout);
  rest(timeout);
  handleNotices();
  int key = takeEvent();
  buttonsChanged_ = false;
  return key;
}

void TerminalPlatform::dropTypeAhead() {
  // What the terminal holds now came before. A sequence cut short by the
  // read stays in the decoder: its end may still be on its way.
  constexpr int kMostReads = 16;
  for (int i = 0; i < kMostReads; ++i) {
    pollfd fd{session_->fd(), POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN)) break;
    readTerminal();
  }
  if (gpm_) {
    pollfd fd{gpm_->fd(), POLLIN, 0};
    if (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) readGpm();
  }
  resolveEscape();
  for (const InputEvent& e : events_) {
    if (e.kind == InputEvent::Kind::Key) continue;
    mouse().moveTo(e.column, e.row);
    mouse().setButtons(e.buttons);
  }
  events_.clear();
  buttonsChanged_ = false;
}

bool TerminalPlatform::escapeQueued() const {
  for (const InputEvent& e : events_) {
    if (e.kind == InputEvent::Kind::Key && e.key == kKeyEscape) return true;
  }
  return false;
}

// The printer's wait: the device's descriptors polled with the terminal's,
// so that keys are read (and an Escape answered) and the screen drawn as
// long as the printer is slow.
bool TerminalPlatform::waitForDevice(std::span<pollfd> fds, int ms, bool stopForEscape) {
  handleNotices();
  // Waiting is idle time: the screen goes out now, whatever the frame pace,
  // since nothing else will draw it until the device or the operator moves.
  flushFrame(true);
  if (stopForEscape && escapeQueued()) return true;
  std::array<pollfd, 5> all{};
  size_t count = 0;
  all[count++] = {session_->fd(), POLLIN, 0};
  all[count++] = {session_->wakeFd(), POLLIN, 0};
  const size_t gpmAt = count;
  if (gpm_) all[count++] = {gpm_->fd(), POLLIN, 0};
  const size_t deviceAt = count;
  for (size_t i = 0; i < fds.size() && count < all.size(); ++i) all[count++] = fds[i];
  int timeout = withinStartUp(std::max(ms, 0));
  if (std::optional<int> deadline = decoder_.msUntilDeadline(nowMs())) timeout = std::min(timeout, *deadline);
  const int ready = ::poll(all.data(), static_cast<nfds_t>(count), timeout);
  for (size_t i = 0; i < fds.size(); ++i)
    fds[i].revents = ready > 0 && deviceAt + i < count ? all[deviceAt + i].revents : 0;
  if (ready > 0 && (all[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    readTerminal();
  } else {
    resolveEscape();
  }
  if (ready > 0 && gpm_ && (all[gpmAt].revents & (POLLIN | POLLHUP | POLLERR))) readGpm();
  handleNotices();
  return stopForEscape && escapeQueued();
}

bool TerminalPlatform::screenAsBefore() {
  const uint64_t changes = console().changeCount();
  if (changes == seenChanges_) return true;
  seenChanges_ = changes;
  const std::array<int, 3> cursor = {console().cursorScreenColumn(), console().cursorScreenRow(),
                                     console().cursorShape()};
  const uint8_t* cells = console().screenCells();
  if (cursor == seenCursor_ && std::memcmp(seenCells_.data(), cells, seenCells_.size()) == 0) return true;
  std::memcpy(seenCells_.data(), cells, seenCells_.size());
  seenCursor_ = cursor;
  return false;
}

void TerminalPlatform::delayMs(int ms) {
  flushFrame(true);
  ports_.flush();
  if (ms <= 0) return;
  timespec until{};
  ::clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000;
  if (until.tv_nsec >= 1'000'000'000) {
    until.tv_sec += 1;
    until.tv_nsec -= 1'000'000'000;
  }
  // A signal (a resize) cuts the sleep short; the deadline stays.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void TerminalPlatform::toneOn(int hertz) {
  if (hertz > 0 && session_->sound(std::clamp(hertz, 20, 20'000))) return;
  uint64_t now = nowMs();
  if (lastToneBellMs_ && now - *lastToneBellMs_ < kToneBellGapMs) return;
  lastToneBellMs_ = now;
  writeOut("\a");
}

void TerminalPlatform::toneOff() { session_->sound(0); }

void TerminalPlatform::setDisplayAdapter(int code) {
  monochrome_ = code == 7;
  renderer_.setMode(monochrome_ ? ScreenRenderer::Mode::Monochrome : colourMode_);
}

void TerminalPlatform::handleNotices() {
  settleStartUp();
  TerminalSession::Notices notices = session_->takeNotices();
  if (!notices.resized && !notices.resumed) return;
  if (notices.resumed) session_->retake();  // the shell may have set its own modes meanwhile
  checkSize();
  flushFrame(true);
}

// Any resize may have reflowed or cleared the terminal: it is painted anew,
// or, below the screen's size, shows the notice until it is large enough.
void TerminalPlatform::checkSize() {
  TerminalSession::Size size = session_->size();
  renderer_.invalidate();
  tooSmall_ = smallerThanTheScreen(size);
  if (!tooSmall_) tooSmallFromTheStart_ = false;
  // Asked to grow, the terminal has a moment before the notice shows.
  if (tooSmall_ && !awaitingSize_) writeOut(smallTerminalNotice(size.columns, size.rows, tooSmallFromTheStart_));
}

void TerminalPlatform::flushFrame(bool force, uint64_t now) {
  if (lost_) return;
  if (!force && lastFrameUs_ != 0 && now - lastFrameUs_ < kFrameIntervalUs) return;
  handleNotices();
  frame_.clear();
  if (!tooSmall_) {
    Frame frame;
    frame.cells = console().screenCells();
    frame.cursorColumn = console().cursorScreenColumn();
    frame.cursorRow = console().cursorScreenRow();
    frame.cursorShape = console().cursorShape();
    frame.pointerVisible = mouse().pointerVisible();
    MouseState pointer = mouse().status();
    frame.pointerColumn = pointer.column;
    frame.pointerRow = pointer.row;
    renderer_.render(frame, frame_);
  }
  frame_.append(static_cast<size_t>(std::min(console().takeBells(), kMaxBellsPerFrame)), '\a');
  if (frame_.empty()) return;
  lastFrameUs_ = now;
  writeOut(frame_);
}

void TerminalPlatform::writeOut(std::string_view bytes) {
  if (lost_) return;
  switch (session_->writeAll(bytes)) {
    case TerminalSession::WriteResult::Done:
      break;
    case TerminalSession::WriteResult::Stalled:
      // Part of a frame may be out: the next one paints everything.
      renderer_.invalidate();
      break;
    case TerminalSession::WriteResult::Gone:
      terminalLost();
  }
}

void TerminalPlatform::terminalLost() {
  lost_ = true;
  endProgram(1, "marcatto: il terminale si e' chiuso (fine dell'input)");
}

void TerminalPlatform::endProgram(int status, std::string_view stderrLine) {
  ports_.endJobs();
  endRunningSpoolers();
  flushFrame(true);
  toneOff();
  // A click that ends the program (F10_Uscita) may still be held: its
  // release is awaited here, so it is not left for the shell to read.
  constexpr int kReleaseWaitMs = 300, kStepMs = 20;
  for (int waited = 0; !lost_ && mouse().status().buttons != 0 && waited < kReleaseWaitMs; waited += kStepMs) {
    rest(kStepMs);
    while (!events_.empty()) takeEvent();
  }
  gpm_.reset();
  session_->restore();
  if (!lost_) session_->discardInput(30);
  if (!stderrLine.empty()) {
    std::fwrite(stderrLine.data(), 1, stderrLine.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(nullptr);
  // Not exit(): the program may be deep in a screen whose objects must not
  // be destroyed under it.
  ::_exit(status);
}

}  // namespace

std::vector<std::string> helpDataFolders(const std::string& configured) {
  std::vector<std::string> folders;
  std::optional<std::string> beside = programFolder();
  if (beside && hasHelpFolder(*beside + "/../share/marcatto")) folders.push_back(*beside + "/../share/marcatto");
  if (!configured.empty() && hasHelpFolder(configured)) folders.push_back(configured);
  if (beside && hasHelpFolder(*beside + "/data")) folders.push_back(*beside + "/data");
  return folders;
}

std::unique_ptr<Platform> makeTerminalPlatform(const TerminalOptions& options, std::string& error) {
  std::optional<std::string> term = environment("TERM");
  TerminalSession::Options sessionOptions;
  sessionOptions.linuxConsole = term && *term == "linux";
  std::unique_ptr<TerminalSession> session = TerminalSession::open(sessionOptions, error);
  if (!session) return nullptr;
  // The Linux console keeps its own VGA palette. Elsewhere the VGA colours
  // are sent as such where the terminal takes them, or else its palette is
  // set to them for the session where it can be given back: first as the
  // environment suggests, then as the terminal answers. A terminal type the
  // program cannot run on (no mouse) is asked nothing; nor is GNU screen,
  // which passes the questions on to the terminal it runs in, whose answers
  // would say what screen itself cannot show.
  ScreenRenderer::Mode colourMode = ScreenRenderer::Mode::LinuxConsole;
  StartUpQuestions questions;
  if (!sessionOptions.linuxConsole) {
    const char* type = term ? term->c_str() : nullptr;
    questions.environmentSaysDirect = terminalTakesDirectColour(environment);
    questions.terminfoPalette = vgaPaletteSequences(type);
    colourMode = questions.environmentSaysDirect ? ScreenRenderer::Mode::DirectColour : ScreenRenderer::Mode::Colour;
    const bool gnuScreen = term && term->rfind("screen", 0) == 0 && !environment("TMUX");
    if (terminalTypeReportsMouse(type) && !gnuScreen) questions.asked = askTerminal(*session, questions.sizeAsked);
  }
  return std::make_unique<TerminalPlatform>(std::move(session), options, sessionOptions.linuxConsole, colourMode,
                                            std::move(questions));
}

}  // namespace marcatto
