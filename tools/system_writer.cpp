// marcatto-sistema: writes the files of a system for SISTEMI from
// combinations written as text, or generates a Ridotto (see --help), or
// tells what a system wins (verifica). The command line and the
// places of the files are checked before the input is read; the files are
// written under temporary names beside their places and renamed only once
// all of them are complete, a failed rename undoing the ones before it, so
// a refused input or a failed write leaves the folder as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "covering_design.h"
#include "guarantee_analysis.h"
#include "ridotto_generator.h"
#include "system_reading.h"
#include "system_writer_core.h"
#include "system_writer_files.h"

namespace {

using marcatto::escapedBytes;

// The local date as dd/mm/yyyy: ten characters and the terminator, which fit the 16 bytes.
std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%d/%m/%Y", &local);
  return text;
}

// Puts the whole input into `text`, with "-" standing for standard input. When it returns false,
// `error` holds the message to print.
bool readInput(const std::string& path, std::string& text, std::string& error) {
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) error = "non posso leggere l'ingresso standard";
    return !std::cin.bad();
  }
  struct stat st {};
  // On Unix a folder can be opened for reading and fail only at the first read, so it is
  // recognised beforehand. If stat itself fails, the open below reports the reason.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "non posso leggere " + escapedBytes(path) + ": e' una cartella";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "non posso aprire " + escapedBytes(path) + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) {
    error = "non posso leggere " + escapedBytes(path);
    return false;
  }
  text = std::move(all).str();
  return true;
}

const char* typeWord(marcatto::SystemType type) {
  switch (type) {
    case marcatto::kRidotto:
      return "Ridotto";
    case marcatto::kCondizionato:
      return "Condizionato";
    case marcatto::kCondotto:
      return "Condotto";
    case marcatto::kNSystem:
      return "N-";
    default:
      return "Capogioco";
  }
}

// marcatto-sistema verifica SYSTEM: the table of what the system wins.
int verify(std::span<const std::string_view> arguments) {
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::cout << marcatto::writerHelpText();
    return 0;
  }
  // Exit status 2 means a wrong command line and 1 a system that could not be read. A guarantee
  // that is not kept still ends with 0, so the verdict is in the text alone.
  if (arguments.size() != 1 || arguments[0].starts_with("--")) {
    std::cerr << "marcatto-sistema: verifica vuole il percorso di un sistema e nient'altro (vedere --help)\n";
    return 2;
  }
  marcatto::ReadSystem system = marcatto::readSystem(std::string(arguments[0]));
  if (!system.error.empty()) {
    std::cerr << "marcatto-sistema: " << system.error << "\n";
    return 1;
  }
  // The points run from 0 to universe - 1. For a Ridotto this counts the header's positions,
  // including those no combination uses.
  const int universe = static_cast<int>(system.numbers.size());
  std::cout << escapedBytes(system.indexPath) << ": " << typeWord(system.type) << ", " << system.combinations.size()
            << (system.combinations.size() == 1 ? " combinazione" : " combinazioni");
  if (system.type == marcatto::kRidotto) {
    std::cout << " su " << universe << " numeri (posizioni 0-" << universe - 1 << "), garanzia dichiarata "
              << (system.guarantee == 2 ? "Ambo" : "Terno") << "\n";
  } else {
    std::cout << " sui " << universe << " numeri:";
    for (int n : system.numbers) std::cout << " " << n;
    std::cout << "\n";
  }
  if (system.ignored > 0) {
    std::cout << "(" << system.ignored << " numeri fuori dal sistema, in un file danneggiato, non contano)\n";
  }
  // Exact whenever that takes at most about a minute here.
  marcatto::GuaranteeOptions options;
  // The rate is measured here with this system's own combinations, so whether a row is exact can
  // differ between machines. At 2,000,000 checks a second the budget is 120,000,000.
  options.checkBudget = static_cast<uint64_t>(marcatto::measureCheckRate(universe, system.combinations) * 60);
  std::vector<marcatto::GuaranteeRow> rows = marcatto::analyseGuarantee(universe, system.combinations, options);
  std::cout << "Vincite su una ruota, per quanti dei numeri estratti sono del sistema:\n"
            << marcatto::formatGuaranteeRows(rows);
  if (system.type == marcatto::kRidotto) {
    // Any value but 2 is taken as 3, matching the word printed for the declared guarantee above.
    const int t = system.guarantee == 2 ? 2 : 3;
    for (const marcatto::GuaranteeRow& row : rows) {
      if (row.drawn != t) continue;
      const char* what = t == 2 ? "Ambo" : "Terno";
      // A sample can miss the worst draw, so it supports no verdict either way.
      if (!row.exact) {
        // `least` starts at the Ambo: t = 2 reads least[0] and t = 3 reads least[1]. Above zero
        // means that even the worst draw of t of the system's numbers wins that prize.
        std::cout << "Garanzia " << what << ": non verificata per intero (conto su campione)\n";
      } else if (row.least[t - 2] > 0) {
        std::cout << "Garanzia " << what << ": mantenuta\n";
      } else {
        std::cout << "Garanzia " << what << ": NON mantenuta\n";
      }
    }
  }
  return 0;
}

