// Puts the files of one system in place in its folder for marcatto-sistema,
// all of them or none: every path is checked before anything is written,
// the files are written under temporary names beside their places, and a
// rename that fails undoes the renames made before it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace marcatto {

struct FileToPlace {
  std::string path;  // in the folder given with it
  std::span<const uint8_t> bytes;
};

// The renames, for a test to make one fail (returning -1 with errno set).
using RenameCall = std::function<int(const char* from, const char* to)>;

// Why the files cannot be put at these paths of the folder, or "" when
// they can: the folder is missing, is not a folder or cannot be written
// in; a path is a folder or something else that is not a regular file.
std::string checkPlaces(const std::string& folder, const std::vector<std::string>& paths);

struct Placement {
  std::string error;      // "" when every file is in place
  bool unchanged = true;  // on an error: every path holds what it held before
};

// Writes the files to temporary files in the folder, flushed to the disk,
// and renames them over their paths in order. An old file at a path is
// first linked aside, so that a failed rename can put it back: on a failure
// the paths hold what they held before (unless putting back fails too, which
// the error then lists), no temporary file is left, and the error says what
// failed.
Placement placeFiles(const std::string& folder, const std::vector<FileToPlace>& files, const RenameCall& rename = {});

}  // namespace marcatto
