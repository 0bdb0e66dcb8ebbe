/*
 * Plays a queued script to a program and keeps a virtual clock for it. The builder calls put steps
 * in steps_, and the program's own calls use them up: pollKey takes them from the front,
 * waitForDevice lets time pass over them, delayMs runs a check placed at a pause, and
 * dropTypeAhead discards what arrived meanwhile. The first three also move now_, which the memory
 * devices read through a pointer, so a stall takes no real waiting. An exit or an endless wait
 * unwinds the program by exception to run(), which turns it into a result and flushes the ports.
 */
#include "support/script_platform.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace marcatto {
namespace {

// Thrown through the program under test; caught only by run().
struct ScriptExit {
  int status;
  std::string stderrLine;
};
// Thrown by pollKey once a spent script has been polled for too long. It carries nothing, as run()
// reports only that it happened.
struct ScriptWaiting {};

// Virtual time an empty poll takes. The terminal backend returns at once
// while the screen changes and rests up to its next deadline (the ESC
// time-out, at most half a second) once it stops; one short step stands for
// both, so a lone ESC resolves a few polls on, as it does there.
constexpr int kIdlePollMs = 20;
// How long the program may wait on a spent script before the run stops.
constexpr uint64_t kWaitLimitMs = 60'000;

}  // namespace

// Both limits count the total in received, not the bytes of one call. With stallAfter = 3, writing
// "12345" takes 3 and returns Waiting; a retry with "45" takes 0 and waits again until stallMs has
// passed since the first short write.
DeviceProgress MemoryDevice::write(std::span<const uint8_t> bytes, size_t& taken) {
  taken = 0;
  const uint64_t now = clock ? *clock : 0;
  if (stalledAt_ && now - *stalledAt_ >= stallMs) {
    stalledAt_.reset();
    stallAfter = SIZE_MAX;  // back for good
  }
  const size_t limit = std::min(stallAfter, failAfter);
  // The total may already be past a limit that a test lowered later; the comparison keeps the
  // unsigned subtraction from wrapping.
  const size_t room = limit > received.size() ? limit - received.size() : 0;
  taken = std::min(room, bytes.size());
  received.insert(received.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
  // Reaching a limit exactly is still Done: with stallAfter = 3 the stall shows at the fourth
  // byte.
  if (taken == bytes.size()) return DeviceProgress::Done;
  // Bytes taken before the failure stay in received and are reported in taken. Clearing the limit
  // lets the next write go through.
  if (received.size() >= failAfter) {
    failAfter = SIZE_MAX;  // a device that went away and came back
    return DeviceProgress::Failed;
  }
  // Set by the first short write alone, so retries do not prolong the stall.
  if (!stalledAt_) stalledAt_ = now;
  return DeviceProgress::Waiting;
}

DeviceProgress MemoryDevice::finishJob() {
  ++jobsFinished;
  // The count starts at 1 here, so the default failJob of 0 never matches.
  return failJob == -1 || failJob == jobsFinished ? DeviceProgress::Failed : DeviceProgress::Done;
}

namespace {

// Hands the port's MemoryDevice to Ports without giving up ownership.
class BorrowedDevice : public Device {
 public:
  // Ports wants a device it can own and destroy. It gets this thin wrapper, while the received
  // bytes and counters stay in the platform's devices_ for the test to read.
  explicit BorrowedDevice(MemoryDevice& device) : device_(device) {}
  uint8_t status() override { return device_.status(); }
  DeviceProgress write(std::span<const uint8_t> bytes, size_t& taken) override { return device_.write(bytes, taken); }
  DeviceProgress finishJob() override { return device_.finishJob(); }
  void abandonJob() override { device_.abandonJob(); }
  void endJob() override { device_.endJob(); }
  PrinterFailure failure() const override { return device_.failure(); }
  bool configureSerial(uint8_t parameters) override { return device_.configureSerial(parameters); }

 private:
  MemoryDevice& device_;
};

}  // namespace

namespace {

std::string makeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "marcatto-script-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  return pattern;
}

}  // namespace

