// Reads back what went down the serial slip printer's line: every record
// decoded from the bytes alone into a SlipReading, and everything that is
// not a whole, valid record said plainly. Pure and streaming: it keeps at
// most one 64 KiB block and a few hundred bytes in memory.
//
// A record is [K] 1C 24 61 shiftX shiftY code[5] code[5]
// [caption ending in CR] count numbers[count] reserved multipleCode
// wheelMask(le16) stakeTotal(le16) stakes[5](le16) [1B 1B]. The caption has
// no length of its own: a record is read both with and without one, and
// the reading whose fields agree (numbers 1-90, reserved 0, multiple code
// 0-10, known wheel bits, total = sum of the stakes, the two ESC after a
// "K", and the next record or the end of the file right after it) is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "reading_result.h"

namespace marcatto {

// A serial line starts with "K" 0x1C or 0x1C; anything else is read as a
// printer stream.
bool looksLikeSerialLine(std::span<const uint8_t> firstBytes);

class SerialLineReader {
 public:
  void feed(std::span<const uint8_t> bytes);
  void finish();
  std::vector<SlipReading> take();
  size_t records() const { return recordCount_; }

 private:
  // Reads what starts at pos_ when enough bytes are there (or at the end);
  // false when it must wait for more.
  bool readOne(bool atEnd);

  std::vector<uint8_t> pending_;
  size_t pos_ = 0;          // first unread byte in pending_
  size_t pendingBase_ = 0;  // stream offset of pending_[0]
  size_t recordCount_ = 0;
  std::vector<SlipReading> done_;
};

}  // namespace marcatto
