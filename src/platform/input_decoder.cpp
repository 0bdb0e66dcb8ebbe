#include "platform/input_decoder.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace marcatto {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
// Real key and mouse sequences are far shorter; anything longer is noise.
constexpr size_t kMaxSequence = 64;

bool isFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool isParameter(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
// Controls, DEL and non-ASCII never belong to a key or mouse sequence, so
// they end one and count as typed.
bool endsSequence(uint8_t b) { return b < 0x20 || b >= 0x7F; }

// The parameters of a CSI or SS3: an optional private marker (< = > ?), then
// decimal numbers separated by ';'. An omitted number is -1.
struct Params {
  char marker = 0;
  std::array<int, 4> values{};
  int count = 0;
  bool valid = true;
};

Params parseParams(std::string_view body) {
  Params p;
  if (!body.empty() && body.front() >= '<' && body.front() <= '?') {
    p.marker = body.front();
    body.remove_prefix(1);
  }
  if (body.empty()) return p;
  int value = -1;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      // Saturate: no meaningful parameter comes near it.
      value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 99999);
    } else if (c == ';' && p.count + 1 < static_cast<int>(p.values.size())) {
      p.values[p.count++] = value;
      value = -1;
    } else {
      p.valid = false;
      return p;
    }
  }
  p.values[p.count++] = value;
  return p;
}

// A plain key, or one with xterm's modifier parameter (CSI 1;5A).
bool plainOrModified(const Params& p) {
  return p.count == 0 || (p.count == 2 && (p.values[0] == -1 || p.values[0] == 1));
}

// xterm's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4, Meta 8.
int modifierOf(const Params& p) { return p.count == 2 && p.values[1] > 1 ? p.values[1] - 1 : 0; }
constexpr int kShiftBit = 1;
constexpr int kAltBits = 2 | 8;
constexpr int kCtrlBit = 4;

// The key as the PC keyboard reports it with Shift, Ctrl or Alt held: the
// function keys have codes of their own, the cursor keys with Ctrl or Alt
// too, and Shift leaves a cursor key as it is. Alt wins over Ctrl, Ctrl
// over Shift. 0 for a combination the keyboard has no code for.
int modifiedKey(int key, int modifiers) {
  if (key == 0 || modifiers == 0) return key;
  const int held = (modifiers & kAltBits) ? 2 : (modifiers & kCtrlBit) ? 1 : 0;  // 0 = Shift only
  if (key >= kKeyF1 && key < kKeyF1 + 10) return scanKey((held == 2 ? 104 : held == 1 ? 94 : 84) + key - kKeyF1);
  if (key == kKeyF11 || key == kKeyF12) return scanKey((held == 2 ? 139 : held == 1 ? 137 : 135) + key - kKeyF11);
  if (held == 0) return key;
  struct Codes {
    int key, ctrl, alt;
  };
  static constexpr Codes kCursorCodes[] = {
      {kKeyHome, 119, 151}, {kKeyUp, 141, 152},   {kKeyPageUp, 132, 153},   {kKeyLeft, 115, 155}, {kKeyRight, 116, 157},
      {kKeyEnd, 117, 159},  {kKeyDown, 145, 160}, {kKeyPageDown, 118, 161}, {kKeyIns, 146, 162},  {kKeyDel, 147, 163},
  };
  for (const Codes& c : kCursorCodes) {
    if (c.key == key) return scanKey(held == 2 ? c.alt : c.ctrl);
  }
  return 0;
}

// CSI n ~ (and rxvt's n ^, n $, n @ for the modified forms).
int tildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return kKeyHome;
    case 2:
      return kKeyIns;
    case 3:
      return kKeyDel;
    case 4:
    case 8:
      return kKeyEnd;
    case 5:
      return kKeyPageUp;
    case 6:
      return kKeyPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kKeyF1 + n - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kKeyF6 + n - 17;
    case 23:
      return kKeyF11;
    case 24:
      return kKeyF12;
    default:
      return 0;
  }
}

// The final byte of a cursor key (xterm, rxvt's shifted a-d) or Home/End.
int cursorKey(char final) {
  switch (final) {
    case 'A':
    case 'a':
      return kKeyUp;
    case 'B':
    case 'b':
      return kKeyDown;
    case 'C':
    case 'c':
      return kKeyRight;
    case 'D':
    case 'd':
      return kKeyLeft;
    case 'H':
      return kKeyHome;
    case 'F':
      return kKeyEnd;
    default:
      return 0;
  }
}