namespace {

// Passes writes on to the real replacement file except the one chosen to fail. The count lives in
// the owner, so it runs on across files; the owner must outlive this object.
class FailingReplacement : public ReplacementFile {
 public:
  FailingReplacement(std::unique_ptr<ReplacementFile> inner, FailingFileSystem& owner)
      : inner_(std::move(inner)), owner_(owner) {}
  bool write(std::span<const uint8_t> bytes) override {
    // The failing write is counted but not passed on, and later ones succeed again.
    if (++owner_.writes == owner_.failWrite) return false;
    return inner_->write(bytes);
  }
  // The flag is read at commit time, so a test can set it with the file already open. The inner
  // file is then left uncommitted.
  bool commit() override { return !owner_.failCommit && inner_->commit(); }

 private:
  std::unique_ptr<ReplacementFile> inner_;
  FailingFileSystem& owner_;
};

class FailingInput : public InputFile {
 public:
  FailingInput(std::unique_ptr<InputFile> inner, size_t readable) : inner_(std::move(inner)), left_(readable) {}
  size_t read(std::span<uint8_t> buffer) override {
    // Failure shows on the read after the budget is used up. With 4 readable bytes and a buffer of
    // 3, reads give 3, then 1, then 0 with failed() true.
    if (left_ == 0) {
      failed_ = true;
      return 0;
    }
    const size_t n = inner_->read(buffer.first(std::min(buffer.size(), left_)));
    left_ -= n;
    return n;
  }
  bool failed() const override { return failed_ || inner_->failed(); }
  uint64_t size() const override { return inner_->size(); }