// The index stream of a generated or integral Ridotto, or a message.
struct MadeIndex {
  std::vector<uint8_t> bytes;
  // Handed to buildRidottoFiles beside the bytes, so it has to agree with the combinations they
  // hold.
  int32_t count = 0;
  std::string summary;  // the closing line of a generated system
  // When false, the message has already been printed and the caller just exits.
  bool ok = true;
};

// Makes the index bytes without any input text, either by listing every combination or by running
// the generator. It writes no file, so a failure here leaves nothing to undo.
MadeIndex makeIndex(const marcatto::WriterCommand& cmd) {
  const marcatto::CoveringParameters p{cmd.options.numbersCount, cmd.options.perSlip, cmd.options.guarantee};
  MadeIndex made;
  if (cmd.generation.source == marcatto::RidottoSource::kIntegral) {
    made.bytes = marcatto::integralIndexBytes(p.v, p.k);
    // The count comes from the formula and not from the bytes: 6 numbers taken 3 at a time give
    // 20. The summary stays empty, so main prints no closing line for it.
    made.count = static_cast<int32_t>(marcatto::binomial(p.v, p.k));
    return made;
  }
  marcatto::GeneratorRequest request;
  request.p = p;
  request.seconds = cmd.generation.seconds;
  request.threads = cmd.generation.threads;
  request.seed = cmd.generation.seed;
  // Progress goes to standard error, and only when that is a terminal, so a redirected log gets no
  // rewritten lines.
  const bool terminal = isatty(STDERR_FILENO) != 0;
  if (terminal) {
    request.progress = [](const marcatto::GeneratorProgress& g) {
      // The carriage return redraws the same line, and the trailing spaces cover the end of a
      // slightly longer one before it.
      std::fprintf(stderr, "\r  trovate %zu combinazioni, limite inferiore %llu, restano %.0f s   ", g.size,
                   static_cast<unsigned long long>(g.bound), g.secondsLeft);
      std::fflush(stderr);
    };
  }
  marcatto::GeneratorResult result = marcatto::generateCovering(request);
  // Clears the progress line before an error or the final report is printed.
  if (terminal) std::fputs("\r\x1B[K", stderr);
  if (!result.error.empty()) {
    std::cerr << "marcatto-sistema: " << result.error << "\nnon ho scritto nulla\n";
    made.ok = false;
    return made;
  }
  // Each block is its numbers followed by the end mark: {0, 1, 2} adds four bytes.
  for (const marcatto::Block& block : result.design.blocks) {
    made.bytes.insert(made.bytes.end(), block.begin(), block.end());
    made.bytes.push_back(marcatto::kCombinationEnd);
  }
  made.count = static_cast<int32_t>(result.design.blocks.size());
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", result.seconds);
  std::string s = seconds;
  // The messages are in Italian, so 1.50 is shown as 1,50.
  std::replace(s.begin(), s.end(), '.', ',');
  made.summary = marcatto::generatorSummary(result) + " (" + result.method + ", " + s + " s)";
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  // Taken before the writer's own parsing, so a first argument "verifica" does not reach
  // parseWriterCommand.
  if (!arguments.empty() && arguments[0] == "verifica") {
    return verify(std::span<const std::string_view>(arguments).subspan(1));
  }
  marcatto::WriterCommand cmd = marcatto::parseWriterCommand(arguments);
  if (cmd.help) {
    std::cout << marcatto::writerHelpText();
    return 0;
  }
  if (cmd.version) {
    std::cout << "marcatto-sistema " << MARCATTO_VERSION << "\n";
    return 0;
  }
  // Help and version are answered before this, so either one wins over an error in the same
  // command line.
  if (!cmd.error.empty()) {
    std::cerr << "marcatto-sistema: " << cmd.error << "\n";
    return 2;
  }
  if (!cmd.dateGiven) cmd.options.date = today();

  std::vector<std::string> paths;
  // paths[i] is later paired with result.files[i], so these extensions must come in the order in
  // which the builders return their files.
  for (const std::string& extension : marcatto::systemFileExtensions(cmd.options)) {
    paths.push_back(cmd.folder + "/" + cmd.name + "." + extension);
  }
  // Comes before the generator, which may run for a long time, and before standard input is
  // consumed.
  if (std::string why = marcatto::checkPlaces(cmd.folder, paths); !why.empty()) {
    std::cerr << "marcatto-sistema: " << why << "\nnon ho scritto nulla\n";
    return 1;
  }

  marcatto::WriterResult result;
  std::string summary;
  if (cmd.generation.source != marcatto::RidottoSource::kText) {
    MadeIndex made = makeIndex(cmd);
    if (!made.ok) return 1;
    summary = made.summary;
    // The move takes the bytes and leaves made.count intact for the same call.
    result = marcatto::buildRidottoFiles(cmd.options, std::move(made.bytes), made.count);
    // Reported here because no input was read; the message further down names the input and so
    // serves the text source.
    if (!result.error.empty()) {
      std::cerr << "marcatto-sistema: " << result.error << "\nnon ho scritto nulla\n";
      return 1;
    }
  } else {
    std::string text, error;
    if (!readInput(cmd.input, text, error)) {
      std::cerr << "marcatto-sistema: " << error << "\n";
      return 1;
    }
    result = marcatto::buildSystemFiles(cmd.options, text);
  }
  if (!result.error.empty()) {
    std::cerr << "marcatto-sistema: " << (cmd.input == "-" ? "<ingresso standard>" : escapedBytes(cmd.input)) << ": "
              << result.error << "\nnon ho scritto nulla\n";
    return 1;
  }

  std::vector<marcatto::FileToPlace> files;
  // at() throws if the builder returned more files than there are paths.
  for (size_t i = 0; i < result.files.size(); ++i) files.push_back({paths.at(i), result.files[i].bytes});
  marcatto::Placement placed = marcatto::placeFiles(cmd.folder, files);
  if (!placed.error.empty()) {
    // The claim that nothing was written is made only when the placement reports the folder
    // unchanged.
    std::cerr << "marcatto-sistema: " << placed.error << (placed.unchanged ? "\nnon ho scritto nulla\n" : "\n");
    return 1;
  }
  std::cout << "marcatto-sistema: " << (paths.size() == 1 ? "scritto " : "scritti ");
  for (size_t i = 0; i < paths.size(); ++i) std::cout << (i == 0 ? "" : " e ") << escapedBytes(paths[i]);
  std::cout << " (" << result.combinationCount << (result.combinationCount == 1 ? " combinazione" : " combinazioni")
            << ")\n";
  // Empty for text input and for an integral system.
  if (!summary.empty()) std::cout << "marcatto-sistema: " << summary << "\n";
  return 0;
}