int altKey(uint8_t b) {
  if (b >= 'a' && b <= 'z') return scanKey(kLetterScanCodes[b - 'a']);
  if (b >= 'A' && b <= 'Z') return scanKey(kLetterScanCodes[b - 'A']);
  if (b >= '1' && b <= '9') return scanKey(120 + (b - '1'));
  if (b == '0') return scanKey(129);
  if (b == '-') return scanKey(130);
  if (b == '=') return scanKey(131);
  return 0;
}

}  // namespace

void InputDecoder::feed(std::span<const uint8_t> bytes, uint64_t nowMs, std::vector<InputEvent>& out) {
  // A sequence left waiting longer than the delay is over, whether or not
  // the backend ticked in between: the new bytes start afresh.
  tick(nowMs, out);
  for (uint8_t b : bytes) decodeByte(b, nowMs, out);
}

void InputDecoder::tick(uint64_t nowMs, std::vector<InputEvent>& out) {
  if (state_ == State::Ground) return;
  if (msUntilDeadline(nowMs) == 0) finishSequence(out);
}

std::optional<int> InputDecoder::msUntilDeadline(uint64_t nowMs) const {
  if (state_ == State::Ground) return std::nullopt;
  // At least 1 ms even with ESCDELAY=0: bytes that arrive in the same
  // millisecond are one burst, so a split read still decodes whole.
  const auto delay = static_cast<uint64_t>(std::max(escapeDelayMs_, 1));
  const uint64_t deadline = lastByteMs_ + delay;
  if (nowMs >= deadline) return 0;
  return static_cast<int>(std::min(deadline - nowMs, delay));
}

void InputDecoder::reset() {
  state_ = State::Ground;
  pending_.clear();
  overlong_ = false;
}

void InputDecoder::append(uint8_t byte) {
  if (pending_.size() < kMaxSequence) {
    pending_.push_back(static_cast<char>(byte));
  } else {
    overlong_ = true;
  }
}

// The sequence ends without its continuation (time ran out, or a byte came
// that cannot belong to it). Only the prefixes that are keys of their own
// mean anything; the rest is dropped.
void InputDecoder::finishSequence(std::vector<InputEvent>& out) {
  if (!overlong_) {
    if (state_ == State::Escape) {
      out.push_back(InputEvent::keyEvent(kKeyEscape));
    } else if (state_ == State::Ss3 && pending_ == "\x1bO") {
      out.push_back(InputEvent::keyEvent(kKeyAltO));  // Alt+Shift+O
    } else if ((state_ == State::String || state_ == State::StringEscape) && pending_ == "\x1bP") {
      out.push_back(InputEvent::keyEvent(kKeyAltP));  // Alt+Shift+P
      if (state_ == State::StringEscape) out.push_back(InputEvent::keyEvent(kKeyEscape));
    }
  }
  reset();
}

