#include "printcontrol/slip_preview_window.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ui/events.h"
#include "ui/frame.h"
#include "ui/help_viewer.h"
#include "ui/screen_copy.h"

namespace marcatto {
namespace {

constexpr int kBackground = 1;               // blue
constexpr uint8_t kTextAttribute = 0x1F;     // white on blue
constexpr uint8_t kLabelAttribute = 0x1B;    // light cyan on blue
constexpr uint8_t kKeyAttribute = 0x1E;      // yellow on blue
constexpr uint8_t kWarningAttribute = 0x1C;  // light red on blue
constexpr uint8_t kBoxAttribute = 0x30;      // black on cyan: a box left blank
constexpr uint8_t kMarkedAttribute = 0x4E;   // yellow on red: a box the printer marks

// Where the card is drawn (screen columns and rows). A number box is three
// cells: the mark, then the number; decade d in column kGridLeft + 4d.
constexpr int kHeaderRow = 2;
constexpr int kFieldTitleRow = 3;
constexpr int kGridTop = 4;
constexpr int kGridLeft = 3;
constexpr int kBoxStep = 4;
constexpr int kMultipleLeft = kGridLeft + 10 * kBoxStep;  // beside the grid and the wheels, as on the card
constexpr int kWheelScreenRow = 15;
constexpr int kWordsTop = 16, kWordsBottom = 24, kWordsLeft = 3, kWordsWidth = 45;
constexpr int kAmountLabelLeft = 50;  // the denominations, right-aligned in five cells
constexpr int kTotalLeft = 57;        // two cells a box
constexpr int kStakeLeft = 60;        // bet b at kStakeLeft + 3b
constexpr int kStakeStep = 3;

constexpr std::array<int16_t, 10> kMultiples{2, 3, 4, 5, 6, 7, 8, 9, 10, 20};
constexpr std::array<std::string_view, 11> kWheelCodes{"BA", "CA", "FI", "GE", "MI", "NA",
                                                       "PA", "RM", "TO", "VE", "TT"};
constexpr std::array<std::string_view, 11> kWheelNames{"Bari",    "Cagliari", "Firenze", "Genova",  "Milano", "Napoli",
                                                       "Palermo", "Roma",     "Torino",  "Venezia", "Tutte"};
constexpr std::array<std::string_view, 5> kBetNames{"Estratto", "Ambo", "Terno", "Quaterna", "Cinquina"};
constexpr std::array<std::string_view, 5> kBetCodes{"Es", "Am", "Te", "Qu", "Ci"};

std::string number(int64_t value) { return std::to_string(value); }

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) out.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

class PreviewWindow {
 public:
  PreviewWindow(Ui& ui, const PrintValues& values, const SlipSource& source, std::string_view versionText)
      : ui_(ui),
        values_(values),
        source_(source),
        reader_(ui.platform.files(), source),
        builder_(ui.settings, values, source, versionText),
        first_(std::max<int64_t>(ui.settings.slip.firstSlip, 1)),
        last_(ui.settings.slip.lastSlip) {}

  void run() {
    drawFramedWindow(ui_, 1, 1, Console::kColumns, Console::kRows, kBackground, "Anteprima della bolletta");
    ui_.console().setCursorShape(0);
    drawKeys();
    const int kind = ui_.settings.slip.printerKind;
    if (!PreviewSlipBuilder::hasSlips(kind)) {
      say(std::string("La stampante ") + printerName(kind) + " non ha anteprima: nulla da mostrare.",
          "Con F9 si sceglie EPSON o NIVEX 2/3.");
    } else if (first_ > last_) {
      say("Nessuna bolletta da stampare: Da: " + number(ui_.settings.slip.firstSlip) + " e' oltre a: " + number(last_) +
              ".",
          "Con D e A si sceglie l'intervallo.");
    } else {
      go(first_);
    }
    for (;;) {
      const EventCode e = waitEvent(ui_);
      if (e == kEventEscape || e == kKeyF6) return;
      if (e == kEventHelp) {
        showHelp(ui_, "HELP", "GO_PRINT", "HLG", "AIUTO SU:");
        ui_.mouse().hide();
        ui_.console().setCursorShape(0);
        continue;
      }
      if (!current_) continue;
      switch (e) {
        case kEventPageDown:
        case kEventLineDown:
        case kEventRight:
          go(*current_ + 1);
          break;
        case kEventPageUp:
        case kEventLineUp:
        case kEventLeft:
          go(*current_ - 1);
          break;
        case kKeyHome:
          go(first_);
          break;
        case kEventEnd:
          go(last_);
          break;
        default:
          break;
      }
    }
  }

