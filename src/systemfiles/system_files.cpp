/*
 * Parses and encodes the header formats of the system files, walks and counts the combinations in
 * index files, and fills an open system from the results. Header bytes first go into a zeroed
 * buffer of full size, so a short file yields zero fields, and the byte count tells a caller that
 * it was short. The stream reads a block at a time and gives out one combination per call, while
 * counting scans for end marks without parsing. A Ridotto combination holds positions, which
 * become the chosen numbers before a fixed number is added.
 */
#include "systemfiles/system_files.h"

#include <cstring>
#include <limits>
#include <memory>

#include "platform/little_endian.h"

namespace marcatto {
namespace {

// A text field: up to its first zero byte, cut to the field's capacity.
template <size_t Bytes>
FixedText<Bytes> loadText(const uint8_t* p) {
  return FixedText<Bytes>(std::string_view(reinterpret_cast<const char*>(p), Bytes));
}

template <size_t Bytes>
void storeText(uint8_t* p, const FixedText<Bytes>& text) {
  std::string_view v = text.view();
  std::copy(v.begin(), v.end(), p);  // the rest of the field is already zero
}

// The header as far as the bytes go; the missing tail stays zero.
template <size_t Size>
std::array<uint8_t, Size> padded(std::span<const uint8_t> bytes) {
  std::array<uint8_t, Size> out{};
  // An empty span may have a null pointer, which memcpy must not get even for zero bytes. Bytes
  // beyond Size are ignored.
  if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), std::min(bytes.size(), Size));
  return out;
}

// Reads until the buffer is full or the file ends; the count read.
size_t readFully(InputFile& file, std::span<uint8_t> buffer) {
  size_t total = 0;
  while (total < buffer.size()) {
    size_t n = file.read(buffer.subspan(total));
    if (n == 0) break;
    total += n;
  }
  return total;
}

// Empty only when the file cannot be opened: a short or even empty file still gives a header, and
// bytesRead is how the caller can tell. If the open fails, bytesRead is left as it was.
template <size_t Size, typename Header, typename Parse>
std::optional<Header> readHeader(FileSystem& files, std::string_view path, Parse parse, size_t* bytesRead = nullptr) {
  std::unique_ptr<InputFile> file = files.openRead(path);
  if (!file) return std::nullopt;
  std::array<uint8_t, Size> bytes{};
  size_t n = readFully(*file, bytes);
  if (bytesRead) *bytesRead = n;
  return parse(std::span<const uint8_t>(bytes.data(), n));
}

bool isLottoNumber(int v) { return v >= 1 && v <= 90; }

}  // namespace

// An empty result means that the type has no index extension, or that the parameter is out of its
// range.
std::string indexExtension(SystemType type, int parameter) {
  switch (type) {
    case kRidotto:
      return "RI";
    case kCondizionato:
      return "CI";
    case kCapogioco:
      return "GI";
    case kCondotto:
      if (parameter < 2 || parameter > 10) return {};
      // Ten is written as '1', a digit that 2 to 9 leave free, so the extension keeps three
      // characters: 7 gives "O7I" and 10 gives "O1I".
      return std::string{'O', parameter == 10 ? '1' : static_cast<char>('0' + parameter), 'I'};
    case kNSystem:
      if (parameter < 2 || parameter > 9) return {};
      return std::string{'N', static_cast<char>('0' + parameter), 'I'};
    case kManual:
      break;
  }
  return {};
}

std::string_view headerExtension(SystemType type) {
  if (type == kRidotto) return "RH";
  if (type == kCondizionato) return "CH";
  return {};
}

std::string systemFilePath(std::string_view systemName, std::string_view extension) {
  // The separator is one backslash: the name ABC with the extension RH gives SISTEMI\ABC.RH.
  std::string path = "SISTEMI\\";
  path.append(systemName);
  path.push_back('.');
  path.append(extension);
  return path;
}

RidottoHeader parseRidottoHeader(std::span<const uint8_t> bytes) {
  const auto b = padded<kRidottoHeaderBytes>(bytes);
  const uint8_t* p = b.data();
  RidottoHeader h;
  h.producerText = loadText<10>(p + 0);
  h.dateText = loadText<30>(p + 10);
  h.guarantee = load16(p + 40);
  h.coverage = p[42];
  // Coverage is a single byte. Byte 43, and bytes 46 and 47 before the 32-bit count, are skipped
  // here and written as zero by the encoder.
  h.numbersCount = load16(p + 44);
  h.combinationCount = load32(p + 48);
  return h;
}