 private:
  std::unique_ptr<InputFile> inner_;
  size_t left_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<InputFile> FailingFileSystem::openRead(std::string_view path) {
  std::unique_ptr<InputFile> inner = inner_->openRead(path);
  if (!inner || !failReadAfter) return inner;
  // The budget is copied at opening: every file opened gets the full amount, and a later change
  // leaves open files alone.
  return std::make_unique<FailingInput>(std::move(inner), *failReadAfter);
}

std::unique_ptr<ReplacementFile> FailingFileSystem::beginReplace(std::string_view path) {
  if (failBegin) return nullptr;
  std::unique_ptr<ReplacementFile> inner = inner_->beginReplace(path);
  if (!inner) return nullptr;
  return std::make_unique<FailingReplacement>(std::move(inner), *this);
}

// Set only here, so a folder given by the caller is not deleted by the destructor.
ScriptPlatform::ScriptPlatform() : ScriptPlatform(makeTempFolder()) { ownsRoot_ = true; }

ScriptPlatform::ScriptPlatform(std::string root) : root_(std::move(root)) {
  files_ = makeDiskFileSystem(root_);
  // The factory looks at unplugged_ and devices_ when a port is opened, so a test can still set up
  // faults after construction. The cast to PortWaiter has to be made inside the class because that
  // base is private.
  ports_ = std::make_unique<Ports>(
      [this](PortKind kind, int index) -> std::unique_ptr<Device> {
        if (unplugged_[{static_cast<int>(kind), index}]) return nullptr;
        return std::make_unique<BorrowedDevice>(device(kind, index));
      },
      static_cast<PortWaiter&>(*this));
}

ScriptPlatform::~ScriptPlatform() {
  if (ownsRoot_) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
}

void ScriptPlatform::writeFile(const std::string& relativePath, std::string_view bytes) {
  std::filesystem::path path = std::filesystem::path(root_) / relativePath;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> ScriptPlatform::readFile(const std::string& relativePath) const {
  std::ifstream in(std::filesystem::path(root_) / relativePath, std::ios::binary);
  // A file that cannot be opened gives nullopt, while an empty one gives an empty string.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScriptPlatform& ScriptPlatform::push(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

ScriptPlatform& ScriptPlatform::key(int code) {
  Step step(Step::Kind::Key);
  step.key = code;
  return push(std::move(step));
}

ScriptPlatform& ScriptPlatform::keys(std::string_view characters) {
  // Going through uint8_t keeps characters from 0x80 up as codes 128 to 255 instead of negative
  // numbers.
  for (char c : characters) key(static_cast<uint8_t>(c));
  return *this;
}

ScriptPlatform& ScriptPlatform::bytes(std::string_view raw) {
  Step step(Step::Kind::Bytes);
  step.raw = std::string(raw);
  // The bytes are decoded when the step is reached, because the result depends on the decoder and
  // the mouse buttons at that time.
  return push(std::move(step));
}

ScriptPlatform& ScriptPlatform::move(int column, int row) {
  Step step(Step::Kind::Mouse);
  step.column = column;
  step.row = row;
  step.moveOnly = true;
  return push(std::move(step));
}

ScriptPlatform& ScriptPlatform::press(int column, int row, uint16_t buttons) {
  Step step(Step::Kind::Mouse);
  step.column = column;
  step.row = row;
  step.buttons = buttons;
  return push(std::move(step));
}

ScriptPlatform& ScriptPlatform::release() {
  Step step(Step::Kind::Mouse);
  // A negative column marks a release: the buttons go up and the pointer stays where it is.
  step.column = -1;
  return push(std::move(step));
}

ScriptPlatform& ScriptPlatform::click(int column, int row) { return press(column, row).release(); }

ScriptPlatform& ScriptPlatform::pause(int ms) {
  Step step(Step::Kind::Pause);
  // A pause keeps its milliseconds in the key field.
  step.key = ms;
  return push(std::move(step));
}

ScriptPlatform& ScriptPlatform::then(std::function<void(ScriptPlatform&)> check) {
  Step step(Step::Kind::Check);
  step.check = std::move(check);
  return push(std::move(step));
}

ScriptPlatform& ScriptPlatform::atPause(std::function<void(ScriptPlatform&)> check) {
  Step step(Step::Kind::PauseCheck);
  step.check = std::move(check);
  return push(std::move(step));
}

// What the bytes stand for becomes steps of its own, in the order the
// terminal gives them: each mouse report gets its poll, so a press and its
// release in one go are both seen, and a key behind a change of the buttons
// goes before it.
void ScriptPlatform::expandBytes(const std::string& raw) {
  std::vector<InputEvent> events;
  decoder_.feed(std::span(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()), now_, events);
  std::deque<InputEvent> pending(events.begin(), events.end());
  std::vector<Step> decoded;
  uint16_t buttons = mouse().status().buttons;
  while (!pending.empty()) {
    auto next = nextInputEvent(pending, buttons);
    if (next->kind == InputEvent::Kind::Key) {
      Step key(Step::Kind::Key);
      key.key = next->key;
      // Lets pollKey deliver this before an ESC still pending in the decoder. For the bytes "x"
      // and ESC, x is ready while ESC waits for its time; without the mark Escape would overtake
      // x.
      key.decoded = true;
      decoded.push_back(std::move(key));
    } else {
      Step report(Step::Kind::Mouse);
      report.column = next->column;
      report.row = next->row;
      // Each report becomes the state the next one is compared with, so a press and its release
      // count as two changes.
      report.buttons = buttons = next->buttons;
      report.decoded = true;
      decoded.push_back(std::move(report));
    }
    pending.erase(next);
  }
  // The callers have already removed the Bytes step, so its results take its place ahead of the
  // rest of the script.
  steps_.insert(steps_.begin(), std::make_move_iterator(decoded.begin()), std::make_move_iterator(decoded.end()));
}

// A lone ESC (or an unfinished sequence) whose time is up, as keys.
void ScriptPlatform::takeResolvedEscape() {
  std::vector<InputEvent> events;
  decoder_.tick(now_, events);
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::Key) decodedKeys_.push_back(e.key);
  }
}

// Returns a key, or 0 when the poll went to a mouse change, a pause or idling. Bytes and checks
// use up no poll: the loop goes on to the step behind them.
int ScriptPlatform::pollKey() {
  for (;;) {
    if (!decodedKeys_.empty()) {
      int code = decodedKeys_.front();
      decodedKeys_.pop_front();
      idleSince_ = now_;
      return code;
    }
    // An ESC byte the program has read is answered only once it is known to
    // be Escape or the start of a key, as the terminal does: unless the
    // script's next bytes or pause can still continue it, its time passes.
    const std::optional<int> pending = decoder_.msUntilDeadline(now_);
    if (pending && (steps_.empty() || (!steps_.front().decoded && steps_.front().kind != Step::Kind::Bytes &&
                                       steps_.front().kind != Step::Kind::Pause))) {
      // The clock jumps just to the deadline, and the loop then hands out the resolved keys before
      // the next step.
      now_ += static_cast<uint64_t>(*pending);
      takeResolvedEscape();
      continue;
    }
    if (steps_.empty()) {
      now_ += kIdlePollMs;
      // Counted from the last step or key, so the program's own delays add to it. With polls
      // alone, 3,000 of them reach 60,000 ms and return 0; the next one stops the run.
      if (now_ - idleSince_ > kWaitLimitMs) throw ScriptWaiting{};
      return 0;
    }
    // Taken out of the queue before use, since a check may queue more steps and expandBytes
    // inserts at the front.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    idleSince_ = now_;
    switch (step.kind) {
      case Step::Kind::Key:
        return step.key;
      case Step::Kind::Bytes:
        expandBytes(step.raw);
        continue;
      case Step::Kind::Mouse:
        // One change of the mouse per poll, so the program sees each press.
        if (step.column < 0) {
          mouse().setButtons(0);
        } else {
          mouse().moveTo(step.column, step.row);
          // The pointer moves first, so a press happens at its new position.
          if (!step.moveOnly) mouse().setButtons(step.buttons);
        }
        return 0;
      case Step::Kind::Pause:
        now_ += static_cast<uint64_t>(step.key);
        // A lone ESC sent as bytes is Escape once the pause outlasts its delay.
        takeResolvedEscape();
        return 0;
      case Step::Kind::Check:
      case Step::Kind::PauseCheck:  // a poll came first: the screen is as it will be at the pause
        step.check(*this);
        continue;
    }
  }
}

bool ScriptPlatform::escapeWaiting() const {
  for (int key : decodedKeys_) {
    if (key == 27) return true;
  }
  for (const Step& step : steps_) {
    // Only an unbroken run of keys at the front counts; an Escape behind a mouse step, pause or
    // check has not been reached yet.
    if (step.kind != Step::Kind::Key) break;
    if (step.key == 27) return true;
  }
  return false;
}

// Lets up to ms of virtual time pass and returns true if an Escape ended the wait. With ms = 100
// and a script of pause 30, then Escape, it stops after 30 ms.
bool ScriptPlatform::waitForDevice(std::span<pollfd> fds, int ms, bool stopForEscape) {
  // No descriptor is ever reported ready here; the caller sees only that time has passed.
  for (pollfd& fd : fds) fd.revents = 0;
  uint64_t left = static_cast<uint64_t>(std::max(ms, 0));
  while (!(stopForEscape && escapeWaiting())) {
    if (!steps_.empty() && steps_.front().kind == Step::Kind::Bytes) {
      const std::string raw = std::move(steps_.front().raw);
      steps_.pop_front();
      expandBytes(raw);
      continue;
    }
    if (!steps_.empty() && steps_.front().kind == Step::Kind::Check) {
      Step step = std::move(steps_.front());
      steps_.pop_front();
      step.check(*this);
      continue;
    }
    // Tested after bytes and checks, so even a wait of 0 ms handles those at the front.
    if (left == 0) break;
    uint64_t passed = left;
    if (!steps_.empty() && steps_.front().kind == Step::Kind::Pause) {
      Step& pause = steps_.front();
      passed = std::min(left, static_cast<uint64_t>(pause.key));
      // A pause longer than the wait keeps its remainder: 250 ms against a wait of 100 leaves 150
      // for later.
      pause.key -= static_cast<int>(passed);
      if (pause.key == 0) steps_.pop_front();
    }
    // Marks the input the operator gave during the wait, which is what dropTypeAhead may discard.
    for (Step& step : steps_) {
      if (step.kind != Step::Kind::Key && step.kind != Step::Kind::Mouse) break;
      step.arrived = true;
    }
    now_ += passed;
    left -= passed;
    idleSince_ = now_;
    takeResolvedEscape();
  }
  return stopForEscape && escapeWaiting();
}

void ScriptPlatform::dropTypeAhead() {
  decodedKeys_.clear();
  while (!steps_.empty() && steps_.front().arrived) {
    const Step& step = steps_.front();
    // Dropped mouse steps still change the mouse; otherwise a discarded release would leave its
    // button held down.
    if (step.kind == Step::Kind::Mouse) {
      if (step.column < 0) {
        mouse().setButtons(0);
      } else {
        mouse().moveTo(step.column, step.row);
        if (!step.moveOnly) mouse().setButtons(step.buttons);
      }
    }
    steps_.pop_front();
  }
}

void ScriptPlatform::delayMs(int ms) {
  // Flushed first, so a check at this pause can see bytes the program has already sent.
  ports_->flush();
  // One check is taken per pause, before its time passes; two in a row need two pauses.
  if (!steps_.empty() && steps_.front().kind == Step::Kind::PauseCheck) {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step.check(*this);
  }
  if (ms > 0) now_ += static_cast<uint64_t>(ms);
}

void ScriptPlatform::toneOn(int) { ++tones_; }

std::optional<std::string> ScriptPlatform::getEnv(const char* name) {
  auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

void ScriptPlatform::endProgram(int status, std::string_view stderrLine) {
  // Jobs are ended before the throw, while the program's state is still intact.
  ports_->endJobs();
  throw ScriptExit{status, std::string(stderrLine)};
}

ScriptResult ScriptPlatform::run(const std::function<void()>& body) {
  ScriptResult result;
  // A second run on the same platform gets the full waiting time again.
  idleSince_ = now_;
  try {
    body();
    result.returned = true;
  } catch (const ScriptExit& e) {
    result.exited = true;
    result.status = e.status;
    result.stderrLine = e.stderrLine;
  } catch (const ScriptWaiting&) {
    result.waiting = true;
  }
  // Reached after all three endings, so bytes still queued get to the devices before the test
  // reads them.
  ports_->flush();
  return result;
}

std::string ScriptPlatform::rowText(int row) const { return text(1, row, Console::kColumns); }

std::string ScriptPlatform::text(int column, int row, int length) const {
  std::string out;
  auto& c = const_cast<ScriptPlatform*>(this)->console();
  for (int i = 0; i < length; ++i) out.push_back(static_cast<char>(c.charAt(column + i, row)));
  return out;
}

std::string ScriptPlatform::screenDump() const {
  std::string out;
  for (int row = 1; row <= Console::kRows; ++row) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", row);
    out += label;
    for (char c : rowText(row)) {
      auto b = static_cast<uint8_t>(c);
      // Bytes outside printable ASCII become dots, which keeps one character per screen cell.
      out.push_back(b >= 0x20 && b < 0x7F ? c : '.');
    }
    out += "|\n";
  }
  return out;
}

// Made on first mention, by the test or by the port, so faults can be set before the program opens
// it.
MemoryDevice& ScriptPlatform::device(PortKind kind, int index) {
  auto& slot = devices_[{static_cast<int>(kind), index}];
  if (!slot) {
    slot = std::make_unique<MemoryDevice>();
    slot->clock = &now_;
  }
  return *slot;
}

void ScriptPlatform::unplug(PortKind kind, int index) { unplugged_[{static_cast<int>(kind), index}] = true; }

}  // namespace marcatto