 private:
  Console& console() { return ui_.console(); }

  // Glyphs, never obeyed: a system name is a file's bytes.
  void put(int column, int row, std::string_view text, uint8_t attribute) {
    for (char ch : text) {
      if (column > Console::kColumns - 1) return;
      console().putCell(column++, row, static_cast<uint8_t>(ch), attribute);
    }
  }
  void clearInterior() { fillCells(ui_, 2, 2, Console::kColumns - 1, Console::kRows - 1, ' ', kTextAttribute); }

  void drawKeys() {
    constexpr std::string_view kKeys = "\xB4 PagGi\x97 PagSu \x18\x19 Home Fine: bollette   Esc F6: chiude \xC3";
    put((Console::kColumns - static_cast<int>(kKeys.size())) / 2 + 1, Console::kRows, kKeys, kBorderAttribute);
  }

  void drawHeader(int64_t slipNumber) {
    fillCells(ui_, 2, kHeaderRow, Console::kColumns - 1, kHeaderRow, ' ', kTextAttribute);
    put(3, kHeaderRow, "Bolletta " + number(slipNumber), kKeyAttribute);
    put(3 + 9 + static_cast<int>(number(slipNumber).size()), kHeaderRow,
        "  (stampa da " + number(first_) + " a " + number(last_) + ")  " + printerName(ui_.settings.slip.printerKind) +
            "  " + std::string(source_.systemName),
        kTextAttribute);
  }

  // A whole-window notice instead of a slip.
  void say(const std::string& line, const std::string& hint) {
    clearInterior();
    put(5, 11, line, kWarningAttribute);
    put(5, 13, hint, kTextAttribute);
    put(5, 15, "Esc torna allo schermo di controllo; nulla viene stampato.", kTextAttribute);
  }

  void go(int64_t target) {
    target = std::clamp(target, first_, last_);
    if (const std::optional<int64_t> count = reader_.knownCount(); count && target > *count + 1) {
      target = std::max(*count + 1, first_);
    }
    if (current_ && *current_ == target) return;
    // A long read says how far it has come at every look at the keyboard:
    // the screen changes, so the look never rests as it does on an idle one.
    const auto stop = [this, target](int64_t reached) {
      fillCells(ui_, 2, kHeaderRow, Console::kColumns - 1, kHeaderRow, ' ', kTextAttribute);
      put(3, kHeaderRow, "Lettura fino alla bolletta " + number(target) + ": " + number(reached) + " ...  (Esc ferma)",
          kKeyAttribute);
      return nextEvent(ui_) == kEventEscape;
    };
    Combination read;
    switch (reader_.read(target, read, stop)) {
      case PreviewReader::Outcome::kRead:
        current_ = target;
        show(builder_.build(static_cast<int32_t>(target), read));
        return;
      case PreviewReader::Outcome::kEnded: {
        // A step back from here goes to the last slip there is.
        const int64_t count = reader_.knownCount().value_or(1);
        current_ = std::clamp(count + 1, first_, target);
        say("La bolletta " + number(target) + " non c'e': " +
                (count == 0 ? std::string("il sistema non ha combinazioni.")
                            : "il sistema finisce con la bolletta " + number(count) + "."),
            "Da qui alla fine dell'intervallo la stampa non manda nulla.");
        drawHeader(target);
        return;
      }
      case PreviewReader::Outcome::kStopped:
        if (current_) {
          drawHeader(*current_);
          put(50, kHeaderRow, "Lettura fermata.", kWarningAttribute);
        } else {
          say("Lettura fermata prima della bolletta " + number(target) + ".", "Fine o PagGi\x97 la riprendono.");
          current_ = first_ - 1;  // a later step starts the read again
        }
        return;
      case PreviewReader::Outcome::kCannotOpen:
        say("Errore apertura file indici [" + source_.indexPath + "]", "Il sistema non si legge: nulla da mostrare.");
        current_.reset();
        return;
    }
  }

