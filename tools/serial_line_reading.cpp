#include "serial_line_reading.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace marcatto {
namespace {

constexpr uint8_t kCarriageReturn = 0x0D;

constexpr uint8_t kSerialStart = 0x1C;
constexpr uint8_t kSerialCommand = 0x24;
constexpr uint8_t kSerialKind = 0x61;
constexpr uint8_t kExternalLead = 'K';
constexpr size_t kSerialHead = 15;        // start, command, kind, shifts, two codes
constexpr size_t kSerialCaptionMax = 49;  // characters, the carriage return included
constexpr size_t kSerialMaxNumbers = 90;
constexpr size_t kSerialTail = 16;        // reserved, multiple, wheels, total, five stakes
constexpr size_t kSerialLookahead = 512;  // more than a record and the start of the next
constexpr uint16_t kKnownWheelBits = 0x13FF;
// The alignment record's multiple code: no slip of a run carries it.
constexpr uint8_t kAlignmentMultipleCode = 20;

std::string hexByte(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// One way of reading the record that starts at `head` (its 1C): with a
// caption of `captionLength` bytes, or without.
struct SerialCandidate {
  size_t captionLength = 0;
  size_t end = 0;         // one past its last byte
  bool complete = false;  // every byte it needs is there
  bool fieldsAgree = false;
  bool fits = false;  // the next record or the end of the line follows
};

// The next record's 1C 24 61, with its "K" before it or not; at the very
// end of the line, as much of it as is there.
bool isRecordStart(const uint8_t* p, size_t available) {
  if (available == 0) return false;
  if (p[0] == kExternalLead) {
    ++p;
    --available;
  }
  const uint8_t start[] = {kSerialStart, kSerialCommand, kSerialKind};
  return std::memcmp(p, start, std::min<size_t>(available, 3)) == 0;
}

SerialCandidate tryRecord(const uint8_t* b, size_t n, size_t head, size_t captionLength, bool external, bool atEnd) {
  SerialCandidate c;
  c.captionLength = captionLength;
  size_t p = head + kSerialHead + captionLength;
  if (p >= n) return c;
  const size_t count = b[p];
  if (count > kSerialMaxNumbers) return c;
  c.end = p + 1 + count + kSerialTail + (external ? 2 : 0);
  if (c.end > n) return c;
  c.complete = true;
  bool agree = true;
  for (size_t i = 0; i < count; ++i) agree = agree && b[p + 1 + i] >= 1 && b[p + 1 + i] <= 90;
  const uint8_t* tail = b + p + 1 + count;
  agree = agree && tail[0] == 0 && tail[1] <= 10 && (le16(tail + 2) & ~kKnownWheelBits) == 0;
  uint16_t sum = 0;
  for (int k = 0; k < kReadingBets; ++k) sum = static_cast<uint16_t>(sum + le16(tail + 6 + 2 * k));
  agree = agree && sum == le16(tail + 4);
  if (external) agree = agree && tail[kSerialTail] == 0x1B && tail[kSerialTail + 1] == 0x1B;
  c.fieldsAgree = agree;
  c.fits = (c.end == n && atEnd) || (c.end < n && isRecordStart(b + c.end, n - c.end));
  return c;
}

// The next place from `from` on where a record could start (its 1C 24 61,
// with the "K" before it when there is one), or n.
size_t nextRecordStart(const uint8_t* b, size_t from, size_t n) {
  for (size_t i = from; i + 3 <= n; ++i) {
    if (b[i] == kSerialStart && b[i + 1] == kSerialCommand && b[i + 2] == kSerialKind) {
      return i > from && b[i - 1] == kExternalLead ? i - 1 : i;
    }
  }
  return n;
}

void readRecordFields(SlipReading& r, const uint8_t* b, size_t head, const SerialCandidate& c) {
  r.shiftX = b[head + 3];
  r.shiftY = b[head + 4];
  const uint8_t* code1 = b + head + 5;
  const uint8_t* code2 = b + head + 10;
  bool codeOk = std::memcmp(code1, code2, 5) == 0 && code1[4] == '!';
  for (int i = 0; i < 4; ++i) codeOk = codeOk && code1[i] >= '0' && code1[i] <= '9';
  if (!codeOk) r.addProblem("codici di intestazione non validi o diversi tra loro");
  const uint8_t* caption = b + head + kSerialHead;
  for (size_t i = 0; i + 1 < c.captionLength; ++i) r.setCaptionChar(i, caption[i]);
  const uint8_t* p = caption + c.captionLength;
  const size_t count = *p++;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t n = p[i];
    if (n >= 1 && n <= 90) {
      r.numbers[static_cast<size_t>(r.numberCount++)] = n;
    } else {
      r.addProblem("numero " + std::to_string(n) + " fuori da 1-90");
    }
  }
  p += count;
  if (p[0] != 0) r.addProblem("byte riservato " + hexByte(p[0]) + " invece di 0");
  const uint8_t code = p[1];
  // The alignment record: every number 1-90 in order.
  bool everyNumber = static_cast<size_t>(r.numberCount) == kSerialMaxNumbers;
  for (size_t i = 0; everyNumber && i < kSerialMaxNumbers; ++i) everyNumber = r.numbers[i] == i + 1;
  if (code == kAlignmentMultipleCode && everyNumber) {
    r.alignment = true;
  } else if (code == 0) {
    r.multiple = 0;
  } else if (code <= 9) {
    r.multiple = code + 1;
  } else if (code == 10) {
    r.multiple = 20;
  } else {
    r.addProblem("codice della multipla " + std::to_string(code) + " sconosciuto");
  }
  const uint16_t mask = le16(p + 2);
  for (int w = 0; w < 10; ++w) r.wheels[static_cast<size_t>(w)] = (mask >> w & 1) != 0;
  r.wheels[10] = (mask & 0x1000) != 0;
  if ((mask & ~kKnownWheelBits) != 0)
    r.addProblem("ruote: bit sconosciuti " + hexByte(static_cast<uint8_t>(mask >> 8)));
  r.total = le16(p + 4);
  uint16_t sum = 0;
  for (size_t k = 0; k < kReadingBets; ++k) {
    r.stakes[k] = le16(p + 6 + 2 * k);
    sum = static_cast<uint16_t>(sum + r.stakes[k]);
  }
  if (sum != r.total) {
    r.addProblem("il totale (" + std::to_string(r.total) + ") non e' la somma delle puntate (" + std::to_string(sum) +
                 ")");
  }
  if (r.externalUnit && (p[kSerialTail] != 0x1B || p[kSerialTail + 1] != 0x1B)) {
    r.addProblem("mancano i due ESC che chiudono il record dell'unita' esterna");
  }
}

}  // namespace

