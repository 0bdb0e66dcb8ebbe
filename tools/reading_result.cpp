/*
 * Keeps the caption and problem list of a SlipReading within their fixed bounds while a reader
 * fills it, then turns the finished reading into Italian text lines. addProblem and setCaptionChar
 * change the reading. readingLegend only reads it: a heading by kind, then the fields if they were
 * read, then the problems.
 */
#include "reading_result.h"

#include <algorithm>
#include <utility>

#include "slip_card.h"

namespace marcatto {
namespace {

// In the order of SlipReading::wheels, since readingLegend uses one index for both. The serial
// reader puts mask bits 0-9 at places 0-9 and bit 0x1000 at place 10, so mask 0x1001 prints "Bari
// Tutte".
constexpr std::array<std::string_view, kReadingWheels> kWheelNames{
    "Bari", "Cagliari", "Firenze", "Genova", "Milano", "Napoli", "Palermo", "Roma", "Torino", "Venezia", "Tutte"};

}  // namespace

// Places may come in any order. On an empty caption, at = 3 first writes spaces at 0-2, then the
// byte, and the length becomes 4.
void SlipReading::setCaptionChar(size_t at, uint8_t byte) {
  // Places past the array are dropped, so an overlong caption is cut without a problem being
  // noted.
  if (at >= kReadingCaptionChars) return;
  while (captionLength < at) captionChars[captionLength++] = ' ';
  captionChars[at] = byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
  // Overwriting an earlier place must not shorten the caption.
  captionLength = std::max(captionLength, at + 1);
}

void SlipReading::addProblem(std::string text) {
  if (problems.size() < kReadingProblemsKept) {
    problems.push_back(std::move(text));
  } else {
    // Ten problems leave eight texts and a count of 2. The count rises only once the list is full,
    // so valid() can look at the list alone.
    ++moreProblems;
  }
}

std::vector<std::string> readingLegend(const SlipReading& reading, size_t number) {
  std::vector<std::string> lines;
  // endOffset is one past the last byte: 0 and 120 print as "byte 0-119". The test for 0 keeps the
  // unsigned subtraction from wrapping.
  const std::string bytes = "byte " + std::to_string(reading.offset) + "-" +
                            std::to_string(reading.endOffset == 0 ? 0 : reading.endOffset - 1);
  const std::string caption =
      reading.captionLength > 0 ? ": \"" + std::string(reading.caption()) + "\"" : std::string(", senza didascalia");
  switch (reading.kind) {
    case ReadingKind::kOutsideSlip:
      lines.push_back("Fuori bolletta, " + bytes + ": " + std::to_string(reading.lines) + " righe");
      break;
    case ReadingKind::kOutsideRecord:
      lines.push_back("Fuori record, " + bytes);
      break;
    case ReadingKind::kDotMatrixSlip:
      lines.push_back("Bolletta " + std::to_string(number) + ", " + bytes + ", " +
                      std::string(directionName(reading.direction)) + caption);
      break;
    case ReadingKind::kSerialRecord:
      lines.push_back("Record " + std::to_string(number) + ", " + bytes +
                      (reading.externalUnit ? ", unita' esterna" : "") + caption);
      break;
  }
  // With fieldsRead false the fields still hold their defaults, and printing them would show zeros
  // as if they had been read.
  if (reading.fieldsRead) {
    if (reading.alignment && reading.kind == ReadingKind::kDotMatrixSlip) {
      lines.push_back("  Centraggio: tutte le " + std::to_string(kSlipCells) + " caselle segnate");
    } else {
      std::string numbers = "  Numeri (" + std::to_string(reading.numberCount) + "):";
      for (uint8_t n : reading.numberList()) numbers += " " + std::to_string(n);
      lines.push_back(numbers);
      std::string wheels = "  Ruote:";
      for (size_t w = 0; w < kWheelNames.size(); ++w) {
        if (reading.wheels[w]) wheels += " " + std::string(kWheelNames[w]);
      }
      // Text still equal to its label means no wheel was marked.
      lines.push_back(wheels == "  Ruote:" ? "  Ruote: nessuna" : wheels);
      std::string stakes = "  Puntate:";
      for (size_t bet = 0; bet < kReadingBetNames.size(); ++bet) {
        stakes += (bet ? ", " : " ") + std::string(kReadingBetNames[bet]) + " " + std::to_string(reading.stakes[bet]);
      }
      lines.push_back(stakes + "; Totale " + std::to_string(reading.total));
      // Only a serial record gets here with alignment set. Its reader leaves multiple at 0, which
      // the other branch would print as "nessuna".
      if (reading.alignment) {
        lines.push_back("  Centraggio: bolletta di prova, codice di multipla 20");
      } else {
        lines.push_back("  Multipla: " +
                        (reading.multiple == 0 ? std::string("nessuna") : std::to_string(reading.multiple)));
      }
      if (reading.kind == ReadingKind::kSerialRecord) {
        lines.push_back("  Spostamenti: X " + std::to_string(reading.shiftX) + ", Y " + std::to_string(reading.shiftY));
      }
    }
  }
  for (const std::string& p : reading.problems) lines.push_back("  ERRORE: " + p);
  if (reading.moreProblems > 0) lines.push_back("  ... e altri " + std::to_string(reading.moreProblems) + " errori");
  return lines;
}

}  // namespace marcatto