  void box(int column, int row, bool isMarked, std::string_view text) {
    const uint8_t attribute = isMarked ? kMarkedAttribute : kBoxAttribute;
    console().putCell(column, row, isMarked ? markChar : ' ', attribute);
    put(column + 1, row, text, attribute);
  }

  void drawCard(const SlipImage& card) {
    auto marked = [&card](int row, int column) { return card.at(row, column) == markChar; };
    put(kGridLeft, kFieldTitleRow, "Numeri", kLabelAttribute);
    put(kMultipleLeft, kFieldTitleRow, "Mul", kLabelAttribute);
    for (int n = 1; n <= 90; ++n) {
      const int decade = (n - 1) / 10, unit = (n - 1) % 10;
      char text[8];
      std::snprintf(text, sizeof text, "%2d", n);
      box(kGridLeft + kBoxStep * decade, kGridTop + unit, marked(kNumberTopRow + unit, kNumberFirstColumn + 2 * decade),
          text);
    }
    for (int r = 0; r < 10; ++r) {
      char text[8];
      std::snprintf(text, sizeof text, "%2d", kMultiples[static_cast<size_t>(r)]);
      box(kMultipleLeft, kGridTop + r, marked(kNumberTopRow + r, kMultipleColumn), text);
    }
    for (int w = 0; w < 10; ++w) {
      box(kGridLeft + kBoxStep * w, kWheelScreenRow, marked(kWheelRow, kNumberFirstColumn + 2 * w),
          kWheelCodes[static_cast<size_t>(w)]);
    }
    box(kMultipleLeft, kWheelScreenRow, marked(kWheelRow, kTutteColumn), kWheelCodes[10]);

    put(kAmountLabelLeft, kFieldTitleRow, "Lire", kLabelAttribute);
    put(kTotalLeft - 1, kFieldTitleRow, "Tot", kLabelAttribute);
    for (int b = 0; b < kBetCount; ++b) {
      put(kStakeLeft + kStakeStep * b, kFieldTitleRow, kBetCodes[static_cast<size_t>(b)], kLabelAttribute);
    }
    auto amountBox = [&](int column, int row, bool isMarked) {
      const uint8_t attribute = isMarked ? kMarkedAttribute : kBoxAttribute;
      const uint8_t glyph = isMarked ? markChar : ' ';
      console().putCell(column, row, glyph, attribute);
      console().putCell(column + 1, row, glyph, attribute);
    };
    for (int i = 0; i < static_cast<int>(stakeDenominations.size()); ++i) {
      char label[16];
      std::snprintf(label, sizeof label, "%5ld", static_cast<long>(stakeDenominations[static_cast<size_t>(i)]));
      put(kAmountLabelLeft, kGridTop + i, label, kLabelAttribute);
      if (i < static_cast<int>(totalDenominations.size())) {
        amountBox(kTotalLeft, kGridTop + i, marked(kAmountTopRow + i, kTotalColumn));
      }
      for (int b = 0; b < kBetCount; ++b) {
        amountBox(kStakeLeft + kStakeStep * b, kGridTop + i, marked(kAmountTopRow + i, kFirstStakeColumn + 2 * b));
      }
    }
  }

