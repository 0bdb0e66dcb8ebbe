#include "platform/terminal_answers.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace marcatto {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
// Real answers are far shorter; a string past this is noise, dropped whole.
constexpr size_t kMaxString = 512;

// The direct colour set before the DECRQSS: components that no palette
// entry has, so an answer that keeps them kept the direct colour.
constexpr char kProbeColour[] = "\x1b[38;2;1;2;3m";

// "RGB" and "Tc" in hex, as XTGETTCAP names capabilities.
constexpr std::string_view kRgbName = "524742";
constexpr std::string_view kTcName = "5463";

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// rgb:h/h/h, one to four hex digits each.
bool isColourName(std::string_view colour) {
  if (colour.substr(0, 4) != "rgb:") return false;
  colour.remove_prefix(4);
  for (int component = 0; component < 3; ++component) {
    size_t digits = 0;
    while (digits < colour.size() && isHex(colour[digits])) ++digits;
    if (digits == 0 || digits > 4) return false;
    colour.remove_prefix(digits);
    if (component < 2) {
      if (colour.empty() || colour.front() != '/') return false;
      colour.remove_prefix(1);
    }
  }
  return colour.empty();
}

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// An SGR as DECRQSS reports it ("0;38:2::1:2:3", "38:2:1:2:3", "0;38;2;1;2;3"
// or, turned into the palette, "0;38;5;16"): whether the probe colour is in it.
bool keepsProbeColour(std::string_view sgr) {
  std::vector<std::string_view> parts = split(sgr, ";:");
  const auto componentsAt = [&](size_t at) {
    return at + 3 <= parts.size() && parts[at] == "1" && parts[at + 1] == "2" && parts[at + 2] == "3";
  };
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] != "38" || parts[i + 1] != "2") continue;
    // The ITU form may put a colour-space id, often empty, before them.
    if (componentsAt(i + 2) || componentsAt(i + 3)) return true;
  }
  return false;
}

bool sameHex(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

void readOsc(std::string_view body, TerminalAnswers& answers) {
  // 4;entry;colour (xterm puts one answer in each string).
  if (body.substr(0, 2) != "4;") return;
  std::vector<std::string_view> parts = split(body.substr(2), ";");
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string_view entry = parts[i];
    if (entry.empty() || entry.size() > 2 || !std::all_of(entry.begin(), entry.end(), ::isdigit)) continue;
    const int index = std::stoi(std::string(entry));
    if (index < 16 && isColourName(parts[i + 1])) answers.palette[index] = std::string(parts[i + 1]);
  }
}

void readDcs(std::string_view body, TerminalAnswers& answers) {
  if (body.substr(0, 3) == "1$r") {
    std::string_view sgr = body.substr(3);
    if (sgr.empty() || sgr.back() != 'm') return;
    answers.keepsDirectColour = keepsProbeColour(sgr.substr(0, sgr.size() - 1));
  } else if (body.substr(0, 3) == "1+r") {
    for (std::string_view capability : split(body.substr(3), ";")) {
      std::string_view name = capability.substr(0, capability.find('='));
      if (sameHex(name, kRgbName) || sameHex(name, kTcName)) answers.claimsRgb = true;
    }
    if (!answers.claimsRgb) answers.claimsRgb = false;
  } else if (body.substr(0, 3) == "0+r") {
    if (!answers.claimsRgb) answers.claimsRgb = false;
  }
}

