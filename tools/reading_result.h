// What one printed slip, serial record or stretch of bytes outside them
// reads as, whichever reader read it (slip_reading.h for the printer
// stream, serial_line_reading.h for the serial line), and its text for the
// listing and the PNG legend.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marcatto {

constexpr int kReadingWheels = 11;  // Bari ... Venezia, Tutte
constexpr int kReadingBets = 5;     // Estratto ... Cinquina
constexpr int kSlipCells = 221;     // every cell of every field of the card
constexpr size_t kReadingCaptionChars = 96;
constexpr size_t kReadingProblemsKept = 8;
constexpr std::array<std::string_view, kReadingBets> kReadingBetNames{"Estratto", "Ambo", "Terno", "Quaterna",
                                                                      "Cinquina"};

enum class ReadingKind {
  kDotMatrixSlip,
  kSerialRecord,
  kOutsideSlip,    // bytes of the printer stream that belong to no slip
  kOutsideRecord,  // bytes of the serial line that belong to no record
};

// What one slip (or one stretch outside every slip) says.
struct SlipReading {
  ReadingKind kind = ReadingKind::kDotMatrixSlip;
  size_t offset = 0;     // of its first byte in the stream
  size_t endOffset = 0;  // one past its last byte

  // Dot matrix: printDirection 1-4 (Verticale, Orizzontale, Verticale
  // INVerso, Orizzontale INVerso) or 0 when the bytes show none; the
  // lines of the body; the cells marked. alignment: all 221 marked (the
  // alignment slip), or on the serial line the test record (90 numbers,
  // multiple code 20).
  int direction = 0;
  int lines = 0;
  int markedCells = 0;
  bool alignment = false;

  // Serial: the "K" and ESC ESC of an external unit; the two shifts.
  bool externalUnit = false;
  int shiftX = 0, shiftY = 0;

  // Whether the fields below were read: a slip in no direction, or a record
  // cut short, has its faults listed and nothing guessed.
  bool fieldsRead = false;
  // The numbers 1-90: ascending from the card's cells, in the order sent
  // from a serial record (where one may come twice).
  std::array<uint8_t, 90> numbers{};
  int numberCount = 0;
  std::array<bool, kReadingWheels> wheels{};
  std::array<int32_t, kReadingBets> stakes{};
  int32_t total = 0;  // the card's Total column, or the record's stake total
  int multiple = 0;   // 0 none, else 2-10 or 20

  // The caption as it reads on paper (serial: without its carriage return),
  // printable ASCII, other bytes shown as '?'; at most kReadingCaptionChars.
  std::array<char, kReadingCaptionChars> captionChars{};
  size_t captionLength = 0;

  // Why this is not a valid slip, in Italian; the first kReadingProblemsKept
  // kept, the rest counted.
  std::vector<std::string> problems;
  size_t moreProblems = 0;

  std::string_view caption() const { return {captionChars.data(), captionLength}; }
  std::span<const uint8_t> numberList() const { return std::span(numbers).first(static_cast<size_t>(numberCount)); }
  bool valid() const { return problems.empty(); }
  void addProblem(std::string text);
  // Puts the byte at place `at` of the caption, spaces before it.
  void setCaptionChar(size_t at, uint8_t byte);
};

// The reading as text lines for the listing and the PNG legend, Italian,
// printable ASCII only. `number` counts the slips (or records) from 1.
std::vector<std::string> readingLegend(const SlipReading& reading, size_t number);

}  // namespace marcatto