  // The words, wrapped at kWordsWidth; what does not fit by the last row is left out.
  void drawWords(const PreviewSlip& slip) {
    struct Line {
      std::string text;
      uint8_t attribute;
    };
    std::vector<Line> lines;
    auto add = [&lines](std::string label, const std::vector<std::string>& words, uint8_t attribute = kTextAttribute) {
      std::string line = std::move(label);
      const size_t indent = line.size();
      for (const std::string& word : words) {
        if (line.size() + 1 + word.size() > kWordsWidth && line.size() > indent) {
          lines.push_back({line, attribute});
          line.assign(indent, ' ');
        }
        line += (line.size() > indent ? " " : "") + word;
      }
      lines.push_back({line, attribute});
    };
    std::vector<std::string> numbers;
    for (int i = 0; i < slip.numbers.count; ++i)
      numbers.push_back(number(slip.numbers.numbers[static_cast<size_t>(i)]));
    add("Numeri (" + number(slip.numbers.count) + "): ", numbers);
    for (const std::string& fault : slip.faults) add("Danneggiata: ", splitWords(fault), kWarningAttribute);
    if (source_.systemType == kRidotto) {
      std::vector<std::string> positions;
      for (int i = 0; i < slip.read.count; ++i)
        positions.push_back(number(slip.read.numbers[static_cast<size_t>(i)] + 1));
      add("Posizioni dei numeri scelti: ", positions);
    }
    const int16_t fixed = values_.fixedNumber;
    add("Fisso: ", {fixed == 99       ? std::string("nessuno")
                    : slip.fixedAdded ? number(fixed) + " (aggiunto)"
                                      : number(fixed) + " (non aggiunto: 10 numeri)",
                    " Copie: " + number(values_.repetitions)});
    std::vector<std::string> wheels;
    for (size_t w = 0; w < slip.wheels.size(); ++w) {
      if (slip.wheels[w]) wheels.emplace_back(kWheelNames[w]);
    }
    if (wheels.empty()) wheels.emplace_back("nessuna");
    add("Ruote: ", wheels);
    std::vector<std::string> stakes;
    for (size_t b = 0; b < kBetCount; ++b) stakes.push_back(std::string(kBetNames[b]) + " " + number(slip.stakes[b]));
    add("Puntate: ", stakes);
    add("Totale: ", {number(slip.total) + " lire",
                     " Multiplo: " + (slip.multiple == 0 ? std::string("nessuno") : number(slip.multiple))});
    if (!slip.caption.empty()) {
      const std::string& caption = slip.caption;
      add("Scritta: ", splitWords(caption));
    }

    int row = kWordsTop;
    for (const Line& line : lines) {
      if (row > kWordsBottom) break;
      put(kWordsLeft, row++, line.text.substr(0, kWordsWidth), line.attribute);
    }
  }

  void show(const PreviewSlip& slip) {
    clearInterior();
    drawHeader(slip.number);
    drawCard(slip.card);
    drawWords(slip);
  }

  Ui& ui_;
  const PrintValues& values_;
  const SlipSource& source_;
  PreviewReader reader_;
  PreviewSlipBuilder builder_;
  const int64_t first_, last_;
  std::optional<int64_t> current_;
};

}  // namespace

void slipPreviewWindow(Ui& ui, const PrintValues& values, const SlipSource& source, std::string_view versionText) {
  ScreenCopy copy(ui);
  if (!copy.ok()) return;
  Console& c = ui.console();
  const WindowInfo window = c.readWindowInfo();
  const int cursorShape = c.cursorShape();
  copy.saveScreen(ui);
  PreviewWindow(ui, values, source, versionText).run();
  copy.restoreScreen(ui);
  c.setWindowInfo(window);
  c.setCursorShape(cursorShape);
}

}  // namespace marcatto
