// The red box's text, HELP\<key>.ERG, read for showing: at most 16 lines,
// read in bounded blocks from an ordinary file only. The texts shown just
// before the program ends (NO_MOUSE, MEMORIA) have their words built in,
// so that a missing, FIFO, unreadable or huge file still lets the operator
// read why it ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace marcatto {

struct ErrorText {
  std::vector<std::string> lines;  // CP437, each with its LF when it had one
  bool builtIn = false;            // the file could not be shown: the built-in words
};

// The text for `key`; nullopt when its file cannot be shown and it has no
// built-in words.
std::optional<ErrorText> loadErrorText(FileSystem& files, std::string_view key);
// Why HELP\<key>.ERG cannot be shown ("HELP/NO_MOUSE.ERG manca"), empty
// when it can: for the line the program leaves on standard error.
std::string errorTextTrouble(FileSystem& files, std::string_view key);

}  // namespace marcatto
