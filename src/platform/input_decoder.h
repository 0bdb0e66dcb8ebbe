// Turns the bytes a terminal sends (xterm, tmux, screen, the Linux console)
// into BIOS key codes and mouse reports. Pure: fed bytes and the time, it
// never reads a file descriptor, so sequences split anywhere decode the same.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace marcatto {

struct InputEvent {
  enum class Kind { Key, Mouse };
  Kind kind = Kind::Key;
  // Key: the character code (1-255) when the key has one, else 256 + the
  // BIOS scan code (F1 315, Up 328, Del 339, Alt+S 287, ...).
  int key = 0;
  // Mouse: the buttons held after this report (bit 0 left, bit 1 right,
  // bit 2 middle) and the pointer's cell, 1-based.
  uint16_t buttons = 0;
  int column = 1;
  int row = 1;

  static InputEvent keyEvent(int code) { return InputEvent{Kind::Key, code, 0, 1, 1}; }
  static InputEvent mouseEvent(uint16_t buttons, int column, int row) {
    return InputEvent{Kind::Mouse, 0, buttons, column, row};
  }
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// The event of a queue the program is to take next, with these buttons
// held: the first, unless it changes the buttons while a key waits behind
// it; then that key, as the keyboard buffer is read before the mouse. A
// press followed at once by the press of a further button is one press of
// both (the terminal reports them one at a time): the first is dropped, so
// no screen acts on a left button alone that was never pressed alone.
template <typename Queue>
typename Queue::iterator nextInputEvent(Queue& queue, uint16_t buttons) {
  auto next = queue.begin();
  for (;;) {
    if (next == queue.end() || next->kind == InputEvent::Kind::Key) break;
    auto after = std::next(next);
    if (after == queue.end() || after->kind == InputEvent::Kind::Key) break;
    const bool press = (next->buttons & ~buttons) != 0 && (buttons & ~next->buttons) == 0;
    const bool further = after->buttons != next->buttons && (next->buttons & ~after->buttons) == 0;
    if (!press || !further) break;
    next = queue.erase(next);
  }
  if (next == queue.end() || next->kind == InputEvent::Kind::Key || next->buttons == buttons) return next;
  for (auto key = next; key != queue.end(); ++key) {
    if (key->kind == InputEvent::Kind::Key) return key;
  }
  return next;
}

class InputDecoder {
 public:
  // A lone ESC becomes Escape once this many milliseconds (at least 1) pass
  // without a byte that could continue a sequence.
  explicit InputDecoder(int escapeDelayMs = 50) : escapeDelayMs_(escapeDelayMs) {}

  // Decodes the bytes received at nowMs, appending complete events to out.
  // An unknown or malformed escape sequence is dropped whole, never typed.
  void feed(std::span<const uint8_t> bytes, uint64_t nowMs, std::vector<InputEvent>& out);

  // Resolves a pending lone ESC (or an unfinished sequence) whose time is
  // up, appending what it stands for to out.
  void tick(uint64_t nowMs, std::vector<InputEvent>& out);

  // Milliseconds until tick() has something to resolve; nothing when no
  // sequence is pending. The backend uses it as its poll time-out.
  std::optional<int> msUntilDeadline(uint64_t nowMs) const;
  // Whether bytes of an unfinished sequence (a lone ESC among them) wait
  // for more input or their time-out.
  bool sequencePending() const { return state_ != State::Ground; }

 private:
  // Where the bytes of an unfinished escape sequence have led so far.
  enum class State {
    Ground,         // no sequence
    Escape,         // ESC
    Csi,            // ESC [ parameters
    Ss3,            // ESC O parameters
    LinuxFunction,  // ESC [ [ (Linux console F1-F5)
    X10Mouse,       // ESC [ M and up to three raw bytes
    String,         // OSC, DCS, APC or PM text
    StringEscape,   // an ESC inside that text: ST if a backslash follows
  };

  void decodeByte(uint8_t byte, uint64_t nowMs, std::vector<InputEvent>& out);
  void finishSequence(std::vector<InputEvent>& out);
  void groundByte(uint8_t byte, uint64_t nowMs, std::vector<InputEvent>& out);
  void escapeByte(uint8_t byte, uint64_t nowMs, std::vector<InputEvent>& out);
  void utf8Byte(uint8_t byte, std::vector<InputEvent>& out);
  void append(uint8_t byte);
  void reset();
  void dispatchCsi(std::vector<InputEvent>& out);
  void dispatchSs3(std::vector<InputEvent>& out);
  void mouseReport(int code, int x, int y, bool release, std::vector<InputEvent>& out);

  int escapeDelayMs_;
  State state_ = State::Ground;
  std::string pending_;      // bytes of an unfinished escape sequence
  bool overlong_ = false;    // pending_ outgrew its limit: drop it, keep its end
  uint64_t lastByteMs_ = 0;  // when the latest byte of pending_ arrived
  uint16_t buttons_ = 0;     // buttons held, from press and release reports
  std::string utf8_;         // an unfinished UTF-8 character
};

}  // namespace marcatto
