// The slips of the range as the print run would send them, for the preview
// window: any slip number read from an index stream of the preview's own
// (never the program's, which the print run must find unread), with the
// stream offsets of every thousandth slip kept so that a step back re-reads
// from the nearest one; and each slip built by the print run's own code (the
// slip image, or the serial record) and read back from what it built.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dotmatrix/slip_image.h"
#include "serialslip/serial_slip.h"
#include "settings/settings_file.h"
#include "systemfiles/system_files.h"

namespace marcatto {

// Where the open system's slips come from, as the print run reads them.
struct SlipSource {
  SystemType systemType = kManual;
  std::string systemName;                   // on the dot-matrix caption
  std::string indexPath;                    // the index file ("SISTEMI\NAME.GI"); none for type 1
  Combination manual;                       // type 1: its one combination
  std::array<int16_t, 91> chosenNumbers{};  // what a Ridotto's positions index
  std::string agencyLabel;                  // on the serial caption
};

// Reads combination n of the source's index file, opened afresh.
class PreviewReader {
 public:
  static constexpr int64_t kCheckpointEvery = 1000;
  static constexpr int64_t kPollEvery = 4096;  // combinations between two looks at the keyboard

  PreviewReader(FileSystem& files, const SlipSource& source);

  enum class Outcome { kRead, kEnded, kStopped, kCannotOpen };
  // Asked every kPollEvery combinations with the number of the last one
  // read; true stops the read.
  using StopAsked = std::function<bool(int64_t reached)>;
  // The combination numbered `number` (from 1) as the stream holds it (no
  // mapping, no fixed number). kEnded when the stream ends before it;
  // kStopped when `stop` said so.
  Outcome read(int64_t number, Combination& combination, const StopAsked& stop = {});
  // How many combinations the stream has, once a read has met its end.
  std::optional<int64_t> knownCount() const { return endsAfter_; }
  // How many combinations a read of `number` would read from where it stands.
  int64_t readsFor(int64_t number) const;
  // Combinations read from the file so far, over every step: what a step costs.
  int64_t combinationsRead() const { return totalRead_; }

 private:
  bool reopen();
  // Where reading for `number` begins: a checkpoint, or the position reached.
  int64_t startFor(int64_t number) const;

  FileSystem& files_;
  const SlipSource& source_;
  std::unique_ptr<CombinationStream> stream_;
  int64_t position_ = 0;  // combinations read from stream_ since its start
  // checkpoints_[k]: the offset where combination k * kCheckpointEvery + 1 begins.
  std::vector<uint64_t> checkpoints_;
  std::optional<int64_t> endsAfter_;
  int64_t totalRead_ = 0;
};

// One slip as the printer would get it, and what it says, read back from
// the image or the record that was built for it.
struct PreviewSlip {
  int32_t number = 0;
  Combination read;     // as the stream holds it (a Ridotto's positions)
  Combination numbers;  // as sent: mapped, the fixed number appended
  bool fixedAdded = false;
  SlipImage card;  // the card's cells, marked as the printer marks them
  std::array<bool, 11> wheels{};
  std::array<int32_t, 5> stakes{};
  int32_t total = 0;
  int multiple = 0;                 // 0: none
  std::string caption;              // empty without one
  std::vector<std::string> faults;  // what in the combination is damaged
};

// Builds slips with the run's own pieces: for the dot-matrix printer the
// image composed once (composeSlipFields) and each slip's numbers marked in
// it; for the serial printer the record built once (buildSerialSlip) and
// each slip's numbers set in it. Only printer kinds 0 and 1 have slips.
class PreviewSlipBuilder {
 public:
  PreviewSlipBuilder(const PrintSettings& settings, const PrintValues& values, const SlipSource& source,
                     std::string_view versionText);
  static bool hasSlips(int printerKind) {
    return printerKind == kDotMatrixPrinter || printerKind == kSerialSlipPrinter;
  }

  PreviewSlip build(int32_t number, const Combination& read);
  // The record of the slip built last (serial printer only).
  const SerialSlipRecord& record() const { return record_; }

 private:
  const PrintSettings& settings_;
  const PrintValues& values_;
  const SlipSource& source_;
  std::string versionText_;
  SlipImage image_;
  SerialSlipRecord record_;
};

}  // namespace marcatto
