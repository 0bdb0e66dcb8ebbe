// The DOS file services over the current folder: backslash paths whose
// components are found case-insensitively (SISTEMI\RID90.RH matches
// sistemi/rid90.rh), find-first/next with DOS wildcards over ordinary files,
// delete, and replacing a file atomically. New files get upper-case names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marcatto {

// A file open for reading, read sequentially in blocks.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Up to buffer.size() bytes; 0 at the end of the file or on an error.
  virtual size_t read(std::span<uint8_t> buffer) = 0;
  // True once a read failed (as opposed to reaching the end).
  virtual bool failed() const = 0;
  // The length when the file was opened.
  virtual uint64_t size() const = 0;
  // The next read starts at byte `offset` (past the end: reads give 0) and
  // a failure is forgotten. False, and nothing changed, for a file that
  // cannot be positioned (a pipe, a wrapper that does not pass it on): the
  // caller then reads it afresh from the start.
  virtual bool seek(uint64_t /*offset*/) { return false; }
};

// A file being written in place of another. Nothing replaces the old file
// until commit() succeeds; dropping it without a commit leaves the old file
// as it was.
class ReplacementFile {
 public:
  virtual ~ReplacementFile() = default;
  // False when the bytes could not all be written (disk full, I/O error).
  virtual bool write(std::span<const uint8_t> bytes) = 0;
  // Flushes to the disk and puts the new file in place; false on failure.
  virtual bool commit() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The access test for existence (files and folders).
  virtual bool exists(std::string_view dosPath) = 0;
  // nullptr when the file cannot be opened for reading (or is a folder).
  virtual std::unique_ptr<InputFile> openRead(std::string_view dosPath) = 0;
  // Starts replacing (or creating) the file; nullptr when even that fails
  // (folder missing or read-only), and for a name that is not an ordinary
  // file (a folder, FIFO, device or socket), which is never replaced. A
  // symbolic link is written through: the file at its end is replaced and
  // the link kept. An existing file keeps its permissions; a new one gets
  // 0644 less the umask.
  virtual std::unique_ptr<ReplacementFile> beginReplace(std::string_view dosPath) = 0;
  // Adds bytes at the end of an ordinary file, creating it when missing, in
  // one write; false when they could not all be written or the name is not
  // an ordinary file (which is left alone).
  virtual bool append(std::string_view dosPath, std::span<const uint8_t> bytes) = 0;

  // Find-first/next over "FOLDER\PATTERN.EXT": the ordinary files whose
  // names are valid DOS 8.3 names and match the pattern by DOS rules (name
  // and extension matched separately, case-folded; "*" and "?"), no
  // folders, hidden files or links to folders. Names come back in upper
  // case ("RID90.RI"), sorted.
  virtual std::vector<std::string> findFiles(std::string_view dosWildcardPath) = 0;
  // Deletes one file; false when it could not be deleted.
  virtual bool remove(std::string_view dosPath) = 0;
  // Makes the folder (its name in upper case) when it is missing; true when
  // it is there afterwards. Folders are made under the working folder only.
  virtual bool makeFolder(std::string_view dosPath) = 0;
};

// The real file system, relative to root (the current folder by default).
// searchFolders: extra folders tried, in order, when a path's first
// component does not exist under root (the installed data folder for HELP).
std::unique_ptr<FileSystem> makeDiskFileSystem(std::string root = ".", std::vector<std::string> fallbackRoots = {});

// DOS wildcard match of one 8.3 name against a pattern ("*.C?", "RID*.*",
// "A?C"), case-insensitive, name and extension separately. Exposed for tests.
bool dosWildcardMatch(std::string_view pattern, std::string_view name);
// Whether the name is a valid DOS 8.3 file name (1-8 name characters, an
// optional extension of 1-3, no wildcards, separators or control bytes).
bool isDos83Name(std::string_view name);

}  // namespace marcatto