std::array<uint8_t, kRidottoHeaderBytes> encodeRidottoHeader(const RidottoHeader& h) {
  std::array<uint8_t, kRidottoHeaderBytes> b{};
  uint8_t* p = b.data();
  storeText(p + 0, h.producerText);
  storeText(p + 10, h.dateText);
  store16(p + 40, h.guarantee);
  p[42] = h.coverage;
  store16(p + 44, h.numbersCount);
  store32(p + 48, h.combinationCount);
  return b;
}

CondizionatoHeader parseCondizionatoHeader(std::span<const uint8_t> bytes) {
  const auto b = padded<kCondizionatoFileBytes>(bytes);
  const uint8_t* p = b.data();
  CondizionatoHeader h;
  h.producerText = loadText<10>(p + 0);
  h.dateText = loadText<30>(p + 10);
  h.combinationCount = load32(p + 40);
  // The 16-bit entries start at 44 and the next field is at 226, which leaves room for (226 - 44)
  // / 2 = 91 of them.
  for (int i = 0; i < kCondizionatoNumbers; ++i) h.numbers[i] = load16(p + 44 + 2 * i);
  h.numbersCount = load16(p + 226);
  return h;
}

std::array<uint8_t, kCondizionatoFileBytes> encodeCondizionatoHeader(const CondizionatoHeader& h) {
  std::array<uint8_t, kCondizionatoFileBytes> b{};
  uint8_t* p = b.data();
  storeText(p + 0, h.producerText);
  storeText(p + 10, h.dateText);
  store32(p + 40, h.combinationCount);
  for (int i = 0; i < kCondizionatoNumbers; ++i) store16(p + 44 + 2 * i, h.numbers[i]);
  store16(p + 226, h.numbersCount);
  return b;
}

std::optional<RidottoHeader> readRidottoHeader(FileSystem& files, std::string_view path, size_t* bytesRead) {
  return readHeader<kRidottoHeaderBytes, RidottoHeader>(files, path, parseRidottoHeader, bytesRead);
}

RidottoHeaderFault ridottoHeaderFault(const RidottoHeader& header, size_t bytesRead) {
  // The length comes first because missing bytes read as zero: a header cut at byte 44 would
  // otherwise be reported for its number count. A combination count of zero is accepted.
  if (bytesRead < kRidottoHeaderBytes) return RidottoHeaderFault::kCutShort;
  if (!isLottoNumber(header.numbersCount)) return RidottoHeaderFault::kNumbers;
  if (header.combinationCount < 0) return RidottoHeaderFault::kCombinations;
  return RidottoHeaderFault::kNone;
}

std::optional<CondizionatoHeader> readCondizionatoHeader(FileSystem& files, std::string_view path) {
  return readHeader<kCondizionatoFileBytes, CondizionatoHeader>(files, path, parseCondizionatoHeader);
}

// Takes ownership of the file. A null file is allowed: the stream then behaves as ended and seek
// returns false.
CombinationStream::CombinationStream(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}

// Gives 0 to 255, or -1 at the end, so no byte value can be mistaken for the end.
int CombinationStream::nextByte() {
  if (next_ == filled_) {
    if (!file_ || fileEnded_) return -1;
    next_ = 0;
    filled_ = file_->read(block_);
    // This is the file offset just after the block, not that of the next byte, which lies filled_
    // - next_ bytes earlier.
    fileOffset_ += filled_;
    if (filled_ == 0) {
      fileEnded_ = true;  // nothing more will come; later calls stay at the end
      return -1;
    }
  }
  return block_[next_++];
}

bool CombinationStream::seek(uint64_t offset) {
  if (!file_ || !file_->seek(offset)) return false;
  // The old block belongs to another place in the file, so it is dropped and the next read fetches
  // a new one. Clearing both end flags lets a finished stream be read again. If the seek fails,
  // none of this state changes.
  next_ = filled_ = 0;
  fileOffset_ = offset;
  fileEnded_ = ended_ = false;
  return true;
}