void InputDecoder::decodeByte(uint8_t byte, uint64_t nowMs, std::vector<InputEvent>& out) {
  if (state_ != State::Ground) lastByteMs_ = nowMs;
  switch (state_) {
    case State::Ground:
      groundByte(byte, nowMs, out);
      return;

    case State::Escape:
      escapeByte(byte, nowMs, out);
      return;

    case State::Csi:
      if (byte == '$' && pending_.size() > 2 && !overlong_ &&
          std::all_of(pending_.begin() + 2, pending_.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // rxvt ends Shift+Ins and the like with '$', which is otherwise an
        // intermediate byte.
        append(byte);
        dispatchCsi(out);
        reset();
      } else if (isParameter(byte) || isIntermediate(byte)) {
        append(byte);
      } else if (isFinal(byte)) {
        if (!overlong_ && pending_ == "\x1b[" && byte == 'M') {
          append(byte);
          state_ = State::X10Mouse;
        } else if (!overlong_ && pending_ == "\x1b[" && byte == '[') {
          append(byte);
          state_ = State::LinuxFunction;
        } else {
          append(byte);
          if (!overlong_) dispatchCsi(out);
          reset();
        }
      } else {
        finishSequence(out);
        decodeByte(byte, nowMs, out);
      }
      return;

    case State::Ss3:
      if (isParameter(byte)) {
        append(byte);
      } else if (isFinal(byte)) {
        append(byte);
        if (!overlong_) dispatchSs3(out);
        reset();
      } else {
        finishSequence(out);
        decodeByte(byte, nowMs, out);
      }
      return;

    case State::LinuxFunction:
      if (endsSequence(byte)) {
        finishSequence(out);
        decodeByte(byte, nowMs, out);
        return;
      }
      if (byte >= 'A' && byte <= 'E') out.push_back(InputEvent::keyEvent(kKeyF1 + (byte - 'A')));
      reset();
      return;

    case State::X10Mouse:
      // Three raw bytes, each value + 32, whatever they look like.
      pending_.push_back(static_cast<char>(byte));
      if (pending_.size() == 6) {
        const auto at = [this](size_t i) { return static_cast<uint8_t>(pending_[i]) - 32; };
        mouseReport(at(3), at(4), at(5), false, out);
        reset();
      }
      return;

    case State::String:
      if (byte == kEsc) {
        state_ = State::StringEscape;
      } else if (byte == kBel && pending_ != "\x1bP") {
        reset();
      } else if (byte < 0x20) {
        finishSequence(out);
        decodeByte(byte, nowMs, out);
      } else {
        append(byte);
      }
      return;

    case State::StringEscape:
      if (byte == '\\') {
        reset();
      } else {
        // The text ended unterminated; the ESC starts the next sequence.
        state_ = State::String;
        finishSequence(out);
        state_ = State::Escape;
        pending_.push_back(static_cast<char>(kEsc));
        lastByteMs_ = nowMs;
        escapeByte(byte, nowMs, out);
      }
      return;
  }
}

void InputDecoder::groundByte(uint8_t byte, uint64_t nowMs, std::vector<InputEvent>& out) {
  if (byte >= 0x80) {
    utf8Byte(byte, out);
    return;
  }
  utf8_.clear();  // an unfinished character is cut short
  if (byte == kEsc) {
    state_ = State::Escape;
    pending_.push_back(static_cast<char>(byte));
    lastByteMs_ = nowMs;
    return;
  }
  int key = byte;
  if (byte == 0) key = kKeyCtrlAt;
  if (byte == 0x7F) key = kKeyBackspace;
  out.push_back(InputEvent::keyEvent(key));
}

void InputDecoder::escapeByte(uint8_t byte, uint64_t nowMs, std::vector<InputEvent>& out) {
  switch (byte) {
    case '[':
      append(byte);
      state_ = State::Csi;
      return;
    case 'O':
      append(byte);
      state_ = State::Ss3;
      return;
    case 'P':  // DCS, or Alt+Shift+P when nothing follows
    case ']':  // OSC
    case '_':  // APC
    case '^':  // PM
      append(byte);
      state_ = State::String;
      return;
    case kEsc:
      out.push_back(InputEvent::keyEvent(kKeyEscape));
      lastByteMs_ = nowMs;
      return;
    default:
      break;
  }
  if (endsSequence(byte)) {
    finishSequence(out);
    decodeByte(byte, nowMs, out);
    return;
  }
  // Alt+key; ESC with any other character is no key the BIOS would report.
  if (int key = altKey(byte); key != 0) out.push_back(InputEvent::keyEvent(key));
  reset();
}

void InputDecoder::utf8Byte(uint8_t byte, std::vector<InputEvent>& out) {
  if (utf8_.empty()) {
    // A stray continuation byte, or a lead that no valid character has.
    if (byte >= 0xC2 && byte <= 0xF4) utf8_.push_back(static_cast<char>(byte));
    return;
  }
  const auto lead = static_cast<uint8_t>(utf8_[0]);
  // The second byte's range rules out overlong forms, surrogates and code
  // points past U+10FFFF.
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (utf8_.size() == 1) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (byte < low || byte > high) {
    utf8_.clear();
    utf8Byte(byte, out);  // it may begin the next character
    return;
  }
  utf8_.push_back(static_cast<char>(byte));
  const size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (utf8_.size() < length) return;
  char32_t codePoint = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < length; ++i) codePoint = (codePoint << 6) | (static_cast<uint8_t>(utf8_[i]) & 0x3F);
  utf8_.clear();
  // Only the upper half: a glyph such as ♪ or ○ shares its byte with a
  // control code, and typing it must not act as Enter or Tab.
  if (std::optional<uint8_t> c = unicodeToCp437(codePoint); c && *c >= 0x80) {
    out.push_back(InputEvent::keyEvent(*c));
  }
}

