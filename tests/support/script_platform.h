// The script backend: the whole program runs without a terminal. A test
// lists what the operator does (keys, raw terminal bytes, mouse moves and
// clicks, pauses), runs a piece of the program, and reads back the screen,
// the exit status and the bytes each port received. When the program waits
// for input and the script has nothing left, the run stops; it never hangs.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/input_decoder.h"
#include "platform/platform.h"

namespace marcatto {

// A printer or serial line that keeps what it receives, with the faults of
// real ones for the error paths: not ready, refusing to open, failing or
// stalling after some bytes, failing its job at the end (a spooler's exit
// status). Time is the script's virtual clock.
class MemoryDevice : public Device {
 public:
  uint8_t status() override { return statusByte; }
  DeviceProgress write(std::span<const uint8_t> bytes, size_t& taken) override;
  DeviceProgress finishJob() override;
  void abandonJob() override { ++jobsAbandoned; }
  void endJob() override { ++jobsEnded; }
  PrinterFailure failure() const override { return {"memory", failReason}; }
  bool configureSerial(uint8_t parameters) override {
    serialParameters = parameters;
    return true;
  }

  std::vector<uint8_t> received;
  uint8_t statusByte = kPrinterReady;
  size_t stallAfter = SIZE_MAX;   // bytes taken before it stops taking any...
  uint64_t stallMs = UINT64_MAX;  // ...for this long, then takes them again
  size_t failAfter = SIZE_MAX;    // bytes taken before a write fails, once
  int failJob = 0;                // this job (counted from 1) fails at its end; -1: every job
  std::string failReason = "Input/output error";
  int jobsFinished = 0;  // jobs that reached their end, failed or not
  int jobsAbandoned = 0;
  int jobsEnded = 0;
  int serialParameters = -1;
  const uint64_t* clock = nullptr;

 private:
  std::optional<uint64_t> stalledAt_;
};

// A file system over another that fails on demand: the n-th write of a
// replacement file (counted from 1 over the whole life of the fake), or
// every commit, as a full disk would.
class FailingFileSystem : public FileSystem {
 public:
  explicit FailingFileSystem(std::unique_ptr<FileSystem> inner) : inner_(std::move(inner)) {}

  int failWrite = 0;  // 0: no write fails
  bool failCommit = false;
  bool failBegin = false;  // the folder is read-only
  bool failAppend = false;
  int writes = 0;
  // Reads give out after this many bytes, as on a bad sector; the size still
  // reports the whole file.
  std::optional<size_t> failReadAfter;

  bool exists(std::string_view path) override { return inner_->exists(path); }
  std::unique_ptr<InputFile> openRead(std::string_view path) override;
  std::unique_ptr<ReplacementFile> beginReplace(std::string_view path) override;
  bool append(std::string_view path, std::span<const uint8_t> bytes) override {
    return !failAppend && !failBegin && inner_->append(path, bytes);
  }
  std::vector<std::string> findFiles(std::string_view path) override { return inner_->findFiles(path); }
  bool remove(std::string_view path) override { return inner_->remove(path); }
  bool makeFolder(std::string_view path) override { return !failBegin && inner_->makeFolder(path); }

 private:
  std::unique_ptr<FileSystem> inner_;
};

// How a scripted run ended.
struct ScriptResult {
  bool exited = false;  // the program called exitProgram
  int status = 0;       // its exit status
  std::string stderrLine;
  bool waiting = false;   // the program waited for input after the script ran out
  bool returned = false;  // the function under test returned
};

class ScriptPlatform : public Platform, private PortWaiter {
 public:
  // Files live in a fresh temporary folder, removed with the platform.
  ScriptPlatform();
  // Files live under root.
  explicit ScriptPlatform(std::string root);
  ~ScriptPlatform() override;

  // The script, in order.
  ScriptPlatform& key(int code);
  ScriptPlatform& keys(std::string_view characters);  // one key per character
  ScriptPlatform& bytes(std::string_view raw);        // terminal bytes, through the input decoder
  ScriptPlatform& move(int column, int row);
  ScriptPlatform& press(int column, int row, uint16_t buttons = 1);
  ScriptPlatform& release();
  ScriptPlatform& click(int column, int row);  // press, then release
  ScriptPlatform& pause(int ms);               // virtual time passes
  // Calls check when the script reaches this step (the screen as it is then)
  // at the program's next poll for input.
  ScriptPlatform& then(std::function<void(ScriptPlatform&)> check);
  // Calls check at the program's next pause (delayMs) instead: for what a
  // screen shows between two pauses without reading input.
  ScriptPlatform& atPause(std::function<void(ScriptPlatform&)> check);

