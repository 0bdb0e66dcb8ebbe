/*
 * Turns a path into one system: its type, its own numbers and its combinations as bit sets of
 * points. The extension is settled first, by looking in the folder when the path has none, since
 * it decides both the type and the index file to open. All combinations are then read before any
 * set is built, because outside a Ridotto the points depend on which numbers occur anywhere in the
 * index. A failure returns early with `error` set, and fields filled before it stay filled.
 */
#include "system_reading.h"

#include <algorithm>
#include <array>
#include <optional>

#include "system_writer_core.h"

namespace marcatto {
namespace {

// Changes ASCII a to z alone, whatever the locale; other bytes pass through.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

// The type an index or header extension names, and the index extension.
std::optional<std::pair<SystemType, std::string>> typeOf(const std::string& extension) {
  // A header extension leads to its index: "rh" gives kRidotto with "RI".
  const std::string e = upper(extension);
  if (e == "RI" || e == "RH") return std::pair{kRidotto, std::string("RI")};
  if (e == "CI" || e == "CH") return std::pair{kCondizionato, std::string("CI")};
  if (e == "GI") return std::pair{kCapogioco, e};
  // The length test comes first because it guards e[1] and e[2]. O1I to O9I pass, while N1I is
  // refused and N2I to N9I pass.
  if (e.size() == 3 && e[2] == 'I' && e[1] >= '1' && e[1] <= '9') {
    if (e[0] == 'O') return std::pair{kCondotto, e};  // O1I: ten numbers a slip
    if (e[0] == 'N' && e[1] >= '2') return std::pair{kNSystem, e};
  }
  return std::nullopt;
}

// Headers fail here, as typeOf("RH") answers "RI", so a base name with both files counts once in
// the search.
bool isIndexExtension(const std::string& extension) {
  std::optional<std::pair<SystemType, std::string>> t = typeOf(extension);
  return t && t->second == upper(extension);
}

}  // namespace

ReadSystem readSystem(const std::string& path) {
  ReadSystem out;
  const size_t slash = path.rfind('/');
  // For "/RID.RI" the slash is at 0, and max keeps one character so that the folder is "/" and not
  // empty.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, std::max<size_t>(slash, 1));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::unique_ptr<FileSystem> files = makeDiskFileSystem(folder);
  const size_t dot = name.rfind('.');
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  const std::string shown = escapedBytes(path);

  // A trailing dot, as in "RID.", lands here too.
  if (extension.empty()) {
    std::vector<std::string> found;
    for (const std::string& file : files->findFiles(base + ".*")) {
      size_t d = file.rfind('.');
      if (d != std::string::npos && isIndexExtension(file.substr(d + 1))) found.push_back(file);
    }
    if (found.empty()) {
      out.error = "non trovo un sistema " + shown + " (nessun file indice con quel nome)";
      return out;
    }
    if (found.size() > 1) {
      out.error = "piu' sistemi si chiamano " + shown + ":";
      for (const std::string& f : found) out.error += " " + escapedBytes(f);
      out.error += "; indicare l'estensione";
      return out;
    }
    extension = found.front().substr(found.front().rfind('.') + 1);
  }
  std::optional<std::pair<SystemType, std::string>> kind = typeOf(extension);
  if (!kind) {
    out.error = escapedBytes(name) + " non e' il file di un sistema (RI, RH, CI, CH, O<n>I, N<n>I, GI)";
    return out;
  }
  out.type = kind->first;
  const std::string indexName = base + "." + kind->second;
  out.indexPath = folder + "/" + indexName;

  int positions = 0;
  if (out.type == kRidotto) {
    const std::string headerName = base + ".RH";
    std::optional<RidottoHeader> header = readRidottoHeader(*files, headerName);
    if (!header) {
      out.error = "non posso aprire l'intestazione " + escapedBytes(folder + "/" + headerName);
      return out;
    }
    positions = header->numbersCount;
    out.guarantee = header->guarantee;
    // Checked before `positions` bounds the loop that fills `point`.
    if (positions < 1 || positions > kMaxDesignPoints) {
      out.error = "l'intestazione " + escapedBytes(folder + "/" + headerName) + " dice " + std::to_string(positions) +
                  " numeri, fuori dai limiti (1-90)";
      return out;
    }
  }
  std::unique_ptr<CombinationStream> stream = openIndexStream(*files, indexName);
  if (!stream) {
    out.error = "non posso aprire il file indice " + escapedBytes(out.indexPath);
    return out;
  }

  std::vector<Combination> read;
  std::array<bool, 91> used{};
  Combination c;
  while (stream->readCombination(c) >= 0) {
    read.push_back(c);
    for (int i = 0; i < c.count; ++i) {
      const int n = c.numbers[i];
      // Numbers outside 1 to 90 are left unmarked, get no point and are counted as ignored below.
      if (out.type != kRidotto && n >= 1 && n <= 90) used[n] = true;
    }
  }
  if (read.empty()) {
    out.error = escapedBytes(out.indexPath) + " non ha combinazioni";
    return out;
  }
  // The point of each number: a Ridotto's positions are their own points.
  std::array<int, 256> point{};
  point.fill(-1);
  if (out.type == kRidotto) {
    for (int p = 0; p < positions; ++p) {
      point[p] = p;
      out.numbers.push_back(p);
    }
  } else {
    // With {5, 17, 90} and {17, 33} the points are 5 to 0, 17 to 1, 33 to 2 and 90 to 3.
    for (int n = 1; n <= 90; ++n) {
      if (!used[n]) continue;
      point[n] = static_cast<int>(out.numbers.size());
      out.numbers.push_back(n);
    }
  }
  for (const Combination& r : read) {
    PointSet s;
    for (int i = 0; i < r.count; ++i) {
      const int p = point[r.numbers[i]];
      if (p < 0) {
        // Counts occurrences, not distinct numbers. The combination is still kept, even if it ends
        // up empty.
        ++out.ignored;
      } else {
        s.add(p);
      }
    }
    out.combinations.push_back(s);
  }
  return out;
}

}  // namespace marcatto