void SerialLineReader::feed(std::span<const uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  while (pending_.size() - pos_ >= kSerialLookahead && readOne(false)) {
  }
  // Keep only what is still to be read.
  if (pos_ > 0) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pendingBase_ += pos_;
    pos_ = 0;
  }
}

void SerialLineReader::finish() {
  while (pos_ < pending_.size() && readOne(true)) {
  }
  pendingBase_ += pending_.size();
  pending_.clear();
  pos_ = 0;
}

std::vector<SlipReading> SerialLineReader::take() { return std::exchange(done_, {}); }

bool SerialLineReader::readOne(bool atEnd) {
  const uint8_t* b = pending_.data();
  const size_t n = pending_.size();
  const size_t start = pos_;
  SlipReading r;
  r.kind = ReadingKind::kSerialRecord;
  r.offset = pendingBase_ + start;

  size_t head = start;
  r.externalUnit = b[head] == kExternalLead;
  if (r.externalUnit) ++head;
  const bool opens =
      head + 3 <= n && b[head] == kSerialStart && b[head + 1] == kSerialCommand && b[head + 2] == kSerialKind;
  if (!opens) {
    const size_t next = nextRecordStart(b, start + 1, n);
    if (next == n && !atEnd && n - start < kSerialLookahead) return false;
    if (next == n && atEnd && isRecordStart(b + start, n - start)) {
      ++recordCount_;
      r.addProblem("record interrotto dalla fine del file dopo " + std::to_string(n - start) + " byte");
    } else {
      r.kind = ReadingKind::kOutsideRecord;
      r.externalUnit = false;
      r.addProblem(head + 3 <= n && b[head] == kSerialStart && b[head + 1] == kSerialCommand
                       ? "record di tipo " + hexByte(b[head + 2]) + " sconosciuto, " + std::to_string(next - start) +
                             " byte"
                       : std::to_string(next - start) + " byte che non sono un record");
    }
    r.endOffset = pendingBase_ + next;
    pos_ = next;
    done_.push_back(std::move(r));
    return true;
  }

  // With a caption (up to its carriage return) or without one.
  SerialCandidate candidates[2];
  int count = 0;
  for (size_t i = 0; i < kSerialCaptionMax && head + kSerialHead + i < n; ++i) {
    if (b[head + kSerialHead + i] == kCarriageReturn) {
      candidates[count++] = tryRecord(b, n, head, i + 1, r.externalUnit, atEnd);
      break;
    }
  }
  candidates[count++] = tryRecord(b, n, head, 0, r.externalUnit, atEnd);
  const SerialCandidate* chosen = nullptr;
  for (const auto& test :
       {+[](const SerialCandidate& c) { return c.fieldsAgree && c.fits; },
        +[](const SerialCandidate& c) { return c.fits; }, +[](const SerialCandidate& c) { return c.fieldsAgree; }}) {
    for (int i = 0; i < count && chosen == nullptr; ++i) {
      if (test(candidates[i])) chosen = &candidates[i];
    }
    if (chosen) break;
  }

  if (chosen == nullptr) {
    // Not a whole record: up to the next one, or to the end of the line.
    const size_t next = nextRecordStart(b, head + 3, n);
    if (next == n && !atEnd && n - start < kSerialLookahead) return false;
    ++recordCount_;
    r.addProblem(next < n ? "record interrotto dopo " + std::to_string(next - start) + " byte: ne comincia un altro"
                 : atEnd  ? "record interrotto dalla fine del file dopo " + std::to_string(n - start) + " byte"
                          : std::to_string(n - start) + " byte illeggibili");
    r.endOffset = pendingBase_ + next;
    pos_ = next;
    done_.push_back(std::move(r));
    return true;
  }
  ++recordCount_;
  r.fieldsRead = true;
  readRecordFields(r, b, head, *chosen);
  r.endOffset = pendingBase_ + chosen->end;
  pos_ = chosen->end;
  done_.push_back(std::move(r));
  return true;
}

bool looksLikeSerialLine(std::span<const uint8_t> firstBytes) {
  if (firstBytes.empty()) return false;
  if (firstBytes[0] == kSerialStart) return true;
  return firstBytes.size() >= 2 && firstBytes[0] == kExternalLead && firstBytes[1] == kSerialStart;
}

}  // namespace marcatto