// Returns how many numbers were kept, or -1 at the end. The caller's combination is assigned only
// once a whole one has been read, so it keeps its old content on -1.
int CombinationStream::readCombination(Combination& combination) {
  if (ended_) return -1;
  // A combination that lies whole in the block read already is taken in one
  // step, without a look at the block's end for every byte; the byte walk
  // below takes the rest, with the same result.
  if (next_ < filled_ && block_[next_] != kStreamEnd) {
    const uint8_t* const start = block_.data() + next_;
    const uint8_t* const end = block_.data() + filled_;
    const uint8_t* stop = start + 1;  // the first byte is a number whatever it is
    while (stop < end && *stop != kCombinationEnd) ++stop;
    // Without an end mark in this block next_ has not moved, so the byte walk starts again at the
    // first byte and can cross into the next block.
    if (stop < end) {
      const auto length = static_cast<size_t>(stop - start);
      Combination read;
      read.count = static_cast<int16_t>(std::min<size_t>(length, kMaxCombinationNumbers));
      std::copy_n(start, read.count, read.numbers.begin());
      // Steps over the full length and the end mark even when numbers beyond the capacity were
      // dropped, so the next call starts on a combination. Two numbers and their mark move it by
      // 3.
      next_ += length + 1;
      combination = read;
      return combination.count;
    }
  }
  int byte = nextByte();
  if (byte < 0 || byte == kStreamEnd) {
    ended_ = true;
    return -1;
  }
  // The first byte is a number whatever it is, even 0xFE: a damaged index
  // keeps the slip numbering the file has always given.
  Combination read;
  do {
    // The file ended before the end mark: the part already read is discarded and the stream stays
    // ended.
    if (byte < 0) {
      ended_ = true;
      return -1;
    }
    // Numbers beyond the capacity are read but not kept, so the walk still reaches the end mark.
    if (read.count < kMaxCombinationNumbers) read.numbers[read.count++] = static_cast<uint8_t>(byte);
    byte = nextByte();
  } while (byte != kCombinationEnd);
  combination = read;
  return combination.count;
}

// Null when the file cannot be opened; otherwise the caller owns the stream, which owns the file.
std::unique_ptr<CombinationStream> openIndexStream(FileSystem& files, std::string_view path) {
  std::unique_ptr<InputFile> file = files.openRead(path);
  if (!file) return nullptr;
  return std::make_unique<CombinationStream>(std::move(file));
}

namespace {

// The bytes equal to value, 128 at a time in four independent 32-byte lane
// counters, emptied every 255 rounds: counting must keep up with reading
// the file, so the loop is bound by loads, not by one counter's chain.
__attribute__((target_clones("avx2", "default"))) size_t countByte(const uint8_t* p, size_t n, uint8_t value) {
  using Lanes = uint8_t __attribute__((vector_size(32)));
  constexpr size_t kStep = 4 * sizeof(Lanes);
  // Adding a scalar to a vector repeats it in each of the 32 lanes.
  const Lanes needle = Lanes{} + value;
  size_t total = 0;
  size_t i = 0;
  while (n - i >= kStep) {
    Lanes c0{}, c1{}, c2{}, c3{};
    // A lane is one byte and gains at most 1 per round, so 255 rounds fit and a 256th could wrap
    // it to 0.
    const size_t rounds = std::min<size_t>((n - i) / kStep, 255);
    for (size_t r = 0; r < rounds; ++r, i += kStep) {
      Lanes b0, b1, b2, b3;
      // memcpy makes the load valid at any address; a cast pointer would need 32-byte alignment.
      std::memcpy(&b0, p + i, sizeof b0);
      std::memcpy(&b1, p + i + 32, sizeof b1);
      std::memcpy(&b2, p + i + 64, sizeof b2);
      std::memcpy(&b3, p + i + 96, sizeof b3);
      c0 -= reinterpret_cast<Lanes>(b0 == needle);  // an equal lane is all ones: -1
      c1 -= reinterpret_cast<Lanes>(b1 == needle);
      c2 -= reinterpret_cast<Lanes>(b2 == needle);
      c3 -= reinterpret_cast<Lanes>(b3 == needle);
    }
    // The sum is taken in size_t, as four full lanes give up to 1020.
    for (size_t k = 0; k < sizeof(Lanes); ++k) total += size_t{c0[k]} + c1[k] + c2[k] + c3[k];
  }
  // Fewer than 128 bytes are left here, too few for a round.
  for (; i < n; ++i) total += p[i] == value;
  return total;
}

}  // namespace

