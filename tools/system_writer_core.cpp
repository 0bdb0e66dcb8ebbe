/*
 * Turns typed lists of numbers and command-line arguments into the bytes of lottery system files,
 * all in memory. parseWriterCommand sorts the arguments into a WriterCommand and refuses
 * combinations of options that the chosen type cannot use. buildSystemFiles checks the options
 * again, reads the text line by line into one index stream, and adds a header for the types that
 * have one; buildRidottoFiles does the same for an index stream that is already made. Errors
 * travel as Italian strings in which empty means success. The range checks have to come first,
 * because later steps use the values as array indexes and narrow them into small header fields.
 */
#include "system_writer_core.h"

#include <algorithm>
#include <array>
#include <optional>

#include "covering_design.h"
#include "platform/cp437.h"
#include "ridotto_generator.h"

namespace marcatto {
namespace {

// The name as error messages show it. A manual system leaves the switch and shares the last return
// with values that no enumerator names.
const char* typeName(SystemType type) {
  switch (type) {
    case kRidotto:
      return "Ridotto";
    case kCondizionato:
      return "Condizionato";
    case kCondotto:
      return "Condotto";
    case kNSystem:
      return "N-";
    case kCapogioco:
      return "Capogioco";
    case kManual:
      break;
  }
  return "manual";
}

// A carriage return is not a separator, so buildSystemFiles has to strip it from the end of a line
// itself.
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }
// Compares against the ASCII range directly, so it does not depend on the locale and accepts a
// negative char, which std::isdigit does not.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A whole decimal number; values past 9999 all read as 9999, which every
// range check refuses.
std::optional<int> parseNumber(std::string_view word) {
  // An empty word is no number, so "--numbers=" is refused instead of being read as 0.
  if (word.empty()) return std::nullopt;
  int value = 0;
  for (char c : word) {
    if (!isDigit(c)) return std::nullopt;
    // Clamping at every digit also keeps the int from overflowing on a long word: the largest
    // value before the clamp is 9999 * 10 + 9 = 99999. "12345" goes 1, 12, 123, 1234, 9999. A sign
    // is not a digit, so the result is never negative.
    value = std::min(value * 10 + (c - '0'), 9999);
  }
  return value;
}

// Splits a list of numbers at blanks and commas.
std::vector<std::string_view> words(std::string_view line) {
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSeparator(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isSeparator(line[i])) ++i;
    // Separators at the end of the line leave start at line.size() with nothing after it, and this
    // test keeps that empty word out. " 1,,2 " gives "1" and "2".
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::string quoted(std::string_view s) { return "\"" + escapedBytes(s) + "\""; }

// A header text in code page 437, or an error. Control characters are
// refused: the program writes these texts on its screen.
std::optional<std::string> toCp437(std::string_view utf8, std::string& error) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    auto lead = static_cast<uint8_t>(utf8[i]);
    // The number of continuation bytes, read from the high bits of the lead byte; -1 marks a byte
    // that cannot start a character, such as a stray continuation byte.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    // i + extra is the index of the character's last byte, so a text cut in the middle of a
    // character is refused before the loop below could read past the end.
    if (extra < 0 || i + extra >= utf8.size()) {
      error = "non e' UTF-8 valido";
      return std::nullopt;
    }
    // The mask keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3
    // continuation bytes. For the bytes C3 A8, extra is 1, the lead gives C3 & 1F = 3, and the
    // loop makes (3 << 6) | 28 = E8 in hexadecimal, which is "è".
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      auto b = static_cast<uint8_t>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) {
        error = "non e' UTF-8 valido";
        return std::nullopt;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    i += 1 + extra;
    std::optional<uint8_t> byte = unicodeToCp437(cp);
    // The test is on the code page byte, not on the Unicode value, so any character that maps
    // below 0x20 is refused, whatever it was in the input.
    if (!byte || *byte < 0x20) {
      error = "ha un carattere che la code page 437 non mostra";
      return std::nullopt;
    }
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

// Returns "" and fills cp437 on success; on an error cp437 keeps its old value. The message quotes
// the text as it was typed, in escaped form.
std::string checkText(const char* option, std::string_view utf8, size_t capacity, std::string& cp437) {
  std::string why;
  std::optional<std::string> text = toCp437(utf8, why);
  if (!text) return std::string(option) + " " + quoted(utf8) + " " + why;
  // The length is measured after the conversion, where each character is one byte. An accented
  // letter that takes two bytes in UTF-8 counts as one here.
  if (text->size() > capacity) {
    return std::string(option) + " " + quoted(utf8) + " supera i " + std::to_string(capacity) + " caratteri";
  }
  cp437 = *text;
  return {};
}

// Returns the first violation, or "". It looks only at the fields the type uses, apart from
// headerNumbers, which every type other than Condizionato must leave empty.
std::string checkRanges(const WriterOptions& o) {
  auto outOfRange = [](const char* option, int value, const char* range) {
    return std::string(option) + " " + std::to_string(value) + " e' fuori dai limiti (" + range + ")";
  };
  switch (o.type) {
    case kRidotto:
      if (o.numbersCount < 1 || o.numbersCount > 90) return outOfRange("--numbers", o.numbersCount, "1-90");
      if (o.guarantee < 2 || o.guarantee > 3) return outOfRange("--guarantee", o.guarantee, "2 Ambo, 3 Terno");
      if (o.coverage < 1 || o.coverage > 2) return outOfRange("--coverage", o.coverage, "1 Normale, 2 Mixed-Mode");
      break;
    case kCondotto:
      if (o.perSlip < 2 || o.perSlip > 10) return outOfRange("--per-slip", o.perSlip, "2-10");
      break;
    case kNSystem:
      if (o.guarantee < 2 || o.guarantee > 9) return outOfRange("--guarantee", o.guarantee, "2-9");
      break;
    // The braces give the array its own scope; without them the later case labels would jump past
    // its initialisation, which does not compile.
    case kCondizionato: {
      if (o.headerNumbers.size() > 90) return "--header-numbers ha piu' di 90 numeri";
      // 91 slots let a number from 1 to 90 be its own index; slot 0 stays unused.
      std::array<bool, 91> seen{};
      for (int n : o.headerNumbers) {
        // Must come before seen[n], which would otherwise be read outside the array.
        if (n < 1 || n > 90) return outOfRange("--header-numbers: il numero", n, "1-90");
        if (seen[n]) return "--header-numbers: il numero " + std::to_string(n) + " compare due volte";
        seen[n] = true;
      }
      break;
    }
    case kCapogioco:
      break;
    case kManual:
      return "un sistema manuale non ha file";
    // An enum variable can hold a value that no enumerator names, so this case reports the raw
    // number.
    default:
      return "tipo di sistema sconosciuto " + std::to_string(static_cast<int>(o.type));
  }
  // Only a Condizionato checks them, and the builder marks them in a table
  // of 1-90: for any other type they must not be there at all.
  if (o.type != kCondizionato && !o.headerNumbers.empty()) {
    return std::string("--header-numbers non vale per i sistemi ") + typeName(o.type);
  }
  return {};
}

bool hasHeader(SystemType type) { return type == kRidotto || type == kCondizionato; }

// The header texts in code page 437, or why they cannot be.
std::string headerTexts(const WriterOptions& o, std::string& producer, std::string& date) {
  // A type without a header leaves both texts empty and unchecked, so an overlong date in its
  // options is no error here.
  if (!hasHeader(o.type)) return {};
  std::string why = checkText("--producer", o.producer, ProducerField::kCapacity, producer);
  // The date is looked at only when the producer passed, so the message names one option at a
  // time.
  if (why.empty()) why = checkText("--date", o.date, DateField::kCapacity, date);
  return why;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Shared by both builders, so a typed and a generated Ridotto get their header in the same way.
// The casts to 16 and 8 bits lose nothing only because checkRanges has already limited the three
// options.
SystemFileBytes ridottoHeaderFile(const WriterOptions& options, const std::string& producer, const std::string& date,
                                  int32_t count) {
  RidottoHeader h;
  h.producerText = producer;
  h.dateText = date;
  h.guarantee = static_cast<int16_t>(options.guarantee);
  h.coverage = static_cast<uint8_t>(options.coverage);
  h.numbersCount = static_cast<int16_t>(options.numbersCount);
  h.combinationCount = count;
  auto bytes = encodeRidottoHeader(h);
  return {std::string(headerExtension(kRidotto)), {bytes.begin(), bytes.end()}};
}

}  // namespace

std::string escapedBytes(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // char may be signed, and a negative value would break both the comparison and the kHex index
    // below.
    auto byte = static_cast<uint8_t>(c);
    // Doubling the backslash keeps the output unambiguous: the four typed characters \x1B come out
    // as \\x1B, while the single byte 0x1B comes out as \x1B.
    if (c == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte <= 0x7E) {
      out.push_back(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

// Runs the same checks as the builders and throws the converted texts away, so a command line can
// be refused before any input is read.
std::string checkWriterOptions(const WriterOptions& options) {
  std::string why = checkRanges(options);
  std::string producer, date;
  if (why.empty()) why = headerTexts(options, producer, date);
  return why;
}

std::vector<std::string> systemFileExtensions(const WriterOptions& options) {
  // The Condotto extension is formed from the numbers per slip, the N- one from the guarantee.
  // This order, index first and header second, is what the builders rely on when they take
  // front().
  const int parameter = options.type == kCondotto ? options.perSlip : options.guarantee;
  std::vector<std::string> extensions{indexExtension(options.type, parameter)};
  if (hasHeader(options.type)) extensions.emplace_back(headerExtension(options.type));
  return extensions;
}

// Makes one pass over the text. The files are added to the result only after the last line has
// been accepted, so a failure on any line returns an error with no files.
WriterResult buildSystemFiles(const WriterOptions& options, std::string_view text) {
  WriterResult result;
  const SystemType type = options.type;
  std::string producer, date;
  result.error = checkRanges(options);
  if (result.error.empty()) result.error = headerTexts(options, producer, date);
  if (!result.error.empty()) return result;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  std::array<bool, 91> allowed{};  // Condizionato numbers given in the header
  // Indexing without a test is possible because checkRanges has refused header numbers outside
  // 1-90.
  for (int n : options.headerNumbers) allowed[n] = true;
  // Collects the numbers of all lines, unlike inLine, which starts afresh on each one.
  std::array<bool, 91> used{};
  // A Ridotto line holds zero-based positions: with numbersCount 12 the range is 0 to 11.
  const int lowest = type == kRidotto ? 0 : 1;
  const int highest = type == kRidotto ? options.numbersCount - 1 : 90;

  std::vector<uint8_t> index;
  int64_t count = 0;
  int lineNumber = 0;
  for (size_t start = 0; start < text.size();) {
    // On a last line without a newline find returns npos, and min turns that into the end of the
    // text. start then lands one past the size and the loop stops, so a final newline does not
    // produce an extra empty line.
    size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    // Without a "#" find returns npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    // Files with CRLF line ends leave a carriage return here. It would cling to the last number,
    // or make a blank line look like a word.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // Returns a copy of the result with the current line number, so every use must be a return
    // from the function.
    auto fail = [&](const std::string& why) {
      result.error = "riga " + std::to_string(lineNumber) + ": " + why;
      return result;
    };
    std::vector<std::string_view> items = words(line);
    // The line has already been counted, so skipped lines still agree with the numbers an editor
    // shows.
    if (items.empty()) continue;
    if (items.size() > kMaxCombinationNumbers) {
      return fail("una combinazione ha al piu' 10 numeri, questa ne ha " + std::to_string(items.size()));
    }
    // The other types accept lines of different lengths.
    if (type == kCondotto && static_cast<int>(items.size()) != options.perSlip) {
      return fail("un Condotto di " + std::to_string(options.perSlip) + " numeri per bolletta vuole " +
                  std::to_string(options.perSlip) + " numeri in ogni riga, questa ne ha " +
                  std::to_string(items.size()));
    }
    std::array<bool, 91> inLine{};
    for (std::string_view item : items) {
      std::optional<int> n = parseNumber(item);
      if (!n) return fail(quoted(item) + " non e' un numero");
      // A separate message, because here the number is a position. Only the upper bound can fail:
      // the lowest position is 0 and parseNumber gives nothing negative.
      if (type == kRidotto && *n > highest) {
        return fail("la posizione " + std::string(item) + " va oltre i " + std::to_string(options.numbersCount) +
                    " numeri del sistema (posizioni 0-" + std::to_string(highest) + ")");
      }
      if (*n < lowest || *n > highest) return fail("il numero " + std::string(item) + " e' fuori dai limiti (1-90)");
      // Has to follow the range checks, since *n may be as large as 9999 and inLine has 91 slots.
      if (inLine[*n])
        return fail((type == kRidotto ? "la posizione " : "il numero ") + std::to_string(*n) + " compare due volte");
      // Without given header numbers nothing is compared, and the header is filled from the used
      // table at the end.
      if (type == kCondizionato && !options.headerNumbers.empty() && !allowed[*n]) {
        return fail("il numero " + std::to_string(*n) + " non e' tra i numeri dell'intestazione");
      }
      inLine[*n] = true;
      used[*n] = true;
      // Numbers go into the stream in the order they were typed, without sorting. None exceeds 90,
      // so none can be mistaken for the 0xFE that ends a combination.
      index.push_back(static_cast<uint8_t>(*n));
    }
    index.push_back(kCombinationEnd);
    // The counter has 64 bits, so it can step past INT32_MAX and be caught here before the cast to
    // the 32-bit header count.
    if (++count > INT32_MAX) return fail("troppe combinazioni");
  }
  if (count == 0) {
    result.error = "nessuna combinazione nell'ingresso";
    return result;
  }
  index.push_back(kStreamEnd);
  result.combinationCount = static_cast<int32_t>(count);

  result.files.push_back({systemFileExtensions(options).front(), std::move(index)});

  if (type == kRidotto) {
    result.files.push_back(ridottoHeaderFile(options, producer, date, result.combinationCount));
  } else if (type == kCondizionato) {
    CondizionatoHeader h;
    h.producerText = producer;
    h.dateText = date;
    h.combinationCount = result.combinationCount;
    // Ascending, as the numbers grid keeps its selection.
    int k = 0;
    for (int n = 1; n <= 90; ++n) {
      // Visiting each number once in rising order removes repeats between lines. With no header
      // numbers given, the lines "5 3" and "3 9" store 3, 5, 9 and a count of 3.
      if (options.headerNumbers.empty() ? used[n] : allowed[n]) h.numbers[k++] = static_cast<int16_t>(n);
    }
    h.numbersCount = static_cast<int16_t>(k);
    auto bytes = encodeCondizionatoHeader(h);
    result.files.push_back({std::string(headerExtension(type)), {bytes.begin(), bytes.end()}});
  }
  return result;
}

// Takes the index by value, so a caller can move a large stream in. The stream and the count are
// used as given: nothing here recounts the combinations or checks the positions.
WriterResult buildRidottoFiles(const WriterOptions& options, std::vector<uint8_t> index, int32_t count) {
  WriterResult result;
  std::string producer, date;
  // The type is tested first because checkRanges alone would accept valid options of another type.
  result.error = options.type == kRidotto ? checkRanges(options) : "un indice gia' fatto vale solo per un Ridotto";
  if (result.error.empty()) result.error = headerTexts(options, producer, date);
  if (!result.error.empty()) return result;
  index.push_back(kStreamEnd);
  result.combinationCount = count;
  result.files.push_back({systemFileExtensions(options).front(), std::move(index)});
  result.files.push_back(ridottoHeaderFile(options, producer, date, count));
  return result;
}

namespace {

// Accepts the word in any mix of ASCII capitals and small letters, or its menu digit: "RIDOTTO"
// and "2" both give kRidotto. A manual system has no entry, so it cannot be asked for.
std::optional<SystemType> parseType(std::string_view word) {
  std::string w(word);
  for (char& c : w) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  struct Name {
    const char* word;
    const char* digit;
    SystemType type;
  };
  static constexpr Name kNames[] = {
      {"ridotto", "2", kRidotto}, {"condizionato", "3", kCondizionato}, {"condotto", "4", kCondotto},
      {"n", "5", kNSystem},       {"garanzia", "5", kNSystem},          {"capogioco", "6", kCapogioco},
  };
  for (const Name& n : kNames) {
    if (w == n.word || w == n.digit) return n.type;
  }
  return std::nullopt;
}

// Small letters are missing because the name is put in upper case before this test. The dot is
// missing too, which is how a name with an extension gets refused.
bool isNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '-'; }

}  // namespace

// Works in two stages: the loop collects values and positional arguments in whatever order they
// come, then the checks below compare them with the type, which is known only after the loop. On
// an error the other fields may be partly filled, so the caller must look at error first.
WriterCommand parseWriterCommand(std::span<const std::string_view> arguments) {
  WriterCommand cmd;
  std::vector<std::string_view> positional;
  // Records which options were typed. The values alone cannot tell: a coverage of 1 may be the
  // default or the user's choice, and only the second is an error for a type without coverage.
  struct Given {
    bool producer = false, guarantee = false, coverage = false, numbers = false, perSlip = false, header = false;
    bool generate = false, integral = false, force = false, seconds = false, seed = false, threads = false;
  } given;

  auto fail = [&](std::string why) {
    cmd.error = std::move(why);
    return cmd;
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string_view arg = arguments[i];
    // Returns at once, so whatever follows is not checked, while an error in an earlier argument
    // is reported instead.
    if (arg == "--help" || arg == "-h") {
      cmd.help = true;
      return cmd;
    }
    if (arg == "--version") {
      cmd.version = true;
      return cmd;
    }
    // A lone "-" ends up among the positional arguments, where it stands for standard input. So
    // does a word with a single dash, such as "-x".
    if (arg.size() < 2 || arg.substr(0, 2) != "--") {
      positional.push_back(arg);
      continue;
    }
    // The options that are flags, without a value.
    if (arg == "--generate" || arg == "--integral" || arg == "--force") {
      (arg == "--generate" ? given.generate : arg == "--integral" ? given.integral : given.force) = true;
      continue;
    }
    std::string_view option = arg, value;
    bool hasValue = false;
    // Splits at the first "=", so the value may contain further ones.
    if (size_t eq = arg.find('='); eq != std::string_view::npos) {
      option = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    static constexpr std::string_view kOptions[] = {"--producer", "--date",          "--guarantee", "--coverage",
                                                    "--numbers",  "--per-slip",      "--seconds",   "--seed",
                                                    "--threads",  "--header-numbers"};
    // A flag with a value, such as "--force=1", did not match the flag test above and is not in
    // this list, so it is refused as unknown.
    if (std::find(std::begin(kOptions), std::end(kOptions), option) == std::end(kOptions)) {
      return fail("opzione sconosciuta " + escapedBytes(option));
    }
    if (!hasValue) {
      if (i + 1 == arguments.size()) return fail(std::string(option) + " vuole un valore");
      // The next argument is taken whatever it looks like: after "--producer", even "--help" is
      // the producer's text.
      value = arguments[++i];
    }
    // On a bad number both the target and the seen mark stay as they were; the common message
    // after the chain reports it.
    auto number = [&](int& out, bool& seen) {
      std::optional<int> n = parseNumber(value);
      if (!n) return false;
      out = *n;
      seen = true;
      return true;
    };
    bool ok = true;
    if (option == "--producer") {
      cmd.options.producer = std::string(value);
      given.producer = true;
    } else if (option == "--date") {
      cmd.options.date = std::string(value);
      cmd.dateGiven = true;
    } else if (option == "--guarantee") {
      ok = number(cmd.options.guarantee, given.guarantee);
    } else if (option == "--coverage") {
      ok = number(cmd.options.coverage, given.coverage);
    } else if (option == "--numbers") {
      ok = number(cmd.options.numbersCount, given.numbers);
    } else if (option == "--per-slip") {
      ok = number(cmd.options.perSlip, given.perSlip);
    } else if (option == "--seconds") {
      int seconds = 0;
      ok = number(seconds, given.seconds);
      if (ok && (seconds < 1 || seconds > 86400))
        return fail("--seconds " + std::string(value) + " e' fuori dai limiti (1-86400)");
      cmd.generation.seconds = seconds;
    } else if (option == "--threads") {
      ok = number(cmd.generation.threads, given.threads);
      // 0 is the default for one thread per core, but it cannot be typed.
      if (ok && (cmd.generation.threads < 1 || cmd.generation.threads > 256)) {
        return fail("--threads " + std::string(value) + " e' fuori dai limiti (1-256)");
      }
    } else if (option == "--seed") {
      // parseNumber would flatten large seeds to 9999, so the digits are checked here. Eighteen of
      // them stay below 2^64, which means std::stoull cannot throw.
      ok = !value.empty() && value.size() <= 18 && std::all_of(value.begin(), value.end(), isDigit);
      if (ok) cmd.generation.seed = std::stoull(std::string(value));
      given.seed = ok;
    } else {
      // Repeating the option adds to the list, while the other options keep their last value.
      // Numbers out of range or given twice are left to checkRanges.
      given.header = true;
      for (std::string_view w : words(value)) {
        std::optional<int> n = parseNumber(w);
        if (!n) return fail("--header-numbers: " + quoted(w) + " non e' un numero");
        cmd.options.headerNumbers.push_back(*n);
      }
      // A value made only of separators yields no words. Letting an empty list through would
      // silently mean "the numbers the combinations use".
      if (cmd.options.headerNumbers.empty()) return fail("--header-numbers vuole almeno un numero");
    }
    if (!ok) return fail(std::string(option) + " vuole un numero intero, non " + quoted(value));
  }

  if (positional.size() < 2) return fail("indicare il tipo e l'uscita (vedere --help)");
  if (positional.size() > 3) return fail("argomento inatteso " + quoted(positional[3]));
  std::optional<SystemType> type = parseType(positional[0]);
  if (!type) return fail("tipo di sistema sconosciuto " + quoted(positional[0]));
  cmd.options.type = *type;

  std::string_view output = positional[1];
  size_t slash = output.rfind('/');
  // The max keeps the root: "/RID12" has its slash at 0 and gives the folder "/" instead of an
  // empty one. "SISTEMI/RID12" gives "SISTEMI".
  cmd.folder = slash == std::string_view::npos ? "." : std::string(output.substr(0, std::max<size_t>(slash, 1)));
  std::string_view base = slash == std::string_view::npos ? output : output.substr(slash + 1);
  for (char c : base) {
    cmd.name.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  }
  // An output that ends in a slash has an empty base and is refused here.
  if (cmd.name.empty() || cmd.name.size() > 8 || !std::all_of(cmd.name.begin(), cmd.name.end(), isNameCharacter)) {
    return fail("il nome del sistema " + quoted(base) + " deve avere 1-8 lettere, cifre, '_' o '-', senza estensione");
  }
  const SystemType t = *type;
  auto notFor = [&](const char* option) {
    return fail(std::string(option) + " non vale per i sistemi " + std::string(typeName(t)));
  };
  const bool generated = given.generate || given.integral;
  if (generated) {
    if (t != kRidotto) return notFor(given.generate ? "--generate" : "--integral");
    if (given.generate && given.integral) return fail("--generate e --integral non vanno insieme");
    if (positional.size() == 3) {
      return fail("un Ridotto generato non legge combinazioni: argomento inatteso " + quoted(positional[2]));
    }
    // checkRanges does not look at perSlip for a Ridotto, so a generated one has to ask for it
    // here.
    if (!given.numbers || !given.perSlip || !given.guarantee) {
      return fail("un Ridotto generato vuole --numbers, --per-slip e --guarantee");
    }
    // The coverage then keeps its default of 1, Normale, which is what the header will say.
    if (given.coverage) return fail("un Ridotto generato ha copertura Normale: --coverage non vale");
    cmd.generation.source = given.generate ? RidottoSource::kGenerate : RidottoSource::kIntegral;
  }
  // Tests --generate rather than generated, so these options are refused with --integral as well.
  if ((given.seconds || given.seed || given.threads) && !given.generate) {
    return fail(std::string(given.seconds ? "--seconds"
                            : given.seed  ? "--seed"
                                          : "--threads") +
                " vale solo con --generate");
  }
  if (given.force && !given.integral) return fail("--force vale solo con --integral");
  cmd.generation.force = given.force;
  // Empty for a generated system, the third positional argument if there is one, and otherwise
  // "-".
  cmd.input = generated ? "" : positional.size() == 3 ? std::string(positional[2]) : "-";
  const bool header = t == kRidotto || t == kCondizionato;
  if (given.producer && !header) return notFor("--producer");
  if (cmd.dateGiven && !header) return notFor("--date");
  if (given.guarantee && t != kRidotto && t != kNSystem) return notFor("--guarantee");
  if (given.coverage && t != kRidotto) return notFor("--coverage");
  if (given.numbers && t != kRidotto) return notFor("--numbers");
  // At this point generated implies a Ridotto, the only type besides Condotto that may carry
  // --per-slip.
  if (given.perSlip && t != kCondotto && !generated) return notFor("--per-slip");
  if (given.header && t != kCondizionato) return notFor("--header-numbers");
  // Without these three tests a forgotten option would show up as its default 0 being out of
  // range, which hides the real mistake.
  if (t == kRidotto && (!given.numbers || !given.guarantee)) return fail("un Ridotto vuole --numbers e --guarantee");
  if (t == kCondotto && !given.perSlip) return fail("un Condotto vuole --per-slip");
  if (t == kNSystem && !given.guarantee) return fail("un sistema N- vuole --guarantee");
  if (generated) {
    // Checked before the Condotto range that --per-slip would otherwise meet.
    const CoveringParameters p{cmd.options.numbersCount, cmd.options.perSlip, cmd.options.guarantee};
    if (std::string why = checkGeneratorParameters(p); !why.empty()) return fail(why);
  }
  // A date that was not given is still empty here and passes; the builders check the final text
  // again.
  if (std::string why = checkWriterOptions(cmd.options); !why.empty()) return fail(why);
  if (cmd.generation.source == RidottoSource::kIntegral) {
    const uint64_t count = binomial(cmd.options.numbersCount, cmd.options.perSlip);
    const std::string said = "un sistema integrale di " + std::to_string(cmd.options.numbersCount) + " numeri a " +
                             std::to_string(cmd.options.perSlip) + " per bolletta ha " + std::to_string(count) +
                             " combinazioni";
    // Comes before the --force test, so --force cannot lift this limit. With 90 numbers, 6 per
    // slip make 622614630 combinations and can be forced, while 7 make 7471375560 and are refused.
    if (count > static_cast<uint64_t>(INT32_MAX))
      return fail(said + ", piu' delle 2147483647 che l'intestazione conta");
    // With 90 numbers, 3 per slip make 117480 combinations and pass without --force; 4 make
    // 2555190 and need it.
    if (count > kIntegralAskForce && !cmd.generation.force) return fail(said + ": per scriverlo aggiungere --force");
  }
  return cmd;
}

std::string_view writerHelpText() {
  // In a raw string the backslash of \xNN is printed as it stands, and a closing parenthesis
  // followed directly by a quote would end the text early. The limits and defaults are written out
  // by hand, so a change to a check or to a default in WriterOptions or GenerationOptions has to
  // be repeated here.
  return R"(Uso: marcatto-sistema TIPO USCITA [INGRESSO] [opzioni]
     marcatto-sistema ridotto USCITA --generate --numbers V --per-slip K
                      --guarantee T [--seconds S] [--seed N] [--threads N]
     marcatto-sistema ridotto USCITA --integral --numbers V --per-slip K
                      --guarantee T [--force]
     marcatto-sistema verifica SISTEMA
     marcatto-sistema --help | --version

Scrive i file di un sistema di Marcatto! da combinazioni scritte come testo,
genera un Ridotto con la sua garanzia, o dice che cosa vince un sistema.

TIPO      ridotto (2), condizionato (3), condotto (4), n o garanzia (5),
          capogioco (6)
USCITA    il percorso del sistema senza estensione, per esempio SISTEMI/RID12;
          il nome (1-8 lettere, cifre, '_' o '-') si scrive in maiuscolo
INGRESSO  le combinazioni, una per riga; "-" o niente: l'ingresso standard

Una riga contiene i numeri 1-90 di una combinazione, al massimo 10, separati
da spazi o virgole. Per un Ridotto una riga contiene posizioni tra i numeri
che l'operatore sceglie: 0 e' il numero scelto piu' basso, 1 il seguente, e
cosi' via. "#" apre un commento; le righe vuote si saltano.

File scritti:
  ridotto       NOME.RI e NOME.RH      --numbers N (1-90), --guarantee 2|3
                                       (Ambo|Terno), --coverage 1|2
                                       (Normale|Mixed-Mode, 1 se non data)
  condizionato  NOME.CI e NOME.CH      --header-numbers ELENCO (se non dato:
                                       i numeri che le combinazioni usano)
  condotto      NOME.O<d>I             --per-slip N (2-10; 10 da' O1I),
                                       ogni riga ha esattamente N numeri
  n             NOME.N<d>I             --guarantee N (2-9)
  capogioco     NOME.GI
Un Ridotto generato (nessun INGRESSO; copertura Normale):
  --generate    il sistema piu' piccolo che si trova in cui ogni gruppo di T
                dei V numeri (T 2 Ambo, 3 Terno) sta in una bolletta di K
                (V 1-90, K 2-10 e al piu' V, T al piu' K): da una costruzione
                quando ne da' subito il minimo, se no da una ricerca di al
                piu' --seconds S secondi (20 se non dato) su tutti i processori
                (--threads N per usarne N; --seed N per un'altra ricerca).
                Prima di scriverlo si controlla ogni gruppo di T numeri. Alla
                fine una riga dice la misura, il limite inferiore e se la
                misura e' la piu' piccola possibile; a tempo scaduto si scrive
                il migliore trovato.
  --integral    tutte le combinazioni di K dei V numeri; oltre un milione
                vuole --force, oltre 2147483647 non si scrive.
Testi dell'intestazione (ridotto, condizionato):
  --producer TESTO   al massimo 9 caratteri ("Marcatto!" se non dato)
  --date TESTO       al massimo 29 caratteri (oggi, gg/mm/aaaa, se non dato)

La riga di comando e i suoi valori, e i posti dei file (una cartella in cui
si puo' scrivere, nessuna cartella dove va un file), si controllano prima di
leggere l'ingresso. Ogni errore nell'ingresso si segnala con il numero di
riga e allora non si scrive nulla; un byte-order mark all'inizio si salta.
I file si scrivono con nomi temporanei e poi si rinominano, e un cambio di
nome fallito riprende quelli fatti prima: un errore non lascia mai un
sistema scritto o sostituito a meta'. Nei messaggi i byte che non sono ASCII
stampabile si mostrano come \xNN. Alla riuscita una riga dice i file
scritti e quante combinazioni contengono.

verifica SISTEMA legge un sistema di qualunque tipo (il percorso del file
indice o dell'intestazione, o senza estensione) e, per 2-5 numeri estratti
tra i suoi (le posizioni di un Ridotto, i numeri usati dagli altri), dice il
minimo e la media di ambi, terni, quaterne e cinquine vinti su una ruota, e
la quota delle estrazioni che ne vincono almeno uno: esatto se il conto sta
in un minuto, altrimenti su un campione di cui dice la misura.

Stato di uscita: 0 scritto (o verificato); 1 ingresso rifiutato, o non
scritto, o sistema illeggibile; 2 riga di comando errata (un'opzione
sconosciuta o usata male, un valore fuori dai limiti).
)";
}

}  // namespace marcatto
