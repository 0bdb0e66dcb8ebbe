// The core of marcatto-sistema, the system-file writer: combinations written
// as text, one a line, become the bytes of a system's index file and header
// of any type, or an error that names the line. No I/O here; the program
// around it reads the text and puts the files in place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "systemfiles/system_files.h"

namespace marcatto {

struct WriterOptions {
  SystemType type = kCapogioco;
  std::string producer = "Marcatto!";  // UTF-8; at most 9 characters in code page 437
  std::string date;                    // UTF-8; at most 29 characters
  int guarantee = 0;                   // Ridotto: 2 (Ambo) or 3 (Terno); N-: 2-9
  int coverage = 1;                    // Ridotto: 1 Normale, 2 Mixed-Mode
  int numbersCount = 0;                // Ridotto: the numbers the system is built on, 1-90
  int perSlip = 0;                     // Condotto: numbers per slip, 2-10
  std::vector<int> headerNumbers;      // Condizionato: the system's numbers; empty: those used
};

struct SystemFileBytes {
  std::string extension;  // "RI", "O1I", ...
  std::vector<uint8_t> bytes;
};

struct WriterResult {
  std::string error;                   // empty when the files were built
  std::vector<SystemFileBytes> files;  // the index file first, then the header if the type has one
  int32_t combinationCount = 0;
};

// Builds the files from the text. A line holds the numbers 1-90 of one
// combination (for a Ridotto its positions 0 to numbersCount - 1), separated
// by blanks or commas; "#" starts a comment; lines without numbers are
// skipped. Refused, with "line N: ..." and no files: a word that is not a
// number, a number out of range, a number twice in a line, more than 10
// numbers, a Condotto line without exactly perSlip numbers, a Condizionato
// number missing from given header numbers. Refused without a line: options
// out of range and a text without any combination. A UTF-8 byte-order mark
// at the start of the text is skipped. Input bytes quoted in an error are
// shown as escapedBytes shows them.
WriterResult buildSystemFiles(const WriterOptions& options, std::string_view text);

// Why the options cannot make a system (a range, a header text that is too
// long or has a character code page 437 lacks), or "" when they can.
std::string checkWriterOptions(const WriterOptions& options);

// The extensions of the files the options make: the index file's, then the
// header's if the type has one.
std::vector<std::string> systemFileExtensions(const WriterOptions& options);

// The bytes as a message can show them on any terminal: printable ASCII as
// it is, a backslash as "\\", every other byte as "\xNN" ("\x1B", "\xEF").
std::string escapedBytes(std::string_view bytes);

// Where a Ridotto's combinations come from: the input text, a generated
// covering (--generate) or every K-subset of the positions (--integral).
enum class RidottoSource { kText, kGenerate, kIntegral };

struct GenerationOptions {
  RidottoSource source = RidottoSource::kText;
  double seconds = 20;  // --seconds: the search's budget
  int threads = 0;      // --threads: 0 one per core
  uint64_t seed = 1;    // --seed
  bool force = false;   // --force: an integral system of more than a million combinations
};

// The integral systems: above kIntegralAskForce combinations --force is
// needed, above INT32_MAX (what the header's count holds) never.
inline constexpr uint64_t kIntegralAskForce = 1'000'000;

// The files of a Ridotto whose index stream is already made: `index` holds
// `count` combinations of positions, each ended by 0xFE, without the end
// marker. The header says options.guarantee, numbersCount and coverage.
WriterResult buildRidottoFiles(const WriterOptions& options, std::vector<uint8_t> index, int32_t count);

struct WriterCommand {
  std::string error;     // empty when the command line is usable
  bool help = false;     // --help: print writerHelpText() and nothing else
  bool version = false;  // --version: print the version and nothing else
  WriterOptions options;
  bool dateGiven = false;        // without --date the program puts today's date
  std::string folder;            // where the files go ("." when the output has no folder)
  std::string name;              // the base name, upper case, a DOS name of 1-8 characters
  std::string input;             // the text's path; "-" for standard input; empty when generated
  GenerationOptions generation;  // a Ridotto's source, and how it is generated
};

// Reads "TYPE OUTPUT [INPUT] [options]" (the arguments after the program's
// name). TYPE is ridotto, condizionato, condotto, n (or garanzia), capogioco,
// or the menu number 2-6; OUTPUT is the system's path without extension.
// A Ridotto with --generate or --integral takes no INPUT and wants
// --numbers V, --per-slip K and --guarantee T (K 2-10 and at most V, T at
// most K); an integral system's count is checked here too.
// An option that the type does not use is refused, and so are the options
// checkWriterOptions refuses: all before any input is read.
WriterCommand parseWriterCommand(std::span<const std::string_view> arguments);

std::string_view writerHelpText();

}  // namespace marcatto