// The end of a string (OSC, DCS) whose text starts at from: the index past
// its terminator, with the text's length; npos when it has not ended yet.
// BEL or ESC \ end it; so does a lone ESC (urxvt's answer to ESC \), which
// the string takes with it.
size_t stringEnd(std::string_view bytes, size_t from, size_t& length) {
  for (size_t j = from; j < bytes.size(); ++j) {
    if (bytes[j] == kBel) {
      length = j - from;
      return j + 1;
    }
    if (bytes[j] == kEsc) {
      if (j + 1 >= bytes.size()) return std::string_view::npos;
      length = j - from;
      return bytes[j + 1] == '\\' ? j + 2 : j + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool TerminalAnswers::wholePalette() const {
  return std::all_of(palette.begin(), palette.end(), [](const auto& entry) { return entry.has_value(); });
}

std::string terminalQueries() {
  std::string q;
  // BEL, not ST: urxvt answers a query ended by ST with a lone ESC.
  for (int entry = 0; entry < 16; ++entry) q += "\x1b]4;" + std::to_string(entry) + ";?\x07";
  q += kProbeColour;
  q += "\x1bP$qm\x1b\\";
  q += "\x1b[0m";
  q += "\x1bP+q";
  q += kRgbName;
  q += "\x1b\\\x1bP+q";
  q += kTcName;
  q += "\x1b\\";
  q += "\x1b[c";
  return q;
}

ParsedAnswers parseTerminalAnswers(std::string_view bytes) {
  ParsedAnswers parsed;
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != kEsc) {
      parsed.otherInput.push_back(bytes[i++]);
      continue;
    }
    if (i + 1 >= bytes.size()) {
      parsed.unfinished = std::string(bytes.substr(i));
      break;
    }
    const char kind = bytes[i + 1];
    if (kind == ']' || kind == 'P') {
      size_t length = 0;
      const size_t end = stringEnd(bytes, i + 2, length);
      if (end == std::string_view::npos) {
        if (bytes.size() - i > kMaxString) {
          // No answer is that long: the input decoder drops it to its end.
          parsed.otherInput += bytes.substr(i);
        } else {
          parsed.unfinished = std::string(bytes.substr(i));
        }
        break;
      }
      if (length <= kMaxString) {
        std::string_view body = bytes.substr(i + 2, length);
        if (kind == ']') {
          readOsc(body, parsed.answers);
        } else {
          readDcs(body, parsed.answers);
        }
      }
      i = end;
      continue;
    }
    if (kind == '[') {
      size_t j = i + 2;
      while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
             static_cast<unsigned char>(bytes[j]) <= 0x3F) {
        ++j;
      }
      if (j >= bytes.size()) {
        parsed.unfinished = std::string(bytes.substr(i));
        break;
      }
      const auto final = static_cast<unsigned char>(bytes[j]);
      if (final < 0x40 || final > 0x7E) {
        // Cut short by a control or an ESC, which is no part of it.
        parsed.otherInput += bytes.substr(i, j - i);
        i = j;
        continue;
      }
      const std::string_view sequence = bytes.substr(i, j + 1 - i);
      if (sequence.size() > 3 && sequence[2] == '?' && sequence.back() == 'c') {
        parsed.answers.complete = true;
      } else {
        parsed.otherInput += sequence;  // a key or a mouse report
      }
      i = j + 1;
      continue;
    }
    parsed.otherInput.push_back(bytes[i++]);  // ESC and what follows: the decoder's
  }
  return parsed;
}

void TerminalAnswerReader::feed(std::string_view bytes, std::string& otherInput) {
  waiting_ += bytes;
  ParsedAnswers parsed = parseTerminalAnswers(waiting_);
  for (size_t i = 0; i < answers_.palette.size(); ++i) {
    if (parsed.answers.palette[i]) answers_.palette[i] = std::move(parsed.answers.palette[i]);
  }
  if (parsed.answers.keepsDirectColour) answers_.keepsDirectColour = parsed.answers.keepsDirectColour;
  if (parsed.answers.claimsRgb && !answers_.claimsRgb.value_or(false)) answers_.claimsRgb = parsed.answers.claimsRgb;
  answers_.complete = answers_.complete || parsed.answers.complete;
  otherInput += parsed.otherInput;
  const std::string_view tail = parsed.unfinished;
  // An ESC or ESC [ at the end of a read may begin an answer as well as a key:
  // it waits for the next read, or for finish() (the answers' time-out).
  const bool mayBeAnswer = tail == "\x1b" || tail == "\x1b[" ||
                           (tail.size() >= 2 && (tail[1] == ']' || tail[1] == 'P' ||
                                                 (tail[1] == '[' && tail.size() >= 3 && tail[2] == '?')));
  if (mayBeAnswer) {
    waiting_ = std::move(parsed.unfinished);
  } else {
    otherInput += tail;  // a lone ESC or a key's sequence: the decoder's to finish
    waiting_.clear();
  }
}

void TerminalAnswerReader::finish(std::string& otherInput) {
  otherInput += waiting_;
  waiting_.clear();
}

}  // namespace marcatto