void InputDecoder::dispatchCsi(std::vector<InputEvent>& out) {
  const char final = pending_.back();
  const Params p = parseParams(std::string_view(pending_).substr(2, pending_.size() - 3));
  if (!p.valid) return;
  if (p.marker == '<') {
    if ((final == 'M' || final == 'm') && p.count == 3) {
      mouseReport(p.values[0], p.values[1], p.values[2], final == 'm', out);
    }
    return;
  }
  if (p.marker != 0) return;  // terminal reports (DA, mode reports): never keys

  int key = 0;
  switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
      if (plainOrModified(p)) key = modifiedKey(cursorKey(final), modifierOf(p));
      break;
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      if (p.count == 0) key = cursorKey(final);
      break;
    case 'P':
    case 'Q':
    case 'S':
      // Modified F1, F2, F4. CSI 1;m R is left out: it is also a cursor
      // position report, and a report must never type a key.
      if (plainOrModified(p)) key = modifiedKey(kKeyF1 + (final == 'S' ? 3 : final - 'P'), modifierOf(p));
      break;
    case 'Z':
      if (p.count == 0) key = kKeyShiftTab;
      break;
    case '~':
      if (p.count == 1 || p.count == 2) key = modifiedKey(tildeKey(p.values[0]), modifierOf(p));
      break;
    case '^':  // rxvt: Ctrl
    case '@':  // Ctrl+Shift
    case '$':  // Shift
      if (p.count == 1) key = modifiedKey(tildeKey(p.values[0]), final == '$' ? kShiftBit : kCtrlBit);
      break;
    case 'M':
      // rxvt-unicode's decimal report: CSI b+32 ; x ; y M.
      if (p.count == 3 && p.values[0] >= 32) mouseReport(p.values[0] - 32, p.values[1], p.values[2], false, out);
      break;
    default:
      break;
  }
  if (key != 0) out.push_back(InputEvent::keyEvent(key));
}

void InputDecoder::dispatchSs3(std::vector<InputEvent>& out) {
  const char final = pending_.back();
  int key = 0;
  if (final >= 'p' && final <= 'y') {
    key = '0' + (final - 'p');  // application keypad digits
  } else {
    switch (final) {
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'H':
      case 'F':
        key = cursorKey(final);
        break;
      case 'a':  // rxvt Ctrl+arrows
      case 'b':
      case 'c':
      case 'd':
        key = modifiedKey(cursorKey(final), kCtrlBit);
        break;
      case 'P':
      case 'Q':
      case 'R':
      case 'S':
        key = kKeyF1 + (final - 'P');
        break;
      case 'M':
        key = kKeyEnter;
        break;
      case 'I':
        key = kKeyTab;
        break;
      case 'j':
        key = '*';
        break;
      case 'k':
        key = '+';
        break;
      case 'l':
        key = ',';
        break;
      case 'm':
        key = '-';
        break;
      case 'n':
        key = '.';
        break;
      case 'o':
        key = '/';
        break;
      case 'X':
        key = '=';
        break;
      default:
        break;
    }
  }
  // Some terminals put the modifier alone before the final: ESC O 2 Q.
  const Params p = parseParams(std::string_view(pending_).substr(2, pending_.size() - 3));
  if (key >= 256 && p.valid && p.marker == 0 && p.count == 1 && p.values[0] > 1) {
    key = modifiedKey(key, p.values[0] - 1);
  }
  if (key != 0) out.push_back(InputEvent::keyEvent(key));
}

// code: the report's button byte without its +32 offset. Low two bits name
// the button (0 left, 1 middle, 2 right, 3 none), +32 motion, +64 wheel,
// +128 buttons 8-11; shift, meta and ctrl (+4, +8, +16) do not matter here.
void InputDecoder::mouseReport(int code, int x, int y, bool release, std::vector<InputEvent>& out) {
  if (code < 0 || (code & 128) != 0) return;
  const int button = code & 3;
  if ((code & 64) != 0) {
    // The wheel scrolls like the arrow keys; horizontal wheels do nothing.
    if (!release && button == 0) out.push_back(InputEvent::keyEvent(kKeyUp));
    if (!release && button == 1) out.push_back(InputEvent::keyEvent(kKeyDown));
    return;
  }
  static constexpr std::array<uint16_t, 3> kBit = {1, 4, 2};  // left, middle, right
  const bool motion = (code & 32) != 0;
  if (button == 3) {
    // X10 release (which names no button), or motion with none held.
    buttons_ = 0;
  } else if (release) {
    buttons_ &= static_cast<uint16_t>(~kBit[button]);
  } else if (!motion) {
    buttons_ |= kBit[button];
  }
  // Motion never presses a button: urxvt names the last button pressed in
  // every motion report, held or not, so only a press report holds one.
  out.push_back(InputEvent::mouseEvent(buttons_, std::clamp(x, 1, 80), std::clamp(y, 1, 25)));
}

}  // namespace marcatto
