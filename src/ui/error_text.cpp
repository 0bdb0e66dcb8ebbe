#include "ui/error_text.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "ui/text_lines.h"

namespace marcatto {
namespace {

// The texts shown just before the program ends, built in so that the
// operator still learns why when HELP is damaged: the same words as the
// files, CP437 (0x97 is u grave, 0x8A e grave).
struct BuiltInText {
  std::string_view key;
  std::array<std::string_view, kMaxErrorLines> lines;
};
constexpr std::array<BuiltInText, 2> kBuiltInTexts{{
    {"NO_MOUSE",
     {"MOUSE NON TROVATO\n", "\n", "Marcatto! si usa con il mouse e\n", "senza non pu\x97 funzionare.\n", "\n",
      "Avviatelo in un terminale che\n", "gestisce il mouse: xterm, GNOME\n", "Terminal, Konsole, tmux, screen...\n",
      "Sulla console di Linux serve il\n", "servizio gpm in funzione.\n", "\n", "Premete un tasto: il programma\n",
      "termina.\n"}},
    {"MEMORIA",
     {"MEMORIA INSUFFICIENTE\n", "\n", "Non c'\x8A memoria per salvare lo\n", "schermo: l'operazione richiesta\n",
      "non viene eseguita (all'avvio il\n", "programma termina).\n", "\n", "Chiudete altri programmi e\n",
      "riprovate; se il problema si\n", "ripete, riavviate il programma.\n", "\n", "Un tasto o un clic chiude questo\n",
      "avviso.\n"}},
}};

// Sixteen lines of 79 characters take about 1.3 KB: a file far larger is
// no error text.
constexpr uint64_t kErrorTextLimit = 64 * 1024;

// The first 16 lines of HELP\<key>.ERG, or nullopt with `trouble` saying why
// not. Reads at most what 16 lines hold; opens only ordinary files.
std::optional<std::vector<std::string>> readErrorLines(FileSystem& files, std::string_view key, std::string& trouble) {
  const std::string path = "HELP\\" + std::string(key) + ".ERG";
  const std::string shown = "HELP/" + std::string(key) + ".ERG";
  std::unique_ptr<InputFile> file = files.openRead(path);
  if (!file) {
    trouble = shown + (files.exists(path) ? " non e' un file ordinario" : " manca");
    return std::nullopt;
  }
  if (file->size() > kErrorTextLimit) {
    trouble = shown + " e' troppo grande (" + std::to_string(file->size()) + " byte)";
    return std::nullopt;
  }
  // At most 79 characters a read, up to and including the line end.
  TextLineSplitter splitter(kHelpLineChars);
  std::vector<std::string> lines;
  std::array<uint8_t, 512> block;
  while (static_cast<int>(lines.size()) < kMaxErrorLines && !splitter.ended()) {
    size_t n = file->read(block);
    if (n == 0) break;
    splitter.feed(std::span(block.data(), n), lines);
  }
  if (file->failed()) {
    trouble = shown + " non si legge";
    return std::nullopt;
  }
  if (static_cast<int>(lines.size()) < kMaxErrorLines) splitter.finish(lines);
  if (lines.size() > kMaxErrorLines) lines.resize(kMaxErrorLines);
  return lines;
}

const BuiltInText* builtInText(std::string_view key) {
  for (const BuiltInText& text : kBuiltInTexts) {
    if (text.key == key) return &text;
  }
  return nullptr;
}

}  // namespace

std::optional<ErrorText> loadErrorText(FileSystem& files, std::string_view key) {
  std::string trouble;
  if (std::optional<std::vector<std::string>> lines = readErrorLines(files, key, trouble)) {
    return ErrorText{std::move(*lines), false};
  }
  const BuiltInText* builtIn = builtInText(key);
  if (!builtIn) return std::nullopt;
  ErrorText text{{}, true};
  for (std::string_view line : builtIn->lines) {
    if (!line.empty()) text.lines.emplace_back(line);
  }
  return text;
}

std::string errorTextTrouble(FileSystem& files, std::string_view key) {
  std::string trouble;
  readErrorLines(files, key, trouble);
  return trouble;
}

}  // namespace marcatto
