// The files of a system in SISTEMI: their names per `SystemType`, the Ridotto
// and Condizionato headers, and the index stream of combinations read one at a
// time. Pure parsing over the file layer; the opening procedures with their
// messages are built on top of these.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace marcatto {

// The menu choice, 1-6.
enum SystemType : int16_t {
  kManual = 1,
  kRidotto = 2,
  kCondizionato = 3,
  kCondotto = 4,
  kNSystem = 5,
  kCapogioco = 6,
};

// A text in a field of Bytes bytes, terminator included: it always ends
// within the field, so it holds at most Bytes - 1 characters.
template <size_t Bytes>
class FixedText {
 public:
  static_assert(Bytes >= 1);
  static constexpr size_t kCapacity = Bytes - 1;

  FixedText() = default;
  explicit FixedText(std::string_view text) { assign(text); }
  FixedText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }

  // Keeps the text up to its first zero byte, and at most kCapacity bytes.
  void assign(std::string_view text) {
    size_t n = std::min({text.size(), kCapacity, text.find('\0')});
    if (n > 0) std::memcpy(bytes_.data(), text.data(), n);
    std::memset(bytes_.data() + n, 0, Bytes - n);
  }
  const char* c_str() const { return bytes_.data(); }
  std::string_view view() const { return std::string_view(bytes_.data()); }
  bool operator==(std::string_view text) const { return view() == text; }

 private:
  std::array<char, Bytes> bytes_{};
};

// The text fields of the headers.
using ProducerField = FixedText<10>;
using DateField = FixedText<30>;

// The index extension of a type, which is also what the file chooser lists:
// "RI", "CI", "GI"; for kCondotto "O<d>I" with `parameter` the numbers per
// slip 2-10 (d is 1 for 10); for kNSystem "N<d>I" with `parameter` the
// guarantee 2-9. Empty for kManual (no files) and for a parameter out of
// range.
std::string indexExtension(SystemType type, int parameter = 0);
// "RH" for kRidotto, "CH" for kCondizionato, empty for the others.
std::string_view headerExtension(SystemType type);
// "SISTEMI\<name>.<extension>".
std::string systemFilePath(std::string_view systemName, std::string_view extension);

// Ridotto header, the RH file, 52 bytes, little-endian:
//    0 char[10] producer text    10 char[30] date text (both zero-terminated)
//   40 int16 guarantee (2 Ambo, else Terno)
//   42 u8 coverage (1 Normale, else Mixed-Mode)      43 u8 not used
//   44 int16 numbers the system is built on          46 int16 not used
//   48 int32 combinationCount
constexpr size_t kRidottoHeaderBytes = 52;

struct RidottoHeader {
  ProducerField producerText;
  DateField dateText;
  int16_t guarantee = 0;
  uint8_t coverage = 0;
  int16_t numbersCount = 0;
  int32_t combinationCount = 0;

  bool isAmbo() const { return guarantee == 2; }
  bool isNormale() const { return coverage == 1; }
};

// Condizionato header, the first 246 bytes of the CH file, little-endian:
//    0 char[10] producer text    10 char[30] date text
//   40 int32 combinationCount
//   44 int16 numbers[90]: the numbers of the system, replacing `chosenNumbers`
//  224 a second block of 22 bytes; its int16 at 226 is a count of numbers
//      that printing does not use, the rest is not used
constexpr size_t kCondizionatoHeaderBytes = 224;
constexpr size_t kCondizionatoExtraBytes = 22;
constexpr size_t kCondizionatoFileBytes = kCondizionatoHeaderBytes + kCondizionatoExtraBytes;
constexpr int kCondizionatoNumbers = 90;

struct CondizionatoHeader {
  ProducerField producerText;
  DateField dateText;
  int32_t combinationCount = 0;
  std::array<int16_t, kCondizionatoNumbers> numbers{};
  int16_t numbersCount = 0;  // offset 226; kept for the writer, unused by printing
};

// The parsers take the bytes actually read: a short header reads as if the
// missing bytes were zeros, bytes past the layout are ignored. Nothing is
// validated; texts are cut to their field.
RidottoHeader parseRidottoHeader(std::span<const uint8_t> bytes);
CondizionatoHeader parseCondizionatoHeader(std::span<const uint8_t> bytes);
std::array<uint8_t, kRidottoHeaderBytes> encodeRidottoHeader(const RidottoHeader& header);
std::array<uint8_t, kCondizionatoFileBytes> encodeCondizionatoHeader(const CondizionatoHeader& header);

// Opens and reads the header file; nothing when it cannot be opened (the
// caller shows "Errore apertura file intestazione"). A file shorter than the
// header is read as far as it goes; bytesRead, when given, says how far.
std::optional<RidottoHeader> readRidottoHeader(FileSystem& files, std::string_view path, size_t* bytesRead = nullptr);

// What makes a Ridotto header unusable for printing: cut short (the count
// would read as 0 or a fragment), numbers outside 1-90 (a grid that can
// never be filled), a combination count below 0.
enum class RidottoHeaderFault { kNone, kCutShort, kNumbers, kCombinations };
RidottoHeaderFault ridottoHeaderFault(const RidottoHeader& header, size_t bytesRead);
std::optional<CondizionatoHeader> readCondizionatoHeader(FileSystem& files, std::string_view path);

