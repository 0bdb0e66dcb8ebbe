#include "printcontrol/preview_slips.h"

#include <algorithm>

#include "dotmatrix/slip_bytes.h"

namespace marcatto {
namespace {

bool isLottoNumber(int n) { return n >= 1 && n <= 90; }
bool marked(const SlipImage& card, int row, int column) { return card.at(row, column) == markChar; }

// The multiples of the multiple column, top to bottom.
constexpr std::array<int16_t, 10> kMultiples{2, 3, 4, 5, 6, 7, 8, 9, 10, 20};

// The multiple a serial record's code stands for: 0 none, 1-9 for 2-10, 10 for 20.
int16_t multipleOfCode(uint8_t code) {
  if (code == 0) return 0;
  if (code == 10) return 20;
  return static_cast<int16_t>(code + 1);
}

// What the card says, read from its marked cells.
void readCard(PreviewSlip& slip) {
  const SlipImage& card = slip.card;
  for (int w = 0; w < 10; ++w)
    slip.wheels[static_cast<size_t>(w)] = marked(card, kWheelRow, kNumberFirstColumn + 2 * w);
  slip.wheels[10] = marked(card, kWheelRow, kTutteColumn);
  slip.multiple = 0;
  for (size_t r = 0; r < kMultiples.size(); ++r) {
    if (marked(card, kNumberTopRow + static_cast<int>(r), kMultipleColumn)) {
      slip.multiple = kMultiples[r];
      break;
    }
  }
  slip.total = 0;
  for (size_t i = 0; i < totalDenominations.size(); ++i) {
    if (marked(card, kAmountTopRow + static_cast<int>(i), kTotalColumn)) slip.total += totalDenominations[i];
  }
  for (int bet = 0; bet < kBetCount; ++bet) {
    int32_t& stake = slip.stakes[static_cast<size_t>(bet)];
    stake = 0;
    for (size_t i = 0; i < stakeDenominations.size(); ++i) {
      if (marked(card, kAmountTopRow + static_cast<int>(i), kFirstStakeColumn + 2 * bet))
        stake += stakeDenominations[i];
    }
  }
}

// What a damaged combination does on the slip: a number outside 1-90 (or a
// Ridotto position with no chosen number) marks nothing and is not sent; a
// number given twice is marked once.
void findFaults(PreviewSlip& slip, SystemType type) {
  const Combination& n = slip.numbers;
  for (int i = 0; i < n.count; ++i) {
    const int v = n.numbers[static_cast<size_t>(i)];
    if (!isLottoNumber(v)) {
      if (type == kRidotto && i < slip.read.count) {
        slip.faults.push_back("posizione " + std::to_string(slip.read.numbers[static_cast<size_t>(i)] + 1) +
                              " senza numero, non segnata");
      } else {
        slip.faults.push_back(std::to_string(v) + " fuori da 1-90, non segnato");
      }
      continue;
    }
    for (int j = 0; j < i; ++j) {
      if (n.numbers[static_cast<size_t>(j)] == v) {
        slip.faults.push_back(std::to_string(v) + " ripetuto, segnato una volta");
        break;
      }
    }
  }
}

}  // namespace

PreviewReader::PreviewReader(FileSystem& files, const SlipSource& source) : files_(files), source_(source) {}

bool PreviewReader::reopen() {
  stream_ = source_.indexPath.empty() ? nullptr : openIndexStream(files_, source_.indexPath);
  position_ = 0;
  if (!stream_) return false;
  if (checkpoints_.empty()) checkpoints_.push_back(stream_->offset());
  return true;
}

int64_t PreviewReader::startFor(int64_t number) const {
  if (!stream_ || checkpoints_.empty()) return 0;
  const auto k = std::min<int64_t>((number - 1) / kCheckpointEvery, static_cast<int64_t>(checkpoints_.size()) - 1);
  const int64_t checkpoint = k * kCheckpointEvery;
  // Reading on from where the stream stands is cheaper when it stands
  // between the checkpoint and the combination wanted.
  return position_ < number && position_ >= checkpoint ? position_ : checkpoint;
}

int64_t PreviewReader::readsFor(int64_t number) const { return number - startFor(number); }

PreviewReader::Outcome PreviewReader::read(int64_t number, Combination& combination, const StopAsked& stop) {
  if (source_.systemType == kManual) {
    if (number != 1) return Outcome::kEnded;
    combination = source_.manual;
    return Outcome::kRead;
  }
  if (number < 1) return Outcome::kEnded;
  if (!stream_ && !reopen()) return Outcome::kCannotOpen;
  if (endsAfter_ && number > *endsAfter_) return Outcome::kEnded;
  const int64_t start = startFor(number);
  if (start != position_) {
    if (stream_->seek(checkpoints_[static_cast<size_t>(start / kCheckpointEvery)])) {
      position_ = start;
    } else if (!reopen()) {  // a file that cannot be positioned is read again from its start
      return Outcome::kCannotOpen;
    }
  }
  Combination c;
  while (position_ < number) {
    if (position_ % kCheckpointEvery == 0 &&
        position_ / kCheckpointEvery == static_cast<int64_t>(checkpoints_.size())) {
      checkpoints_.push_back(stream_->offset());
    }
    if (stream_->readCombination(c) < 0) {
      endsAfter_ = position_;
      return Outcome::kEnded;
    }
    ++position_;
    ++totalRead_;
    if (position_ < number && totalRead_ % kPollEvery == 0 && stop && stop(position_)) return Outcome::kStopped;
  }
  combination = c;
  return Outcome::kRead;
}

PreviewSlipBuilder::PreviewSlipBuilder(const PrintSettings& settings, const PrintValues& values,
                                       const SlipSource& source, std::string_view versionText)
    : settings_(settings), values_(values), source_(source), versionText_(versionText) {
  // As the print run does once for its whole run.
  if (settings.slip.printerKind == kDotMatrixPrinter) composeSlipFields(image_, settings);
  if (settings.slip.printerKind == kSerialSlipPrinter) {
    buildSerialSlip(record_, settings, {}, 0, versionText, source.agencyLabel);
  }
}

PreviewSlip PreviewSlipBuilder::build(int32_t number, const Combination& read) {
  PreviewSlip slip;
  slip.number = number;
  slip.read = read;
  slip.numbers = read;
  completeSlipNumbers(slip.numbers, source_.systemType, source_.chosenNumbers, values_.fixedNumber);
  slip.fixedAdded = slip.numbers.count > read.count;
  findFaults(slip, source_.systemType);
  if (settings_.slip.printerKind == kSerialSlipPrinter) {
    setSerialNumbers(record_, slip.numbers.numbers, slip.numbers.count);
    // The card as the serial printer marks it from the record's fields.
    PrintSettings fromRecord = settings_;
    for (int w = 0; w < 10; ++w) fromRecord.slip.wheels[static_cast<size_t>(w)] = (record_.wheelMask >> w) & 1;
    fromRecord.slip.wheels[10] = (record_.wheelMask & kSerialWheelTutte) != 0;
    for (size_t bet = 0; bet < kBetCount; ++bet) fromRecord.slip.stakes[bet] = record_.stakeAmounts[bet];
    fromRecord.slip.multiple = multipleOfCode(record_.multipleCode);
    composeSlipFields(slip.card, fromRecord);
    markSlipNumbers(slip.card, std::span(record_.numbers).first(record_.numberCount), record_.numberCount);
    readCard(slip);
    // The amounts as the record carries them, not as the card can show them.
    for (size_t bet = 0; bet < kBetCount; ++bet) slip.stakes[bet] = record_.stakeAmounts[bet];
    slip.total = record_.stakeTotal;
    std::string_view caption(record_.caption.data(),
                             std::find(record_.caption.begin(), record_.caption.end(), '\0') - record_.caption.begin());
    if (!caption.empty() && caption.back() == '\r') caption.remove_suffix(1);
    slip.caption = caption;
    return slip;
  }
  clearSlipNumbers(image_);
  markSlipNumbers(image_, slip.numbers.numbers, slip.numbers.count);
  slip.card = image_;
  readCard(slip);
  if (isYes(settings_.slip.printNameSerial)) {
    slip.caption = slipCaption(settings_.slip.printDirection, versionText_, source_.systemName, number);
  }
  return slip;
}

}  // namespace marcatto