// Counts from the file's current position to its end. The result is empty only when the callback
// returns false, which stops the reading after the current block.
std::optional<int32_t> countTerminators(InputFile& file, const CountProgress& progress) {
  // Left uninitialised: every byte scanned has first been read into it.
  const auto block = std::make_unique_for_overwrite<uint8_t[]>(kCountBlockBytes);
  int64_t count = 0;
  uint64_t bytesRead = 0;
  for (;;) {
    size_t n = file.read(std::span<uint8_t>(block.get(), kCountBlockBytes));
    if (n == 0) break;
    count += static_cast<int64_t>(countByte(block.get(), n, kCombinationEnd));
    bytesRead += n;
    if (progress && !progress(bytesRead)) return std::nullopt;
  }
  // The count runs in 64 bits and is capped, so a huge file gives the largest int32 and not a
  // negative number.
  return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
}

// An empty callback is never called and so cannot stop the count: the optional has a value and may
// be dereferenced.
int32_t countTerminators(InputFile& file) { return *countTerminators(file, CountProgress{}); }

// Empty means that the file could not be opened; an empty file gives 0.
std::optional<int32_t> countCombinations(FileSystem& files, std::string_view path) {
  std::unique_ptr<InputFile> file = files.openRead(path);
  if (!file) return std::nullopt;
  return countTerminators(*file);
}

void completeSlipNumbers(Combination& combination, SystemType type, std::span<const int16_t> chosenNumbers,
                         int16_t fixedNumber) {
  // Mapping must come first, or the fixed number would be taken for a position. Positions 0 and 2
  // over the chosen 10, 20, 30 with a fixed 45 give 10, 30, 45.
  if (type == kRidotto) mapRidottoPositions(combination, chosenNumbers);
  // 99 means no fixed number. A combination that is already full stays as it is.
  if (fixedNumber != 99 && combination.count >= 0 && combination.count < kMaxCombinationNumbers) {
    combination.numbers[static_cast<size_t>(combination.count++)] = static_cast<uint8_t>(fixedNumber);
  }
}

void mapRidottoPositions(Combination& combination, std::span<const int16_t> chosenNumbers) {
  // The count is clamped so that a bad value cannot lead the loop outside the array.
  const int count = std::clamp<int>(combination.count, 0, kMaxCombinationNumbers);
  for (int i = 0; i < count; ++i) {
    size_t position = combination.numbers[i];
    // Positions count from 0; one beyond the chosen numbers gives 0.
    int number = position < chosenNumbers.size() ? chosenNumbers[position] : 0;
    // The range is tested before the value is narrowed to a byte: 300 would otherwise turn into
    // 44, which looks like a real number.
    combination.numbers[i] = static_cast<uint8_t>(isLottoNumber(number) ? number : 0);
  }
}

// Copies the values unchecked; ridottoHeaderFault is the test for a damaged header.
void takeRidottoHeader(OpenSystem& system, const RidottoHeader& header) {
  system.numbersNeeded = header.numbersCount;
  system.combinationCount = header.combinationCount;
  system.producerText = header.producerText.view();
  system.dateText = header.dateText;
  system.ridottoHeader = header;
}

// Unlike the Ridotto version it leaves numbersNeeded alone and delivers the numbers themselves.
// Only the entries both sides have are written; any further ones in chosenNumbers keep their
// values.
void takeCondizionatoHeader(OpenSystem& system, const CondizionatoHeader& header, std::span<int16_t> chosenNumbers) {
  system.combinationCount = header.combinationCount;
  system.producerText = header.producerText.view();
  system.dateText = header.dateText;
  const size_t n = std::min<size_t>(chosenNumbers.size(), kCondizionatoNumbers);
  for (size_t i = 0; i < n; ++i) {
    int16_t v = header.numbers[i];
    // Zero stays, while a value outside 0-90, such as -1 or 91, becomes 0.
    chosenNumbers[i] = (v >= 0 && v <= 90) ? v : 0;
  }
}

// For a system whose count is passed in without a header: the producer and date get fixed texts.
void takeCountedSystem(OpenSystem& system, int32_t combinationCount) {
  system.combinationCount = combinationCount;
  system.producerText = "Zefo! 2.Xx";
  system.dateText = "N.D.";
}

// A manual system is a single combination, and it also gets a fixed name, which the other three
// functions do not set.
void takeManualSystem(OpenSystem& system) {
  system.combinationCount = 1;
  system.producerText = "Marcatto!";
  system.systemName = "Immediato";
  system.dateText = "Oggi!";
}

}  // namespace marcatto