constexpr int kMaxCombinationNumbers = 10;
constexpr uint8_t kCombinationEnd = 0xFE;  // after the numbers of each combination
constexpr uint8_t kStreamEnd = 99;         // where the next combination would begin

// The numbers of one slip, in the order read (positions for a Ridotto until
// they are mapped), and their count 0-10.
struct Combination {
  std::array<uint8_t, kMaxCombinationNumbers> numbers{};
  int16_t count = 0;
};

// The index stream: the combinations of an index file, read in order.
class CombinationStream {
 public:
  explicit CombinationStream(std::unique_ptr<InputFile> file);

  // `readCombination`: the count of numbers read into `combination`, or -1 at
  // the end marker 99, at the end of the file or after a read error; once it
  // has returned -1 it keeps returning it. The first byte of a combination
  // is a number whatever it is, 0xFE too: a combination is never empty. Of
  // a damaged combination of more than 10 numbers the first 10 are kept and
  // the rest up to its terminator skipped. A combination cut off by the end of the
  // file has no terminator and is not returned: it is the end. Values are
  // not checked; a number outside 1-90 must be ignored where it is used.
  int readCombination(Combination& combination);

  // The byte offset in the file of what readCombination reads next: after
  // combination k has been read, where combination k + 1 begins.
  uint64_t offset() const { return fileOffset_ - (filled_ - next_); }
  // Reading goes on from a byte offset that offset() gave (any other reads
  // whatever lies there), the end forgotten: a step back in a long stream
  // costs a read from the nearest offset kept, not one from the start. False
  // when the file cannot be positioned; the stream is then as it was.
  bool seek(uint64_t offset);

 private:
  int nextByte();  // -1 at the end of the file

  std::unique_ptr<InputFile> file_;
  std::array<uint8_t, 4096> block_{};
  size_t next_ = 0;
  size_t filled_ = 0;
  uint64_t fileOffset_ = 0;  // the bytes read from the file into block_ so far
  bool fileEnded_ = false;   // a read gave nothing: nothing more will come
  bool ended_ = false;
};

// Opens the index file as the index stream; nullptr when it cannot be opened.
std::unique_ptr<CombinationStream> openIndexStream(FileSystem& files, std::string_view path);

// Told after every block how many bytes have been read; false stops the
// count.
using CountProgress = std::function<bool(uint64_t bytesRead)>;

// The block a count reads in: large enough that a read costs little beside
// its copy, small enough to stay in the cache while it is scanned.
inline constexpr size_t kCountBlockBytes = 64 * 1024;

// The number of 0xFE bytes in the file, read in blocks (constant memory).
// Saturates at INT32_MAX. A read error ends the count where it happened.
int32_t countTerminators(InputFile& file);
// The same, asking progress after every block; nothing when it stopped the
// count.
std::optional<int32_t> countTerminators(InputFile& file, const CountProgress& progress);
// `countCombinations`: the same for the file at path; nothing when the file
// cannot be opened (the caller shows its message and uses 1).
std::optional<int32_t> countCombinations(FileSystem& files, std::string_view path);

// The numbers one slip carries, as the print run hands them to the printer:
// a Ridotto's positions mapped onto `chosenNumbers`, then `fixedNumber`
// appended (99: none) while the combination has fewer than 10 numbers.
void completeSlipNumbers(Combination& combination, SystemType type, std::span<const int16_t> chosenNumbers,
                         int16_t fixedNumber);

// The Ridotto mapping: every position p of the combination becomes entry p of
// `chosenNumbers` (91 entries, the confirmed grid selection in ascending
// order followed by zeros). A position beyond the entries, or an entry that
// is not a number 1-90, becomes 0, which marks nothing on the slip; the count
// stays as it is.
void mapRidottoPositions(Combination& combination, std::span<const int16_t> chosenNumbers);

// `OpenSystem`: the system chosen for printing; it stays filled until the
// next system is opened.
struct OpenSystem {
  SystemType systemType = kManual;
  FixedText<14> systemName;  // 13 characters and a terminator
  // One byte more than a header's field: the program's own "Zefo! 2.Xx" has
  // ten characters, a header's text at most nine.
  FixedText<11> producerText;
  DateField dateText;
  int32_t combinationCount = 0;
  int16_t numbersNeeded = 0;
  RidottoHeader ridottoHeader;  // the last Ridotto header read
  std::string indexPath;        // the index file's path; empty for type 1
  std::unique_ptr<CombinationStream> indexStream;
};

// What each kind of opening takes into the record (the caller sets
// `systemType`, `systemName` and `lastSlip` and opens the index stream):
// Ridotto: `numbersNeeded`, `combinationCount`, the texts and the header.
void takeRidottoHeader(OpenSystem& system, const RidottoHeader& header);
// Condizionato: `combinationCount` and the texts; the 90 header numbers
// replace entries 0-89 of `chosenNumbers` (a value outside 0-90 from a damaged
// header becomes 0, so no later use of the entries can index out of bounds).
void takeCondizionatoHeader(OpenSystem& system, const CondizionatoHeader& header, std::span<int16_t> chosenNumbers);
// Types 4-6: the counted combinations, producer "Zefo! 2.Xx", date "N.D.".
void takeCountedSystem(OpenSystem& system, int32_t combinationCount);
// Type 1: one combination, producer "Marcatto!", name "Immediato", date
// "Oggi!"; no file.
void takeManualSystem(OpenSystem& system);

}  // namespace marcatto