  // Runs body until it returns, the program exits, or it waits for input
  // with the script spent.
  ScriptResult run(const std::function<void()>& body);

  // The screen.
  std::string rowText(int row) const;  // 80 CP437 bytes as they are
  std::string text(int column, int row, int length) const;
  uint8_t attributeAt(int column, int row) const {
    return const_cast<ScriptPlatform*>(this)->console().attributeAt(column, row);
  }
  std::string screenDump() const;  // 25 rows, for failure messages

  // Devices behind LPT1-4 (PortKind::Lpt, 0-3) and COM1-4.
  MemoryDevice& device(PortKind kind, int index);
  // Makes a port impossible to open.
  void unplug(PortKind kind, int index);

  void setEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  // Test set-up and read-back of files under the root ("HELP/GO_PRINT.HLG").
  const std::string& root() const { return root_; }
  void writeFile(const std::string& relativePath, std::string_view bytes);
  std::optional<std::string> readFile(const std::string& relativePath) const;
  uint64_t now() const { return now_; }
  // The wall clock the program reads; the script's time does not move it.
  LocalTime wallClock{2026, 12, 25, 15, 4, 5};
  int bells() const { return bells_; }
  int tones() const { return tones_; }
  int adapterCode() const { return adapterCode_; }
  bool scriptSpent() const { return steps_.empty(); }

  // Platform
  Ports& ports() override { return *ports_; }
  FileSystem& files() override { return *files_; }
  int pollKey() override;
  // The keys and mouse steps the program let pass while it waited for a
  // device (waitForDevice), and the keys already decoded, count as arrived.
  void dropTypeAhead() override;
  uint64_t nowMs() override { return now_; }
  LocalTime localTime() override { return wallClock; }
  void delayMs(int ms) override;
  // While a device is waited for, the script's pauses pass as its time, its
  // checks see the screen, and an Escape among the keys next in line stops
  // the wait; other keys stay queued.
  bool waitForDevice(std::span<pollfd> fds, int ms, bool stopForEscape) override;
  void toneOn(int hertz) override;
  void toneOff() override {}
  void bell() override { ++bells_; }
  void flush() override {}
  bool mouseDriverPresent() override { return mousePresent; }
  void setDisplayAdapter(int code) override { adapterCode_ = code; }
  std::optional<std::string> getEnv(const char* name) override;

  bool mousePresent = true;
  // A file system to use in place of the disk (a fake that fails writes).
  void setFiles(std::unique_ptr<FileSystem> files) { files_ = std::move(files); }

 protected:
  void endProgram(int status, std::string_view stderrLine) override;

 private:
  struct Step {
    enum class Kind { Key, Bytes, Mouse, Pause, Check, PauseCheck };
    explicit Step(Kind k) : kind(k) {}
    Kind kind;
    int key = 0;
    std::string raw;
    uint16_t buttons = 0;
    int column = 0, row = 0;
    bool moveOnly = false;
    bool decoded = false;  // made from a Bytes step: it came before the bytes still pending
    bool arrived = false;  // time passed with it waiting to be read
    std::function<void(ScriptPlatform&)> check;
  };
  ScriptPlatform& push(Step step);
  void expandBytes(const std::string& raw);
  void takeResolvedEscape();
  bool escapeWaiting() const;

  std::string root_;
  bool ownsRoot_ = false;
  std::deque<Step> steps_;
  std::deque<int> decodedKeys_;
  InputDecoder decoder_;
  std::unique_ptr<Ports> ports_;
  std::unique_ptr<FileSystem> files_;
  std::map<std::pair<int, int>, std::unique_ptr<MemoryDevice>> devices_;
  std::map<std::pair<int, int>, bool> unplugged_;
  std::map<std::string, std::string> env_;
  uint64_t now_ = 0;
  uint64_t idleSince_ = 0;
  int bells_ = 0, tones_ = 0, adapterCode_ = 0;
  bool running_ = false;
};

}  // namespace marcatto
